/*
 * Holds posted work in one queue per urgency and runs it inside RunPending on the caller's thread.
 * Nothing here locks, so posting and running must not overlap across threads.
 */
#include "ui/model/text/ManualUiDispatcher.h"

#include <utility>

namespace daduz {

namespace {

// The queues by urgency, as the interface loop runs them.
size_t Urgency(UiPriority priority) {
    switch (priority) {
        case UiPriority::Default:
            return 0;
        case UiPriority::Render:
            return 1;
        case UiPriority::Loaded:
            return 2;
        case UiPriority::Background:
            return 3;
    }
    // A value outside the four cases lands in the least urgent queue, keeping the index within the
    // array.
    return 3;
}

}  // namespace

void ManualUiDispatcher::Post(UiPriority priority, std::function<void()> work) {
    queues_[Urgency(priority)].push_back(std::move(work));
}

size_t ManualUiDispatcher::RunPending() {
    size_t ran = 0;
    for (;;) {
        // The search restarts at the most urgent queue after each item, so Default work posted by
        // a Background item runs before the next Background item.
        auto queue = queues_.begin();
        while (queue != queues_.end() && queue->empty()) {
            ++queue;
        }
        if (queue == queues_.end()) {
            return ran;
        }
        std::function<void()> work = std::move(queue->front());
        // Removed before it runs, so work that posts or calls RunPending does not meet itself
        // again.
        queue->pop_front();
        work();
        ++ran;
    }
}

size_t ManualUiDispatcher::Pending() const {
    size_t n = 0;
    for (const auto& queue : queues_) {
        n += queue.size();
    }
    return n;
}

}  // namespace daduz
