#pragma once

#include <cstddef>
#include <string_view>

namespace daduz {

// The character classes that readers of text share, and skipping runs of them. A byte is
// read as the Latin-1 code point of its value (PDF text); UTF-16 units and code points are
// taken as they are.
class TextScan {
  public:
    // The Unicode White_Space property: U+0009 to U+000D, space, U+0085, U+00A0, U+1680,
    // U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F, U+3000. No surrogate is white space,
    // so a UTF-16 unit answers as its code point would.
    static constexpr bool IsWhiteSpace(char32_t c) {
        return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
               (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
               c == 0x205F || c == 0x3000;
    }
    // The same for a byte read as Latin-1: the controls 9 to 13, space, 0x85 and 0xA0.
    static constexpr bool IsWhiteSpaceByte(char byte) {
        return IsWhiteSpace(static_cast<unsigned char>(byte));
    }
    // The ASCII digits 0 to 9 only.
    static constexpr bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
    static constexpr bool IsDigitByte(char byte) { return byte >= '0' && byte <= '9'; }

    // The first index at or after `i` whose byte is not white space (Latin-1) or not a digit;
    // the text's size when there is none.
    static constexpr size_t SkipSpace(std::string_view text, size_t i) {
        while (i < text.size() && IsWhiteSpaceByte(text[i])) {
            ++i;
        }
        return i;
    }
    static constexpr size_t SkipDigits(std::string_view text, size_t i) {
        while (i < text.size() && IsDigitByte(text[i])) {
            ++i;
        }
        return i;
    }
};

}  // namespace daduz
