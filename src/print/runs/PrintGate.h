#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>

#include "core/base/Task.h"

namespace daduz {

// The gate of one printer queue: a semaphore of one, waited for without blocking a thread.
// Waiters are let in in the order they came.
class PrintGate {
  public:
    // Continues the awaiting flow once the gate is its own. A stop while waiting ends the
    // wait with OperationCancelled, and then nothing has been taken.
    Task<void> Acquire(std::stop_token stop = {});
    bool TryAcquire();
    // Lets the next waiter in, or opens the gate. std::logic_error when it is open already.
    void Release();
    bool Held() const;

  private:
    struct Waiter {
        CompletionSource<> Let;
    };

    mutable std::mutex lock_;
    bool held_ = false;
    std::deque<std::shared_ptr<Waiter>> waiters_;
};

}  // namespace daduz
