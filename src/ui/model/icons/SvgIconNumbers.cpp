/*
 * Reads SVG numbers and transforms strictly and without any state between calls. Transform cuts
 * its text into named functions, passes each argument text to Numbers and multiplies the resulting
 * matrices; Numbers cuts out number-like pieces and passes each to Number, which has the final say
 * on form and range. The cutting step accepts Unicode digits and spaces while Number accepts ASCII
 * alone, so a piece can be recognised as a number and still be refused.
 */
#include "ui/model/icons/SvgIconNumbers.h"

#include <unicode/uchar.h>

#include <charconv>
#include <cmath>
#include <string>

#include "core/base/Errors.h"
#include "core/base/Utf8.h"

namespace daduz {

namespace {

// The four texts tell the stages apart: a single bad number, stray characters in a list, a
// transform that does not have the form name(arguments), and a function that is unknown or has the
// wrong number of arguments.
constexpr const char* kBadNumber = "Недопустимое число SVG.";
constexpr const char* kBadNumberList = "Некорректное число SVG.";
constexpr const char* kBadTransformText = "Недопустимое преобразование SVG.";
constexpr const char* kBadTransform = "Неподдерживаемое преобразование SVG.";

// Regular-expression classes as the subset's patterns mean them: \s is any Unicode
// separator or the ASCII controls of white space, \d any Unicode decimal digit.
bool IsPatternSpace(char32_t c) {
    // Tab to carriage return and U+0085 are control characters, so the category test below would
    // miss them.
    if (c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85) {
        return true;
    }
    const int8_t type = u_charType(static_cast<UChar32>(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

bool IsPatternDigit(char32_t c) {
    return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
}

// The length is at least 1 even for malformed UTF-8, so loops that add it always advance. U+FFFD
// is neither space nor digit, so bad bytes end up refused.
char32_t At(std::string_view s, size_t pos, size_t& length) {
    char32_t c = 0;
    length = Utf8::Decode(s, pos, c);
    if (length == 0) {
        length = 1;
        return 0xFFFD;
    }
    return c;
}

// Returns pos unchanged when no digit stands there; callers compare the two to learn whether any
// was found.
size_t SkipDigits(std::string_view s, size_t pos) {
    while (pos < s.size()) {
        size_t n = 0;
        if (!IsPatternDigit(At(s, pos, n))) {
            break;
        }
        pos += n;
    }
    return pos;
}

// Length of a match of [-+]?(?:\d*\.\d+|\d+\.?\d*)(?:[eE][-+]?\d+)? at `pos`, or 0.
size_t MatchNumber(std::string_view s, size_t pos) {
    size_t start = pos;
    if (start < s.size() && (s[start] == '+' || s[start] == '-')) {
        ++start;
    }
    const size_t intEnd = SkipDigits(s, start);
    size_t end = 0;
    // With a point, "1.5" and ".5" match whole, "5." matches including its point, and a lone "."
    // does not match.
    if (intEnd < s.size() && s[intEnd] == '.') {
        const size_t fracEnd = SkipDigits(s, intEnd + 1);
        if (fracEnd > intEnd + 1) {
            end = fracEnd;
        } else if (intEnd > start) {
            end = intEnd + 1;
        }
    } else if (intEnd > start) {
        end = intEnd;
    }
    // Zero can stand for no match because a match ends at least one byte into the text.
    if (end == 0) {
        return 0;
    }
    if (end < s.size() && (s[end] == 'e' || s[end] == 'E')) {
        size_t e = end + 1;
        if (e < s.size() && (s[e] == '+' || s[e] == '-')) {
            ++e;
        }
        const size_t expEnd = SkipDigits(s, e);
        // An exponent counts only with digits: in "2em" the match is "2", and the "e" is left for
        // the caller to judge.
        if (expEnd > e) {
            end = expEnd;
        }
    }
    return end - pos;
}

// Narrower than IsPatternSpace: a no-break space may separate list items but may not surround a
// single number.
bool IsNumberSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

// The decimal exponent of the leading digit of a well-formed number text: below zero the
// value lies under 1, so an out-of-range reading of it is an underflow.
long LeadingExponent(std::string_view core) {
    size_t i = 0;
    // Goes negative when the first non-zero digit follows the point: "0.005" gives -3, while
    // "12.5" gives 2.
    long position = 0;  // digits before the point, leading zeros excluded
    bool seenNonZero = false, afterPoint = false;
    long zerosAfterPoint = 0;
    for (; i < core.size() && core[i] != 'e' && core[i] != 'E'; ++i) {
        const char c = core[i];
        if (c == '.') {
            afterPoint = true;
        } else if (!seenNonZero && c == '0') {
            if (afterPoint) {
                ++zerosAfterPoint;
            }
        } else if (IsAsciiDigit(c)) {
            if (!seenNonZero && afterPoint) {
                position = -zerosAfterPoint - 1;
            }
            seenNonZero = true;
            if (!afterPoint) {
                ++position;
            }
        }
    }
    long exponent = 0;
    if (i < core.size()) {
        // Relies on Number having checked that digits follow the "e". The "+" is skipped because
        // from_chars does not accept one, whereas it reads "-" itself.
        std::from_chars(core.data() + i + 1 + (core[i + 1] == '+' ? 1 : 0),
                        core.data() + core.size(), exponent);
    }
    return position + exponent;
}

}  // namespace

double SvgIconNumbers::Number(std::optional<std::string_view> text) {
    if (!text) {
        throw InvalidDataError(kBadNumber);
    }
    std::string_view s = *text;
    while (!s.empty() && IsNumberSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && IsNumberSpace(s.back())) {
        s.remove_suffix(1);
    }
    // Check the form first: from_chars alone would accept "inf", "nan" and hexadecimal.
    size_t i = 0;
    // The sign is set aside and applied at the end, because from_chars refuses a leading "+".
    const bool negative = i < s.size() && s[i] == '-';
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        ++i;
    }
    const size_t body = i;
    // Counts digits on both sides of the point, so ".5" and "5." pass but "." and an empty text
    // fail.
    size_t digits = 0;
    while (i < s.size() && IsAsciiDigit(s[i])) {
        ++i, ++digits;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && IsAsciiDigit(s[i])) {
            ++i, ++digits;
        }
    }
    if (digits == 0) {
        throw InvalidDataError(kBadNumber);
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
            ++i;
        }
        const size_t expStart = i;
        while (i < s.size() && IsAsciiDigit(s[i])) {
            ++i;
        }
        if (i == expStart) {
            throw InvalidDataError(kBadNumber);
        }
    }
    // Anything left over is refused, so units such as "12px" do not pass.
    if (i != s.size()) {
        throw InvalidDataError(kBadNumber);
    }
    const std::string_view core = s.substr(body);
    double value = 0;
    const auto [end, ec] =
        std::from_chars(core.data(), core.data() + core.size(), value, std::chars_format::general);
    if (ec == std::errc::result_out_of_range) {
        // from_chars reports overflow and underflow alike. "1e400" yields 401 here and is refused;
        // "1e-400" yields -399 and becomes zero.
        if (LeadingExponent(core) >= 0) {
            throw InvalidDataError(kBadNumber);
        }
        value = 0;
    } else if (ec != std::errc() || end != core.data() + core.size()) {
        throw InvalidDataError(kBadNumber);
    }
    if (negative) {
        value = -value;
    }
    // The limit itself is allowed: 1000000 passes and 1000001 does not.
    if (!std::isfinite(value) || std::fabs(value) > kMaxMagnitude) {
        throw InvalidDataError(kBadNumber);
    }
    return value;
}

// An empty or blank text gives an empty list, which is left to the caller to accept or refuse.
std::vector<double> SvgIconNumbers::Numbers(std::string_view text) {
    std::vector<std::string_view> found;
    bool stray = false;
    size_t pos = 0;
    while (pos < text.size()) {
        // Numbers need no separator between them: "10-5" gives 10 and -5, and "1.5.5" gives 1.5
        // and 0.5.
        if (const size_t n = MatchNumber(text, pos); n > 0) {
            found.push_back(text.substr(pos, n));
            pos += n;
            continue;
        }
        size_t n = 0;
        const char32_t c = At(text, pos, n);
        if (c != ',' && !IsPatternSpace(c)) {
            stray = true;
        }
        pos += n;
    }
    // Tested before any conversion, so stray characters are reported ahead of a number out of
    // range.
    if (stray) {
        throw InvalidDataError(kBadNumberList);
    }
    std::vector<double> out;
    out.reserve(found.size());
    for (std::string_view number : found) {
        out.push_back(Number(number));
    }
    return out;
}

IconMatrix SvgIconNumbers::Transform(std::optional<std::string_view> text) {
    // An absent attribute means the identity, so callers can multiply without a test.
    if (!text) {
        return {};
    }
    const std::string_view s = *text;
    struct Function {
        std::string_view Name, Arguments;
    };
    // All functions are cut out before any is evaluated, so a malformed tail is reported ahead of
    // an unsupported function at the front. The views point into the caller's text.
    std::vector<Function> functions;
    size_t pos = 0;
    // Functions match ([A-Za-z]+)\s*\(([^)]*)\); between them only white space and commas.
    while (pos < s.size()) {
        size_t n = 0;
        const char32_t c = At(s, pos, n);
        if (c == ',' || IsPatternSpace(c)) {
            pos += n;
            continue;
        }
        size_t p = pos;
        while (p < s.size() && ((s[p] >= 'A' && s[p] <= 'Z') || (s[p] >= 'a' && s[p] <= 'z'))) {
            ++p;
        }
        const std::string_view name = s.substr(pos, p - pos);
        while (p < s.size()) {
            const char32_t w = At(s, p, n);
            if (!IsPatternSpace(w)) {
                break;
            }
            p += n;
        }
        // The bound is tested before s[p] is read, as the name or the spaces may run to the end of
        // the text.
        if (name.empty() || p >= s.size() || s[p] != '(') {
            throw InvalidDataError(kBadTransformText);
        }
        const size_t close = s.find(')', p + 1);
        if (close == std::string_view::npos) {
            throw InvalidDataError(kBadTransformText);
        }
        functions.push_back({name, s.substr(p + 1, close - p - 1)});
        pos = close + 1;
    }
    IconMatrix m;
    for (const Function& f : functions) {
        const std::vector<double> v = Numbers(f.Arguments);
        IconMatrix t;
        if (f.Name == "matrix" && v.size() == 6) {
            t = {v[0], v[1], v[2], v[3], v[4], v[5]};
        } else if (f.Name == "translate" && (v.size() == 1 || v.size() == 2)) {
            // A missing second argument means 0 for translate but a repeat of the first for scale,
            // so scale(2) is uniform.
            t = IconMatrix::Translate(v[0], v.size() == 2 ? v[1] : 0);
        } else if (f.Name == "scale" && (v.size() == 1 || v.size() == 2)) {
            t = IconMatrix::Scale(v[0], v.size() == 2 ? v[1] : v[0]);
        } else if (f.Name == "rotate" && v.size() == 1) {
            t = IconMatrix::RotateDegrees(v[0]);
        } else if (f.Name == "rotate" && v.size() == 3) {
            // Moves the centre to the origin, turns, and moves it back: rotate(90 10 0) leaves the
            // point (10, 0) where it is.
            t = IconMatrix::Translate(v[1], v[2]) * IconMatrix::RotateDegrees(v[0]) *
                IconMatrix::Translate(-v[1], -v[2]);
        } else if (f.Name == "skewX" && v.size() == 1) {
            // The third entry adds a share of y to x: skewX(45) takes (0, 10) to (10, 10).
            t = {1, 0, std::tan(v[0] * M_PI / 180.0), 1, 0, 0};
        } else if (f.Name == "skewY" && v.size() == 1) {
            t = {1, std::tan(v[0] * M_PI / 180.0), 0, 1, 0, 0};
        } else {
            throw InvalidDataError(kBadTransform);
        }
        // Multiplying on the right keeps the written order: "translate(10) scale(2)" takes x = 3
        // to 6 and then to 16.
        m = m * t;
    }
    return m;
}

}  // namespace daduz
