/*
 * Maps the toolkit's palette roles to design tokens and measures the contrast between two colours.
 * A role is looked up in a constant table that gives a token name, and DesignTokens turns the name
 * into a colour text. The contrast half splits such texts into channels, turns them into
 * luminances and divides those. Neither half keeps state, so calls can come in any order.
 */
#include "ui/model/appearance/ThemePalette.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>

#include "core/base/HexDigit.h"
#include "ui/model/appearance/DesignTokens.h"

namespace daduz {

namespace {

using R = ThemePalette::Role;

// One row for each role. The size is written out, so a dropped row would still compile and show
// only when Hex is asked for that role.
constexpr std::array<ThemePalette::Entry, 20> kEntries = {{
    {R::Window, "Panel", "Panel"},
    {R::WindowText, "Text", "Disabled"},
    {R::Base, "Field", "DisabledBack"},
    {R::AlternateBase, "Stripe", "Stripe"},
    {R::Text, "Text", "Disabled"},
    {R::PlaceholderText, "TextMuted", "Disabled"},
    {R::Button, "Hover", "DisabledBack"},
    {R::ButtonText, "Text", "Disabled"},
    {R::BrightText, "OnFill", "OnFill"},
    {R::ToolTipBase, "MenuSurface", "MenuSurface"},
    {R::ToolTipText, "Text", "Text"},
    {R::Highlight, "Fill", "DisabledBack"},
    {R::HighlightedText, "OnFill", "Disabled"},
    {R::Link, "Accent", "Disabled"},
    {R::LinkVisited, "Accent", "Disabled"},
    {R::Light, "Field", "Field"},
    {R::Midlight, "Hover", "Hover"},
    {R::Mid, "Line", "Line"},
    {R::Dark, "HeadLine", "HeadLine"},
    {R::Shadow, "HeadLine", "HeadLine"},
}};

constexpr std::array<std::pair<R, R>, 7> kReadings = {{
    {R::WindowText, R::Window},
    {R::Text, R::Base},
    {R::Text, R::AlternateBase},
    {R::PlaceholderText, R::Base},
    {R::ButtonText, R::Button},
    {R::ToolTipText, R::ToolTipBase},
    {R::HighlightedText, R::Highlight},
}};

// sRGB channel to linear light (IEC 61966-2-1).
double Linear(int channel) {
    // Clamping makes 300 count as 255. Channel 10 gives 0.039 and takes the straight branch, 11
    // gives 0.043 and takes the power curve.
    const double c = std::clamp(channel, 0, 255) / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

std::array<int, 3> Channels(std::string_view hex) {
    // The length test comes first, so the indexes up to 6 below are valid; short forms and forms
    // with alpha are refused.
    if (hex.size() != 7 || hex[0] != '#')
        throw std::invalid_argument("not a colour text #RRGGBB: " + std::string(hex));
    std::array<int, 3> rgb{};
    for (size_t i = 0; i < 3; ++i) {
        const int high = HexDigit(hex[1 + 2 * i]);
        const int low = HexDigit(hex[2 + 2 * i]);
        if (high < 0 || low < 0)
            throw std::invalid_argument("not a colour text #RRGGBB: " + std::string(hex));
        rgb[i] = high * 16 + low;
    }
    return rgb;
}

}  // namespace

std::span<const ThemePalette::Entry> ThemePalette::Entries() { return kEntries; }

std::span<const std::pair<ThemePalette::Role, ThemePalette::Role>> ThemePalette::Readings() {
    return kReadings;
}

// The theme is matched exactly, so "dark" gives Light.
std::string_view ThemePalette::Hex(Role role, std::string_view theme, bool disabled) {
    for (const Entry& e : kEntries)
        if (e.role == role)
            return DesignTokens::Hex(disabled ? e.disabledToken : e.token,
                                     theme == "Dark" ? "Dark" : "Light");
    throw std::out_of_range("palette role without a token");
}

double ColorContrast::Luminance(int red, int green, int blue) {
    return 0.2126 * Linear(red) + 0.7152 * Linear(green) + 0.0722 * Linear(blue);
}

double ColorContrast::Ratio(int r1, int g1, int b1, int r2, int g2, int b2) {
    const double a = Luminance(r1, g1, b1);
    const double b = Luminance(r2, g2, b2);
    // Dividing the larger by the smaller makes the order of the colours irrelevant. White and
    // black give 1.05 / 0.05 = 21, equal colours give 1.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

double ColorContrast::Ratio(std::string_view hex1, std::string_view hex2) {
    const std::array<int, 3> a = Channels(hex1);
    const std::array<int, 3> b = Channels(hex2);
    return Ratio(a[0], a[1], a[2], b[0], b[1], b[2]);
}

}  // namespace daduz
