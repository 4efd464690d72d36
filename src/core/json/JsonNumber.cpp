#include "core/json/JsonNumber.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

namespace daduz {

std::string JsonNumber::Shortest(double value) {
    if (!std::isfinite(value)) {
        throw std::invalid_argument("non-finite number has no text form");
    }
    char buf[32];
    // Without a precision, to_chars picks the shortest round-trip form. The longest double, such
    // as -2.2250738585072014e-308, takes 24 characters, so 32 bytes suffice.
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

namespace {
// Decimal exponent e of the first significant digit (value = d.ddd x 10^e), for
// telling an overflow from an underflow.
long long LeadingExponent(std::string_view t) {
    size_t i = (!t.empty() && t[0] == '-') ? 1 : 0;
    size_t intStart = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
        ++i;
    }
    std::string_view intPart = t.substr(intStart, i - intStart);
    std::string_view fracPart;
    if (i < t.size() && t[i] == '.') {
        size_t f = ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
            ++i;
        }
        fracPart = t.substr(f, i - f);
    }
    long long exp = 0;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        bool neg = false;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
            neg = t[i] == '-';
            ++i;
        }
        for (; i < t.size(); ++i) {
            // Growth stops once exp reaches 10^12, so a huge run of exponent digits cannot
            // overflow long long.
            if (exp < 1'000'000'000'000LL) {
                exp = exp * 10 + (t[i] - '0');
            }
        }
        if (neg) {
            exp = -exp;
        }
    }
    size_t nz = intPart.find_first_not_of('0');
    if (nz != std::string_view::npos) {
        return static_cast<long long>(intPart.size() - nz) - 1 + exp;
    }
    size_t fz = fracPart.find_first_not_of('0');
    if (fz == std::string_view::npos) {
        return 0;
    }
    // "0.00123e2" has fz = 2, giving -3 + 2 = -1; above, "123.4e5" gives 3 - 1 + 5 = 7.
    return -static_cast<long long>(fz + 1) + exp;
}
}  // namespace

std::optional<double> JsonNumber::ToDouble(std::string_view text) {
    double value = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    if (res.ec == std::errc() && res.ptr == text.data() + text.size()) {
        // from_chars also reads "inf" and "nan".
        if (!std::isfinite(value)) {
            return std::nullopt;
        }
        return value;
    }
    if (res.ec == std::errc::result_out_of_range) {
        // "1e-400" gives -400 and becomes zero, with its sign kept; "1e400" gives 400 and has no
        // result.
        if (LeadingExponent(text) < 0) {
            return (!text.empty() && text[0] == '-') ? -0.0 : 0.0;
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<int64_t> JsonNumber::ToInt64(std::string_view text) {
    int64_t value = 0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), value);
    if (res.ec != std::errc() || res.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace daduz
