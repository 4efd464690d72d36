#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace daduz {

// Numbers typed into the template forms: a comma or a point as the decimal separator,
// white space around, a leading sign and an exponent, nothing else; never the process
// locale. Shown numbers use the decimal comma.
class TypedNumbers {
  public:
    // None for anything else, and for a number that is not finite ("NaN", "1e309").
    static std::optional<double> Float(std::string_view text);
    // A whole number within 64 bits, white space around and a leading sign allowed.
    static std::optional<int64_t> Integer(std::string_view text);
    // "0.####" with the decimal comma; -0 shows as 0.
    static std::string Shown(double value);
};

}  // namespace daduz
