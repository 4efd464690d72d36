/*
 * Runs timers against a time that changes only in Advance, taking them from a map sorted by due
 * time and then id.
 */
#include "ui/model/text/ManualUiClock.h"

#include <algorithm>

namespace daduz {

UiTimers::Id ManualUiClock::StartOnce(int64_t milliseconds, std::function<void()> due) {
    const Id id = next_++;
    timers_.emplace(std::make_pair(now_ + std::max<int64_t>(milliseconds, 0), id), std::move(due));
    return id;
}

// The map is sorted by due time, so an id needs a linear search; an id that already ran or is
// unknown does nothing.
void ManualUiClock::Cancel(Id timer) {
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->first.second == timer) {
            timers_.erase(it);
            return;
        }
    }
}

void ManualUiClock::Advance(int64_t milliseconds) {
    const int64_t until = now_ + std::max<int64_t>(milliseconds, 0);
    while (!timers_.empty() && timers_.begin()->first.first <= until) {
        auto it = timers_.begin();
        now_ = std::max(now_, it->first.first);
        // The work is moved out and its entry erased before the call, so it can start or cancel
        // timers without disturbing the loop.
        std::function<void()> due = std::move(it->second);
        timers_.erase(it);
        due();
    }
    now_ = until;
}

}  // namespace daduz
