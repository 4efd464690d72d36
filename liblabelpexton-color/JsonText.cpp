/*
 * Writes JSON strings and numbers. Quote walks the text one UTF-8 sequence at a time: Utf8Length
 * measures the next one, and the result decides whether its bytes are copied, escaped or replaced.
 */
#include "JsonText.h"

#include <charconv>
#include <cstdint>

namespace labelpexton {

namespace {

// Length of the well-formed UTF-8 sequence at the start of `s` (RFC 3629: no overlong
// forms, no surrogates, nothing past U+10FFFF), or 0.
size_t Utf8Length(std::string_view s) {
    const auto b = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
    // Reads the first byte unchecked, so s must not be empty; Quote's loop sees to that.
    const uint8_t c = b(0);
    if (c < 0x80) {
        return 1;
    }
    size_t n = 0;
    // These bound the second byte alone, where overlong forms and surrogates show: E0 80 80 fails
    // because 0x80 is below 0xA0.
    uint8_t lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0) {
            lo = 0xA0;
        } else if (c == 0xED) {
            hi = 0x9F;
        }
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0) {
            lo = 0x90;
        } else if (c == 0xF4) {
            hi = 0x8F;
        }
    } else {
        return 0;
    }
    if (s.size() < n || b(1) < lo || b(1) > hi) {
        return 0;
    }
    for (size_t i = 2; i < n; ++i) {
        if (b(i) < 0x80 || b(i) > 0xBF) {
            return 0;
        }
    }
    return n;
}

}  // namespace

std::string JsonText::Quote(std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    out.push_back('"');
    while (!text.empty()) {
        const auto c = static_cast<uint8_t>(text[0]);
        const size_t n = Utf8Length(text);
        if (n == 0) {
            // Only one byte is dropped, so a good character after a broken one survives: E2 41
            // becomes U+FFFD and then A.
            out += "\xEF\xBF\xBD";
            text.remove_prefix(1);
            continue;
        }
        if (c == '"' || c == '\\') {
            out.push_back('\\');
            out.push_back(static_cast<char>(c));
        } else if (c < 0x20) {
            out += "\\u00";
            out.push_back(kHex[c >> 4]);
            out.push_back(kHex[c & 15]);
        } else {
            out.append(text.substr(0, n));
        }
        text.remove_prefix(n);
    }
    out.push_back('"');
    return out;
}

std::string JsonText::Number(double value) {
    char buf[64];
    // to_chars ignores the locale, so the decimal point stays a dot. It writes no terminator;
    // result.ptr marks the end.
    const auto result = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, result.ptr);
}

}  // namespace labelpexton
