/*
 * Reads, writes and orders moments finer than a second. PrintMoment and PrintClock supply the
 * whole seconds and the offset; the code here adds the 100-ns fraction. Text writes a form that
 * Parse reads back unchanged, while UtcTicks removes the offset, so moments from different zones
 * can be compared.
 */
#include "core/culture/DateTimeOffset.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>

#include "core/culture/PrintClock.h"

namespace daduz {

namespace {

constexpr int64_t kTicksPerSecond = 10'000'000;

// Counts days with 1970-01-01 as 0; years start in March here, so a leap day comes last.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

}  // namespace

std::optional<DateTimeOffset> DateTimeOffset::Parse(std::string_view text) {
    const auto moment = PrintMoment::Parse(text);
    if (!moment) {
        return std::nullopt;
    }
    DateTimeOffset out{*moment, 0};
    // The reader checked the form; the fraction is the digit run after the seconds' point.
    const size_t time = text.find_first_of("T ");
    const size_t point = time == std::string_view::npos ? time : text.find('.', time);
    if (point != std::string_view::npos) {
        int32_t value = 0;
        int digits = 0;
        for (size_t i = point + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            value = value * 10 + (text[i] - '0');
            ++digits;
        }
        // Pads to seven places: ".5" reads as 5 and becomes 5,000,000 units.
        for (; digits < 7; ++digits) {
            value *= 10;
        }
        out.Fraction = value;
    }
    return out;
}

DateTimeOffset DateTimeOffset::Now() {
    if (const auto fixed = PrintClock::Fixed()) {
        return {*fixed, 0};
    }
    const auto now = std::chrono::system_clock::now();
    // Rounded down, not toward zero, so the remainder below is never negative. Both parts come
    // from one clock reading.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(now);
    const PrintMoment local = PrintClock::LocalAt(seconds);
    const auto ticks =
        std::chrono::duration_cast<std::chrono::nanoseconds>(now - seconds).count() / 100;
    return {local, static_cast<int32_t>(ticks)};
}

std::string DateTimeOffset::Text() const {
    // The sign is written apart from the digits: -30 minutes must read "-00:30", and dividing by
    // 60 alone would lose the minus.
    const int offset = std::abs(Moment.OffsetMinutes);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:07}{}{:02}:{:02}", Moment.Year,
                       Moment.Month, Moment.Day, Moment.Hour, Moment.Minute, Moment.Second,
                       Fraction, Moment.OffsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
}

int64_t DateTimeOffset::UtcTicks() const {
    // Subtracting the day number of 0001-01-01 moves the zero from 1970 to year 1.
    const int64_t days =
        DaysFromCivil(Moment.Year, Moment.Month, Moment.Day) - DaysFromCivil(1, 1, 1);
    const int64_t seconds = days * 86'400 + Moment.Hour * 3'600 + Moment.Minute * 60 +
                            Moment.Second - int64_t{Moment.OffsetMinutes} * 60;
    // Year 9999 comes to about 3.2e18 ticks, within 64 bits.
    return seconds * kTicksPerSecond + Fraction;
}

}  // namespace daduz
