#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace daduz {

// Locale-free number text conversions for files (never the process locale).
class JsonNumber {
public:
    // Shortest text that reads back to exactly `value` (finite values only).
    static std::string Shortest(double value);
    // A JSON number's text as a finite double; none on overflow; underflow gives ±0.
    static std::optional<double> ToDouble(std::string_view text);
    // An integer text ("-12"; no fraction, no exponent) that fits in 64 bits.
    static std::optional<int64_t> ToInt64(std::string_view text);
};

}  // namespace daduz
