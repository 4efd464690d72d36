#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace daduz {

// An instant together with the UTC offset of the wall clock it was read from, so a label
// shows the local date and time while records keep the exact instant. Precision is 100 ns,
// the resolution of the seven fractional digits that records write.
class DateTimeOffset {
  public:
    using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
    using UtcTime = std::chrono::time_point<std::chrono::system_clock, Ticks>;
    using LocalTime = std::chrono::local_time<Ticks>;

    static constexpr std::chrono::minutes kMaxOffset{14 * 60};

    DateTimeOffset() = default;  // 1970-01-01T00:00:00Z
    // Offsets beyond ±14 hours do not exist on any clock: std::invalid_argument.
    DateTimeOffset(UtcTime utc, std::chrono::minutes offset);
    // The instant whose wall-clock reading at `offset` is `local`.
    static DateTimeOffset FromLocal(LocalTime local, std::chrono::minutes offset);

    UtcTime Utc() const { return utc_; }
    std::chrono::minutes Offset() const { return offset_; }
    LocalTime Local() const;

    // Wall-clock fields at the offset.
    int Year() const;
    unsigned Month() const;         // 1..12
    unsigned Day() const;           // 1..31
    unsigned Hour() const;          // 0..23
    unsigned Minute() const;        // 0..59
    unsigned Second() const;        // 0..59
    int64_t FractionTicks() const;  // 0..9 999 999
    unsigned DayOfWeek() const;     // 0 = Sunday .. 6 = Saturday

    // "yyyy-MM-ddTHH:mm:ss.fffffff+hh:mm", the invariant round-trip form.
    std::string Iso() const;

    // Value equality: the same instant read at the same offset.
    bool operator==(const DateTimeOffset&) const = default;

  private:
    UtcTime utc_{};
    std::chrono::minutes offset_{0};
};

}  // namespace daduz
