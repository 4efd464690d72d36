/*
 * Runs work on an executor and lets callers wait for its end or hang continuations on it. Copies
 * of a task share one State, whose lock guards the done flag, the failure and the waiting
 * continuations. Finish moves a State to its ended form and is called once for each, by the posted
 * job in Start or by the later side in Both.
 */
#include "print/transport/SendTask.h"

#include <atomic>

namespace daduz {

void SendTask::State::Finish(std::exception_ptr error) {
    std::vector<std::function<void()>> waiting;
    {
        std::lock_guard<std::mutex> guard(lock);
        done = true;
        failure = std::move(error);
        // Taken out under the lock but run after it is released: the continuation from Both calls
        // Failure, which takes this same lock and would deadlock.
        waiting.swap(next);
    }
    ended.notify_all();
    for (auto& f : waiting) {
        f();
    }
}

SendTask SendTask::Start(Executor& executor, std::function<void()> work) {
    auto state = std::make_shared<State>();
    executor.Post([state, work = std::move(work)] {
        std::exception_ptr error;
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        state->Finish(std::move(error));
    });
    return SendTask(state);
}

SendTask SendTask::Both(const SendTask& first, const SendTask& second) {
    auto state = std::make_shared<State>();
    // Each side takes one off, so the one that brings 2 down to 0 ends the pair, whichever thread
    // it runs on.
    auto left = std::make_shared<std::atomic<int>>(2);
    // The first failure of the two is the pair's.
    const auto one = [state, left, first, second] {
        if (--*left == 0) {
            std::exception_ptr error = first.Failure();
            state->Finish(error ? error : second.Failure());
        }
    };
    first.OnDone(one);
    second.OnDone(one);
    return SendTask(state);
}

bool SendTask::Done() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->done;
}

bool SendTask::WaitFor(std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> guard(state_->lock);
    return state_->ended.wait_for(guard, limit, [&] { return state_->done; });
}

void SendTask::Wait() const {
    std::unique_lock<std::mutex> guard(state_->lock);
    state_->ended.wait(guard, [&] { return state_->done; });
}

std::exception_ptr SendTask::Failure() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->failure;
}

void SendTask::OnDone(std::function<void()> next) const {
    {
        std::lock_guard<std::mutex> guard(state_->lock);
        // Tested under the lock with which Finish sets done and empties the list, so a
        // continuation is either in that list or run here, not lost between the two.
        if (!state_->done) {
            state_->next.push_back(std::move(next));
            return;
        }
    }
    next();
}

}  // namespace daduz
