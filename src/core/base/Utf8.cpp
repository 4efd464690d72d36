/*
 * Converts between UTF-8 and UTF-16 and measures text in UTF-16 units. Reading UTF-8 goes through
 * Decode, whose 0 for ill-formed bytes makes callers either refuse the text or step one byte on
 * and count a single unit. Writing UTF-8 goes through Append. No state is kept between calls.
 */
#include "core/base/Utf8.h"

namespace daduz {

size_t Utf8::Decode(std::string_view text, size_t pos, char32_t& out) {
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    if (pos >= n) {
        return 0;
    }
    const unsigned char b0 = s[pos];
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    size_t len;
    char32_t c;
    // The smallest value that needs this length. C0 80 would give 0, below 0x80, and is refused as
    // overlong.
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        c = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        c = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        c = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (pos + len > n) {
        return 0;
    }
    // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
    for (size_t i = 1; i < len; ++i) {
        const unsigned char b = s[pos + i];
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Lead bytes F5 to F7 pass the mask test above and are refused here, being past 0x10FFFF.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        return 0;
    }
    out = c;
    return len;
}

bool Utf8::IsValid(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        // A shortcut for ASCII; Decode would accept the same bytes.
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        char32_t c;
        const size_t len = Decode(text, pos, c);
        if (len == 0) {
            return false;
        }
        pos += len;
    }
    return true;
}

// Does not check c: the caller passes a code point that is no surrogate and not above 0x10FFFF.
void Utf8::Append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

std::u16string Utf8::ToUtf16(std::string_view text) {
    std::u16string out;
    // Enough for any input, as no sequence yields more units than it has bytes.
    out.reserve(text.size());
    ForEachCodePoint(text, [&](char32_t c) {
        if (c >= 0x10000) {
            // U+1F600 leaves 0xF600: the top ten bits give D83D, the low ten DE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    });
    return out;
}

std::string Utf8::FromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A high surrogate counts as a pair only with a low one right after it; the bound is
        // tested before that unit is read.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        Append(out, c);
    }
    return out;
}

size_t Utf8::Utf16Length(std::string_view text) {
    size_t count = 0;
    ForEachCodePoint(text, [&](char32_t c) { count += c >= 0x10000 ? 2 : 1; });
    return count;
}

size_t Utf8::Utf16Prefix(std::string_view text, size_t units) {
    size_t used = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        char32_t c = 0;
        size_t n = Decode(text, pos, c);
        if (n == 0) {
            n = 1;
            c = 0;
        }
        // With 2 units, "a😀b" gives 1 byte: the emoji would bring the count to 3.
        const size_t width = c > 0xFFFF ? 2 : 1;
        if (used + width > units) {
            break;
        }
        used += width;
        pos += n;
    }
    return pos;
}

}  // namespace daduz
