/*
 * Writes dates and numbers in Russian form from fixed tables and the C locale forms of fmt and
 * to_chars, so the process locale has no say. Format walks a pattern run by run and appends
 * through Padded and MonthName. Grouped and Decimal share GroupDigits for the thousands, while
 * Number does its own rounding on a string of decimal digits and leaves the digits ungrouped. The
 * functions keep no state between calls, and the range checks throw std::invalid_argument.
 */
#include "core/culture/RussianCulture.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace daduz {

namespace {

constexpr std::string_view kNoBreakSpace = "\u00A0";

constexpr std::string_view kNominative[] = {"январь",   "февраль", "март",   "апрель",
                                            "май",      "июнь",    "июль",   "август",
                                            "сентябрь", "октябрь", "ноябрь", "декабрь"};
constexpr std::string_view kGenitive[] = {"января",   "февраля", "марта",  "апреля",
                                          "мая",      "июня",    "июля",   "августа",
                                          "сентября", "октября", "ноября", "декабря"};

// The width is a minimum: 5 at width 2 gives "05", while 12 at width 1 stays "12".
void Padded(std::string& out, int64_t value, size_t width) {
    std::string digits = std::to_string(value);
    if (digits.size() < width) {
        out.append(width - digits.size(), '0');
    }
    out += digits;
}

// Takes digits without a sign. A separator goes in where the count of digits left is a multiple of
// three: for "1234567" before indexes 1 and 4, giving 1 234 567.
std::string GroupDigits(std::string_view digits) {
    std::string out;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        if (i && (n - i) % 3 == 0) {
            out += kNoBreakSpace;
        }
        out.push_back(digits[i]);
    }
    return out;
}

}  // namespace

std::string_view RussianCulture::MonthName(int month, bool genitive) {
    if (month < 1 || month > 12) {
        throw std::invalid_argument("month out of range");
    }
    return genitive ? kGenitive[month - 1] : kNominative[month - 1];
}

std::string RussianCulture::Format(const PrintMoment& moment, std::string_view pattern) {
    // A full month name takes the genitive when the pattern also writes a day number,
    // as in "5 января 2025".
    bool hasDay = false;
    // This pass has to finish before any output, because the day number may stand after the month
    // name in the pattern.
    for (size_t i = 0; i < pattern.size();) {
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == pattern[i]) {
            ++run;
        }
        hasDay = hasDay || (pattern[i] == 'd' && run <= 2);
        i += run;
    }
    std::string out;
    size_t i = 0;
    while (i < pattern.size()) {
        const char c = pattern[i];
        if (c == '\'') {
            const size_t end = pattern.find('\'', i + 1);
            // A quote without a partner runs to the end of the pattern, and two quotes in a row
            // write nothing.
            const size_t stop = end == std::string_view::npos ? pattern.size() : end;
            out.append(pattern.substr(i + 1, stop - i - 1));
            i = stop == pattern.size() ? stop : stop + 1;
            continue;
        }
        // Only ASCII letters are pattern letters, so the bytes of Cyrillic text are copied one by
        // one and need no quotes.
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            out.push_back(c);
            ++i;
            continue;
        }
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) {
            ++run;
        }
        // This always throws, so no case goes on after calling it.
        auto bad = [&] {
            throw std::invalid_argument("unsupported date pattern: " + std::string(pattern));
        };
        switch (c) {
            case 'd':
                if (run > 2) {
                    bad();
                }
                Padded(out, moment.Day, run);
                break;
            case 'M':
                if (run == 4) {
                    out += MonthName(moment.Month, hasDay);
                } else if (run <= 2) {
                    Padded(out, moment.Month, run);
                } else {
                    bad();
                }
                break;
            case 'y':
                if (run == 2) {
                    // 2005 becomes "05".
                    Padded(out, moment.Year % 100, 2);
                } else if (run == 4) {
                    Padded(out, moment.Year, 4);
                } else {
                    bad();
                }
                break;
            case 'H':
            case 'm':
            case 's': {
                if (run > 2) {
                    bad();
                }
                const int v = c == 'H' ? moment.Hour : c == 'm' ? moment.Minute : moment.Second;
                Padded(out, v, run);
                break;
            }
            default:
                bad();
        }
        i += run;
    }
    return out;
}

