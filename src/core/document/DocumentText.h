#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace daduz {

// Text rules of the label document. Lengths are UTF-16 code units, as users count them.
class DocumentText {
  public:
    // A GUID in the 36-character hyphenated form, hex digits in either case.
    static bool IsIdentifier(std::string_view text);
    // A date and time with an optional offset in the invariant forms (PrintMoment::Parse).
    static bool IsTimestamp(std::string_view text);
    // Standard Base64 (RFC 4648 §4): A-Z a-z 0-9 + /, groups of four, at most two "="
    // at the very end; spaces, tabs and line breaks are skipped, as the picture decoder
    // (Base64::Decode) skips them. Checked without decoding.
    static bool IsBase64(std::string_view text);

    // U+0000 to U+001F and U+007F to U+009F.
    static bool IsControl(char32_t c);
    static bool HasControl(std::string_view text);
    // Only white space (TextScan::IsWhiteSpace), or empty.
    static bool IsBlank(std::string_view text);
    // True when the text neither starts nor ends with white space.
    static bool IsTrimmed(std::string_view text);
    static size_t Length(std::string_view text);
};

}  // namespace daduz
