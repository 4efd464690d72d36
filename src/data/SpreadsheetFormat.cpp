/*
 * Turns a stored cell value and its number format code into the text a Russian-language
 * spreadsheet would show. Show reads the value as a number and tries the forms in a fixed order:
 * elapsed time, a clock with literal text, a date or clock in a fixed layout, then a numeric
 * pattern, with the general form as the fallback. Text that is not a finite number comes back as
 * stored. What a code asks for is worked out once and kept in a per-thread cache. Numbers are
 * rounded to 15 significant digits and handled as decimal digit strings, so rounding follows the
 * written digits.
 */
#include "data/SpreadsheetFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "core/base/TextForms.h"
#include "core/culture/RussianCulture.h"

namespace daduz {

namespace {

constexpr double kDateLimit = 2'958'466;  // the first day after 31 December 9999
const char kGroup[] = "\xC2\xA0";         // ru-RU groups digits with a no-break space

// ---- stored values: invariant rules ----

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// An optional sign, digits with an optional point, an optional exponent, white space
// around; no group separators.
std::optional<double> ParseStored(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && IsSpace(text[b]))
        ++b;
    while (e > b && IsSpace(text[e - 1]))
        --e;
    std::string_view t = text.substr(b, e - b);
    bool negative = false;
    // The sign is taken off by hand because std::from_chars refuses a leading plus; it is put back
    // on the result at the end.
    if (!t.empty() && (t[0] == '+' || t[0] == '-')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    // Digits on both sides of the point share one count, so "5." and ".5" are numbers while "."
    // and "-" are not.
    size_t i = 0, digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    // std::from_chars reports underflow and overflow with the same error and leaves the value
    // untouched, so the sign of the exponent is kept to tell them apart.
    bool tiny = false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        size_t j = i + 1;
        tiny = j < t.size() && t[j] == '-';
        if (j < t.size() && (t[j] == '+' || t[j] == '-'))
            ++j;
        const size_t start = j;
        while (j < t.size() && t[j] >= '0' && t[j] <= '9')
            ++j;
        if (j == start)
            return std::nullopt;
        i = j;
    }
    // Nothing may be left over. This turns away "12abc", "1 000" and "1,5", which then count as
    // text and are shown as stored.
    if (i != t.size())
        return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (end != t.data() + t.size() ||
        (ec != std::errc() && ec != std::errc::result_out_of_range))
        return std::nullopt;
    if (ec == std::errc::result_out_of_range)
        value = tiny ? 0.0 : HUGE_VAL;  // underflow to zero, overflow to infinity
    return negative ? -value : value;
}

// Written with 15 significant digits and read back.
double Round15(double value) {
    // Scientific form with 14 decimals has one digit before the point and 14 after it, 15 in all.
    // 0.1 + 0.2, held as 0.30000000000000004, is written 3.00000000000000e-01 and comes back as
    // 0.3.
    char buffer[40];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, value,
                                 std::chars_format::scientific, 14);
    double back = value;
    std::from_chars(buffer, r.ptr, back);
    return back;
}

// A non-negative decimal: digits (first non-zero, none for zero) and the number of them
// before the decimal point, which may be negative or past their count.
struct Decimal {
    // 1234.5 is "12345" with point 4, 1200 is "12" with point 4, and 0.05 is "5" with point -1.
    std::string digits;
    int point = 0;

    // Takes its digits from the scientific text: 1234.5 gives 1.23450000000000e+03, so the digits
    // without the point are kept and the exponent 3 makes point 4. The argument must not be
    // negative, or the minus would land among the digits.
    static Decimal Of(double magnitude) {
        Decimal d;
        if (magnitude == 0)
            return d;
        char buffer[40];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, magnitude,
                                     std::chars_format::scientific, 14);
        const std::string_view text(buffer, r.ptr - buffer);
        const size_t e = text.find('e');
        for (char c : text.substr(0, e))
            if (c != '.')
                d.digits.push_back(c);
        int exponent = 0;
        // A plus before the exponent is stepped over since std::from_chars does not take it; a
        // minus is left for it to read.
        std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                        exponent);
        d.point = exponent + 1;
        d.Trim();
        return d;
    }

    // Restores the form the other methods count on: no zeros at either end, and an empty string
    // for zero. A leading zero that goes moves the point by one; a trailing one changes nothing.
    void Trim() {
        while (!digits.empty() && digits.back() == '0')
            digits.pop_back();
        size_t lead = 0;
        while (lead < digits.size() && digits[lead] == '0')
            ++lead;
        digits.erase(0, lead);
        point -= static_cast<int>(lead);
        if (digits.empty())
            point = 0;
    }

    bool Zero() const { return digits.empty(); }

    // Rounded half away from zero to `places` decimals.
    void Round(int places) {
        // The number of leading digits that survive. 1.005 to 2 places is "1005" with point 1, so
        // three are kept, the fourth is a 5, and the result is 1.01, whatever the binary value
        // behind it was.
        const int keep = point + places;
        if (keep >= static_cast<int>(digits.size()))
            return;
        // The first digit lies at least two places past the last one kept, so the value is under
        // half a unit: 0.004 to 1 place is zero. With keep equal to 0 it can still round up, as
        // 0.06 to 1 place gives 0.1.
        if (keep < 0) {
            digits.clear();
            point = 0;
            return;
        }
        const bool up = digits[keep] >= '5';
        digits.resize(keep);
        if (up) {
            int i = keep - 1;
            while (i >= 0 && digits[i] == '9') {
                digits[i] = '0';
                --i;
            }
            // The kept digits were all nines, or there were none, so a new leading digit is
            // needed: 9.99 to 1 place becomes "100" with point 2, which Trim shortens to "1", that
            // is 10.
            if (i < 0) {
                digits.insert(digits.begin(), '1');
                ++point;
            } else {
                ++digits[i];
            }
        }
        Trim();
    }

    std::string Integer() const {  // without leading zeros, empty for zero
        if (point <= 0)
            return {};
        std::string out = digits.substr(0, std::min<size_t>(point, digits.size()));
        // Puts back the trailing zeros that Trim took off: "12" with point 4 gives "1200".
        out.append(std::max<int>(0, point - static_cast<int>(digits.size())), '0');
        return out;
    }

    char Fraction(int i) const {  // the i-th digit after the point
        const int at = point + i;
        return at >= 0 && at < static_cast<int>(digits.size()) ? digits[at] : '0';
    }
};

