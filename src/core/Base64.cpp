/*
 * Turns bytes into Base64 text and back, with both directions sharing one alphabet string. Decode
 * looks each character up in a table built from that alphabet at compile time, gathers sextets
 * until four make three bytes, and settles the last, padded group after the loop. Encode works
 * three bytes at a time and pads what is left over. No state is kept between calls.
 */
#include "core/Base64.h"

#include <array>

namespace daduz {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Both marks lie above 63, so no sextet value can be mistaken for them.
constexpr uint8_t kSkip = 0xFE;
constexpr uint8_t kBad = 0xFF;

constexpr std::array<uint8_t, 256> MakeTable() {
    std::array<uint8_t, 256> t{};
    for (auto& v : t) {
        v = kBad;
    }
    for (uint8_t i = 0; i < 64; ++i) {
        t[static_cast<uint8_t>(kAlphabet[i])] = i;
    }
    for (char c : {' ', '\t', '\r', '\n'}) {
        // The cast keeps the index in 0..255 even where char is signed.
        t[static_cast<uint8_t>(c)] = kSkip;
    }
    return t;
}

constexpr std::array<uint8_t, 256> kTable = MakeTable();

}  // namespace

std::optional<std::vector<uint8_t>> Base64::Decode(std::string_view text) {
    std::vector<uint8_t> out;
    out.reserve(text.size() / 4 * 3);
    uint32_t group = 0;
    int count = 0;    // sextets in the current group
    int padding = 0;  // "=" seen; only whitespace and more "=" may follow
    for (char ch : text) {
        const uint8_t c = static_cast<uint8_t>(ch);
        const uint8_t v = kTable[c];
        if (v == kSkip) {
            continue;
        }
        // "=" is not in the alphabet and carries kBad, so it must be handled before the kBad test
        // below.
        if (c == '=') {
            // Padding stands for the third and fourth sextets of the last group only.
            if (count < 2 || count + padding >= 4) {
                return std::nullopt;
            }
            ++padding;
            continue;
        }
        if (v == kBad || padding > 0) {
            return std::nullopt;
        }
        group = group << 6 | v;
        if (++count == 4) {
            out.push_back(static_cast<uint8_t>(group >> 16));
            out.push_back(static_cast<uint8_t>(group >> 8));
            out.push_back(static_cast<uint8_t>(group));
            group = 0;
            count = 0;
        }
    }
    if (padding > 0) {
        if (count + padding != 4) {
            return std::nullopt;
        }
        // Two sextets hold 12 bits, one byte and 4 spare bits: "QQ==" gives 16, 16, so group is
        // 1040 and 1040 >> 4 is 65. Three sextets hold 18 bits, two bytes and 2 spare bits.
        if (count == 2) {
            out.push_back(static_cast<uint8_t>(group >> 4));
        } else {
            out.push_back(static_cast<uint8_t>(group >> 10));
            out.push_back(static_cast<uint8_t>(group >> 2));
        }
    } else if (count != 0) {
        return std::nullopt;
    }
    return out;
}

std::string Base64::Encode(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t g = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) {
            out.push_back(kAlphabet[(g >> shift) & 63]);
        }
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        // Missing bytes count as zero bits: the single byte 65 gives sextets 16 and 16, hence
        // "QQ==".
        uint32_t g = uint32_t{bytes[i]} << 16;
        if (rest == 2) {
            g |= uint32_t{bytes[i + 1]} << 8;
        }
        out.push_back(kAlphabet[(g >> 18) & 63]);
        out.push_back(kAlphabet[(g >> 12) & 63]);
        out.push_back(rest == 2 ? kAlphabet[(g >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

}  // namespace daduz
