/*
 * Resolves named design tokens to colours and snaps known reference colours onto them. The
 * constant text tables are turned once into a Tables object, which holds the parsed RGB values by
 * token name and, for each theme, the tokens by 24-bit colour. Hex and Rgba go through Find and
 * throw on an unknown name. Remap builds a key from the colour's first three channels, looks it up
 * in the theme's table, adjusts the token to the part being painted and lets Rgba make the result.
 */
#include "ui/model/appearance/DesignTokens.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "core/base/HexDigit.h"
#include "ui/model/appearance/ColorChannel.h"

namespace daduz {

namespace {

// Keep the array size equal to the number of rows: a size too large would add tokens with empty
// texts, and ParseRgb would then read past their end.
constexpr std::array<DesignTokens::Token, 38> kTokens = {{
    {"Chrome", "#D6ECFF", "#25282D"},      {"Panel", "#F9FDFF", "#2B2F35"},
    {"Desk", "#D6ECFF", "#25282D"},        {"Line", "#C4DDF4", "#3A3F46"},
    {"HeadLine", "#C4DDF4", "#474D55"},    {"Text", "#12202E", "#E7E9EC"},
    {"TextMuted", "#4B6176", "#A0A7B1"},   {"Icon", "#2F4F6D", "#BCC2CB"},
    {"Accent", "#0B62B8", "#6CB6FF"},      {"Fill", "#1673CC", "#2A78CC"},
    {"FillHover", "#156CC0", "#2871C0"},   {"FillPressed", "#1465B4", "#256AB4"},
    {"OnFill", "#FFFFFF", "#FFFFFF"},      {"Soft", "#DCEFFF", "#27456A"},
    {"SoftText", "#0F5FB3", "#A8D4FF"},    {"Field", "#FFFFFF", "#22252A"},
    {"MenuSurface", "#FFFFFF", "#363B42"}, {"FieldLine", "#ADD8FE", "#474D55"},
    {"Hover", "#EDF1F5", "#363B42"},       {"Pressed", "#E1E8EF", "#3F454D"},
    {"Stripe", "#EEF5FC", "#30353C"},      {"Focus", "#0B62B8", "#3D7FC9"},
    {"Disabled", "#AEB9C4", "#5F6670"},    {"DisabledBack", "#F3F6F9", "#2E3238"},
    {"ErrorIcon", "#FF3B30", "#E5534B"},   {"ErrorText", "#D70015", "#F28B82"},
    {"ErrorBack", "#FFEBEA", "#352120"},   {"ErrorLine", "#FFB3AE", "#6A302C"},
    {"WarnIcon", "#FF9500", "#FF9F0A"},    {"WarnText", "#C93400", "#FFB340"},
    {"WarnBack", "#FFF4E5", "#3A2A14"},    {"WarnLine", "#FFCC80", "#7A5420"},
    {"OkIcon", "#34C759", "#30D158"},      {"OkText", "#248A3D", "#30DB5B"},
    {"StatusGrey", "#8E8E93", "#8E8E93"},   {"OkBack", "#E3F4E6", "#1D3324"},
    {"TagBack", "#E6F0FB", "#22374F"},     {"TagInk", "#0F5FB3", "#A8D4FF"},
}};

// Several near shades may share a token, as #ECF7FF and #ECF8FF both give Desk. Each needs its own
// row because the lookup compares the whole 24-bit value.
constexpr std::array<DesignTokens::RemapEntry, 22> kLightRemap = {{
    {"#008EFF", "Fill"},      {"#0082EB", "FillHover"}, {"#0075D6", "FillPressed"},
    {"#CAE7FC", "Hover"},     {"#C3E4FC", "Soft"},      {"#ECF7FF", "Desk"},
    {"#ECF8FF", "Desk"},      {"#E3EFFA", "Panel"},     {"#F1F8FE", "Hover"},
    {"#233747", "Icon"},      {"#BF3345", "ErrorText"}, {"#8D9DAA", "Disabled"},
    {"#94A8B8", "Disabled"},  {"#9AAEBD", "Disabled"},  {"#F7FDFF", "Panel"},
    {"#B8CCDC", "Line"},      {"#D7E5EF", "Line"},      {"#ADC9DE", "Line"},
    {"#475B6B", "TextMuted"}, {"#526473", "TextMuted"}, {"#FF383C", "ErrorIcon"},
    {"#8A6500", "WarnText"},
}};

// Matching is exact here too: #0083EB gives Fill, while #0082EB, one step lower in green, gives
// FillHover.
constexpr std::array<DesignTokens::RemapEntry, 28> kDarkRemap = {{
    {"#008FFF", "Fill"},      {"#0083EB", "Fill"},        {"#4B5561", "FieldLine"},
    {"#5B9FEB", "Accent"},    {"#414A55", "Line"},        {"#2A4D75", "Soft"},
    {"#20252D", "Chrome"},    {"#F5F7F9", "Text"},        {"#8793A1", "Disabled"},
    {"#1E232B", "Desk"},      {"#242B33", "Field"},       {"#1F252D", "Desk"},
    {"#343B45", "Hover"},     {"#2C3339", "Chrome"},      {"#313841", "Panel"},
    {"#2C333D", "Chrome"},    {"#31383F", "Panel"},       {"#1E1E1E", "Field"},
    {"#313741", "Panel"},     {"#008EFF", "Fill"},        {"#2C333C", "Chrome"},
    {"#0082EB", "FillHover"}, {"#3885DA", "FillPressed"}, {"#0075D6", "FillPressed"},
    {"#363E48", "Stripe"},    {"#FF4245", "ErrorText"},   {"#B4BCC7", "TextMuted"},
    {"#4A5665", "Line"},
}};

// Skips the '#' and shifts in six digits, four bits each, so "#1673CC" becomes 0x1673CC. The
// length is not checked; the text must have at least seven characters.
uint32_t ParseRgb(std::string_view text) {
    uint32_t rgb = 0;
    for (size_t i = 1; i < 7; ++i) {
        rgb = (rgb << 4) | static_cast<uint32_t>(HexDigit(text[i]));
    }
    return rgb;
}

// light and dark point at entries inside this object's own tokens map. A copy would still point
// into the source object, so share it by reference as Get does.
struct Tables {
    struct Entry {
        uint32_t light;
        uint32_t dark;
        const DesignTokens::Token* token;
    };
    std::unordered_map<std::string_view, Entry> tokens;
    // Remap keys as 24-bit RGB values, the colour text they stand for.
    std::unordered_map<uint32_t, const Entry*> light;
    std::unordered_map<uint32_t, const Entry*> dark;

