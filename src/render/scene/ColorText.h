#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace daduz {

// Colour texts as scenes write them: "#" and hexadecimal digits, alpha first when eight
// are given ("#RGB", "#ARGB", "#RRGGBB", "#AARRGGBB"). Values are packed 0xAARRGGBB.
class ColorText {
public:
    static std::optional<uint32_t> Parse(std::string_view text);
    // "#" and eight lower-case digits.
    static std::string Format(uint32_t argb);
};

}  // namespace daduz
