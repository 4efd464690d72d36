/*
 * Checks, reads and shifts calendar moments in years 1 to 9999. Of and Parse share one validity
 * test, but Of throws where Parse returns nothing. The Add methods work on the date alone and
 * carry the time and offset over unchanged; a result outside the calendar throws. Day shifts go
 * through a running day number, month and year shifts through a count of months.
 */
#include "core/culture/PrintMoment.h"

#include <stdexcept>

namespace daduz {

namespace {

// Days since 0001-01-01 and back (proleptic Gregorian), after H. Hinnant's civil
// calendar algorithms.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // Years run from March, so January and February belong to the year before and a leap day is
    // the last day: February 29 gets day-of-year 365.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years, always 146,097 days. The last constant makes 1970-01-01 day 0.
    return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int64_t& y, int& m, int& d) {
    z += 719468;
    // Division truncates toward zero, so negative days are shifted first to round down.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // The corrections take out leap days before dividing by 365. The era's last day, 146,096,
    // gives 145,999 / 365 = 399; uncorrected it would give 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = yoe + era * 400 + (m <= 2);
}

// The month is tested before the day's upper limit is looked up. Offsets reach 14 hours either
// way, so ±840 minutes still pass.
bool Valid(int year, int month, int day, int hour, int minute, int second, int offset) {
    return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
           day <= PrintMoment::DaysInMonth(year, month) && hour >= 0 && hour <= 23 && minute >= 0 &&
           minute <= 59 && second >= 0 && second <= 59 && offset >= -14 * 60 && offset <= 14 * 60;
}

// Checks only the year; callers pass a month and day that exist in it.
PrintMoment WithDate(const PrintMoment& m, int64_t year, int month, int day) {
    if (year < 1 || year > 9999) {
        throw std::out_of_range("date outside years 1 to 9999");
    }
    PrintMoment r = m;
    r.Year = static_cast<int>(year);
    r.Month = month;
    r.Day = day;
    return r;
}

// A small cursor over the text for the fixed-width fields of the invariant forms.
struct Cursor {
    std::string_view text;
    size_t pos = 0;

    bool Done() const { return pos == text.size(); }
    bool Take(char c) {
        if (pos < text.size() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    // Exactly `minDigits` to `maxDigits` digits.
    std::optional<int> Digits(size_t minDigits, size_t maxDigits) {
        size_t n = 0;
        int value = 0;
        // Stops at maxDigits, so a longer run leaves digits behind for the next check to refuse.
        // With at most seven digits asked for, the value fits an int.
        while (n < maxDigits && pos + n < text.size() && text[pos + n] >= '0' &&
               text[pos + n] <= '9') {
            value = value * 10 + (text[pos + n] - '0');
            ++n;
        }
        // A failed read leaves the position where it was.
        if (n < minDigits) {
            return std::nullopt;
        }
        pos += n;
        return value;
    }
};

}  // namespace

bool PrintMoment::IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int PrintMoment::DaysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) {
        return 0;
    }
    return month == 2 && IsLeapYear(year) ? 29 : days[month - 1];
}

PrintMoment PrintMoment::Of(int year, int month, int day, int hour, int minute, int second,
                            int offsetMinutes) {
    if (!Valid(year, month, day, hour, minute, second, offsetMinutes)) {
        throw std::invalid_argument("no such date and time");
    }
    return {year, month, day, hour, minute, second, offsetMinutes};
}

