/*
 * Builds and shows a scrolling dialog of notice sections with a close button below. Open reads the
 * file, constructs the object and waits in Show until the dialog ends. The constructor makes the
 * whole widget tree before anything is shown; made_ owns the dialog, while window_ is a borrowed
 * view of the same object as its Qt type.
 */
#include "app/commands/NoticesWindow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/base/ProgramFolder.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"

namespace daduz {

namespace {

// Texts come from a file: always plain text.
TokenText* Line(InterfaceStyles& styles, const std::string& token, const std::string& text,
                double size) {
    // Returned without a parent; the layout it is added to gives it one.
    auto* line = new TokenText(styles, token, text, size);
    line->SetWrap(true);
    return line;
}

}  // namespace

std::string NoticesWindow::ResourcePath() {
    return (ProgramFolder::Resources() / kFile).string();
}

NoticesWindow::NoticesWindow(UiBuilder& builder, std::vector<NoticeSection> sections) {
    made_ = Dialogs::Create(builder.Context(), kId, kTitle, false, 920, 640);
    window_ = dynamic_cast<QtDialogWindow*>(made_.get());
    // The layout below needs a real QWidget. On the throw, made_ is already constructed and so
    // releases the dialog.
    if (!window_)
        throw std::logic_error("the notices window needs the Qt dialog host");
    window_->SetMinimum(760, 480);
    InterfaceStyles& styles = builder.Styles();

    auto* stack = new QWidget;
    auto* column = new QVBoxLayout(stack);
    column->setContentsMargins(20, 4, 20, 20);
    column->setSpacing(0);
    for (size_t n = 0; n < sections.size(); ++n) {
        const NoticeSection& section = sections[n];
        // The divider goes between sections, never above the first. From the second on, the gap is
        // 20 above the line and 16 below it, while the first section gets just the 16.
        if (n > 0) {
            column->addSpacing(20);
            column->addWidget(DesignKit::Divider(styles, false));
        }
        column->addSpacing(16);
        TokenText* name = Line(styles, "Text", section.Name, 15);
        name->SetBold(true);
        column->addWidget(name);
        // An empty kind leaves out both the line and its spacing, so no gap shows under the name.
        if (!section.Kind.empty()) {
            column->addSpacing(2);
            column->addWidget(Line(styles, "TextMuted", section.Kind, 13));
        }
        for (const std::string& text : section.Texts) {
            column->addSpacing(12);
            TokenText* body = Line(styles, "Text", text, 12);
            // Starts from the label's own font, so only the family changes and the size stays. The
            // families are tried in order, and the style hint steers Qt to a fixed-width font if
            // none is installed.
            QFont mono = body->font();
            mono.setFamilies({"Menlo", "Consolas", "monospace"});
            mono.setStyleHint(QFont::Monospace);
            body->setFont(mono);
            column->addWidget(body, 0, Qt::AlignTop);
        }
    }
    // Takes up spare height, so a short list stays at the top instead of spreading over the
    // viewport.
    column->addStretch(1);
    auto* scroll = new UScroll(builder, "notices.content.viewport");
    // The content follows the viewport's width, which makes long lines wrap. This is what lets the
    // horizontal scroll bar be off without hiding text.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(stack);

    // The callback uses this, so the object must stay alive and in place while the dialog is open.
    // Open keeps it in its coroutine frame, and copying is deleted.
    auto* close = builder.Button("notices.close", "Закрыть", [this] { window_->Close(); },
                                 std::nullopt, "button", "primary", 28);
    close->setMinimumWidth(88);
    auto* strip = new QWidget;
    strip->setFixedHeight(56);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(20, 0, 20, 0);
    row->addStretch(1);
    row->addWidget(close, 0, Qt::AlignVCenter);

    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Stretch 1 gives the scrolling part all the height left over by the divider and the 56-pixel
    // button strip.
    layout->addWidget(builder.Panel("notices.content.root", kTitle, scroll, "body"), 1);
    layout->addWidget(DesignKit::Divider(styles, false));
    layout->addWidget(strip);
    auto* outer = new QVBoxLayout(window_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(DataWindowChrome::Wrap(*window_, builder, kId, kTitle,
                                            builder.Panel("notices.root", kTitle, body, "body"),
                                            false));
    window_->resize(920, 640);
}

// Defined here, where DialogWindow is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
NoticesWindow::~NoticesWindow() = default;

Task<void> NoticesWindow::Show(UiWindow& owner) {
    co_await AdditionalWindows::OpenAdditionalDialog<std::optional<std::string>>(*made_, owner);
}

Task<void> NoticesWindow::Open(UiBuilder& builder, UiWindow& owner) {
    // The file is read before the constructor runs, so a read that throws leaves no window behind.
    // The local window then lives until the wait below ends, as Show uses its made_ throughout.
    NoticesWindow window(builder, NoticeFile::Read(ResourcePath()));
    Task<void> shown = window.Show(owner);
    co_await std::move(shown);
}

}  // namespace daduz