    Tables() {
        // The tokens must be filled before the remap tables, which look them up. Pointers to the
        // entries stay valid because an unordered_map does not move its elements, even when it
        // rehashes.
        tokens.reserve(kTokens.size());
        for (const auto& t : kTokens) {
            tokens.emplace(t.name, Entry{ParseRgb(t.light), ParseRgb(t.dark), &t});
        }
        for (const auto& e : kLightRemap) {
            // at() throws std::out_of_range for a token name missing from kTokens, so a misspelt
            // remap row shows up on the first use of the tables. If a colour is listed twice,
            // emplace keeps the first row.
            light.emplace(ParseRgb(e.colour), &tokens.at(e.token));
        }
        for (const auto& e : kDarkRemap) {
            dark.emplace(ParseRgb(e.colour), &tokens.at(e.token));
        }
    }

    const Entry& Find(std::string_view name) const {
        auto it = tokens.find(name);
        if (it == tokens.end()) {
            throw std::out_of_range("no design token named \"" + std::string(name) + "\"");
        }
        return it->second;
    }
};

const Tables& Get() {
    static const Tables tables;
    return tables;
}

// Splits 0xRRGGBB into channels from 0 to 1: 0x1673CC gives 22/255, 115/255 and 204/255. The alpha
// is passed through without clamping.
RgbaArray FromRgb(uint32_t rgb, double alpha) {
    return RgbaArray(DoubleArray{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                                 (rgb & 0xFF) / 255.0, alpha});
}

// One channel of the remap key: clamped, on the byte grid. NaN has no byte.
bool KeyByte(double channel, uint32_t& out) {
    // Must come before the clamp: std::clamp hands NaN back unchanged, and converting it to an
    // integer is undefined. Infinities are clamped to 0 or 1 and do get a byte.
    if (std::isnan(channel)) {
        return false;
    }
    out = static_cast<uint32_t>(ColorChannel::Scaled(std::clamp(channel, 0.0, 1.0)));
    return true;
}

}  // namespace

std::span<const DesignTokens::Token> DesignTokens::Tokens() {
    return kTokens;
}
std::span<const DesignTokens::RemapEntry> DesignTokens::LightRemap() {
    return kLightRemap;
}
std::span<const DesignTokens::RemapEntry> DesignTokens::DarkRemap() {
    return kDarkRemap;
}

std::string_view DesignTokens::Hex(std::string_view token, std::string_view theme) {
    const auto& entry = Get().Find(token);
    // The returned view points at a literal in kTokens, so it stays valid for the whole run.
    return theme == "Dark" ? entry.token->dark : entry.token->light;
}

RgbaArray DesignTokens::Rgba(std::string_view token, std::string_view theme, double alpha) {
    const auto& entry = Get().Find(token);
    return FromRgb(theme == "Dark" ? entry.dark : entry.light, alpha);
}

RgbaArray DesignTokens::Remap(std::string_view theme, std::string_view part,
                              const RgbaArray& colour) {
    const bool dark = theme == "Dark";
    if (!dark && theme != "Light") {
        return colour;
    }
    const DoubleArray& c = *colour;
    // Guards the reads of c[0] to c[3] below.
    if (c.size() < 4) {
        return colour;
    }
    uint32_t r = 0;
    uint32_t g = 0;
    uint32_t b = 0;
    if (!KeyByte(c[0], r) || !KeyByte(c[1], g) || !KeyByte(c[2], b)) {
        return colour;
    }
    // Alpha is left out of the key, so one row serves a colour at any opacity. Bytes 0, 142 and
    // 255 give 0x008EFF.
    const uint32_t key = (r << 16) | (g << 8) | b;
    const Tables& t = Get();
    const auto& table = dark ? t.dark : t.light;
    const auto it = table.find(key);
    if (it == table.end()) {
        // Black has no row in kLightRemap, so it is handled here: practically opaque black text in
        // Light becomes Text, #12202E, at alpha 1. Black at alpha 0.5, or for another part, comes
        // back unchanged.
        if (!dark && key == 0 && part == "text" && c[3] > 0.99) {
            return Rgba("Text", theme, 1);
        }
        return colour;
    }
    std::string_view token = it->second->token->name;
    // The same source colour may need another token when it is drawn as a foreground. In Light,
    // 0x008EFF finds Fill, #1673CC, for a backing, but as text it becomes Accent, #0B62B8.
    // FillHover and FillPressed are not switched.
    if (token == "Fill" &&
        (part == "text" || part == "icon" || part == "glyph" || part == "daduz")) {
        token = "Accent";
    } else if (token == "ErrorIcon" && part == "text") {
        token = "ErrorText";
    } else if (token == "ErrorText" && (part == "icon" || part == "glyph" || part == "border")) {
        token = "ErrorIcon";
    }
    return Rgba(token, theme, c[3]);
}

}  // namespace daduz