std::string RussianCulture::Grouped(int64_t value) {
    const std::string digits = std::to_string(value);
    if (value < 0) {
        // The sign is cut from the text rather than the value negated, since the lowest int64_t
        // has no positive counterpart.
        return "-" + GroupDigits(std::string_view(digits).substr(1));
    }
    return GroupDigits(digits);
}

std::string RussianCulture::Decimal(double value, int decimals) {
    if (!std::isfinite(value) || decimals < 0 || decimals > 15) {
        throw std::invalid_argument("cannot format this number");
    }
    // fmt formats in the C locale, so the point is always '.', whatever the process uses.
    std::string text = fmt::format("{:.{}f}", std::fabs(value), decimals);
    const size_t point = text.find('.');
    const std::string whole = text.substr(0, point);
    // The minus is dropped when only zeros remain after rounding: -0.004 at two places gives
    // "0,00", while -1234.5 gives "-1 234,50".
    std::string out =
        std::signbit(value) && text.find_first_not_of("0.") != std::string::npos ? "-" : "";
    out += GroupDigits(whole);
    if (point != std::string::npos) {
        out += ',';
        out += text.substr(point + 1);
    }
    return out;
}

std::string RussianCulture::Number(double value, int places, bool trim, Rounding rounding) {
    if (!std::isfinite(value) || places < 0 || places > 15) {
        throw std::invalid_argument("cannot format this number");
    }
    // Fifteen significant digits hide the binary error of a double: 1.005 is stored slightly low,
    // yet reads here as 1.00500000000000 and rounds to 1,01 at two places.
    const std::string e = fmt::format("{:.14e}", std::fabs(value));
    const size_t ePos = e.find('e');
    std::string digits = e.substr(0, 1) + e.substr(2, ePos - 2);
    int point = std::stoi(e.substr(ePos + 1)) + 1;  // digits before the decimal point
    // Below one, zeros are put in front so that one whole digit exists. 0.15625 has digits
    // "15625…" and point 0; they become "015625…" with point 1.
    if (point < 1) {
        digits.insert(0, static_cast<size_t>(1 - point), '0');
        point = 1;
    }
    const size_t keep = static_cast<size_t>(point + places);
    if (digits.size() < keep + 1) {
        // Guarantees that digits[keep], the first digit to be dropped, can be read below.
        digits.resize(keep + 1, '0');
    }
    // For 0.15625 at four places keep is 5 and digits[5] is '5', so "01562" becomes "01563".
    // TowardZero just cuts: 99.996 at two places stays 99,99.
    const bool up = rounding == Rounding::HalfAwayFromZero && digits[keep] >= '5';
    digits.resize(keep);
    for (size_t i = keep; up && i-- > 0;) {
        if (digits[i] != '9') {
            ++digits[i];
            break;
        }
        digits[i] = '0';
        if (i == 0) {
            // The carry ran through every digit: 9.96 at one place goes from "99" to "100", and
            // point moves to 2, giving 10,0.
            digits.insert(0, 1, '1');
            ++point;
        }
    }
    std::string whole = digits.substr(0, static_cast<size_t>(point));
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    std::string fraction = digits.substr(static_cast<size_t>(point));
    if (trim) {
        // For a fraction of zeros alone the search gives npos, which plus one wraps to 0, so the
        // whole fraction goes and no comma is written.
        fraction.erase(fraction.find_last_not_of('0') + 1);
    }
    // A negative value that rounds to zero loses its minus: -0.00001 at four places is zero.
    const bool zero = whole == "0" && fraction.find_first_not_of('0') == std::string::npos;
    std::string text = (std::signbit(value) && !zero ? "-" : "") + whole;
    if (!fraction.empty()) {
        text += ',' + fraction;
    }
    return text;
}

std::string RussianCulture::Shortest(double value) {
    char buffer[32];
    // The shortest form of a double takes at most 24 characters, so the buffer is large enough.
    // Very large or small values may come in exponent form, which is kept.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    std::string text(buffer, end);
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

}  // namespace daduz