std::optional<PrintMoment> PrintMoment::Parse(std::string_view text) {
    Cursor c{text};
    // A run of digits followed by its separator (none for the last field).
    auto field = [&](size_t minDigits, size_t maxDigits, char separator) -> std::optional<int> {
        auto v = c.Digits(minDigits, maxDigits);
        if (!v || (separator && !c.Take(separator))) {
            return std::nullopt;
        }
        return v;
    };
    std::optional<int> y, m, d;
    // yyyy-MM-dd or yyyy/MM/dd, else MM/dd/yyyy (the invariant short date).
    if (text.size() >= 5 && (text[4] == '-' || text[4] == '/')) {
        const char sep = text[4];
        y = field(4, 4, sep);
        m = y ? field(1, 2, sep) : std::nullopt;
        d = m ? field(1, 2, 0) : std::nullopt;
    } else {
        m = field(1, 2, '/');
        d = m ? field(1, 2, '/') : std::nullopt;
        y = d ? field(4, 4, 0) : std::nullopt;
    }
    if (!y || !m || !d) {
        return std::nullopt;
    }
    const int year = *y, month = *m, day = *d;
    int hour = 0, minute = 0, second = 0, offset = 0;
    // A date alone means midnight at offset 0.
    if (!c.Done()) {
        if (!c.Take('T') && !c.Take(' ')) {
            return std::nullopt;
        }
        auto h = c.Digits(1, 2);
        if (!h || !c.Take(':')) {
            return std::nullopt;
        }
        auto mi = c.Digits(2, 2);
        if (!mi) {
            return std::nullopt;
        }
        hour = *h;
        minute = *mi;
        if (c.Take(':')) {
            auto s = c.Digits(2, 2);
            if (!s) {
                return std::nullopt;
            }
            second = *s;
            // The fraction is checked for form and then dropped, as this type holds whole seconds;
            // DateTimeOffset::Parse reads the digits again from the text.
            if (c.Take('.') && !c.Digits(1, 7)) {
                return std::nullopt;
            }
        }
        if (c.Take('Z')) {
            // UTC
        } else if (!c.Done() && (c.text[c.pos] == '+' || c.text[c.pos] == '-')) {
            const int sign = c.text[c.pos] == '-' ? -1 : 1;
            ++c.pos;
            auto oh = c.Digits(2, 2);
            if (!oh) {
                return std::nullopt;
            }
            int om = 0;
            if (c.Take(':')) {
                auto v = c.Digits(2, 2);
                if (!v) {
                    return std::nullopt;
                }
                om = *v;
            } else if (!c.Done()) {
                auto v = c.Digits(2, 2);
                if (!v) {
                    return std::nullopt;
                }
                om = *v;
            }
            // Needed here because Valid sees only the sum: "+01:75" would pass as 135 minutes.
            if (om > 59) {
                return std::nullopt;
            }
            // The sign covers hours and minutes together, so "-03:30" gives -210.
            offset = sign * (*oh * 60 + om);
        }
    }
    // Leftover text is refused, and so are well-formed but impossible values such as 2025-02-30.
    if (!c.Done() || !Valid(year, month, day, hour, minute, second, offset)) {
        return std::nullopt;
    }
    return PrintMoment{year, month, day, hour, minute, second, offset};
}

// The offset stays, so this is local midnight, not midnight UTC.
PrintMoment PrintMoment::Date() const {
    PrintMoment r = *this;
    r.Hour = r.Minute = r.Second = 0;
    return r;
}

PrintMoment PrintMoment::AddDays(int64_t days) const {
    // Far past the calendar's range either way; keeps the day arithmetic from overflowing.
    if (days > 4'000'000 || days < -4'000'000) {
        throw std::out_of_range("date outside years 1 to 9999");
    }
    int64_t y;
    int m, d;
    // Month lengths and leap days need no cases here: 2024-02-28 plus 2 gives 2024-03-01.
    CivilFromDays(DaysFromCivil(Year, Month, Day) + days, y, m, d);
    return WithDate(*this, y, m, d);
}

PrintMoment PrintMoment::AddMonths(int64_t months) const {
    if (months > 120'000 || months < -120'000) {
        throw std::out_of_range("date outside years 1 to 9999");
    }
    // Months are counted from zero so that division splits them: 2025-01 minus 1 is 24,299, which
    // is year 2024, remainder 11, so December.
    const int64_t total = static_cast<int64_t>(Year) * 12 + (Month - 1) + months;
    const int64_t year = total >= 0 ? total / 12 : (total - 11) / 12;
    const int month = static_cast<int>(total - year * 12) + 1;
    // Must come before the year is narrowed to int for DaysInMonth.
    if (year < 1 || year > 9999) {
        throw std::out_of_range("date outside years 1 to 9999");
    }
    const int last = DaysInMonth(static_cast<int>(year), month);
    // January 31 plus one month gives February 28 or 29. The cut day is not remembered, so going
    // back a month does not restore the 31st.
    return WithDate(*this, year, month, Day > last ? last : Day);
}

PrintMoment PrintMoment::AddYears(int64_t years) const {
    // Keeps the product below from overflowing; 10,000 years are just the 120,000 months that
    // AddMonths still takes.
    if (years > 10'000 || years < -10'000) {
        throw std::out_of_range("date outside years 1 to 9999");
    }
    // February 29 plus one year becomes February 28 through the same day limit.
    return AddMonths(years * 12);
}

}  // namespace daduz
