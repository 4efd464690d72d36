/*
 * Runs actions one at a time behind a shared busy flag and counts output commands and writes in
 * flight. Command and Execute both take the flag but differ in reporting: one throws to its
 * caller, the other returns quietly or calls ShowError. Output touches only the hold count, so it
 * does not compete for the flag. WaitForQuit polls the flag and the write count.
 */
#include "authoring/GuardedRunner.h"

#include "ui/model/commands/AppCommand.h"

namespace daduz {

Task<void> GuardedRunner::Command(Action action) {
    // The local copy keeps the counters alive across the suspension, even if the runner is
    // destroyed meanwhile.
    const std::shared_ptr<State> state = state_;
    if (state->Busy)
        throw CommandRefusedException();
    // No suspension lies between the test and this line, so two actions on the same thread cannot
    // both get in.
    state->Busy = true;
    std::exception_ptr failure;
    try {
        if (ClearError)
            ClearError();
        Task<void> running = action();
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    state->Busy = false;
    if (failure)
        std::rethrow_exception(failure);
}

Task<void> GuardedRunner::Execute(Action action) {
    const std::shared_ptr<State> state = state_;
    if (state->Busy)
        co_return;
    state->Busy = true;
    std::exception_ptr failure;
    try {
        if (ClearError)
            ClearError();
        Task<void> running = action();
        co_await std::move(running);
    } catch (const OperationCancelled&) {
        if (!StoppingForQuit)
            failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared before the failure is shown, so that ShowError already finds the runner free.
    state->Busy = false;
    if (failure && ShowError)
        ShowError(failure);
}

Task<void> GuardedRunner::Output(Action action, std::function<void()> refocus) {
    const std::shared_ptr<State> state = state_;
    // A count rather than a flag, so overlapping outputs keep the hold until the last one ends.
    ++state->Hold;
    std::exception_ptr failure;
    try {
        Task<void> running = action();
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        if (refocus)
            refocus();
    } catch (...) {
        // The action's own failure wins; one from refocus travels on only when the action
        // succeeded.
        if (!failure)
            failure = std::current_exception();
    }
    --state->Hold;
    if (failure)
        std::rethrow_exception(failure);
}

GuardedRunner::Write::Write(GuardedRunner& runner) : state_(runner.state_) {
    // The pointer is held as void because State is declared after Write in the class. Sharing it
    // lets a write end after the runner is gone.
    ++static_cast<State*>(state_.get())->Writes;
}

GuardedRunner::Write::~Write() {
    --static_cast<State*>(state_.get())->Writes;
}

Task<void> GuardedRunner::WaitForQuit() {
    const std::shared_ptr<State> state = state_;
    // 50 pauses of 40 ms make the 2 s limit. Without a Delay function both loops end at once
    // instead of spinning.
    for (int n = 0; n < 50 && state->Busy && Delay; ++n) {
        Task<void> pause = Delay(40);
        co_await std::move(pause);
    }
    while (state->Writes > 0 && Delay) {
        Task<void> pause = Delay(40);
        co_await std::move(pause);
    }
}

}  // namespace daduz
