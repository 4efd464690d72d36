/*
 * Shows the progress of an output run in a window and ties closing that window to stopping the
 * work. Open makes the window and a shared State and, unless the flow is quiet, starts Watch,
 * which waits for the close. Reporter and Finish act on the same State, whose Closed and Finishing
 * flags tell a close by the user from the one at the end of the work.
 */
#include "output/OutputProgress.h"

#include "ui/model/windows/DialogHost.h"
#include "ui/model/windows/UiContext.h"

namespace daduz {

std::string OutputProgress::Counted(int32_t done, int32_t total) {
    return "Подготовлено страниц: " + std::to_string(done) + " из " + std::to_string(total);
}

std::shared_ptr<OutputProgress::State> OutputProgress::Open(const FlowContext& flow,
                                                            UiContext& context, UiWindow& owner,
                                                            std::string title, Look look) {
    auto state = std::make_shared<State>();
    state->Shown = std::move(look);
    // `look` has been moved from; what follows reads the copy in the state.
    const Look& shown = state->Shown;
    state->Window = Dialogs::Create(context, shown.Id, title, false, kWidth, kHeight);
    state->Window->SetMessageText(shown.First);
    // The state holds the window, so a strong pointer in a callback kept with the window could
    // keep both alive.
    std::weak_ptr<State> weak = state;
    DialogPlan plan = Dialogs::ProgressPlan(shown.Id);
    plan.LabelId = shown.LabelId;
    plan.Text = shown.First;
    plan.Cancel = [weak] {
        if (std::shared_ptr<State> alive = weak.lock())
            alive->Stop.request_stop();
    };
    if (flow.Quiet()) {
        Dialogs::Quiet(flow, shown.Id, title + "\n" + shown.First);
        state->Window->MarkQuietlyHandled();
    } else if (DialogHost* host = context.Dialogs()) {
        host->Build(*state->Window, owner, plan);
    }
    // A quiet flow shows nothing: the window is only closed at the end.
    if (!flow.Quiet())
        Start(Watch(state, flow, &owner));
    return state;
}

Task<void> OutputProgress::Watch(std::shared_ptr<State> state, FlowContext flow, UiWindow* owner) {
    Task<bool> shown = Dialogs::Open<bool>(flow, *state->Window, *owner);
    co_await std::move(shown);
    // From here on Reporter and Finish leave the window alone.
    state->Closed = true;
    // Closed by the user (not by the end of the work): the work stops.
    if (!state->Finishing)
        state->Stop.request_stop();
}

OutputProgress::Report OutputProgress::Reporter(std::shared_ptr<State> state, int32_t total) {
    return [state, total](int32_t done) {
        if (!state->Closed && !state->Finishing)
            state->Window->SetMessageText(state->Shown.Count(done, total));
    };
}

void OutputProgress::Finish(State& state) {
    // Set before Close, since Watch would otherwise take this close for the user's and request a
    // stop. In a quiet flow Watch never ran, so Closed is still false and the window is closed
    // here.
    state.Finishing = true;
    if (!state.Closed)
        state.Window->Close();
}

}  // namespace daduz
