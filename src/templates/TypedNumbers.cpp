/*
 * Turns typed text into numbers and numbers into text without consulting the process locale. Float
 * and Integer trim the text, check its form by hand and only then hand it to std::from_chars,
 * accepting the result only if all of the text was used. Bad input gives an empty optional and no
 * exception, which leaves the wording of the refusal to the caller.
 */
#include "templates/TypedNumbers.h"

#include <charconv>
#include <cmath>

#include "core/culture/RussianCulture.h"

namespace daduz {

namespace {

// The white space a typed number may carry around it: tab to carriage return and space.
bool Space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && Space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && Space(text.back()))
        text.remove_suffix(1);
    return text;
}

bool Digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

std::optional<double> TypedNumbers::Float(std::string_view typed) {
    std::string text(Trimmed(typed));
    // Both separators become a point, so "1,5" and "1.5" read alike. There is no thousands
    // separator: "1,234.5" turns into "1.234.5" and fails at the second point.
    for (char& c : text)
        if (c == ',')
            c = '.';
    // The grammar is checked by hand so that neither a library's extensions ("inf", hex)
    // nor the locale decide what reads.
    size_t i = 0;
    std::string plain;
    // std::from_chars takes a minus but no plus, so a plus is passed over and not copied.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-')
            plain += '-';
        ++i;
    }
    // Counts digits on both sides of the point, so ".5" and "5." are read while a lone "." is
    // refused.
    size_t mantissa = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (Digit(text[i])) {
            ++mantissa;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
        plain += text[i];
    }
    if (mantissa == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        plain += 'e';
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            plain += text[i++];
        size_t exponent = 0;
        for (; i < text.size() && Digit(text[i]); ++i, ++exponent)
            plain += text[i];
        if (exponent == 0)
            return std::nullopt;
    }
    // Whatever stopped the scan is still there, such as the unit in "5 mm" or a second point.
    if (i != text.size())
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value,
                                              std::chars_format::general);
    if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value))
        return std::nullopt;
    // Negative zero compares equal to zero and leaves as plain 0.
    return value == 0 ? 0.0 : value;
}

std::optional<int64_t> TypedNumbers::Integer(std::string_view typed) {
    std::string_view text = Trimmed(typed);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return std::nullopt;
    // Also refuses a second sign: without this test "+-5" would reach from_chars as "-5" and be
    // accepted.
    for (char c : text)
        if (!Digit(c))
            return std::nullopt;
    // Read with its sign, so the lowest value fits.
    std::string signed_(negative ? "-" : "");
    signed_ += text;
    int64_t value = 0;
    const auto [end, error] =
        std::from_chars(signed_.data(), signed_.data() + signed_.size(), value);
    // A run of digits beyond 64 bits, such as 9223372036854775808, is reported as an error here
    // and not wrapped.
    if (error != std::errc() || end != signed_.data() + signed_.size())
        return std::nullopt;
    return value;
}

std::string TypedNumbers::Shown(double value) {
    std::string text = RussianCulture::Number(value, 4, true);
    // Checked on the text because a small negative value can become zero only through rounding.
    return text == "-0" ? "0" : text;
}

}  // namespace daduz
