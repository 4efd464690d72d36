/*
 * Decodes the raw bytes of a table file to UTF-8, and counts or trims text that is UTF-8 already.
 * The strict check answers ill-formed input with nothing, while the UTF-16 and windows-1251
 * decoders turn down no input and give a text for whatever bytes they get. The functions keep no
 * state between calls, so their order does not matter.
 */
#include "data/TableText.h"

#include <cstdint>

#include "core/base/TextScan.h"
#include "core/base/Utf8.h"

namespace daduz {

namespace {

// windows-1251, bytes 0x80 to 0xFF (0x98 unassigned, kept as the C1 control U+0098).
constexpr char16_t kWindows1251[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409,
    0x2039, 0x040A, 0x040C, 0x040B, 0x040F, 0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F, 0x00A0,
    0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB,
    0x00AC, 0x00AD, 0x00AE, 0x0407, 0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6,
    0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457, 0x0410, 0x0411,
    0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417, 0x0418, 0x0419, 0x041A, 0x041B, 0x041C,
    0x041D, 0x041E, 0x041F, 0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F, 0x0430, 0x0431, 0x0432,
    0x0433, 0x0434, 0x0435, 0x0436, 0x0437, 0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D,
    0x043E, 0x043F, 0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447, 0x0448,
    0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

void AppendBmp(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else {
        Utf8::Append(out, c);
    }
}

}  // namespace

// Counts while it checks, so one pass serves both. U+0061, U+20AC and U+1F600 take 1 + 3 + 4 = 8
// bytes and give 1 + 1 + 2 = 4 units, as a code point from U+10000 up needs a surrogate pair.
std::optional<size_t> TableText::StrictUtf8Units(std::string_view bytes) {
    size_t units = 0;
    size_t pos = 0;
    const size_t size = bytes.size();
    while (pos < size) {
        // Runs of ASCII go eight bytes at a time.
        while (pos + 8 <= size) {
            uint64_t word;
            __builtin_memcpy(&word, bytes.data() + pos, 8);
            // The mask holds the top bit of each of the eight bytes, so the test gives the same
            // answer in either byte order.
            if (word & 0x8080808080808080ULL)
                break;
            pos += 8;
            units += 8;
        }
        if (pos >= size)
            break;
        if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
            ++pos;
            ++units;
            continue;
        }
        char32_t c;
        const size_t n = Utf8::Decode(bytes, pos, c);
        if (n == 0)
            return std::nullopt;
        units += c >= 0x10000 ? 2 : 1;
        pos += n;
    }
    return units;
}

std::string TableText::FromUtf16(std::string_view bytes, bool bigEndian) {
    std::string out;
    // A two-byte unit becomes at most three bytes of UTF-8 and a surrogate pair stays at four, so
    // half as much again holds all whole units.
    out.reserve(bytes.size() + bytes.size() / 2);
    const size_t count = bytes.size() / 2;
    const auto unit = [&](size_t i) -> char16_t {
        const auto a = static_cast<unsigned char>(bytes[2 * i]);
        const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
        return static_cast<char16_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    };
    for (size_t i = 0; i < count; ++i) {
        const char16_t u = unit(i);
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. When no low half follows, only
        // this unit is replaced and the next is read afresh.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count) {
            const char16_t low = unit(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                Utf8::Append(out, 0x10000 + ((char32_t(u) - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        AppendBmp(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
    }
    if (bytes.size() % 2 != 0)
        AppendBmp(out, 0xFFFD);
    return out;
}

std::string TableText::FromWindows1251(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char byte : bytes) {
        const auto b = static_cast<unsigned char>(byte);
        if (b < 0x80) {
            out.push_back(byte);
        } else {
            // Byte 0xC0 is entry 0x40 of the table, U+0410.
            AppendBmp(out, kWindows1251[b - 0x80]);
        }
    }
    return out;
}

size_t TableText::Units(std::string_view text) {
    size_t units = 0;
    for (char byte : text) {
        const auto b = static_cast<unsigned char>(byte);
        // Continuation bytes add nothing; a lead byte from 0xF0 up starts a four-byte sequence,
        // two units in UTF-16.
        if ((b & 0xC0) != 0x80)
            units += b >= 0xF0 ? 2 : 1;
    }
    return units;
}

// The result points into `text` and must not outlive it.
std::string_view TableText::Trimmed(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size()) {
        char32_t c = 0;
        const size_t n = Utf8::Decode(text, begin, c);
        if (n == 0 || !TextScan::IsWhiteSpace(c))
            break;
        begin += n;
    }
    size_t end = text.size();
    while (end > begin) {
        size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        char32_t c = 0;
        // The sequence has to end exactly at `end`; a stray or cut-off byte does not, and stays in
        // the text.
        if (Utf8::Decode(text, start, c) != end - start || !TextScan::IsWhiteSpace(c))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

}  // namespace daduz
