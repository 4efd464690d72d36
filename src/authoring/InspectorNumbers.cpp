/*
 * Reads numbers as typed and formats numbers for display. Parse and Reads share one path:
 * Invariant rewrites the text with a point as decimal mark, and Read hands the result to
 * from_chars, so a text that Reads accepts will also parse. On a bad text Parse throws with the
 * property name, while Reads answers false.
 */
#include "authoring/InspectorNumbers.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <optional>

#include "core/base/Errors.h"
#include "core/culture/RussianCulture.h"

namespace daduz {
namespace {

bool Space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The invariant form of a typed number, or none when it is not one. Built by hand so that
// neither the locale nor a library's extensions ("nan", "inf", hex) decide what reads.
std::optional<std::string> Invariant(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && Space(text[begin])) {
        ++begin;
    }
    while (end > begin && Space(text[end - 1])) {
        --end;
    }
    std::string out;
    size_t i = begin;
    // A leading plus is accepted but not copied, since from_chars does not take one.
    if (i < end && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') {
            out += '-';
        }
        ++i;
    }
    size_t digits = 0;
    bool point = false;
    size_t mantissaDigits = 0;
    for (; i < end; ++i) {
        char c = text[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            out += c;
            ++digits;
            ++mantissaDigits;
        } else if ((c == ',' || c == '.') && !point) {
            // One comma or point is allowed: "1,5" becomes "1.5", but in "1.000,5" the comma ends
            // the loop and the text is refused below.
            point = true;
            out += '.';
        } else {
            break;
        }
    }
    // Refuses an empty text, a lone sign and a lone comma, while ",5" and "5," pass.
    if (mantissaDigits == 0) {
        return std::nullopt;
    }
    if (i < end && (text[i] == 'e' || text[i] == 'E')) {
        out += 'e';
        ++i;
        if (i < end && (text[i] == '+' || text[i] == '-')) {
            out += text[i];
            ++i;
        }
        size_t exponentDigits = 0;
        for (; i < end && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
            out += text[i];
            ++exponentDigits;
            ++digits;
        }
        // "1e" is refused as a whole rather than read as 1.
        if (exponentDigits == 0) {
            return std::nullopt;
        }
    }
    // Leftover characters, as in "5 мм", refuse the text. Leading zeros and exponent digits count
    // towards the limit too.
    if (i != end || digits > InspectorNumbers::kMaxDigits) {
        return std::nullopt;
    }
    return out;
}

std::optional<double> Read(std::string_view text) {
    std::optional<std::string> invariant = Invariant(text);
    if (!invariant) {
        return std::nullopt;
    }
    double value = 0;
    const char* first = invariant->data();
    const char* last = first + invariant->size();
    auto [end, error] = std::from_chars(first, last, value);
    // An exponent too large for a double, such as 1e999, is caught here.
    if (error != std::errc() || end != last || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value == 0 ? 0.0 : value;
}

}  // namespace

double InspectorNumbers::Parse(std::string_view text, std::string_view property) {
    std::optional<double> value = Read(text);
    if (!value) {
        throw PraloError("INVALID_NUMBER", std::string(property));
    }
    return *value;
}

bool InspectorNumbers::Reads(std::string_view text) { return Read(text).has_value(); }

std::string InspectorNumbers::Show(double value) {
    std::string text = RussianCulture::Number(value, 4, true);
    // A tiny negative value can round to "-0", which is shown without its sign.
    return text == "-0" ? "0" : text;
}

}  // namespace daduz
