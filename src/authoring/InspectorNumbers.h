#pragma once

#include <string>
#include <string_view>

namespace daduz {

// Numbers typed into the inspector, read by the Russian rules whatever the process locale:
// a decimal comma or point, an optional sign and exponent, white space only around the
// number. Anything else, a non-finite result or an absurdly long text is INVALID_NUMBER
// with the property as its field.
class InspectorNumbers {
  public:
    // Digits a typed number may hold; more can only be a paste gone wrong.
    static constexpr size_t kMaxDigits = 24;

    static double Parse(std::string_view text, std::string_view property);
    static bool Reads(std::string_view text);
    // "0.####" with the decimal comma; -0 shows as 0.
    static std::string Show(double value);
};

}  // namespace daduz
