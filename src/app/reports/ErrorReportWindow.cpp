/*
 * Runs the error report dialog from opening to close, along with a read-only preview of the
 * report. Show takes the report text once and builds the window. The buttons then start coroutines
 * in ErrorReportFlows, which read that text and the comment. Sending changes the state object and
 * calls Apply, which carries the state over to the widgets and, when a note or banner appears or
 * goes, schedules Fit to enlarge the window. A shared flag, cleared by the destructor, tells late
 * timers and a resumed send that the window is gone.
 */
#include "app/reports/ErrorReportWindow.h"

#include <QGridLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <stdexcept>

#include "app/reports/ConsentLine.h"
#include "app/reports/SavePanel.h"
#include "app/reports/SendTarget.h"
#include "app/shell/AppFaults.h"
#include "app/support/ErrorReportTexts.h"
#include "app/support/ReportSender.h"
#include "app/support/SupportDelivery.h"
#include "app/support/SupportReport.h"
#include "core/document/Program.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {

namespace {

// The window being shown, or null. It is set only in Show and cleared by OpenFlag; it does not own
// the window, which lives in Show's coroutine frame.
ErrorReportWindow* open = nullptr;

constexpr const char* kSupportTitle = "Отчёт для поддержки";
constexpr const char* kPreviewId = "error-report.preview.window";
constexpr const char* kPreviewTitle = "Отчёт об ошибке";

TokenText* Text(UiBuilder& builder, const char* token, std::string text, double size,
                bool wrap, bool bold) {
    auto* label = new TokenText(builder.Styles(), token, std::move(text), size);
    label->SetWrap(wrap);
    label->SetBold(bold);
    return label;
}

// Column 0 takes all the spare width, which pushes the value to the right edge.
QWidget* InfoRow(UiBuilder& builder, const std::string& label, const std::string& value) {
    auto* row = new QWidget;
    row->setMinimumHeight(24);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(Text(builder, "TextMuted", label, 13, false, false), 0, 0);
    grid->addWidget(Text(builder, "Text", value, 13, false, false), 0, 1);
    grid->setColumnStretch(0, 1);
    return row;
}

void FooterButton(UButton* button) {
    button->setFixedHeight(28);
    button->setMinimumWidth(88);
}

// Layouts and Qt calls need the concrete widget, so a dialog host of another kind is rejected with
// an exception. The returned pointer is borrowed: `made` keeps the ownership and must outlive its
// use.
QtDialogWindow* DialogOf(std::unique_ptr<DialogWindow>& made) {
    auto* window = dynamic_cast<QtDialogWindow*>(made.get());
    if (!window)
        throw std::logic_error("the support windows need the Qt dialog host");
    return window;
}

// The one-window flag, cleared whatever way the window's flow ends.
struct OpenFlag {
    ~OpenFlag() { open = nullptr; }
};

}  // namespace

// The window's asynchronous actions, as free coroutines over a guarded window.
struct ErrorReportFlows {
    // The state is changed and drawn before the await, so the user sees the sending state while
    // the request runs. Report and comment are copied into the coroutine frame first, which keeps
    // them valid if the window closes meanwhile. After the await the flag must be tested before
    // `self` is touched, since the window may already be destroyed.
    static Task<void> Send(ErrorReportWindow* self, std::shared_ptr<bool> alive) {
        self->state_.BeforeSend();
        self->Apply();
        const std::string report = self->report_;
        const std::string comment = self->CommentText();
        const bool accepted = co_await ReportSender::Send(
            FlowContext{}, report, comment, SendTarget::Base(), SendTarget::ReportClient());
        if (!*alive)
            co_return;
        self->state_.AfterSend(accepted);
        self->Apply();
    }

    // The text is put together before the dialog opens, so the file holds the comment as it stood
    // at the press. Nothing after the await reads `self`, so the flag is not tested here.
    static Task<void> Save(ErrorReportWindow* self, std::shared_ptr<bool> alive) {
        const std::string text = ErrorReportTexts::Outgoing(self->report_, self->CommentText());
        UiBuilder& builder = self->builder_;
        QtDialogWindow& window = *self->window_;
        co_await SupportReport::SaveWithDialog(FlowContext{}, builder.Context(), window, text,
                                               SavePanel::Over(&window));
        (void)alive;
    }

