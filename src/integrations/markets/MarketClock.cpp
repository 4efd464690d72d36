/*
 * Supplies the real clock with cancellable waits and turns time points into UTC dates and text.
 * Split does the calendar arithmetic for the three conversions, and Make wraps its result for the
 * two that return a DateTimeOffset. The shared clock has no data members, and each Pause has its
 * own lock and condition, so waits on different threads don't hold each other up.
 */
#include "integrations/markets/MarketClock.h"

#include <condition_variable>
#include <mutex>

#include <fmt/format.h>

#include "core/base/Task.h"

namespace daduz {

namespace {

class SystemClock final : public MarketClock {
  public:
    Time Now() override { return std::chrono::system_clock::now(); }

    void Pause(std::chrono::milliseconds span, std::stop_token cancel) override {
        std::mutex lock;
        std::condition_variable_any woken;
        std::unique_lock<std::mutex> hold(lock);
        // The predicate stays false, so a spurious wake-up resumes the wait; it ends when the span
        // is over or a stop is requested. A stop requested beforehand returns at once, and the
        // check below turns it into the exception.
        woken.wait_for(hold, cancel, span, [] { return false; });
        if (cancel.stop_requested()) {
            throw OperationCancelled();
        }
    }
};

struct Civil {
    int year, month, day, hour, minute, second;
};

Civil Split(std::chrono::sys_seconds at) {
    // floor rather than truncation keeps moments before 1970 right: second -1 falls on 1969-12-31
    // with 23:59:59 left over.
    const auto days = std::chrono::floor<std::chrono::days>(at);
    const std::chrono::year_month_day date{days};
    const std::chrono::hh_mm_ss<std::chrono::seconds> time{at - days};
    return {static_cast<int>(date.year()),
            static_cast<int>(static_cast<unsigned>(date.month())),
            static_cast<int>(static_cast<unsigned>(date.day())),
            static_cast<int>(time.hours().count()),
            static_cast<int>(time.minutes().count()),
            static_cast<int>(time.seconds().count())};
}

DateTimeOffset Make(std::chrono::sys_seconds at, int32_t fraction) {
    const Civil c = Split(at);
    return DateTimeOffset{PrintMoment::Of(c.year, c.month, c.day, c.hour, c.minute, c.second, 0),
                          fraction};
}

}  // namespace

MarketClock& MarketClock::System() {
    static SystemClock clock;
    return clock;
}

DateTimeOffset MarketClock::Utc(Time time) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
    // The remainder is not negative, since the seconds were rounded down. It is counted in units
    // of 100 ns: a quarter of a second gives 2,500,000.
    const auto ticks =
        std::chrono::duration_cast<std::chrono::nanoseconds>(time - seconds).count() / 100;
    return Make(seconds, static_cast<int32_t>(ticks));
}

std::string MarketClock::UtcText(Time time) {
    const Civil c = Split(std::chrono::floor<std::chrono::seconds>(time));
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", c.year, c.month, c.day, c.hour,
                       c.minute, c.second);
}

std::optional<DateTimeOffset> MarketClock::FromUnixSeconds(int64_t seconds) {
    // 0001-01-01 and 9999-12-31T23:59:59 as seconds since 1970.
    constexpr int64_t kFirst = -62'135'596'800;
    constexpr int64_t kLast = 253'402'300'799;
    // Both bounds are inclusive: 253402300799 still converts, and one second more gives none.
    if (seconds < kFirst || seconds > kLast) {
        return std::nullopt;
    }
    return Make(std::chrono::sys_seconds{std::chrono::seconds{seconds}}, 0);
}

}  // namespace daduz
