#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "core/culture/DateTimeOffset.h"

namespace daduz {

// The time the marketplace connectors read (cache ages, date windows) and the pauses they
// keep between requests (page pacing, label polling). Tests put a clock of their own in,
// which moves on each pause instead of sleeping.
class MarketClock {
  public:
    using Time = std::chrono::system_clock::time_point;

    virtual ~MarketClock() = default;
    virtual Time Now() = 0;
    // Waits `span`; OperationCancelled as soon as `cancel` fires, also before it starts.
    virtual void Pause(std::chrono::milliseconds span, std::stop_token cancel) = 0;

    // The system's clock and real waits.
    static MarketClock& System();

    // `time` in UTC, offset zero.
    static DateTimeOffset Utc(Time time);
    // "yyyy-MM-ddTHH:mm:ssZ".
    static std::string UtcText(Time time);
    // Seconds since 1970-01-01 UTC; none past the years 1 to 9999.
    static std::optional<DateTimeOffset> FromUnixSeconds(int64_t seconds);
};

}  // namespace daduz