    static Task<void> Preview(ErrorReportWindow* self, std::shared_ptr<bool> alive) {
        const std::string text = self->report_;
        co_await ErrorReportWindow::Preview(self->builder_, *self->window_, text);
        (void)alive;
    }
};

ErrorReportWindow* ErrorReportWindow::Current() {
    return open;
}

// Builds the widgets in an order that later steps rely on: the send button before the consent row
// that disables it, every widget before Apply, and Apply before the height is measured. The
// widgets are kept as plain pointers because their Qt parents own them, under the dialog that
// made_ holds.
ErrorReportWindow::ErrorReportWindow(UiBuilder& builder, bool fault, std::string report)
    : builder_(builder), report_(std::move(report)) {
    // Read once, so the state's idea of whether sending is offered and the presence of the consent
    // row below cannot differ.
    const bool offered = SendTarget::Offered();
    state_ = fault ? ErrorReportWindowState::ForFault(AppFaults::Count(), AppFaults::Saved(),
                                                      offered)
                   : ErrorReportWindowState::ForSupport(offered);
    // The height of 300 is provisional; the real one is set at the end, once the content can be
    // measured.
    made_ = Dialogs::Create(builder.Context(), kId, state_.Title(), false, 560, 300);
    window_ = DialogOf(made_);

    body_ = new QWidget;
    auto* stack = new QVBoxLayout(body_);
    stack->setContentsMargins(20, 16, 20, 16);
    stack->setSpacing(8);
    // After a failure the body opens with the state's own text; from the menu it lists what the
    // report will contain instead.
    if (fault) {
        stack->addWidget(Text(builder, "Text", state_.Opening(), 13, true, true));
    } else {
        TokenText* heading = Text(builder, "Text", "Что будет в отчёте", 13, false, true);
        heading->setContentsMargins(0, 0, 0, 2);
        stack->addWidget(heading);
        const std::string version(Program::kDisplayVersion);
        stack->addWidget(InfoRow(builder, "Программа", "Daduz Dorvane " + version));
        stack->addWidget(InfoRow(builder, "Система", ErrorReportTexts::SystemName()));
        stack->addWidget(
            InfoRow(builder, "Последняя ошибка программы", AppFaults::Last() ? "есть" : "нет"));
    }
    stack->addWidget(
        Text(builder, "TextMuted", "Отправьте отчёт об ошибке в поддержку.", 13, true, false));

    const char* commentCaption = "Что вы делали перед ошибкой (необязательно)";
    comment_ = new UField(builder, UiContext::Describe("error-report.comment", commentCaption,
                                                       "field", "", nullptr, false, false, false),
                          "", true);
    comment_->SetPlaceholder(commentCaption);
    comment_->setFixedHeight(76);
    comment_->setContentsMargins(0, 4, 0, 0);
    stack->addWidget(comment_);

    // The handlers capture a copy of the shared pointer, not the member, so the flag can still be
    // read after the window has been destroyed.
    std::shared_ptr<bool> alive = alive_;
    UButton* preview = builder.Async(
        "error-report.preview", "Просмотреть отчёт",
        [this, alive] { return ErrorReportFlows::Preview(this, alive); }, std::nullopt, "link");
    stack->addWidget(preview, 0, Qt::AlignLeft);

    sentNote_ = Text(builder, "Text", "Отчёт отправлен", 13, false, true);
    sentNote_->hide();
    stack->addWidget(sentNote_);
    // An empty holder with its own layout: Apply swaps the banner inside it, so its place in the
    // column stays fixed.
    banner_ = new QWidget;
    auto* bannerBox = new QVBoxLayout(banner_);
    bannerBox->setContentsMargins(0, 0, 0, 0);
    banner_->hide();
    stack->addWidget(banner_);
    // Without a server the banner says that saving is the way: said once.
    stack->addWidget(Text(builder, "TextMuted", ErrorReportWindowState::kPrivacy, 12, true, false));

    close_ = builder.Button("error-report.close", state_.CloseCaption(),
                            [this] { window_->Close(); }, std::nullopt, "button",
                            "productDialogSecondary", 32);
    save_ = builder.Async(
        "error-report.save", "Сохранить отчёт",
        [this, alive] { return ErrorReportFlows::Save(this, alive); }, std::nullopt,
        "productDialogSecondary");
    send_ = builder.Async(
        "error-report.send", "Отправить отчёт",
        [this, alive] { return ErrorReportFlows::Send(this, alive); }, std::nullopt, "primary");
    QtWindow::MarkDefault(*send_, true);
    for (UButton* button : {close_, save_, send_})
        FooterButton(button);

    // Without an offer consent_ stays null, and Apply has to check for that. With one, Create also
    // disables send_ until the box is selected.
    if (offered) {
        ConsentLine::Parts consent = ConsentLine::Create(
            builder, "error-report.consent", "Разрешить обработку отчёта об ошибке", "report",
            *send_);
        consent_ = consent.Toggle;
        stack->addWidget(consent.Row);
    }
    stack->addStretch(1);

    // Only the body scrolls. The footer sits outside the scroll area, so the buttons stay in view
    // however long the body gets.
    auto* scroll = new UScroll(builder, "error-report.form");
    scroll->setWidget(body_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);

    footer_ = new QWidget;
    auto* footerStack = new QVBoxLayout(footer_);
    footerStack->setContentsMargins(0, 0, 0, 0);
    footerStack->setSpacing(0);
    footerStack->addWidget(DesignKit::Divider(builder.Styles(), false));
    footerStack->addWidget(DesignKit::Footer(save_, close_, send_));

    root_ = new QWidget;
    auto* column = new QVBoxLayout(root_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(scroll, 1);
    column->addWidget(footer_);
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DataWindowChrome::Wrap(
        *window_, builder, kId, state_.Title(),
        builder.Panel("error-report.root", state_.Title(), root_, "body"), false));

    // Must come before the measuring below, because hidden widgets take no room and this call
    // decides which ones show.
    Apply();
    // The height the content asks at the dialog's width; the window only grows after this.
    const int wanted = std::max(300, body_->heightForWidth(560) > 0
                                         ? body_->heightForWidth(560) + footer_->sizeHint().height()
                                         : root_->sizeHint().height());
    window_->resize(560, wanted);
    window_->SetMinimum(560, 0);
    window_->SetResizable(false);
    // Fit waits one more turn of the event loop after opening, so that the layout has given the
    // body its real width. The flag is tested at both steps, as the window may go between them.
    window_->OnOpened([this, alive](UiWindow&) {
        if (*alive)
            QTimer::singleShot(0, window_, [this, alive] {
                if (*alive)
                    Fit();
            });
    });
}

