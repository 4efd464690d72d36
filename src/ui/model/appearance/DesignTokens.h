#pragma once

#include <span>
#include <string>
#include <string_view>

#include "ui/model/appearance/PaintValue.h"

namespace daduz {

// The design tokens: 37 named colours, each with a Light and a Dark variant, and the two
// remap tables that snap the built-in reference palettes onto them. The tables know only
// two variants: every theme text but exactly "Dark" takes the Light one. Built once, on
// first use, and never changed; any thread may read them.
class DesignTokens {
  public:
    struct Token {
        std::string_view name;
        std::string_view light;  // "#RRGGBB"
        std::string_view dark;
    };
    struct RemapEntry {
        std::string_view colour;  // "#RRGGBB"
        std::string_view token;
    };

    // The tables in their order.
    static std::span<const Token> Tokens();
    static std::span<const RemapEntry> LightRemap();
    static std::span<const RemapEntry> DarkRemap();

    // The token's colour text; an unknown name is a programming fault (std::out_of_range).
    static std::string_view Hex(std::string_view token, std::string_view theme);
    // The token's colour as channels byte / 255, with the caller's alpha. A new array.
    static RgbaArray Rgba(std::string_view token, std::string_view theme, double alpha);
    // A built-in colour snapped onto the theme's token for the part asked ("text", "icon",
    // "backing" …). Only "Light" and "Dark" remap; other themes, arrays of fewer than four
    // values and colours not in the table come back as the same array. Never fails.
    static RgbaArray Remap(std::string_view theme, std::string_view part, const RgbaArray& colour);
};

}  // namespace daduz
