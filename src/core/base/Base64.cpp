/*
 * Converts between bytes and Base64 text, with a decoder that has a fast and a slow path. The fast
 * path takes four alphabet characters at once; whitespace, padding or a bad character sends
 * decoding to the slow path, which goes one character at a time and hands back at the next group
 * boundary. Both write through one pointer into a buffer sized beforehand, which is cut to the
 * written length at the end.
 */
#include "core/base/Base64.h"

#include <array>

namespace daduz {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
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
        t[static_cast<uint8_t>(c)] = kSkip;
    }
    return t;
}

constexpr std::array<uint8_t, 256> kTable = MakeTable();

}  // namespace

std::optional<std::vector<uint8_t>> Base64::Decode(std::string_view text) {
    // The writes below are unchecked, so the size must cover the worst case: each group uses four
    // characters and writes at most three bytes. Eight characters get room for 9 bytes and write
    // at most 6.
    std::vector<uint8_t> out(text.size() / 4 * 3 + 3);
    uint8_t* o = out.data();
    uint32_t group = 0;
    int count = 0;    // sextets in the current group
    int padding = 0;  // "=" seen; only whitespace and more "=" may follow
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        // Whole groups of four alphabet characters, the common case, in one step.
        if (count == 0 && padding == 0) {
            while (end - p >= 4) {
                const uint32_t a = kTable[p[0]], b = kTable[p[1]], c = kTable[p[2]],
                               d = kTable[p[3]];
                // Sextets use only the low six bits, so their OR stays below 64, while kSkip or
                // kBad in any place lifts it above. The break leaves p where it is, and the slow
                // path reads the same characters again.
                if ((a | b | c | d) >= 64) {
                    break;
                }
                const uint32_t g = a << 18 | b << 12 | c << 6 | d;
                o[0] = static_cast<uint8_t>(g >> 16);
                o[1] = static_cast<uint8_t>(g >> 8);
                o[2] = static_cast<uint8_t>(g);
                o += 3;
                p += 4;
            }
            // The fast loop may have used up the text, and the read below would then pass its end.
            if (p == end) {
                break;
            }
        }
        const uint8_t ch = *p++;
        const uint8_t v = kTable[ch];
        if (v == kSkip) {
            continue;
        }
        if (ch == '=') {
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
            o[0] = static_cast<uint8_t>(group >> 16);
            o[1] = static_cast<uint8_t>(group >> 8);
            o[2] = static_cast<uint8_t>(group);
            o += 3;
            group = 0;
            count = 0;
        }
    }
    if (padding > 0) {
        if (count + padding != 4) {
            return std::nullopt;
        }
        // "TWE=" gives 19, 22, 4, so group is 79236: shifted by 10 it is 77, and shifted by 2 its
        // low byte is 97.
        if (count == 2) {
            *o++ = static_cast<uint8_t>(group >> 4);
        } else {
            *o++ = static_cast<uint8_t>(group >> 10);
            *o++ = static_cast<uint8_t>(group >> 2);
        }
    } else if (count != 0) {
        return std::nullopt;
    }
    out.resize(static_cast<size_t>(o - out.data()));
    return out;
}

std::string Base64::Encode(std::span<const uint8_t> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 3 because size() - 3 would wrap around for inputs shorter than three bytes.
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t g = uint32_t{bytes[i]} << 16 | uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
        for (int shift = 18; shift >= 0; shift -= 6) {
            out.push_back(kAlphabet[(g >> shift) & 63]);
        }
    }
    // One or two bytes remain, or none: the single byte 77 becomes "TQ==", and empty input gives
    // empty text.
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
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
