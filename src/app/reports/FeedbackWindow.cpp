/*
 * Runs the feedback dialog, where the user picks a kind, writes a text, attaches files and sends
 * them all. Each action follows one pattern: it changes state_ and then calls Apply, which redraws
 * every widget that depends on the state and rebuilds the file rows. Attaching and sending are
 * coroutines in FeedbackFlows that wait for a file panel or the delivery, then test a shared flag
 * before touching the window again. Show lets one such window exist at a time and completes when
 * it closes.
 */
#include "app/reports/FeedbackWindow.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <stdexcept>

#include "app/reports/ConsentLine.h"
#include "app/reports/SavePanel.h"
#include "app/reports/SendTarget.h"
#include "app/support/FeedbackForm.h"
#include "app/support/SupportDelivery.h"
#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/NativeDialog.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/WindowKit.h"

namespace daduz {

namespace {

// The window being shown, or null. The variable is private to this file, so an open error report
// window does not keep this one from opening.
FeedbackWindow* open = nullptr;

// Clears the pointer when Show's coroutine frame unwinds, whether the dialog closed normally or an
// exception ended it.
struct OpenFlag {
    ~OpenFlag() { open = nullptr; }
};

TokenText* Text(UiBuilder& builder, const char* token, std::string text, double size) {
    auto* label = new TokenText(builder.Styles(), token, std::move(text), size);
    label->SetWrap(true);
    return label;
}

using Panel = std::function<Task<std::vector<std::string>>()>;

// Outside the coroutine: GCC 12 mishandles lambdas made inside one.
Panel OpenPanel(QWidget* window) {
    std::vector<std::string> endings(FeedbackForm::kEndings.begin(), FeedbackForm::kEndings.end());
    // The closure owns its list of endings, because it is run after this function has returned.
    return [window, endings] {
        return NativeDialog::Open(window, "Прикрепить файл",
                               "Этикетка, таблица, снимок экрана или PDF", endings);
    };
}

}  // namespace

struct FeedbackFlows {
    // The window may be closed while the file panel is up, so the flag is tested before the chosen
    // paths reach it. AttachChosen then updates the state and the rows.
    static Task<void> Attach(FeedbackWindow* self, std::shared_ptr<bool> alive) {
        Panel panel = OpenPanel(self->window_);
        UiBuilder& builder = self->builder_;
        std::vector<std::string> chosen =
            co_await builder.NativeDialog<std::vector<std::string>>(std::move(panel));
        if (!*alive)
            co_return;
        self->AttachChosen(chosen);
    }

