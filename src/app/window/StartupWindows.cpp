/*
 * Builds the start-up windows on top of StartupFrame: a fixed error window and a dialog whose
 * content can be replaced. StartupErrorWindow lays out its form in the constructor, then fits and
 * places itself but leaves showing to its owner. StartupDialog owns a frame, and its Show swaps
 * the icon, texts and buttons, opening the frame if it is not visible. A registry keyed by the
 * frame's address leads from a widget back to its dialog.
 */
#include "app/window/StartupWindows.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <mutex>

#include "app/window/StartupTheme.h"
#include "ui/qt/controls/QtPaint.h"

namespace daduz {

namespace {

// Holds plain pointers and owns neither side. An entry is added in the dialog's constructor and
// erased in its destructor, so a found dialog has not been destroyed.
std::map<const QWidget*, StartupDialog*>& Registry() {
    static std::map<const QWidget*, StartupDialog*> registry;
    return registry;
}

}  // namespace

StartupGlyph* StartupErrorWindow::Icon(const std::string& name, const std::string& token,
                                       const std::string& theme, QWidget* parent) {
    return new StartupGlyph(name, token, theme, parent);
}

StartupErrorWindow::StartupErrorWindow(const StartupErrorForm& form, const std::string& code,
                                       const std::string& theme)
    : StartupFrame(form.WindowTitle, theme) {
    IconHost()->layout()->addWidget(Icon(form.Icon, form.IconToken, theme, IconHost()));
    Heading()->setText(QString::fromStdString(form.Heading));
    Message()->setText(QString::fromStdString(form.Message));
    centred_ = form.Informational;
    if (centred_) {
        // The text sits in the vertical middle of the glyph.
        Content()->setRowMinimumHeight(0, 32);
        // Equal stretches before and after the texts share the spare height, which centres them.
        TextColumn()->insertStretch(0, 1);
        TextColumn()->addStretch(1);
    }
    // Without a code to show, code_ stays null, so callers of CodeBox() must check it.
    if (form.ShowsCode) {
        TextColumn()->addSpacing(8);
        auto* more = new QLabel("Подробнее", this);
        more->setTextFormat(Qt::PlainText);
        QFont bold = font();
        bold.setPixelSize(12);
        bold.setWeight(QFont::DemiBold);
        more->setFont(bold);
        more->setStyleSheet("color:" + StartupColor("Text", theme) + ";");
        TextColumn()->addWidget(more);
        code_ = new QTextEdit(this);
        code_->setObjectName("startup-code");
        code_->setAcceptRichText(false);
        code_->setReadOnly(true);
        code_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        code_->setLineWrapMode(QTextEdit::WidgetWidth);
        // The horizontal scroll bar is off, so a long code without spaces has to break inside the
        // word to stay readable.
        code_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        code_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        code_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        mono.setPixelSize(12);
        code_->setFont(mono);
        code_->document()->setDefaultFont(mono);
        // With no document margin, the height below needs to add only the border and padding from
        // the style sheet.
        code_->document()->setDocumentMargin(0);
        code_->setStyleSheet("QTextEdit#startup-code{background:" + StartupColor("Field", theme) +
                             ";color:" + StartupColor("Text", theme) + ";border:1px solid " +
                             StartupColor("FieldLine", theme) +
                             ";border-radius:6px;padding:6px 8px;}");
        code_->setPlainText(QString::fromStdString("Код ошибки: " + code));
        // As high as its text at the box's width, up to ten lines; more scrolls in the box.
        const int inner = kWidth - 20 - 32 - 14 - 20 - 2 - 16 - 4;
        // The width must be set before the height is read, because the height depends on where
        // lines wrap.
        code_->document()->setTextWidth(inner);
        const int lineHeight = QFontMetrics(mono).lineSpacing();
        const int textHeight = static_cast<int>(code_->document()->size().height());
        // The 2 is the top and bottom border and the 12 the top and bottom padding. With a line
        // height of 15, a text 45 high gives a box of 59, and one 300 high stops at 150 + 14 =
        // 164.
        code_->setFixedHeight(std::min(textHeight, lineHeight * 10) + 2 + 12);
        TextColumn()->addWidget(code_);
    }
    close_ = AddButton("Закрыть", true);
    connect(close_, &QPushButton::clicked, this, [this] { close(); });
    // Both calls come last, when the texts, code box and button are already in the window.
    Fit();
    Place();
}

// Finding the theme may run a nested event loop, so other events can be handled before this
// returns.
std::unique_ptr<StartupErrorWindow> StartupErrorWindow::Create(const StartupErrorForm& form,
                                                               const std::string& code) {
    return std::make_unique<StartupErrorWindow>(form, code, StartupTheme::Current());
}

StartupDialog::StartupDialog(const std::string& title, const std::string& tag,
                             const std::string& theme, std::function<void()> closed)
    : window_(std::make_unique<StartupFrame>(title, theme)), tag_(tag) {
    window_->setProperty("daduz-tag", QString::fromStdString(tag));
    window_->OnClosed(std::move(closed));
    window_->Message()->hide();
    Registry()[window_.get()] = this;
}

// The frame is still alive here, since members are destroyed after this body, so its address is
// still valid as the key.
StartupDialog::~StartupDialog() {
    Registry().erase(window_.get());
}

// The pointer is only compared, not dereferenced; null or a foreign widget is simply not found.
StartupDialog* StartupDialog::For(const QWidget* window) {
    const auto found = Registry().find(window);
    return found == Registry().end() ? nullptr : found->second;
}

// Replaces the whole state: icon or ring, texts and buttons. The frame itself stays, so a visible
// window changes its content in place.
void StartupDialog::Show(Icon icon, const std::string& title, const std::string& message,
                         const std::vector<Button>& buttons) {
    StartupFrame& frame = *window_;
    const std::string& theme = frame.Theme();
    // The old state's icon or ring leaves the window; a ring's timer stops as it hides.
    if (icon_) {
        icon_->hide();
        // Deletion waits for the event loop, while hide() takes the widget off the screen at once.
        // Both pointers are QPointers and turn null if the widget is destroyed elsewhere.
        icon_->deleteLater();
    }
    if (icon == Icon::Progress) {
        ring_ = new ProgressRing(QtPaint::Token("Fill", theme), frame.IconHost());
        icon_ = ring_.data();
    } else {
        // Cleared so that Ring() does not return the previous state's ring, which may still await
        // deletion.
        ring_ = nullptr;
        icon_ = icon == Icon::Warning ? StartupErrorWindow::Icon("validation-warning", "WarnIcon",
                                                                 theme, frame.IconHost())
                                      : StartupErrorWindow::Icon("validation-error", "ErrorIcon",
                                                                 theme, frame.IconHost());
    }
    frame.IconHost()->layout()->addWidget(icon_);
    icon_->show();
    frame.Heading()->setText(QString::fromStdString(title));
    frame.Message()->setText(QString::fromStdString(message));
    frame.Message()->setVisible(!message.empty());

    // A press handler may call Show itself, so the clicked button must outlive its own signal;
    // deleteLater allows that where a direct delete would not.
    for (QPushButton* old : buttons_) {
        old->hide();
        old->deleteLater();
    }
    buttons_.clear();
    int widest = StartupFrame::kMinimumButton;
    for (const Button& button : buttons) {
        QPushButton* made = frame.AddButton(button.Text, button.Primary);
        made->setEnabled(true);
        // The handler holds its own copy of Press, so the caller's vector may go away. An empty
        // Press makes a button that does nothing.
        QObject::connect(made, &QPushButton::clicked, made, [press = button.Press] {
            if (press)
                press();
        });
        widest = std::max(widest, made->sizeHint().width());
        buttons_.push_back(made);
    }
    // The widths are set in a second pass, once the widest is known. Size hints of 90 and 130 make
    // both buttons 130 wide, unless kMinimumButton is larger.
    for (QPushButton* made : buttons_)
        made->setFixedWidth(widest);
    // Read before the frame is shown: only a hidden frame is placed, raised and activated. A
    // visible one is refitted without being placed again or made to take the focus.
    const bool shown = frame.isVisible();
    frame.Fit();
    if (!shown) {
        frame.Place();
        frame.show();
        frame.raise();
        frame.activateWindow();
    }
}

// Lasts until the next Show, which replaces these buttons with enabled ones.
void StartupDialog::Disable() {
    for (QPushButton* button : buttons_)
        button->setEnabled(false);
}

void StartupDialog::Close() {
    window_->close();
}

}  // namespace daduz