// The body runs before the members are destroyed, so the flag is already false by the time made_
// takes the dialog down.
ErrorReportWindow::~ErrorReportWindow() {
    *alive_ = false;
}

std::string ErrorReportWindow::CommentText() const {
    return comment_->Text();
}

// Draws the state: the sent note, the banner, which buttons show, what stays editable.
void ErrorReportWindow::Apply() {
    close_->SetDaduz(state_.CloseCaption());
    save_->setVisible(state_.SaveVisible);
    send_->setVisible(state_.SendVisible());
    // A sent report is final: the consent box is disabled, which also stops presses on its
    // caption, and the comment can still be read but not edited.
    if (state_.Sent) {
        if (consent_)
            consent_->setEnabled(false);
        if (comment_->PlainEditor())
            comment_->PlainEditor()->setReadOnly(true);
    }
    const bool banner = !state_.Banner.empty();
    // The banner is rebuilt only when there is text for it. With an empty one the old content
    // stays in the holder, which is hidden just below.
    if (banner)
        WindowKit::Swap(*banner_, [this] {
            return DesignKit::Banner(builder_.Styles(), true, state_.Banner);
        });
    // Compared with what the previous call showed, so a redraw that neither shows nor hides the
    // banner or the sent note does not schedule a fit.
    const bool changed = banner != bannerShown_ || state_.Sent != sentShown_;
    banner_->setVisible(banner);
    sentNote_->setVisible(state_.Sent);
    bannerShown_ = banner;
    sentShown_ = state_.Sent;
    if (changed) {
        std::shared_ptr<bool> alive = alive_;
        // Deferred by one turn so the layout takes in the new visibility before Fit measures. With
        // window_ as the context Qt drops the timer if the dialog is deleted first, and the flag
        // guards `this`.
        QTimer::singleShot(0, window_, [this, alive] {
            if (*alive)
                Fit();
        });
    }
}

