#include "ui/model/ManualUiDispatcher.h"

#include <utility>

namespace daduz {

void ManualUiDispatcher::Post(UiPriority priority, std::function<void()> work) {
    queues_[static_cast<size_t>(priority)].push_back(std::move(work));
}

size_t ManualUiDispatcher::RunPending() {
    size_t ran = 0;
    for (;;) {
        auto queue = queues_.begin();
        while (queue != queues_.end() && queue->empty()) {
            ++queue;
        }
        if (queue == queues_.end()) {
            return ran;
        }
        std::function<void()> work = std::move(queue->front());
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
