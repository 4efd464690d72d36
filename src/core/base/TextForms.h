#pragma once

#include <string>
#include <string_view>

namespace daduz {

// Culture-independent forms of names, used where file names are compared.
class TextForms {
  public:
    // Unicode composed form (NFC); ill-formed UTF-8 is returned unchanged.
    static std::string Nfc(std::string_view text);
    // Simple (one code point to one) upper-case mapping, no locale.
    static std::string UpperInvariant(std::string_view text);
    static bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
        return UpperInvariant(a) == UpperInvariant(b);
    }
};

}  // namespace daduz
