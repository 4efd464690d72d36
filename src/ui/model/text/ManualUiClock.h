#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "ui/model/text/UiClock.h"
#include "ui/model/text/UiTimers.h"

namespace daduz {

// A clock and its timers that move only when told: for tests, and anywhere timing must be
// replayed exactly.
class ManualUiClock final : public UiClock, public UiTimers {
  public:
    explicit ManualUiClock(int64_t now = 0) : now_(now) {}

    int64_t Now() const override { return now_; }
    Id StartOnce(int64_t milliseconds, std::function<void()> due) override;
    void Cancel(Id timer) override;

    // Moves the clock forward, running each timer at its due time in due order (timers a
    // timer starts run too when they fall due within the step).
    void Advance(int64_t milliseconds);
    size_t PendingTimers() const { return timers_.size(); }

  private:
    int64_t now_;
    Id next_ = 1;
    // (due time, id) → work; ids keep timers due at the same time in starting order.
    std::map<std::pair<int64_t, Id>, std::function<void()>> timers_;
};

}  // namespace daduz
