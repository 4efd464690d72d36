#pragma once

#include <string>
#include <string_view>

namespace daduz {

// The taxpayer number (INN) of an organisation: 10 or 12 digits with their check digits.
class HonestInn {
  public:
    static bool Valid(std::string_view text);
    // The INN that is the whole text, or ends it after the word "ИНН" (any case), an
    // optional ":" or "=" and blanks; empty when there is none or it does not check.
    static std::string Manual(std::string_view text);
};

}  // namespace daduz
