#include "render/pdf/PdfPageGate.h"

#include <algorithm>

namespace daduz {

struct PdfPageGate::Waiter {
    std::function<void()> granted;
    std::function<void()> cancelled;
    bool settled = false;  // granted or withdrawn; under the gate's mutex
    std::unique_ptr<std::stop_callback<std::function<void()>>> onStop;
};

PdfPageGate& PdfPageGate::Process() {
    static PdfPageGate* gate = new PdfPageGate();
    return *gate;
}

void PdfPageGate::Enter(std::stop_token cancel, std::function<void()> granted,
                        std::function<void()> cancelled) {
    if (cancel.stop_requested()) {
        cancelled();
        return;
    }
    auto waiter = std::make_shared<Waiter>();
    waiter->granted = std::move(granted);
    waiter->cancelled = std::move(cancelled);
    bool free = false;
    {
        std::lock_guard lock(mutex_);
        free = !busy_;
        busy_ = true;
        if (!free) {
            queue_.push_back(waiter);
        }
    }
    if (free) {
        waiter->granted();
        return;
    }
    if (!cancel.stop_possible()) {
        return;
    }
    // Registered outside the lock: the callback runs right here when the stop came meanwhile.
    // It only compares the pointer, so a waiter settled by then is never touched.
    auto onStop = std::make_unique<std::stop_callback<std::function<void()>>>(
        cancel, std::function<void()>([this, raw = waiter.get()] { Withdraw(raw); }));
    {
        std::lock_guard lock(mutex_);
        if (!waiter->settled) {
            waiter->onStop = std::move(onStop);
            return;
        }
    }
    // Settled already: the callback is dropped here, outside the lock, since its destructor
    // waits for a run of it on another thread, which takes the lock.
}

void PdfPageGate::Withdraw(const Waiter* raw) {
    std::shared_ptr<Waiter> found;
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(queue_.begin(), queue_.end(),
                               [raw](const std::shared_ptr<Waiter>& w) { return w.get() == raw; });
        if (it == queue_.end()) {
            return;
        }
        found = *it;
        queue_.erase(it);
        found->settled = true;
    }
    found->cancelled();
    // `found` may own the stop callback running this call; a callback may end its own
    // registration, which does not wait on the current thread.
}

void PdfPageGate::Leave() {
    std::shared_ptr<Waiter> next;
    std::unique_ptr<std::stop_callback<std::function<void()>>> onStop;
    {
        std::lock_guard lock(mutex_);
        if (queue_.empty()) {
            busy_ = false;
            return;
        }
        next = queue_.front();
        queue_.pop_front();
        next->settled = true;
        onStop = std::move(next->onStop);
    }
    // Waits for a concurrent Withdraw of this waiter, which now finds nothing to do.
    onStop.reset();
    next->granted();
}

size_t PdfPageGate::Waiting() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

}  // namespace daduz