// ---- the general form ----

bool DigitsOnly(std::string_view stored) {
    // Any run of leading minus signs is passed over, but at least one digit must follow; an empty
    // text is not digits only.
    size_t i = 0;
    while (i < stored.size() && stored[i] == '-')
        ++i;
    if (i == stored.size())
        return false;
    for (; i < stored.size(); ++i)
        if (stored[i] < '0' || stored[i] > '9')
            return false;
    return true;
}

std::string General(std::string_view stored, double rounded) {
    // Whole numbers skip the 15-digit rounding, so a long barcode keeps its last digits and a code
    // such as 00123 keeps its zeros.
    if (DigitsOnly(stored))
        return std::string(stored);
    const Decimal d = Decimal::Of(std::abs(rounded));
    // Covers negative zero as well, so "-0.0" is shown as 0 without a sign.
    if (d.Zero())
        return "0";
    const int exponent = d.point - 1;
    // 0.0001 has exponent -4 and is written out as 0,0001; 0.00001 and numbers from 1e15 up keep
    // their stored text.
    if (exponent <= -5 || exponent >= 15)
        return std::string(stored);  // the general form would use an exponent
    std::string out = rounded < 0 ? "-" : "";
    const std::string integer = d.Integer();
    out += integer.empty() ? "0" : integer;
    std::string fraction;
    // Begins at the first decimal place, not at the first stored digit, so a negative point yields
    // its leading zeros: 0.05 gives "05".
    for (int i = 0; d.point + i < static_cast<int>(d.digits.size()); ++i)
        fraction.push_back(d.Fraction(i));
    if (!fraction.empty())
        out += "," + fraction;
    return out;
}

// ---- literal parts of a format code ----

// The length of the literal part at `i` (a quoted text, an escape, a fill or spacing
// marker with its character, a bracketed part), 0 when none starts there.
size_t LiteralAt(std::string_view code, size_t i) {
    // The caller must pass an index inside the code; it is not checked here.
    const char c = code[i];
    if (c == '"') {
        const size_t close = code.find('"', i + 1);
        // A quote that is never closed is no literal, and callers then treat it as an ordinary
        // character. The same goes for an open bracket further down.
        return close == std::string_view::npos ? 0 : close - i + 1;
    }
    if (c == '\\' || c == '_' || c == '*') {
        if (i + 1 >= code.size() || code[i + 1] == '\n')
            return 0;
        // The next character, all of its UTF-8 bytes.
        size_t n = 2;
        // A character outside ASCII must not be cut in half: a backslash before the rouble sign,
        // three bytes in UTF-8, makes a literal of length 4.
        while (i + n < code.size() && (static_cast<unsigned char>(code[i + n]) & 0xC0) == 0x80)
            ++n;
        return n;
    }
    if (c == '[') {
        const size_t close = code.find(']', i + 1);
        return close == std::string_view::npos ? 0 : close - i + 1;
    }
    return 0;
}

// Removes quoted, escaped, fill and bracketed parts so that their letters are not taken for date
// fields: the d of [Red] would otherwise look like a day. With keepColons, a quoted or escaped
// colon stays, so hh":"mm":"ss still reads as a clock.
std::string WithoutLiterals(std::string_view code, bool keepColons) {
    std::string out;
    for (size_t i = 0; i < code.size();) {
        const size_t n = LiteralAt(code, i);
        if (n == 0) {
            out.push_back(code[i++]);
            continue;
        }
        const std::string_view part = code.substr(i, n);
        if (keepColons && (part == "\":\"" || part == "\\:"))
            out.push_back(':');
        i += n;
    }
    return out;
}

// Cuts at the first semicolon with no regard to quotes. Analyse takes the literals out before
// calling it, so a quoted semicolon does not cut the section there.
std::string_view FirstSection(std::string_view text) { return text.substr(0, text.find(';')); }

// True when at least one character of `any` occurs in the text; `any` is a set of characters, not
// a substring to find.
bool Has(std::string_view text, std::string_view any) {
    return text.find_first_of(any) != std::string_view::npos;
}

bool IsLower(char c) { return c >= 'a' && c <= 'z'; }

// ---- calendar ----

struct Day {
    int64_t year;
    int month;
    int day;
};

// Days since 1970-01-01 to a proleptic Gregorian date (H. Hinnant's civil_from_days).
Day CivilFromDays(int64_t z) {
    // Moves the origin to 1 March of year 0. With years that start in March, the leap day is the
    // last day of its year and needs no special case.
    z += 719468;
    // C++ division rounds towards zero, so a negative day number is shifted first to make the
    // 400-year era round down.
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = yoe + era * 400;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February close the March-based year, so they belong to the next calendar year.
    return Day{y + (m <= 2), m, d};
}

// In the 1900 system day 0 is 31 December 1899 and serials from 60 on go back one day
// (the system counts a 29 February 1900 that never was); the 1904 system starts on
// 1 January 1904.
Day SerialDay(int64_t serial, bool date1904) {
    constexpr int64_t k1899_12_31 = -25568;  // days from 1970-01-01
    constexpr int64_t k1904_01_01 = -24107;
    if (date1904)
        return CivilFromDays(k1904_01_01 + serial);
    // Serial 59 is 28 February 1900, 60 gives that same day and 61 is 1 March 1900.
    return CivilFromDays(k1899_12_31 + (serial >= 60 ? serial - 1 : serial));
}

// Pads and never cuts: 123 at width 2 stays "123". Meant for values that are not negative, since
// the zeros would go in front of a minus sign.
std::string Padded(int64_t value, size_t width) {
    std::string digits = std::to_string(value);
    if (digits.size() < width)
        digits.insert(0, width - digits.size(), '0');
    return digits;
}

std::string DayText(const Day& d) {
    return Padded(d.day, 2) + "." + Padded(d.month, 2) + "." + Padded(d.year, 4);
}

