#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "core/base/Executor.h"

namespace daduz {

// A delivery running in the background. It can be waited for with a time limit or
// continued from when it ends without holding a thread; copies share the one delivery.
class SendTask {
  public:
    // Runs `work` on the executor; the task ends with what `work` raised, if anything.
    static SendTask Start(Executor& executor, std::function<void()> work);
    // Ends when both have ended.
    static SendTask Both(const SendTask& first, const SendTask& second);

    bool Done() const;
    // True when it ended within `limit` (its continuations may still be running).
    bool WaitFor(std::chrono::milliseconds limit) const;
    void Wait() const;
    // What the work raised; none while running or after success.
    std::exception_ptr Failure() const;
    // Runs `next` once the task has ended: at once when it has, else on the thread that
    // ends it. `next` must not throw.
    void OnDone(std::function<void()> next) const;

  private:
    struct State {
        mutable std::mutex lock;
        std::condition_variable ended;
        bool done = false;
        std::exception_ptr failure;
        std::vector<std::function<void()>> next;

        void Finish(std::exception_ptr error);
    };
    explicit SendTask(std::shared_ptr<State> state) : state_(std::move(state)) {}

    std::shared_ptr<State> state_;
};

}  // namespace daduz
