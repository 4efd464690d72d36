#pragma once

#include <string>
#include <string_view>

namespace daduz {

// Small text helpers of the QR templates: Unicode white space (TextScan::IsWhiteSpace),
// ASCII case.
class QrText {
  public:
    static std::string Trim(std::string_view text);
    static bool HasSpace(std::string_view text);
    static std::string WithoutSpace(std::string_view text);
    static std::string AsciiLower(std::string_view text);
    static std::string AsciiUpper(std::string_view text);
    static bool StartsWithNoCase(std::string_view text, std::string_view prefix);
    static bool EqualsNoCase(std::string_view a, std::string_view b);
    // Quotes removed from both ends when the text starts or ends with one.
    static std::string Unquote(std::string_view text);
};

}  // namespace daduz
