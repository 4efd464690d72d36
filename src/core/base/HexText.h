#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace daduz {

// Hexadecimal digits written out: bytes as pairs of digits, numbers as a fixed count of
// digits. HexDigit reads them back.
class HexText {
  public:
    enum class Case { Lower, Upper };

    // Two digits a byte, the high one first.
    static std::string Bytes(const void* data, size_t size, Case letters = Case::Lower) {
        std::string out;
        out.reserve(size * 2);
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) {
            Append(out, bytes[i], 2, letters);
        }
        return out;
    }

    // The low `digits` digits of `value`, the most significant first ("#" + 6 digits of
    // 0xFF336699 is "#336699").
    static void Append(std::string& out, uint64_t value, int digits, Case letters = Case::Lower) {
        const char* set = letters == Case::Upper ? "0123456789ABCDEF" : "0123456789abcdef";
        for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
            out.push_back(set[(value >> shift) & 0xF]);
        }
    }
};

}  // namespace daduz
