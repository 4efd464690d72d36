#include "app/support/SupportText.h"

#include <vector>

#include "core/base/TextScan.h"
#include "core/base/Utf8.h"

namespace daduz {

namespace {

// The offset after the code point at `pos`; ill-formed bytes count one each, as U+FFFD.
size_t Next(std::string_view text, size_t pos, char32_t& c) {
    const size_t n = Utf8::Decode(text, pos, c);
    if (n == 0) {
        c = 0xFFFD;
        return pos + 1;
    }
    return pos + n;
}

// Byte offsets of the code points and the units before each; one entry past the end.
struct Walk {
    std::vector<size_t> bytes;
    std::vector<size_t> units;
};

Walk Points(std::string_view text) {
    Walk walk;
    size_t units = 0;
    for (size_t pos = 0; pos < text.size();) {
        walk.bytes.push_back(pos);
        walk.units.push_back(units);
        char32_t c = 0;
        pos = Next(text, pos, c);
        units += c > 0xFFFF ? 2 : 1;
    }
    walk.bytes.push_back(text.size());
    walk.units.push_back(units);
    return walk;
}

}  // namespace

size_t SupportText::Length(std::string_view text) { return Utf8::Utf16Length(text); }

std::string SupportText::Head(std::string_view text, size_t units) {
    const Walk walk = Points(text);
    size_t i = 0;
    while (i + 1 < walk.bytes.size() && walk.units[i + 1] <= units) {
        ++i;
    }
    return std::string(text.substr(0, walk.bytes[i]));
}

std::string SupportText::Tail(std::string_view text, size_t units) {
    // From the end, one code point start at a time, so a long text is never walked whole.
    size_t start = text.size();
    size_t taken = 0;
    for (size_t i = text.size(); i > 0; --i) {
        const auto byte = static_cast<unsigned char>(text[i - 1]);
        if ((byte & 0xC0) == 0x80) {
            continue;  // inside a code point: counted at its first byte
        }
        const size_t cost = byte >= 0xF0 ? 2 : 1;
        if (taken + cost > units) {
            break;
        }
        taken += cost;
        start = i - 1;
    }
    return std::string(text.substr(start));
}

std::string SupportText::Trim(std::string_view text) {
    std::string end = TrimEnd(text);
    size_t pos = 0;
    while (pos < end.size()) {
        char32_t c = 0;
        const size_t next = Next(end, pos, c);
        if (!TextScan::IsWhiteSpace(c)) {
            break;
        }
        pos = next;
    }
    return end.substr(pos);
}

std::string SupportText::TrimEnd(std::string_view text) {
    size_t keep = 0;
    for (size_t pos = 0; pos < text.size();) {
        char32_t c = 0;
        const size_t next = Next(text, pos, c);
        if (!TextScan::IsWhiteSpace(c)) {
            keep = next;
        }
        pos = next;
    }
    return std::string(text.substr(0, keep));
}

}  // namespace daduz
