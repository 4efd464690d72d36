#include "core/culture/PrintClock.h"

#include <time.h>

#include <mutex>

namespace daduz {

namespace {

std::mutex fixedMutex;
std::optional<PrintMoment> fixedMoment;

}  // namespace

PrintMoment PrintClock::Now() {
    {
        std::lock_guard lock(fixedMutex);
        if (fixedMoment) {
            return *fixedMoment;
        }
    }
    return LocalAt(std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()));
}

PrintMoment PrintClock::LocalAt(std::chrono::sys_seconds utc) {
    const time_t seconds = static_cast<time_t>(utc.time_since_epoch().count());
    // tzset picks up a changed TZ or a replaced /etc/localtime, so a long-running program
    // follows the zone the user switched to; localtime_r alone keeps the first one.
    tzset();
    tm local{};
    if (localtime_r(&seconds, &local) == nullptr) {
        gmtime_r(&seconds, &local);
        local.tm_gmtoff = 0;
    }
    // Offsets that are not whole minutes (local mean time before 1900) are cut to minutes;
    // a leap second reads as :59.
    long offset = local.tm_gmtoff / 60;
    if (offset > 14 * 60 || offset < -14 * 60) {
        offset = 0;
    }
    return PrintMoment::Of(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                           local.tm_min, local.tm_sec > 59 ? 59 : local.tm_sec,
                           static_cast<int>(offset));
}

std::optional<PrintMoment> PrintClock::Fixed() {
    std::lock_guard lock(fixedMutex);
    return fixedMoment;
}

void PrintClock::FixForTesting(std::optional<PrintMoment> moment) {
    std::lock_guard lock(fixedMutex);
    fixedMoment = moment;
}

}  // namespace daduz
