/*
 * Trims, strips and compares text held as UTF-8. The white-space helpers decode whole code points
 * through Utf8, so a multi-byte space counts as one character, while case folding and quote
 * removal work on bytes and leave non-ASCII letters as they are. String results are new copies, so
 * the caller's view need not outlive the call.
 */
#include "barcode/QrText.h"

#include "core/base/TextScan.h"
#include "core/base/Utf8.h"

namespace daduz {

std::string QrText::Trim(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end) {
        char32_t c;
        size_t n = Utf8::Decode(text, begin, c);
        if (n == 0 || !TextScan::IsWhiteSpace(c)) {
            break;
        }
        begin += n;
    }
    while (end > begin) {
        size_t start = end - 1;
        // Backs up over UTF-8 continuation bytes (10xxxxxx) to a lead byte, but not past begin, so
        // that the last code point is decoded whole.
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
            --start;
        }
        char32_t c;
        size_t n = Utf8::Decode(text, start, c);
        // A decode that does not finish exactly at end means a malformed tail, which is kept
        // rather than cut.
        if (n == 0 || start + n != end || !TextScan::IsWhiteSpace(c)) {
            break;
        }
        end = start;
    }
    return std::string(text.substr(begin, end - begin));
}

bool QrText::HasSpace(std::string_view text) {
    bool found = false;
    Utf8::ForEachCodePoint(text, [&](char32_t c) { found = found || TextScan::IsWhiteSpace(c); });
    return found;
}

std::string QrText::WithoutSpace(std::string_view text) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        char32_t c;
        size_t n = Utf8::Decode(text, pos, c);
        // A byte that does not decode is copied unchanged; stepping by one keeps the loop moving.
        if (n == 0) {
            out += text[pos++];
            continue;
        }
        if (!TextScan::IsWhiteSpace(c)) {
            out.append(text.substr(pos, n));
        }
        pos += n;
    }
    return out;
}

std::string QrText::AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

std::string QrText::AsciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return out;
}

bool QrText::StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool QrText::EqualsNoCase(std::string_view a, std::string_view b) {
    return AsciiLower(a) == AsciiLower(b);
}

std::string QrText::Unquote(std::string_view text) {
    // One quote at either end is enough, and whole runs go from both ends: ""a"b" becomes a"b.
    if (text.empty() || (text.front() != '"' && text.back() != '"')) {
        return std::string(text);
    }
    size_t begin = text.find_first_not_of('"');
    if (begin == std::string_view::npos) {
        return "";
    }
    size_t end = text.find_last_not_of('"');
    return std::string(text.substr(begin, end - begin + 1));
}

}  // namespace daduz
