/*
 * Answers yes-or-no questions about pieces of document text and measures their length. The GUID
 * and Base64 checks look at single bytes, the latter through a class table filled at compile time.
 * The white space and control checks go through Utf8, because a byte inside a longer sequence can
 * look like a control character. The methods share no changing state and can be called in any
 * order.
 */
#include "core/document/DocumentText.h"

#include "core/base/TextScan.h"
#include "core/base/Utf8.h"
#include "core/culture/PrintMoment.h"

namespace daduz {

namespace {

bool IsHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// 1 for the Base64 alphabet, 2 for white space the decoder skips, 3 for the pad.
struct Base64Classes {
    unsigned char of[256] = {};
    constexpr Base64Classes() {
        for (int c = 'A'; c <= 'Z'; ++c) {
            of[c] = of[c + ('a' - 'A')] = 1;
        }
        for (int c = '0'; c <= '9'; ++c) {
            of[c] = 1;
        }
        of[static_cast<unsigned char>('+')] = of[static_cast<unsigned char>('/')] = 1;
        for (char c : {' ', '\t', '\r', '\n'}) {
            of[static_cast<unsigned char>(c)] = 2;
        }
        of[static_cast<unsigned char>('=')] = 3;
    }
};
constexpr Base64Classes kBase64;

}  // namespace

bool DocumentText::IsIdentifier(std::string_view text) {
    if (text.size() != 36) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const bool hyphen = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen ? text[i] != '-' : !IsHex(text[i])) {
            return false;
        }
    }
    return true;
}

bool DocumentText::IsTimestamp(std::string_view text) {
    return PrintMoment::Parse(text).has_value();
}

// "ab==" passes: the first pad comes after two symbols, the second after three, and the total is
// four. "a===" fails at its first pad, "ab=c" at the c, and "ab=" at the end with a total of
// three. Empty text passes.
bool DocumentText::IsBase64(std::string_view text) {
    size_t symbols = 0;  // alphabet characters and pads, white space skipped
    size_t padding = 0;
    for (const char ch : text) {
        // The cast keeps bytes from 0x80 up from giving a negative index; their class is 0 and
        // they are refused.
        switch (kBase64.of[static_cast<unsigned char>(ch)]) {
            case 1:
                if (padding > 0) {
                    return false;
                }
                break;
            case 2:
                continue;
            case 3:
                // A pad stands only in the last group, after at least two symbols.
                if (symbols % 4 < 2 || ++padding > 2) {
                    return false;
                }
                break;
            default:
                return false;
        }
        ++symbols;
    }
    return symbols % 4 == 0;
}

bool DocumentText::IsControl(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

bool DocumentText::HasControl(std::string_view text) {
    bool found = false;
    Utf8::ForEachCodePoint(text, [&](char32_t c) { found = found || IsControl(c); });
    return found;
}

bool DocumentText::IsBlank(std::string_view text) {
    bool blank = true;
    Utf8::ForEachCodePoint(text, [&](char32_t c) { blank = blank && TextScan::IsWhiteSpace(c); });
    return blank;
}

bool DocumentText::IsTrimmed(std::string_view text) {
    if (text.empty()) {
        return true;
    }
    char32_t first = 0;
    if (Utf8::Decode(text, 0, first) == 0) {
        first = 0xFFFD;
    }
    // The last code point starts at the last byte that is not a continuation byte.
    size_t start = text.size() - 1;
    // For "x" and a no-break space (78 C2 A0) this steps back from A0 to C2, so that Decode sees
    // the whole character.
    while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
        --start;
    }
    char32_t last = 0;
    if (Utf8::Decode(text, start, last) == 0) {
        last = 0xFFFD;
    }
    return !TextScan::IsWhiteSpace(first) && !TextScan::IsWhiteSpace(last);
}

size_t DocumentText::Length(std::string_view text) {
    return Utf8::Utf16Length(text);
}

}  // namespace daduz
