/*
 * Keeps an instant in UTC beside its offset and derives each wall-clock field on demand. The field
 * getters shift the instant through Local, and all but DayOfWeek then cut it into date and time of
 * day with Split. Iso is assembled from those getters, so the text and the fields agree.
 */
#include "core/DateTimeOffset.h"

#include <fmt/format.h>

#include <stdexcept>

namespace daduz {

namespace {

using std::chrono::days;
using std::chrono::floor;

struct WallFields {
    std::chrono::year_month_day date;
    DateTimeOffset::Ticks timeOfDay;
};

WallFields Split(DateTimeOffset::LocalTime local) {
    // floor rounds towards the past, so the time of day is never negative: one tick before 1970 is
    // 23:59:59.9999999 on 31 December 1969, not a negative time on 1 January.
    const auto day = floor<days>(local);
    return {std::chrono::year_month_day{day}, local - day};
}

}  // namespace

DateTimeOffset::DateTimeOffset(UtcTime utc, std::chrono::minutes offset)
    : utc_(utc), offset_(offset) {
    if (offset > kMaxOffset || offset < -kMaxOffset) {
        throw std::invalid_argument("UTC offset beyond 14 hours");
    }
}

DateTimeOffset DateTimeOffset::FromLocal(LocalTime local, std::chrono::minutes offset) {
    // Local time is UTC plus offset, so 12:00 at +03:00 is stored as 09:00 UTC. The constructor
    // checks the offset's range.
    return DateTimeOffset(UtcTime{local.time_since_epoch() - offset}, offset);
}

DateTimeOffset::LocalTime DateTimeOffset::Local() const {
    return LocalTime{utc_.time_since_epoch() + offset_};
}

int DateTimeOffset::Year() const {
    return static_cast<int>(Split(Local()).date.year());
}
unsigned DateTimeOffset::Month() const {
    return static_cast<unsigned>(Split(Local()).date.month());
}
unsigned DateTimeOffset::Day() const {
    return static_cast<unsigned>(Split(Local()).date.day());
}

unsigned DateTimeOffset::Hour() const {
    return static_cast<unsigned>(floor<std::chrono::hours>(Split(Local()).timeOfDay).count());
}

unsigned DateTimeOffset::Minute() const {
    // The count runs from midnight: 13:45 is minute 825, and 825 % 60 is 45.
    return static_cast<unsigned>(floor<std::chrono::minutes>(Split(Local()).timeOfDay).count() %
                                 60);
}

unsigned DateTimeOffset::Second() const {
    return static_cast<unsigned>(floor<std::chrono::seconds>(Split(Local()).timeOfDay).count() %
                                 60);
}

int64_t DateTimeOffset::FractionTicks() const {
    return Split(Local()).timeOfDay.count() % 10'000'000;
}

unsigned DateTimeOffset::DayOfWeek() const {
    return std::chrono::weekday{floor<days>(Local())}.c_encoding();
}

std::string DateTimeOffset::Iso() const {
    const auto offset = offset_.count();
    // The sign comes from the whole offset, since the hours alone would lose it: -30 minutes
    // prints as "-00:30".
    const auto magnitude = offset < 0 ? -offset : offset;
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:07}{}{:02}:{:02}", Year(), Month(),
                       Day(), Hour(), Minute(), Second(), FractionTicks(), offset < 0 ? '-' : '+',
                       magnitude / 60, magnitude % 60);
}

}  // namespace daduz
