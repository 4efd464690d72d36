#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace daduz {

// A local calendar date and time of day together with its offset from UTC: the moment a
// label is printed, as the wall clock showed it. Years 1 to 9999, whole seconds.
struct PrintMoment {
    int Year = 1;
    int Month = 1;
    int Day = 1;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int OffsetMinutes = 0;  // local time minus UTC, within ±14 hours

    // std::invalid_argument for a date or time that does not exist.
    static PrintMoment Of(int year, int month, int day, int hour = 0, int minute = 0,
                          int second = 0, int offsetMinutes = 0);
    // A date, optionally with a time of day and an offset, in the invariant forms:
    // "2025-03-14", "2025-03-14T08:30:00Z", "2025-03-14 08:30:00.123+03:00",
    // "03/14/2025 08:30". Without an offset the text counts as UTC here.
    static std::optional<PrintMoment> Parse(std::string_view text);

    static bool IsLeapYear(int year);
    static int DaysInMonth(int year, int month);

    // The same day at 00:00:00, offset kept.
    PrintMoment Date() const;
    // Calendar arithmetic; a day the target month lacks becomes its last day. Leaving
    // years 1 to 9999 is std::out_of_range.
    PrintMoment AddDays(int64_t days) const;
    PrintMoment AddMonths(int64_t months) const;
    PrintMoment AddYears(int64_t years) const;

    bool operator==(const PrintMoment&) const = default;
};

}  // namespace daduz
