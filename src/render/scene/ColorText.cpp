/*
 * Turns "#" colour texts into packed values and back. Parse answers nullopt for whatever it cannot
 * read, and Format writes the eight-digit form.
 */
#include "render/scene/ColorText.h"

#include "core/base/HexDigit.h"
#include "core/base/HexText.h"

namespace daduz {

std::optional<uint32_t> ColorText::Parse(std::string_view text) {
    if (text.empty() || text[0] != '#') {
        return std::nullopt;
    }
    std::string_view d = text.substr(1);
    uint32_t digits[8];
    // Storing stops at eight digits to stay inside the array; a longer text is still refused below
    // by its length.
    for (size_t i = 0; i < d.size() && i < 8; ++i) {
        int v = HexDigit(d[i]);
        if (v < 0) {
            return std::nullopt;
        }
        digits[i] = static_cast<uint32_t>(v);
    }
    switch (d.size()) {
        case 3:  // RGB
            // Times 0x11 doubles a digit: "#F80" gives FF, 88, 00, so 0xFFFF8800.
            return 0xFF000000u | (digits[0] * 0x11u) << 16 | (digits[1] * 0x11u) << 8 |
                   digits[2] * 0x11u;
        case 4:  // ARGB
            return (digits[0] * 0x11u) << 24 | (digits[1] * 0x11u) << 16 |
                   (digits[2] * 0x11u) << 8 | digits[3] * 0x11u;
        case 6:
        case 8: {
            uint32_t v = 0;
            for (size_t i = 0; i < d.size(); ++i) {
                v = v << 4 | digits[i];
            }
            // Six digits leave the top byte zero, which would mean transparent.
            return d.size() == 6 ? (0xFF000000u | v) : v;
        }
        default:
            return std::nullopt;
    }
}

std::string ColorText::Format(uint32_t argb) {
    std::string out = "#";
    HexText::Append(out, argb, 8);
    return out;
}

}  // namespace daduz
