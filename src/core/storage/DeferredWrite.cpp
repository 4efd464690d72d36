/*
 * Carries one piece of work from Waiting through Running to Done, or from Waiting straight to
 * Dropped. lock_ guards the state, the failure and the waiters; the one call that moves the state
 * out of Waiting goes on to End, which wakes both kinds of waiters. Apply and Settle go through
 * Take, which fixes outcome_ once; that field has no lock, so these calls belong on one thread.
 */
#include "core/storage/DeferredWrite.h"

namespace daduz {

void DeferredWrite::Run() noexcept {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (state_ != State::Waiting)
            return;
        state_ = State::Running;
    }
    std::exception_ptr failure;
    try {
        work_();
    } catch (...) {
        failure = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Stored before End, so whoever sees Done also finds the failure.
        failure_ = std::move(failure);
    }
    End(State::Done);
}

void DeferredWrite::Finish() noexcept {
    Run();
    std::unique_lock<std::mutex> guard(lock_);
    ended_.wait(guard, [this] { return state_ == State::Done || state_ == State::Dropped; });
}

bool DeferredWrite::Drop() noexcept {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (state_ != State::Waiting)
            return state_ == State::Dropped;
        // Under the same lock as the check: a Run between the two would write after all.
        state_ = State::Dropped;
    }
    End(State::Dropped);
    return true;
}

void DeferredWrite::End(State state) {
    std::vector<CompletionSource<void>> waiters;
    {
        std::lock_guard<std::mutex> guard(lock_);
        state_ = state;
        waiters.swap(waiters_);
        work_ = nullptr;
    }
    ended_.notify_all();
    // Completed outside the lock: what a result sets going may call back into this object, and the
    // mutex is not recursive.
    for (CompletionSource<void>& waiter : waiters)
        waiter.SetResult();
}

bool DeferredWrite::Ended() const {
    std::lock_guard<std::mutex> guard(lock_);
    return state_ == State::Done || state_ == State::Dropped;
}

bool DeferredWrite::Dropped() const {
    std::lock_guard<std::mutex> guard(lock_);
    return state_ == State::Dropped;
}

std::exception_ptr DeferredWrite::Failure() const {
    std::lock_guard<std::mutex> guard(lock_);
    return failure_;
}

CompletionSource<void> DeferredWrite::WhenEnded() {
    CompletionSource<void> waiter;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Checked and queued under the lock End swaps the list under, so no waiter is left behind.
        if (state_ == State::Waiting || state_ == State::Running) {
            waiters_.push_back(waiter);
            return waiter;
        }
    }
    waiter.SetResult();
    return waiter;
}

void DeferredWrite::Take(const std::function<bool()>& current, const std::function<void()>& take) {
    if (outcome_ != Outcome::Open)
        return;
    Finish();
    if (Dropped() || !current()) {
        outcome_ = Outcome::Stale;
    } else if (Failure()) {
        outcome_ = Outcome::Failed;
    } else {
        // Set before the call, so a take that throws is not run again later.
        outcome_ = Outcome::Applied;
        take();
    }
}

bool DeferredWrite::Apply(const std::function<bool()>& current, const std::function<void()>& take) {
    Take(current, take);
    if (outcome_ == Outcome::Failed)
        std::rethrow_exception(Failure());
    return outcome_ == Outcome::Applied;
}

void DeferredWrite::Settle(const std::function<bool()>& current, const std::function<void()>& take) {
    // Dropped work ends as Stale in Take; work already running is waited for and taken in.
    if (outcome_ == Outcome::Open)
        Drop();
    Take(current, take);
}

}  // namespace daduz
