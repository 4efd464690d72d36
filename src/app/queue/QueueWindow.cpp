/*
 * Shows the items of a print run as rows and sends the next one on each press of the go button,
 * until the run asks to close or the user closes the window. Show fills a shared StepState, Build
 * hangs the controls on it, and GoOn awaits one send and then has Fill redraw rows and buttons
 * from the model. Button and close handlers hold the state weakly, while a running GoOn holds it
 * strongly. Show returns only once the window has closed and a send still under way has ended,
 * because the state points at objects of the caller.
 */
#include "app/queue/QueueWindow.h"

#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "ui/model/windows/AdditionalWindows.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UiBuilder.h"
#include "ui/qt/layouts/QtGridLayout.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/QtDialogWindow.h"

namespace daduz {

namespace {

// Builder, Model and States are borrowed from Show's caller and not owned. The widgets belong to
// the window, so they are held as QPointers that turn null with it and are tested before use.
struct StepState {
    UiBuilder* Builder = nullptr;
    QueueStepwise* Model = nullptr;
    RunKeepingStates::States* States = nullptr;
    QueueRunFlow::StepSend Send;
    std::function<void()> Refresh;
    QPointer<QtDialogWindow> Window;
    QPointer<QVBoxLayout> Rows;
    QPointer<UButton> Cancel;
    QPointer<UButton> Go;
    // Set by the window's close handler and again by Show. Once true, GoOn starts no new send and
    // does not touch the rows.
    bool Closed = false;
    // A send of go is under way; the window's end waits for it, as the model is the caller's.
    bool Going = false;
    // Empty unless Show finds a send running at the close. GoOn completes it only when it exists.
    std::optional<CompletionSource<>> Idle;
};

QWidget* LineOf(UiBuilder& builder, const QueueStepwise::Line& line) {
    InterfaceStyles& styles = builder.Styles();
    auto* cells = new QWidget;
    auto* grid = new QtGridLayout("26,*,Auto", "Auto", cells);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->SetTrackSpacing(8, 0);
    grid->Add(new TokenText(styles, "TextMuted", line.number, 13), 0, 0, 1, 1,
              LayoutCell{{}, Qt::AlignLeft | Qt::AlignVCenter});
    // The name comes from a label file or a table: one plain line, cut where it is long.
    auto* name = new TokenText(styles, "Text", line.text, 13);
    // A zero minimum and the Ignored policy keep the name's length out of the row's width. Without
    // them a long name could push the pill out of sight, as the list does not scroll sideways.
    name->setMinimumWidth(0);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    grid->Add(name, 0, 1, 1, 1, LayoutCell{{}, Qt::AlignLeft | Qt::AlignVCenter});
    grid->Add(new TokenText(styles, line.pill.tone, line.pill.text, 12), 0, 2, 1, 1,
              LayoutCell{{}, Qt::AlignRight | Qt::AlignVCenter});
    auto* box = new TokenBox(styles, "Field", line.next ? "Fill" : "FieldLine", 8, cells);
    box->SetPadding(12, 8, 12, 8);
    return box;
}

// Rebuilds the whole list instead of patching one row, so whatever a send changed in the states
// shows up. It also sets the go caption and whether cancel is visible.
void Fill(StepState& state) {
    if (!state.Rows)
        return;
    // takeAt hands over the layout item but does not delete the widget, so both are released here.
    // The widget goes through deleteLater, which lets pending event handling finish first. The
    // closing stretch has no widget, only an item.
    while (QLayoutItem* item = state.Rows->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (const QueueStepwise::Line& line : state.Model->Lines(*state.States))
        state.Rows->addWidget(LineOf(*state.Builder, line));
    state.Rows->addStretch(1);
    if (state.Go)
        state.Go->SetDaduz(state.Model->GoCaption());
    if (state.Cancel)
        state.Cancel->setVisible(state.Model->CancelVisible());
}

// Taking the state by value keeps it alive in the coroutine frame across the send. A second press
// while one send runs does nothing, so items never go out in parallel from here.
Task<void> GoOn(std::shared_ptr<StepState> state) {
    if (state->Closed || state->Going)
        co_return;
    state->Going = true;
    bool close = false;
    std::exception_ptr failure;
    try {
        Task<bool> going =
            QueueRunFlow::Go(*state->Model, state->Send, *state->States, state->Refresh);
        close = co_await std::move(going);
    } catch (...) {
        // Kept rather than thrown on at once: Going must be cleared and Idle completed after a
        // failure too, or Show would wait forever.
        failure = std::current_exception();
    }
    state->Going = false;
    if (state->Idle)
        state->Idle->SetResult();
    if (failure)
        std::rethrow_exception(failure);
    // This test must stay ahead of Fill. Completing Idle lets Show return to its caller, after
    // which the model may no longer exist.
    if (state->Closed || !state->Window)
        co_return;
    if (close) {
        state->Window->Close();
        co_return;
    }
    Fill(*state);
}

// Made outside the coroutine: GCC 12 mishandles lambdas made inside one.
UiBuilder::AsyncAction GoAction(std::weak_ptr<StepState> weak) {
    return [weak]() -> Task<void> {
        std::shared_ptr<StepState> state = weak.lock();
        // A press that comes after the state is gone gets a task that ends at once.
        if (!state)
            return []() -> Task<void> { co_return; }();
        return GoOn(std::move(state));
    };
}

UButton* Sized(UButton* button) {
    button->SetBaseHeight(28);
    button->SetHeightValue(28);
    button->setMinimumWidth(96);
    return button;
}

// Expects Model and States to be set already. The returned pointer owns the window and, through Qt
// parentage, its controls; the state receives only guarded pointers.
std::unique_ptr<DialogWindow> Build(UiBuilder& builder, const std::shared_ptr<StepState>& state) {
    const int32_t height = QueueStepwise::Height(state->Model->Items().size());
    std::unique_ptr<DialogWindow> made = Dialogs::Create(
        builder.Context(), QueueWindow::kId, QueueWindow::kTitle, false, QueueStepwise::kWidth, height);
    auto* window = dynamic_cast<QtDialogWindow*>(made.get());
    if (!window)
        throw std::logic_error("the stepwise window needs the toolkit's windows");
    window->SetCanMinimize(false);
    window->SetCanMaximize(false);
    state->Window = window;

    auto* list = new QWidget;
    state->Rows = new QVBoxLayout(list);
    state->Rows->setContentsMargins(20, 16, 20, 16);
    state->Rows->setSpacing(6);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QString::fromStdString(std::string(QueueWindow::kId) + ".scroll"));
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);

