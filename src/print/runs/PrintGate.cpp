/*
 * Hands the gate straight from one holder to the next. held_ stays true while flows are queued, so
 * neither TryAcquire nor a new Acquire can slip in ahead of them. Each successful acquire needs
 * one matching Release.
 */
#include "print/runs/PrintGate.h"

#include <algorithm>
#include <stdexcept>

namespace daduz {

bool PrintGate::TryAcquire() {
    std::lock_guard<std::mutex> guard(lock_);
    if (held_) {
        return false;
    }
    held_ = true;
    return true;
}

bool PrintGate::Held() const {
    std::lock_guard<std::mutex> guard(lock_);
    return held_;
}

Task<void> PrintGate::Acquire(std::stop_token stop) {
    // Checked first, so a stopped flow is refused even when the gate is open.
    if (stop.stop_requested()) {
        throw OperationCancelled();
    }
    std::shared_ptr<Waiter> waiter;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!held_) {
            held_ = true;
            co_return;
        }
        waiter = std::make_shared<Waiter>();
        waiters_.push_back(waiter);
    }
    bool cancelled = false;
    try {
        co_await waiter->Let.Wait(stop);
    } catch (const OperationCancelled&) {
        cancelled = true;
    }
    if (cancelled) {
        bool handedOver = false;
        {
            std::lock_guard<std::mutex> guard(lock_);
            const auto it = std::find(waiters_.begin(), waiters_.end(), waiter);
            if (it != waiters_.end()) {
                waiters_.erase(it);
            } else {
                handedOver = true;  // a release chose this waiter as the stop came
            }
        }
        // Say A holds the gate while B and C wait. If A's Release pops B just as B is stopped, B
        // owns the gate without wanting it and must pass it to C, or it would stay held for good.
        if (handedOver) {
            Release();
        }
        throw OperationCancelled();
    }
}

void PrintGate::Release() {
    std::shared_ptr<Waiter> next;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!held_) {
            throw std::logic_error("print gate released while open");
        }
        if (waiters_.empty()) {
            held_ = false;
            return;
        }
        next = waiters_.front();
        waiters_.pop_front();
    }
    // Done outside the lock, as a resumed waiter may call back into the gate.
    next->Let.SetResult();  // the gate passes to the next waiter still held
}

}  // namespace daduz
