#include "core/culture/RussianCulture.h"

#include <fmt/format.h>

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

void Padded(std::string& out, int64_t value, size_t width) {
    std::string digits = std::to_string(value);
    if (digits.size() < width) {
        out.append(width - digits.size(), '0');
    }
    out += digits;
}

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
            const size_t stop = end == std::string_view::npos ? pattern.size() : end;
            out.append(pattern.substr(i + 1, stop - i - 1));
            i = stop == pattern.size() ? stop : stop + 1;
            continue;
        }
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
            out.push_back(c);
            ++i;
            continue;
        }
        size_t run = 1;
        while (i + run < pattern.size() && pattern[i + run] == c) {
            ++run;
        }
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
    std::string out =
        std::signbit(value) && text.find_first_not_of("0.") != std::string::npos ? "-" : "";
    out += GroupDigits(whole);
    if (point != std::string::npos) {
        out += ',';
        out += text.substr(point + 1);
    }
    return out;
}

}  // namespace daduz