    QPointer<QtDialogWindow> guard(window);
    state->Cancel = Sized(builder.Button(
        std::string(QueueWindow::kId) + ".cancel", "Отмена",
        [guard] {
            if (guard)
                guard->Close();
        },
        std::nullopt, "button", "productDialogSecondary", 28));
    state->Go = Sized(builder.Async(std::string(QueueWindow::kId) + ".go",
                                    state->Model->GoCaption(), GoAction(state), std::nullopt,
                                    "primary"));
    state->Go->SetPrimaryAction(true);
    QtWindow::MarkDefault(*state->Go, true);

    auto* column = new QWidget;
    auto* cl = new QVBoxLayout(column);
    cl->setContentsMargins(0, 0, 0, 0);
    cl->setSpacing(0);
    cl->addWidget(scroll, 1);
    cl->addWidget(DesignKit::Divider(builder.Styles(), false));
    cl->addWidget(DesignKit::Footer(nullptr, state->Cancel, state->Go));
    UPanel* root =
        builder.Panel(std::string(QueueWindow::kId) + ".root", QueueWindow::kTitle, column, "body");
    auto* outer = new QVBoxLayout(window);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(
        DataWindowChrome::Wrap(*window, builder, QueueWindow::kId, QueueWindow::kTitle, root, false));
    // Runs after both buttons exist, since cancel's visibility is set nowhere else.
    Fill(*state);
    std::weak_ptr<StepState> weak = state;
    window->OnClosed([weak](UiWindow&, const std::any&) {
        if (std::shared_ptr<StepState> alive = weak.lock())
            alive->Closed = true;
    });
    return made;
}

}  // namespace

Task<void> QueueWindow::Show(UiBuilder& builder, UiWindow& owner, QueueStepwise& window,
                             QueueRunFlow::StepSend send, RunKeepingStates::States& states,
                             std::function<void()> refresh) {
    auto state = std::make_shared<StepState>();
    state->Builder = &builder;
    state->Model = &window;
    state->States = &states;
    state->Send = std::move(send);
    state->Refresh = std::move(refresh);
    std::unique_ptr<DialogWindow> made = Build(builder, state);
    Task<bool> shown = AdditionalWindows::OpenAdditionalDialog<bool>(*made, owner);
    co_await std::move(shown);
    state->Closed = true;
    // Closed while go's send runs (the print screen went with its dialogs): the run's
    // states and items stay until that send has ended.
    if (state->Going) {
        // Nothing suspends between the test of Going and the wait, so on the one interface thread
        // the send cannot finish unnoticed in between.
        state->Idle.emplace();
        co_await state->Idle->Wait();
    }
}

}  // namespace daduz
