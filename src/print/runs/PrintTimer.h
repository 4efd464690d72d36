#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <ratio>
#include <stop_token>

#include "core/base/Task.h"

namespace daduz {

// The clock and the waits of printing: how long a run waits before its next job, how
// often a printer is watched. The system's by default; tests drive their own, so pacing
// can be checked without sleeping through real print times.
class PrintTimer {
  public:
    // Monotonic: a wall clock set back (by hand or by NTP) must not hold a run for as long
    // as it was set back, nor one set forward flood the printer.
    using Clock = std::chrono::steady_clock;
    // Durations in 100-nanosecond ticks, the unit print times are rounded to.
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;

    virtual ~PrintTimer() = default;

    virtual Clock::time_point Now() = 0;
    // Blocks for `span`, less when `stop` is requested meanwhile; true when it was.
    virtual bool Wait(Ticks span, const std::stop_token& stop) = 0;
    // Runs `work` once `span` has passed, on the timer's own thread: it must be short
    // and must not throw.
    virtual void After(Ticks span, std::function<void()> work) = 0;

    // The monotonic clock, waits on a condition and one timer thread for the process.
    static PrintTimer& System();

    // Continues the awaiting flow on its own executor once `span` has passed.
    static Task<void> Delay(PrintTimer& timer, Ticks span);
};

}  // namespace daduz