// Whole seconds and the fraction text of a non-negative number of days, the seconds of
// the day rounded half away from zero at `decimals` places (which may carry into the
// next second, minute, hour or day).
struct Seconds {
    // Counted from day 0 and not from midnight: callers divide by 86,400 for the day and take the
    // remainder for the time.
    int64_t total;
    std::string fraction;
};

Seconds RoundedSeconds(int decimals, double x) {
    const double whole = std::trunc(x);
    int64_t scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    // The day's fraction is scaled apart from the whole days, which keeps the product small, below
    // about 8.64e11 at the 7 decimals callers ask for at most, and lets the day count be added
    // back exactly as an integer.
    const double inDay = (x - whole) * 86'400.0;
    // Rounding comes before the split into units, so a carry reaches all of them: 0.9999999 of a
    // day is 86,399.99 seconds, rounds to 86,400 and reads as 0:00:00 of the next day.
    const int64_t r = static_cast<int64_t>(std::round(inDay * static_cast<double>(scale)));
    Seconds s{r / scale + static_cast<int64_t>(whole) * 86'400, {}};
    // The padding keeps leading zeros of the fraction: 5 hundredths give ",05".
    if (decimals > 0)
        s.fraction = "," + Padded(r % scale, static_cast<size_t>(decimals));
    return s;
}

// ---- elapsed times: [h]:mm:ss ----

std::optional<std::string> Elapsed(std::string_view code, double x) {
    const std::string section = TextForms::LowerAscii(FirstSection(code));
    size_t open = std::string::npos, close = 0;
    char unit = 0;
    size_t letters = 0;
    // Looks for a bracket filled with one repeated letter, such as [h] or [mm]. [Red] is passed
    // over at its first letter and [Magenta] at its second, and the search goes on behind them.
    for (size_t i = section.find('['); i != std::string::npos; i = section.find('[', i + 1)) {
        const char c = i + 1 < section.size() ? section[i + 1] : 0;
        if (c != 'h' && c != 'm' && c != 's')
            continue;
        size_t j = i + 1;
        while (j < section.size() && section[j] == c)
            ++j;
        if (j < section.size() && section[j] == ']') {
            open = i;
            close = j;
            unit = c;
            letters = j - i - 1;
            break;
        }
    }
    if (open == std::string::npos)
        return std::nullopt;
    const double a = std::abs(x);
    // Past ten million days no elapsed text is made; Show then goes on to the remaining forms.
    if (a > 10'000'000)
        return std::nullopt;
    int decimals = 0;
    // The precision is the number of zeros, at most 7, after the first s that has a point or comma
    // and a zero behind it. The closing bracket may stand between, so [s].00 asks for two
    // decimals.
    for (size_t i = section.find('s'); i != std::string::npos; i = section.find('s', i + 1)) {
        size_t j = i + 1;
        if (j < section.size() && section[j] == ']')
            ++j;
        if (j < section.size() && (section[j] == '.' || section[j] == ',')) {
            size_t k = j + 1;
            while (k < section.size() && section[k] == '0' && k - j - 1 < 7)
                ++k;
            if (k > j + 1) {
                decimals = static_cast<int>(k - j - 1);
                break;
            }
        }
    }
    const Seconds s = RoundedSeconds(decimals, a);
    // The leading unit is not wrapped: 1.5 days is 129,600 seconds, so [h]:mm:ss starts with 36
    // and gives 36:00:00, while [mm] gives 2160.
    const int64_t lead = unit == 'h' ? s.total / 3600 : unit == 'm' ? s.total / 60 : s.total;
    std::string out = x < 0 ? "-" : "";
    out += Padded(lead, letters);
    const std::string_view after = std::string_view(section).substr(close + 1);
    // Smaller units appear when their letter follows the bracket. They are written with a colon
    // and two digits, whatever separator the code has.
    if (unit == 'h' && after.find('m') != std::string_view::npos)
        out += ":" + Padded(s.total / 60 % 60, 2);
    if (unit != 's' && after.find('s') != std::string_view::npos)
        out += ":" + Padded(s.total % 60, 2);
    return out + s.fraction;
}

// ---- date formats with literal text, token by token ----

struct Token {
    // A view into the section given to ClockTokens, so that string has to outlive the tokens.
    std::string_view text;
    char kind = 0;  // d, h, m, s, y or 0
    size_t letters = 0;
};

// Splits a section into literals, field letters and single characters without losing a byte: the
// tokens put end to end are the section again. Literals are tested first, so an h or d inside
// quotes does not become a field.
std::vector<Token> ClockTokens(std::string_view section) {
    std::vector<Token> tokens;
    for (size_t i = 0; i < section.size();) {
        const size_t literal = LiteralAt(section, i);
        if (literal > 0) {
            tokens.push_back({section.substr(i, literal)});
            i += literal;
            continue;
        }
        const char lower = TextForms::LowerAscii(section.substr(i, 1))[0];
        if (lower == 'h' || lower == 'm' || lower == 's' || lower == 'd' || lower == 'y') {
            size_t j = i;
            while (j < section.size() && (section[j] | 0x20) == lower)
                ++j;
            const size_t letters = j - i;
            // The point and its zeros join the seconds token, where LiteralClock counts them:
            // "ss.00" is one token with two letters. A point with no zero behind it becomes a
            // token of its own.
            if (lower == 's' && j < section.size() && (section[j] == '.' || section[j] == ',')) {
                size_t k = j + 1;
                while (k < section.size() && section[k] == '0' && k - j - 1 < 7)
                    ++k;
                if (k > j + 1)
                    j = k;
            }
            tokens.push_back({section.substr(i, j - i), lower, letters});
            i = j;
            continue;
        }
        // One character, all of its UTF-8 bytes.
        size_t n = 1;
        while (i + n < section.size() &&
               (static_cast<unsigned char>(section[i + n]) & 0xC0) == 0x80)
            ++n;
        tokens.push_back({section.substr(i, n)});
        i += n;
    }
    return tokens;
}

// Abbreviated month names of ru-RU (CLDR): the stand-alone forms and those after a day.
constexpr std::string_view kShortMonths[12] = {"янв.", "февр.", "март", "апр.", "май", "июнь",
                                               "июль", "авг.", "сент.", "окт.", "нояб.", "дек."};
constexpr std::string_view kShortMonthsGenitive[12] = {
    "янв.", "февр.", "мар.", "апр.", "мая", "июн.", "июл.", "авг.", "сент.", "окт.", "нояб.", "дек."};

std::optional<std::string> LiteralClock(std::string_view code, double x, bool date1904) {
    const std::vector<std::string> sections = SpreadsheetFormat::Sections(code);
    const std::string section = sections.empty() ? std::string() : sections.front();
    // Without a quote or backslash in the first section there is no literal text to keep, and the
    // fixed forms serve. Negative values and those past the calendar are not dates.
    if (!Has(section, "\"\\") || x < 0 || x >= kDateLimit)
        return std::nullopt;
    // The tests run on the text without literals, so an s inside quotes does not count as seconds.
    // Twelve-hour codes and codes without seconds are left to the later forms.
    const std::string cleaned = TextForms::LowerAscii(WithoutLiterals(section, false));
    if (cleaned.find("am/pm") != std::string::npos || cleaned.find("a/p") != std::string::npos ||
        cleaned.find('s') == std::string::npos)
        return std::nullopt;
    const std::vector<Token> tokens = ClockTokens(section);
    int decimals = -1;
    bool anyDay = false;
    for (const Token& t : tokens) {
        // Weekday names, months of five letters or more and years of other than two or four
        // letters are not written here, so the whole code is turned down before any output.
        if ((t.kind == 'd' && t.letters > 2) || (t.kind == 'm' && t.letters > 4) ||
            (t.kind == 'y' && t.letters != 2 && t.letters != 4))
            return std::nullopt;
        // The first seconds group sets the precision for the whole moment; -1 means none has been
        // met yet.
        if (t.kind == 's' && decimals < 0)
            decimals = static_cast<int>(std::count(t.text.begin(), t.text.end(), '0'));
        anyDay = anyDay || t.kind == 'd';
    }
    const Seconds s = RoundedSeconds(std::max(decimals, 0), x);
    // The day comes from the rounded seconds, so a moment just before midnight that rounds up
    // shows the next date along with 00:00:00.
    const Day day = SerialDay(s.total / 86'400, date1904);
    // Reached when rounding carries past the last day of 9999, and in the 1904 system, where the
    // same serial lies about four years later.
    if (day.year > 9999)
        return std::nullopt;
    const int64_t inDay = s.total % 86'400;
    std::string out;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        switch (t.kind) {
            case 'd':
                out += Padded(day.day, t.letters);
                break;
            case 'h':
                out += Padded(inDay / 3600, std::min<size_t>(t.letters, 2));
                break;
            case 'm': {
                // Three letters or more name the month. A day field anywhere in the section
                // selects the form used after a day: May is "май" alone and "мая" beside a day.
                if (t.letters >= 3) {
                    out += t.letters == 3
                               ? (anyDay ? kShortMonthsGenitive : kShortMonths)[day.month - 1]
                               : RussianCulture::MonthName(day.month, anyDay);
                    break;
                }
                // One or two letters are ambiguous. The nearest fields on either side, literals
                // skipped, decide: minutes after an h or before an s, otherwise the month. So mm
                // is minutes in hh:mm:ss and the month in dd.mm.yyyy.
                char before = 0, after = 0;
                // Tests before it decrements, so the unsigned index stops at 0 without wrapping
                // and a first token runs no step.
                for (size_t k = i; k-- > 0;)
                    if (tokens[k].kind) {
                        before = tokens[k].kind;
                        break;
                    }
                for (size_t k = i + 1; k < tokens.size(); ++k)
                    if (tokens[k].kind) {
                        after = tokens[k].kind;
                        break;
                    }
                out += Padded(before == 'h' || after == 's' ? inDay / 60 % 60 : day.month,
                              t.letters);
                break;
            }
            case 's':
                out += Padded(inDay % 60, std::min<size_t>(t.letters, 2)) + s.fraction;
                break;
            case 'y':
                out += t.letters == 2 ? Padded(day.year % 100, 2) : Padded(day.year, 4);
                break;
            default:
                // Quoted text loses its quotes and an escape its backslash; fill, spacing and
                // bracketed parts write nothing; other characters are copied.
                if (t.text.front() == '"') {
                    out += t.text.substr(1, t.text.size() - 2);
                } else if (t.text.front() == '\\') {
                    out += t.text.substr(1);
                } else if ((t.text.front() == '*' || t.text.front() == '_' ||
                            t.text.front() == '[') &&
                           t.text.size() > 1) {
                } else {
                    out += t.text;
                }
        }
    }
    return out;
}

// ---- dates and clocks in the fixed forms ----

struct Clock {
    size_t h = 0, m = 0, s = 0;  // letters of each group, 0 when absent
    int zeros = 0;
};

// (?<![a-z])(?:(?:(h{1,2}):)?(m{1,2}):)?(s{1,2})(?:[.,](0{1,7}))?(?![a-z]), by hand.
std::optional<Clock> SecondsClock(std::string_view t) {
    // Counts at most two letters, the {1,2} of the pattern. A third is left over and makes the
    // check after the group fail, so "sss" is no seconds group.
    const auto run = [&](size_t at, char c) {
        size_t n = 0;
        while (at + n < t.size() && t[at + n] == c && n < 2)
            ++n;
        return n;
    };
    const auto letterAt = [&](size_t at) { return at < t.size() && IsLower(t[at]); };
    // The seconds group at `at` with its fraction, backtracking as the pattern would.
    const auto seconds = [&](size_t at, Clock& c) {
        for (size_t sLen = run(at, 's'); sLen >= 1; --sLen) {
            const size_t after = at + sLen;
            if (after < t.size() && (t[after] == '.' || t[after] == ',')) {
                size_t zeros = 0;
                while (after + 1 + zeros < t.size() && t[after + 1 + zeros] == '0' && zeros < 7)
                    ++zeros;
                // Gives back one zero at a time until the character behind is not a letter; if no
                // length fits, the group is tried without its fraction.
                for (size_t z = zeros; z >= 1; --z)
                    if (!letterAt(after + 1 + z)) {
                        c.s = sLen;
                        c.zeros = static_cast<int>(z);
                        return true;
                    }
            }
            if (!letterAt(after)) {
                c.s = sLen;
                c.zeros = 0;
                return true;
            }
        }
        return false;
    };
    for (size_t i = 0; i < t.size(); ++i) {
        // The pattern's look-behind: a group may not begin in the middle of a word.
        if (i > 0 && IsLower(t[i - 1]))
            continue;
        Clock c;
        const size_t h = run(i, 'h');
        if (h > 0 && i + h < t.size() && t[i + h] == ':') {
            const size_t at = i + h + 1;
            const size_t m = run(at, 'm');
            if (m > 0 && at + m < t.size() && t[at + m] == ':' && seconds(at + m + 1, c)) {
                c.h = h;
                c.m = m;
                return c;
            }
        }
        // Reached when no full h:m:s group starts here. The longer forms come first so that hours
        // and minutes are not lost to a match on the seconds alone.
        const size_t m = run(i, 'm');
        if (m > 0 && i + m < t.size() && t[i + m] == ':' && seconds(i + m + 1, c)) {
            c.m = m;
            return c;
        }
        if (seconds(i, c))
            return c;
    }
    return std::nullopt;
}

std::optional<std::string> Date(std::string_view section, double x, bool date1904) {
    // An m cannot decide this, as it may stand for minutes; a day or a year letter does.
    const bool datePart = Has(section, "dy");
    // The layout is fixed whatever order the code has: the day as dd.mm.yyyy, then the clock
    // groups found, each with its own number of digits.
    if (const std::optional<Clock> clock = SecondsClock(section)) {
        const Seconds s = RoundedSeconds(clock->zeros, x);
        const Day day = SerialDay(s.total / 86'400, date1904);
        if (day.year > 9999)
            return std::nullopt;
        const int64_t inDay = s.total % 86'400;
        std::string out = datePart ? DayText(day) + " " : "";
        if (clock->h)
            out += Padded(inDay / 3600, clock->h) + ":";
        if (clock->m)
            out += Padded(inDay / 60 % 60, clock->m) + ":";
        return out + Padded(inDay % 60, clock->s) + s.fraction;
    }
    // The moment to the millisecond; minutes are truncated, not rounded.
    int64_t days = static_cast<int64_t>(std::floor(x));
    // 45000.5 splits into day 45000 and 43,200,000 ms, so "m/d/yy h:mm" gives 15.03.2023 12:00 in
    // the 1900 system.
    int64_t ms = static_cast<int64_t>(std::llround((x - static_cast<double>(days)) * 86'400'000.0));
    // A fraction within half a millisecond of midnight rounds to a full day and has to move on to
    // the next date, or the clock would read 24:00.
    if (ms >= 86'400'000) {
        ++days;
        ms -= 86'400'000;
    }
    const Day day = SerialDay(days, date1904);
    if (day.year > 9999)
        return std::nullopt;
    const std::string time = Padded(ms / 3'600'000, 2) + ":" + Padded(ms / 60'000 % 60, 2);
    // Without an hour field the full date is shown, even for a code such as "mmm-yy" that asks for
    // less.
    if (section.find('h') == std::string_view::npos)
        return DayText(day);
    return datePart ? DayText(day) + " " + time : time;
}

// ---- numeric patterns ----

std::optional<std::string> Section(std::string_view s) {
    // Rewrites one section into the smaller pattern language that Read and Apply know. No result
    // means the section cannot be put that way: an open quote or bracket, a condition such as
    // [>100], or an unquoted slash or @.
    std::string out;
    for (size_t i = 0; i < s.size();) {
        const char c = s[i];
        if (c == '"') {
            const size_t close = s.find('"', i + 1);
            if (close == std::string_view::npos)
                return std::nullopt;
            out += s.substr(i, close - i + 1);
            i = close + 1;
        } else if (c == '\\' && i + 1 < s.size()) {
            const size_t n = LiteralAt(s, i);
            // LiteralAt gives 0 here when a line break follows the backslash; both characters are
            // then copied, so the loop still moves on.
            out += s.substr(i, n ? n : 2);
            i += n ? n : 2;
        } else if (c == '*' || c == '_') {
            // Fill and spacing markers go together with the character they apply to, as they
            // concern the column width and not the text.
            const size_t n = LiteralAt(s, i);
            i += n ? n : 1;
        } else if (c == '[') {
            const size_t close = s.find(']', i + 1);
            if (close == std::string_view::npos)
                return std::nullopt;
            const std::string_view inside = s.substr(i + 1, close - i - 1);
            if (!inside.empty() && (inside[0] == '<' || inside[0] == '=' || inside[0] == '>'))
                return std::nullopt;
            if (!inside.empty() && inside[0] == '$') {
                // The currency text ends at the dash before the locale: [$₽-419] leaves a quoted
                // rouble sign, [$-419] leaves nothing. With no dash the rest of the bracket is
                // taken, as in [$USD]. It is quoted so that its letters are not read as pattern
                // marks.
                const std::string_view text = inside.substr(1, inside.find('-') - 1);
                if (!text.empty())
                    out += "\"" + std::string(text) + "\"";
            }
            i = close + 1;
        } else if (c == '?') {
            // An optional digit that would leave a blank for alignment; here it simply disappears
            // when absent.
            out += '#';
            ++i;
        } else if (c == '/' || c == '@') {
            return std::nullopt;
        } else if (TextForms::LowerAscii(s.substr(i, 7)) == "general") {
            // The word may stand beside literal text, as in General" кг"; it becomes one required
            // digit and a row of optional decimals.
            out += "0.##############";
            i += 7;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// A section of the numeric pattern, read once: what its placeholders ask for.
struct Layout {
    bool letters = false;    // an unquoted letter, as a date code has
    int integerPlaces = 0;   // digit placeholders before the point
    int forcedInteger = 0;   // of them, from the first '0' on
    int fractionPlaces = 0;  // digit placeholders after the point
    int forcedFraction = 0;  // up to the last '0' after the point
    bool grouping = false;
    int scale = 0;    // powers of ten: +2 per percent sign, −3 per scaling comma
    bool scientific = false;
    bool exponentSign = false;
    int exponentDigits = 0;
};

bool IsPlaceholder(char c) { return c == '0' || c == '#'; }

// The length of the exponent marker at `i` (E or e, a sign, zeros), 0 when none.
size_t ExponentAt(std::string_view p, size_t i) {
    // "E+00" has length 4. An E with no zero behind it is an ordinary letter.
    if ((p[i] != 'E' && p[i] != 'e') || i + 1 >= p.size())
        return 0;
    size_t j = i + 1;
    if (p[j] == '+' || p[j] == '-')
        ++j;
    const size_t zeros = j;
    while (j < p.size() && p[j] == '0')
        ++j;
    return j > zeros ? j - i : 0;
}

// The length of a quoted text or an escape at `i` in a numeric pattern, 0 when none.
size_t QuotedAt(std::string_view p, size_t i) {
    if (p[i] == '"') {
        const size_t close = p.find('"', i + 1);
        // An unclosed quote takes the rest of the pattern, unlike in LiteralAt, where it is no
        // literal at all.
        return close == std::string_view::npos ? p.size() - i : close - i + 1;
    }
    // A backslash counts for at least one character, so scans that step by this length move past
    // it.
    if (p[i] == '\\')
        return LiteralAt(p, i) ? LiteralAt(p, i) : 1;
    return 0;
}

// Counts what Apply needs before any digit is written. For "#,##0" it finds four integer places,
// one of them forced, and a comma with placeholders behind it, which means grouping.
Layout Read(std::string_view p) {
    Layout l;
    bool point = false;
    int firstZero = -1;
    int commaAt = -1, commas = 0;
    for (size_t i = 0; i < p.size();) {
        if (const size_t q = QuotedAt(p, i)) {
            i += q;
            continue;
        }
        // Once the exponent marker is met nothing further is counted; the loop just runs out.
        if (l.scientific) {
            ++i;
            continue;
        }
        const char c = p[i];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            l.letters = l.letters || !ExponentAt(p, i);
        if (IsPlaceholder(c)) {
            if (point) {
                ++l.fractionPlaces;
                // Moves on with each zero, so "0.0#" has two fraction places of which one is
                // forced.
                if (c == '0')
                    l.forcedFraction = l.fractionPlaces;
            } else {
                if (c == '0' && firstZero < 0)
                    firstZero = l.integerPlaces;
                ++l.integerPlaces;
            }
        } else if (c == '.' && !point) {
            point = true;
        } else if (c == ',' && point && i > 0 && (IsPlaceholder(p[i - 1]) || p[i - 1] == ',') &&
                   (i + 1 >= p.size() || !IsPlaceholder(p[i + 1]))) {
            // "0.0,," shows millions, as the spreadsheet does
            l.scale -= 3;
        } else if (c == ',' && !point && l.integerPlaces > 0) {
            // Commas in one place are counted together. Whether they group or scale is known when
            // a placeholder follows or the section ends: "#,##0" groups, "0,," divides by a
            // million.
            if (commaAt == l.integerPlaces) {
                ++commas;
            } else {
                if (commaAt >= 0)
                    l.grouping = true;
                commaAt = l.integerPlaces;
                commas = 1;
            }
        } else if (c == '%') {
            // Apply adds the scale to the decimal point instead of multiplying: 0.125 under "0%"
            // becomes 12.5 and rounds to 13%.
            l.scale += 2;
        } else if (const size_t e = ExponentAt(p, i)) {
            l.scientific = true;
            l.exponentSign = p[i + 1] == '+';
            l.exponentDigits = static_cast<int>(e - ((p[i + 1] == '+' || p[i + 1] == '-') ? 2 : 1));
            i += e;
            continue;
        }
        ++i;
    }
    if (commaAt >= 0) {
        if (commaAt == l.integerPlaces)
            l.scale -= 3 * commas;
        else
            l.grouping = true;
    }
    l.forcedInteger = firstZero < 0 ? 0 : l.integerPlaces - firstZero;
    return l;
}

// The magnitude written with the section's placeholders; the sign is the caller's.
std::string Apply(std::string_view p, const Layout& l, double magnitude, bool& anyDigit) {
    Decimal d = Decimal::Of(magnitude);
    d.point += l.scale;
    int exponent = 0;
    if (l.scientific) {
        // As many digits stand before the point as there are integer placeholders, at least one,
        // and the exponent makes up the difference: 12345 under "0.00E+00" has point 5, so
        // exponent 4, and shows 1,23E+04.
        const int lead = std::max(l.integerPlaces, 1);
        if (!d.Zero()) {
            exponent = d.point - lead;
            d.point = lead;
            d.Round(l.fractionPlaces);
            // 9.999 under "0.00E+00" rounds to 10, so the point goes back to one digit and the
            // result is 1,00E+01.
            if (d.point > lead) {  // rounding carried into a new digit
                ++exponent;
                d.point = lead;
            }
        }
    } else {
        d.Round(l.fractionPlaces);
    }
    std::string integer = d.Integer();
    // Zeros fill up to the first '0' of the pattern: 7 under "000" is "007".
    const size_t length = std::max<size_t>(integer.size(), l.forcedInteger);
    integer.insert(0, length - integer.size(), '0');
    // Starts from the forced decimals and reaches out to the last non-zero one: 1.25 under "0.0##"
    // shows two.
    int shown = l.forcedFraction;
    for (int i = 0; i < l.fractionPlaces; ++i)
        if (d.Fraction(i) != '0')
            shown = std::max(shown, i + 1);
    // Tells Formatted whether a non-zero digit will be seen, so that a value rounded down to zero
    // gets no minus.
    anyDigit = integer.find_first_not_of('0') != std::string::npos ||
               (shown > 0 && [&] {
                   for (int i = 0; i < shown; ++i)
                       if (d.Fraction(i) != '0')
                           return true;
                   return false;
               }());

    std::string out;
    const auto digit = [&](size_t fromRight) {  // fromRight: 1 for the units digit
        out += integer[length - fromRight];
        // The separator goes behind a digit that has a multiple of three digits to its right: the
        // 1 and the 4 in 1 234 567.
        if (l.grouping && fromRight > 1 && (fromRight - 1) % 3 == 0)
            out += kGroup;
    };
    int placeholder = 0;  // integer placeholders passed
    int fraction = 0;     // fraction placeholders passed
    bool point = false;
    // True from the start when there is neither an integer placeholder nor an integer digit: 0.5
    // under ".00" is ",50".
    bool integerDone = l.integerPlaces == 0 && length == 0;
    for (size_t i = 0; i < p.size();) {
        if (const size_t q = QuotedAt(p, i)) {
            const std::string_view part = p.substr(i, q);
            out += part.front() == '"' ? part.substr(1, part.size() >= 2 ? part.size() - 2 : 0)
                                       : part.substr(1);
            i += q;
            continue;
        }
        const char c = p[i];
        if (l.scientific && exponent != INT32_MIN) {
            if (const size_t e = ExponentAt(p, i)) {
                out += 'E';
                if (exponent < 0)
                    out += '-';
                else if (l.exponentSign)
                    out += '+';
                out += Padded(std::abs(exponent), l.exponentDigits);
                exponent = INT32_MIN;  // written once
                i += e;
                continue;
            }
        }
        if (IsPlaceholder(c) && !point) {
            // Digits beyond the placeholders all go in front of the first one: 12345 under "00-00"
            // gives 123-45.
            if (placeholder == 0)
                for (size_t k = length; k > static_cast<size_t>(l.integerPlaces); --k)
                    digit(k);
            const size_t fromRight = static_cast<size_t>(l.integerPlaces - placeholder);
            // A '#' left of the number's first digit writes nothing.
            if (fromRight <= length)
                digit(fromRight);
            ++placeholder;
            if (placeholder == l.integerPlaces)
                integerDone = true;
        } else if (IsPlaceholder(c)) {
            if (fraction < shown)
                out += d.Fraction(fraction);
            ++fraction;
        } else if (c == '.' && !point) {
            point = true;
            // 12.5 under ".00" gets its 12 here, just before the comma.
            if (!integerDone) {  // no integer placeholders: the digits go before the point
                for (size_t k = length; k >= 1; --k)
                    digit(k);
                integerDone = true;
            }
            // No decimals, no comma: 5 under "0.##" is "5".
            if (shown > 0)
                out += ',';
        } else if (c == ',') {
            // grouping and scaling marks, already read
        } else if (c == '%') {
            out += '%';
        } else {
            out += c;
        }
        ++i;
    }
    return out;
}

// A numeric pattern split into its sections, each read once.
struct Compiled {
    std::vector<std::pair<std::string, Layout>> sections;

    // Splits at semicolons outside quotes and escapes. At least one section comes out, even of an
    // empty pattern, and Formatted relies on that when it takes the first.
    static Compiled Of(const std::string& pattern) {
        Compiled c;
        std::string current;
        const auto close = [&] {
            // The layout has to be read before the text is moved into the list.
            const Layout layout = Read(current);
            c.sections.emplace_back(std::move(current), layout);
            current.clear();
        };
        for (size_t i = 0; i < pattern.size();) {
            if (const size_t q = QuotedAt(pattern, i)) {
                current += pattern.substr(i, q);
                i += q;
            } else if (pattern[i] == ';') {
                close();
                ++i;
            } else {
                current += pattern[i++];
            }
        }
        close();
        return c;
    }
};

std::optional<std::string> Formatted(const Compiled& compiled, double value) {
    const auto& sections = compiled.sections;
    const std::pair<std::string, Layout>* chosen = &sections[0];
    bool sign = value < 0;
    // A negative section carries its own sign marks, so the minus is left out: -1234.5 under
    // "#,##0.00;(#,##0.00)" is (1 234,50). An empty section is passed over and the first one used
    // with a minus.
    if (value < 0 && sections.size() >= 2 && !sections[1].first.empty()) {
        chosen = &sections[1];
        sign = false;
    } else if (value == 0 && sections.size() >= 3 && !sections[2].first.empty()) {
        chosen = &sections[2];
    }
    const Layout& layout = chosen->second;
    // A date code of a value past the calendar has letters and no digit placeholders:
    // written as a pattern it would show the code itself.
    if (layout.letters && layout.integerPlaces + layout.fractionPlaces == 0)
        return std::nullopt;
    bool anyDigit = false;
    const std::string text = Apply(chosen->first, layout, std::abs(value), anyDigit);
    // The minus goes in front of the whole text, literals included. -0.001 under "0.00" has no
    // non-zero digit left and shows 0,00.
    return sign && anyDigit ? "-" + text : text;
}

// Turns the no-break spaces U+00A0 and U+202F into plain ones and trims the ends, so the grouping
// mark written by Apply reaches the caller as an ordinary space.
std::string Plain(std::string text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        if (text.compare(i, 2, "\xC2\xA0") == 0) {
            out += ' ';
            i += 2;
        } else if (text.compare(i, 3, "\xE2\x80\xAF") == 0) {
            out += ' ';
            i += 3;
        } else {
            out += text[i++];
        }
    }
    size_t b = 0, e = out.size();
    while (b < e && IsSpace(out[b]))
        ++b;
    while (e > b && IsSpace(out[e - 1]))
        --e;
    return out.substr(b, e - b);
}

// What a format code asks for, worked out once per code: a book has a handful of codes
// and a sheet may have a million cells.
struct CodeInfo {
    bool general = false;
    bool bracket = false;       // may be an elapsed time
    bool literal = false;       // may be a date with literal text
    std::string dateSection;    // the cleaned, lower-cased first section
    bool dateLetters = false;
    // Left empty for a general code and for one Pattern cannot convert; Number then uses the
    // general form.
    std::optional<Compiled> pattern;
};

// The reference points into this thread's cache and holds until a later call on the same thread
// clears it. Show uses it within a single call and does not come back here meanwhile. Being per
// thread, the cache needs no lock.
const CodeInfo& Analyse(std::string_view code) {
    thread_local std::unordered_map<std::string, CodeInfo> cache;
    const auto found = cache.find(std::string(code));
    if (found != cache.end())
        return found->second;
    // Bounds the memory when codes keep varying; the entries dropped are simply worked out again.
    if (cache.size() >= 4096)
        cache.clear();
    CodeInfo info;
    info.general = TextForms::LowerAscii(code) == "general";
    info.bracket = code.find('[') != std::string_view::npos;
    info.literal = Has(code, "\"\\");
    // Literals go before the cut, so a quoted semicolon does not end the section. Quoted colons
    // stay for SecondsClock.
    info.dateSection = TextForms::LowerAscii(FirstSection(WithoutLiterals(code, true)));
    info.dateLetters = Has(info.dateSection, "dhsy");
    if (!info.general)
        if (const std::optional<std::string> pattern = SpreadsheetFormat::Pattern(code))
            info.pattern = Compiled::Of(*pattern);
    return cache.emplace(std::string(code), std::move(info)).first->second;
}

// Falls back to the general form in two cases: there is no usable pattern, or the code is a date
// code for a value that could not be shown as a date.
std::string Number(std::string_view stored, const CodeInfo& info, double x) {
    const double rounded = Round15(x);
    if (info.general || !info.pattern)
        return General(stored, rounded);
    const std::optional<std::string> text = Formatted(*info.pattern, rounded);
    if (!text)
        return General(stored, rounded);
    return Plain(*text);
}

}  // namespace

// Ids without a case of their own, 0 among them, are "General".
std::string_view SpreadsheetFormat::Builtin(int32_t id) {
    switch (id) {
        case 1: return "0";
        case 2: return "0.00";
        case 3: return "#,##0";
        case 4: return "#,##0.00";
        case 9: return "0%";
        case 10: return "0.00%";
        case 11: return "0.00E+00";
        case 14: return "mm-dd-yy";
        case 15: return "d-mmm-yy";
        case 16: return "d-mmm";
        case 17: return "mmm-yy";
        case 18: return "h:mm AM/PM";
        case 19: return "h:mm:ss AM/PM";
        case 20: return "h:mm";
        case 21: return "h:mm:ss";
        case 22: return "m/d/yy h:mm";
        case 37: case 38: return "#,##0 ;(#,##0)";
        case 39: case 40: return "#,##0.00;(#,##0.00)";
        case 45: return "mm:ss";
        case 46: return "[h]:mm:ss";
        case 47: return "mm:ss.0";
        case 48: return "##0.0E+0";
        case 49: return "@";
        default: return "General";
    }
}

// Splits at semicolons outside quotes, brackets and escapes, and keeps those marks in the parts.
// The result has at least one element, an empty one for an empty code.
std::vector<std::string> SpreadsheetFormat::Sections(std::string_view code) {
    std::vector<std::string> sections;
    std::string current;
    bool quoted = false, bracket = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (quoted) {
            quoted = c != '"';
        } else if (c == '"') {
            quoted = true;
        } else if (c == '\\' && i + 1 < code.size()) {
            current += c;
            // The escaped character is copied unread, so \" does not open a quote and \; does not
            // split.
            current += code[++i];
            continue;
        } else if (bracket) {
            bracket = c != ']';
        } else if (c == '[') {
            bracket = true;
        } else if (c == ';') {
            sections.push_back(std::move(current));
            current.clear();
            continue;
        }
        current += c;
    }
    sections.push_back(std::move(current));
    return sections;
}

std::optional<std::string> SpreadsheetFormat::Pattern(std::string_view code) {
    // Longer codes get no pattern and their numbers fall back to the general form.
    if (code.size() >= 256)
        return std::nullopt;
    std::vector<std::string> sections = Sections(code);
    // A last section with @ applies to text. Values here are numbers, so it is dropped, unless it
    // is the sole section, where the @ makes the conversion fail.
    if (sections.size() > 1 && sections.back().find('@') != std::string::npos)
        sections.pop_back();
    std::string out;
    for (size_t i = 0; i < sections.size() && i < 3; ++i) {
        const std::optional<std::string> converted = Section(sections[i]);
        // One section that cannot be converted rejects the whole code, even if the value at hand
        // would have used another.
        if (!converted)
            return std::nullopt;
        if (i > 0)
            out += ';';
        out += *converted;
    }
    // True for an empty text as well, so an empty or blank code counts as having no pattern.
    if (std::all_of(out.begin(), out.end(), [](char c) { return IsSpace(c); }))
        return std::nullopt;
    return out;
}

std::string SpreadsheetFormat::Show(std::string_view stored, int32_t id,
                                    const std::optional<std::string>& custom, bool date1904) {
    // A custom code wins over the id, which is then not looked at.
    const std::string_view code = custom ? std::string_view(*custom) : Builtin(id);
    // Whole numbers in "General" (codes, quantities) are shown as stored, whatever they read as.
    if (code == "General" && DigitsOnly(stored))
        return std::string(stored);
    const std::optional<double> parsed = ParseStored(stored);
    // Text, and numbers too large for a double, are shown as stored.
    if (!parsed || !std::isfinite(*parsed))
        return std::string(stored);
    const double x = *parsed;
    if (code == "@")
        return std::string(stored);
    // Most cells are "General": nothing to work out.
    if (code == "General")
        return General(stored, Round15(x));
    const CodeInfo& info = Analyse(code);
    // Elapsed times go first: once the literals are stripped, [h]:mm:ss is just ":mm:ss" and would
    // be taken for a time of day.
    if (info.bracket)
        if (std::optional<std::string> elapsed = Elapsed(code, x))
            return *elapsed;
    // Comes before Date, whose fixed layouts drop the literal words.
    if (info.literal)
        if (std::optional<std::string> clock = LiteralClock(code, x, date1904))
            return *clock;
    // Negative values and those past the calendar have no date and go on to Number.
    if (info.dateLetters && x >= 0 && x < kDateLimit)
        if (std::optional<std::string> date = Date(info.dateSection, x, date1904))
            return *date;
    return Number(stored, info, x);
}

std::optional<std::string> SpreadsheetFormat::Show(const std::optional<std::string>& stored,
                                                   int32_t id,
                                                   const std::optional<std::string>& code,
                                                   bool date1904) {
    if (!stored)
        return std::nullopt;
    // The explicit view picks the overload above; a plain std::string would convert to either
    // parameter type and make the call ambiguous.
    return Show(std::string_view(*stored), id, code, date1904);
}

}  // namespace daduz