    static Task<void> Send(FeedbackWindow* self, std::shared_ptr<bool> alive) {
        // Read once, so the text that BeforeSend checks is exactly the text that is sent, even if
        // the field is edited while the request runs.
        const std::string text = self->text_->Text();
        const bool go = self->state_.BeforeSend(text);
        // Called whether or not the send goes ahead: a refusal has its error lines to show, and an
        // accepted start has its new state.
        self->Apply();
        if (!go)
            co_return;
        std::optional<std::string> message = co_await FeedbackForm::Send(
            FlowContext{}, self->state_.Kind, text, self->state_.Files, SendTarget::Base(),
            SendTarget::FeedbackClient());
        if (!*alive)
            co_return;
        // The outcome goes through the state object as well, so success and failure are both drawn
        // by the same Apply.
        self->state_.AfterSend(message);
        self->Apply();
    }
};

FeedbackWindow* FeedbackWindow::Current() {
    return open;
}

std::string FeedbackWindow::SupportReportSize(int64_t bytes) {
    return FeedbackForm::SupportReportSize(bytes);
}

// Creates every widget first and leaves their visibility to the final Apply. The order matters for
// the consent row, which needs send_ to exist. made_ owns the dialog, and the other pointers refer
// to widgets in its Qt tree.
FeedbackWindow::FeedbackWindow(UiBuilder& builder) : builder_(builder) {
    state_.Offered = SendTarget::Offered();
    made_ = Dialogs::Create(builder.Context(), kId, kTitle, false, 560, 360);
    auto* window = dynamic_cast<QtDialogWindow*>(made_.get());
    // Throwing here is clean for Show: the pointer to the open window is set only after
    // construction, and made_ is released during unwinding.
    if (!window)
        throw std::logic_error("the support windows need the Qt dialog host");
    window_ = window;

    auto* body = new QWidget;
    auto* stack = new QVBoxLayout(body);
    stack->setContentsMargins(20, 16, 20, 16);
    stack->setSpacing(10);

    auto* kindRow = new QWidget;
    auto* kinds = new QHBoxLayout(kindRow);
    kinds->setContentsMargins(0, 0, 0, 0);
    kinds->setSpacing(6);
    for (const FeedbackForm::Kind& kind : FeedbackForm::kKinds) {
        // The key ties three things together: the button's id, its entry in kinds_, and the value
        // that Apply compares with the state's kind to mark the selected button. The handler
        // captures its own copy.
        const std::string key = kind.Key;
        UButton* button = builder.Button(std::string("feedback.kind.") + key, kind.Caption,
                                         [this, key] { Choose(key); }, std::nullopt, "button",
                                         "", 28);
        kinds_[key] = button;
        kinds->addWidget(button);
    }
    kinds->addStretch(1);
    stack->addWidget(kindRow);

    const char* caption = "Введите текст отзыва";
    text_ = new UField(builder,
                       UiContext::Describe("feedback.text", caption, "field", "", nullptr, false,
                                           false, false),
                       "", true);
    text_->SetPlaceholder(caption);
    // Its height as the field's own, which its styling keeps (a height set from outside
    // went back to one line at the next restyle).
    text_->ChangeLook([](UField::Look& look) { look.MinHeightOverride = 120; });
    text_->setFixedHeight(120);
    stack->addWidget(text_);
    textError_ = Text(builder, "ErrorText", FeedbackForm::kEmptyText, 12);
    stack->addWidget(textError_);

    // The coroutine handlers take a copy of the shared pointer, so the flag outlives the window
    // for as long as one of them still holds it.
    std::shared_ptr<bool> alive = alive_;
    attach_ = builder.Async(
        "feedback.attach", "Прикрепить файл",
        [this, alive] { return FeedbackFlows::Attach(this, alive); }, std::nullopt,
        "productDialogSecondary");
    attach_->setFixedHeight(28);
    stack->addWidget(attach_, 0, Qt::AlignLeft);
    // Holder for the attached files. It starts empty, and FillRows replaces its content at each
    // Apply.
    rows_ = new QWidget;
    rowList_ = new QVBoxLayout(rows_);
    rowList_->setContentsMargins(0, 0, 0, 0);
    rowList_->setSpacing(4);
    stack->addWidget(rows_);
    attachmentsError_ = Text(builder, "ErrorText", FeedbackForm::kAttachments, 12);
    stack->addWidget(attachmentsError_);
    stack->addWidget(Text(builder, "TextMuted", kHint, 12));

    cancel_ = builder.Button("feedback.cancel", "Отмена", [this] { window_->Close(); },
                             std::nullopt, "button", "productDialogSecondary", 32);
    send_ = builder.Async(
        "feedback.send", "Отправить", [this, alive] { return FeedbackFlows::Send(this, alive); },
        std::nullopt, "primary");
    for (UButton* button : {cancel_, send_}) {
        button->setFixedHeight(28);
        button->setMinimumWidth(88);
    }
    // Without an offer a note takes the place of the consent row, consent_ stays null, and Apply
    // keeps the send button hidden.
    if (state_.Offered) {
        ConsentLine::Parts consent = ConsentLine::Create(
            builder, "feedback.consent", "Разрешить обработку предложения и прикреплённых файлов",
            "feedback", *send_);
        consent_ = consent.Toggle;
        stack->addWidget(consent.Row);
    } else {
        stack->addWidget(Text(builder, "TextMuted", SupportDelivery::kFeedbackNotConfigured, 13));
    }
    sentNote_ = new TokenText(builder.Styles(), "Text", "Отзыв отправлен.", 13);
    sentNote_->SetBold(true);
    stack->addWidget(sentNote_);
    // The holder needs a layout from the start, since Apply swaps the banner into it later.
    banner_ = new QWidget;
    auto* bannerBox = new QVBoxLayout(banner_);
    bannerBox->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(banner_);
    stack->addStretch(1);

    auto* scroll = new UScroll(builder, "feedback.viewport");
    scroll->setWidget(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* root = new QWidget;
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(scroll, 1);
    column->addWidget(DesignKit::Divider(builder.Styles(), false));
    column->addWidget(DesignKit::Footer(nullptr, cancel_, send_));
    auto* layout = new QVBoxLayout(window_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(DataWindowChrome::Wrap(*window_, builder, kId, kTitle,
                                             builder.Panel("feedback.root", kTitle, root, "body"),
                                             false));
    window_->SetMinimum(560, 360);
    window_->resize(560, 480);
    // The error lines, the sent note and the banner holder were added without being hidden; this
    // first call sets them to match the initial state.
    Apply();
}

// Pending coroutines keep their own reference to the flag and see the change when they resume.
FeedbackWindow::~FeedbackWindow() {
    *alive_ = false;
}

void FeedbackWindow::Choose(const std::string& key) {
    state_.Choose(key);
    Apply();
}

void FeedbackWindow::AttachChosen(const std::vector<std::string>& paths) {
    state_.AttachChosen(paths);
    Apply();
}

void FeedbackWindow::Remove(size_t index) {
    state_.Remove(index);
    Apply();
}

// Starts the same flow as the send button, so a direct call passes the same checks and redraws.
Task<void> FeedbackWindow::Send() {
    return FeedbackFlows::Send(this, alive_);
}

// Rebuilds all rows instead of patching them, because each remove button carries its row's index.
// With files A, B and C, removing index 0 leaves B and C, whose new buttons get indexes 0 and 1;
// the old ones would point one too far.
void FeedbackWindow::FillRows() {
    while (QLayoutItem* item = rowList_->takeAt(0)) {
        // The rebuild can be running inside the click of a remove button in one of these rows, so
        // the widget must not be deleted on the spot; deleteLater waits until control is back in
        // the event loop. The layout item is a separate object that takeAt hands over, so it is
        // deleted here.
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    size_t index = 0;
    for (const FeedbackWindowState::Row& file : state_.Rows()) {
        auto* row = new QWidget;
        row->setMinimumHeight(24);
        auto* grid = new QGridLayout(row);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setHorizontalSpacing(10);
        auto* name = new TokenText(builder_.Styles(), "Text", WindowKit::Short(file.Name), 13);
        auto* size = new TokenText(builder_.Styles(), "TextMuted", file.Size, 12);
        // The index is captured by value, since the loop goes on changing the variable.
        UButton* remove = builder_.Button(file.RemoveId, "✕", [this, index] { Remove(index); },
                                          std::nullopt, "button", "link", 22);
        // Once the feedback is sent, the list only shows what went out.
        remove->setEnabled(!state_.Sent);
        grid->addWidget(name, 0, 0);
        grid->addWidget(size, 0, 1, Qt::AlignVCenter);
        grid->addWidget(remove, 0, 2);
        grid->setColumnStretch(0, 1);
        rowList_->addWidget(row);
        ++index;
    }
}

// Carries the whole state over to the widgets and can be called at any time after construction.
// Sent is handled as a final state: the fields and buttons locked for it are not unlocked here
// again.
void FeedbackWindow::Apply() {
    for (auto& [key, button] : kinds_) {
        button->SetSelected(key == state_.Kind);
        button->setEnabled(!state_.Sent);
    }
    textError_->setVisible(state_.TextError);
    attachmentsError_->setVisible(state_.AttachmentsError);
    sentNote_->setVisible(state_.Sent);
    // This controls only whether the button shows; whether it is enabled belongs to the consent
    // box.
    send_->setVisible(state_.Offered && !state_.Sent);
    cancel_->SetDaduz(state_.CloseCaption());
    if (state_.Sent) {
        if (consent_)
            consent_->setEnabled(false);
        attach_->setEnabled(false);
        if (text_->PlainEditor())
            text_->PlainEditor()->setReadOnly(true);
    }
    // The banner is rebuilt only when it has text; otherwise the old content stays in the holder,
    // which the next step hides.
    if (!state_.Banner.empty())
        WindowKit::Swap(*banner_, [this] {
            return DesignKit::Banner(builder_.Styles(), true, state_.Banner);
        });
    banner_->setVisible(!state_.Banner.empty());
    FillRows();
}

// Completes at once while a window is open. The flag object is declared after the window and so
// destroyed before it, which means Current never returns a window whose destructor has begun on
// this path.
Task<void> FeedbackWindow::Show(UiBuilder& builder, UiWindow& owner) {
    if (open)
        co_return;
    auto window = std::make_unique<FeedbackWindow>(builder);
    open = window.get();
    OpenFlag flag;
    co_await AdditionalWindows::OpenAdditionalDialog<bool>(*window->window_, owner);
}

}  // namespace daduz