// Grows the window when the body no longer fits above the footer; it never shrinks.
void ErrorReportWindow::Fit() {
    // Before the first layout the body may have no width, and then the dialog's 560 stands in.
    // Wrapped text makes the height depend on the width, hence heightForWidth where the body
    // supports it.
    const int width = body_->width() > 0 ? body_->width() : 560;
    const int needed = body_->hasHeightForWidth() ? body_->heightForWidth(width)
                                                  : body_->sizeHint().height();
    // The room for the body is the root less the footer. With a body needing 500, a root of 480
    // and a footer of 50, the overflow is 500 - 430 = 70 and the window becomes 70 higher. A zero
    // or negative overflow leaves the size alone.
    const double overflow = double(needed) - double(root_->height() - footer_->height());
    if (overflow > 0.5)
        window_->resize(window_->width(), window_->height() + int(std::ceil(overflow)));
}

// There is no suspension between the test of `open` and its setting, so a second call on the same
// thread cannot slip in between. If the constructor throws, `open` has not been set yet and a
// later call can try again.
Task<void> ErrorReportWindow::Show(UiBuilder& builder, UiWindow& owner, bool fault) {
    if (open)
        co_return;
    std::string report = SupportReport::Current();
    auto window = std::make_unique<ErrorReportWindow>(builder, fault, std::move(report));
    open = window.get();
    // Declared after `window`, so it is destroyed first: Current returns null before the window
    // itself is torn down.
    OpenFlag flag;
    co_await AdditionalWindows::OpenAdditionalDialog<bool>(*window->window_, owner);
}

namespace {

// Outside the coroutine: GCC 12 mishandles lambdas made inside one.
void BuildPreview(UiBuilder& builder, QtDialogWindow* window, const std::string& text) {
    auto* field = new UField(builder, UiContext::Describe("error-report.preview.text",
                                                          "Текст отчёта", "field", "", nullptr,
                                                          false, false, false),
                             text, true);
    field->PlainEditor()->setReadOnly(true);
    field->setContentsMargins(20, 16, 20, 16);
    // The report fills the window: a field keeps one line's height of its own.
    field->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // The raw window pointer is good for the handler's lifetime, because the button ends up inside
    // that same window and is deleted with it.
    UButton* close = builder.Button("error-report.preview.close", "Закрыть",
                                    [window] { window->Close(); }, std::nullopt, "button",
                                    "primary", 32);
    FooterButton(close);
    auto* scroll = new UScroll(builder, "error-report.preview.viewport");
    scroll->setWidget(field);
    scroll->setWidgetResizable(true);
    auto* root = new QWidget;
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(scroll, 1);
    column->addWidget(DesignKit::Divider(builder.Styles(), false));
    // The first slot has no button, and an empty widget fills the second, so the close button is
    // the only one in the footer.
    column->addWidget(DesignKit::Footer(nullptr, new QWidget, close));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DataWindowChrome::Wrap(
        *window, builder, kPreviewId, kPreviewTitle,
        builder.Panel("error-report.preview.root", kPreviewTitle, root, "body"), false));
    window->resize(620, 480);
}

}  // namespace

// `made` lives in the coroutine frame and so keeps the dialog alive until it closes. The text is
// taken by value because a coroutine can outlast its caller's arguments.
Task<void> ErrorReportWindow::Preview(UiBuilder& builder, UiWindow& owner, std::string text) {
    std::unique_ptr<DialogWindow> made =
        Dialogs::Create(builder.Context(), kPreviewId, kPreviewTitle, false, 620, 480);
    QtDialogWindow* window = DialogOf(made);
    BuildPreview(builder, window, text);
    co_await AdditionalWindows::OpenAdditionalDialog<bool>(*window, owner);
}

}  // namespace daduz
