#pragma once

#include <cstdint>
#include <functional>

namespace daduz {

// One-shot timers on the interface thread: the toolkit layer runs them on its loop.
class UiTimers {
  public:
    using Id = uint64_t;

    virtual ~UiTimers() = default;
    // Runs `due` once, `milliseconds` from now (at once for 0 or less), on the interface
    // thread; never before returning. Ids are never 0.
    virtual Id StartOnce(int64_t milliseconds, std::function<void()> due) = 0;
    // A timer that already ran, was cancelled or never existed is ignored.
    virtual void Cancel(Id timer) = 0;
};

}  // namespace daduz
