/*
 * Runs each posted item on an idle thread or, when none is free, on a new one. Post and Work share
 * the queue, the idle count and the stop flag under one lock, which is released while an item
 * runs.
 */
#include "core/base/WaitingPool.h"

namespace daduz {

Executor& WaitingPool::Shared() {
    static WaitingPool pool;
    return pool;
}

WaitingPool::~WaitingPool() {
    std::unique_lock<std::mutex> guard(lock_);
    stopping_ = true;
    // Moved out so that the dropped items are destroyed after the unlock and the joins; a running
    // item may still call Post meanwhile.
    const std::deque<std::function<void()>> dropped = std::move(items_);
    std::vector<std::thread> threads = std::move(threads_);
    guard.unlock();
    ready_.notify_all();
    for (std::thread& t : threads) {
        t.join();
    }
}

void WaitingPool::Post(std::function<void()> work) {
    std::unique_lock<std::mutex> guard(lock_);
    if (stopping_) {
        guard.unlock();
        work = nullptr;  // dropped at once, outside the lock
        return;
    }
    items_.push_back(std::move(work));
    // Idle threads already woken for earlier items are not free for this one.
    if (idle_ >= items_.size()) {
        ready_.notify_one();
    } else {
        threads_.emplace_back([this] { Work(); });
    }
}

size_t WaitingPool::Threads() {
    std::lock_guard<std::mutex> guard(lock_);
    return threads_.size();
}

void WaitingPool::Work() {
    std::unique_lock<std::mutex> guard(lock_);
    for (;;) {
        ++idle_;
        ready_.wait(guard, [this] { return stopping_ || !items_.empty(); });
        --idle_;
        if (stopping_) {
            return;
        }
        std::function<void()> item = std::move(items_.front());
        items_.pop_front();
        guard.unlock();
        item();
        // Frees what the item captured before the lock is taken again.
        item = nullptr;
        guard.lock();
    }
}

}  // namespace daduz
