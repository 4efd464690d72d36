#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace daduz {

// UTF-8 / UTF-16 helpers. Text is stored as UTF-8; lengths and offsets that users
// see are counted in UTF-16 code units.
class Utf8 {
public:
    // Decodes one code point at `pos`; returns its byte length, or 0 when the bytes there
    // are not a well-formed sequence (overlong forms, surrogates and values past
    // U+10FFFF are refused).
    static size_t Decode(std::string_view text, size_t pos, char32_t& out);
    static bool IsValid(std::string_view text);
    static void Append(std::string& out, char32_t c);

    // Calls f for every code point; ill-formed bytes come through as U+FFFD.
    template <class F>
    static void ForEachCodePoint(std::string_view text, F&& f) {
        size_t pos = 0;
        while (pos < text.size()) {
            char32_t c;
            size_t n = Decode(text, pos, c);
            if (n == 0) {
                c = 0xFFFD;
                n = 1;
            }
            f(c);
            pos += n;
        }
    }

    static std::u16string ToUtf16(std::string_view text);
    // Unpaired surrogates become U+FFFD.
    static std::string FromUtf16(std::u16string_view text);
    static size_t Utf16Length(std::string_view text);
    // The bytes of the longest start of `text` within `units` UTF-16 code units, never
    // splitting a code point (an ill-formed byte counts as one unit).
    static size_t Utf16Prefix(std::string_view text, size_t units);
};

}  // namespace daduz
