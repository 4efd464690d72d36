#include "core/PrintClock.h"

#include <time.h>

#include <mutex>

namespace daduz {

namespace {

std::mutex fixedMutex;
std::optional<DateTimeOffset> fixedMoment;

}  // namespace

DateTimeOffset PrintClock::Now() {
    {
        std::lock_guard lock(fixedMutex);
        if (fixedMoment) {
            return *fixedMoment;
        }
    }
    return LocalAt(
        std::chrono::time_point_cast<DateTimeOffset::Ticks>(std::chrono::system_clock::now()));
}

DateTimeOffset PrintClock::LocalAt(DateTimeOffset::UtcTime utc) {
    // localtime_r follows TZ and the zone database; tm_gmtoff is the offset in force at
    // this very instant (summer time included). Offsets that are not whole minutes (local
    // mean time before 1900) are cut to minutes.
    const time_t seconds = static_cast<time_t>(
        std::chrono::floor<std::chrono::seconds>(utc.time_since_epoch()).count());
    // tzset picks up a changed TZ or a replaced /etc/localtime, so a long-running program
    // follows the zone the user switched to; localtime_r alone may keep the first one.
    tzset();
    tm local{};
    long offsetSeconds = 0;
    if (localtime_r(&seconds, &local) != nullptr) {
        offsetSeconds = local.tm_gmtoff;
    }
    auto offset = std::chrono::minutes(offsetSeconds / 60);
    if (offset > DateTimeOffset::kMaxOffset || offset < -DateTimeOffset::kMaxOffset) {
        offset = std::chrono::minutes(0);
    }
    return DateTimeOffset(utc, offset);
}

void PrintClock::FixForTesting(std::optional<DateTimeOffset> moment) {
    std::lock_guard lock(fixedMutex);
    fixedMoment = moment;
}

}  // namespace daduz
