/*
 * Converts colours between JSON channels, hexadecimal codes and percentages, and works out where
 * the colour popup goes. The functions compute from their arguments alone and keep no state. A
 * code holds one byte per channel, so a colour passed through Code and then Parse can come back
 * slightly different, while Read and Value do not round.
 */
#include "authoring/ColorCodes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace daduz {
namespace {

double Channel(const JsonValue& value, std::string_view key, double fallback) {
    const JsonValue* v = value.Find(key);
    const double x = v != nullptr && v->IsNumber() ? v->ToDouble().value_or(fallback) : fallback;
    // NaN is tested first because clamp would let it through; infinities end up as 0 or 1.
    return std::isnan(x) ? fallback : std::clamp(x, 0.0, 1.0);
}

int Byte(double channel) {
    // For example 0.5 * 255 is 127.5, which rounds to the even 128 and is written as 80.
    return static_cast<int>(std::nearbyint(std::clamp(channel, 0.0, 1.0) * 255));
}

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

Rgba ColorCodes::Read(const JsonValue& value) {
    if (!value.IsObject()) {
        return {};
    }
    return {Channel(value, "r", 0), Channel(value, "g", 0), Channel(value, "b", 0),
            Channel(value, "a", 1)};
}

JsonValue ColorCodes::Value(const Rgba& c) {
    JsonValue value = JsonValue::MakeObject();
    value.Set("r", JsonValue::Number(c.R));
    value.Set("g", JsonValue::Number(c.G));
    value.Set("b", JsonValue::Number(c.B));
    value.Set("a", JsonValue::Number(c.A));
    return value;
}

std::string ColorCodes::Code(const Rgba& c) {
    // nearbyint rounds halves to even in the default rounding mode.
    char text[10];
    // Alpha is tested before rounding, so 0.999 becomes byte 255 and still gives the long form,
    // ending in FF.
    if (c.A < 1) {
        std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", Byte(c.R), Byte(c.G), Byte(c.B), Byte(c.A));
    } else {
        std::snprintf(text, sizeof text, "#%02X%02X%02X", Byte(c.R), Byte(c.G), Byte(c.B));
    }
    return text;
}

std::optional<Rgba> ColorCodes::Parse(std::string_view text) {
    while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && Blank(text.back())) text.remove_suffix(1);
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    // A blank after the # is not trimmed: "# 2E7AF2" leaves seven characters and is refused. The
    // even length also lets the loop read whole pairs.
    if (text.size() != 6 && text.size() != 8) {
        return std::nullopt;
    }
    double channels[4] = {0, 0, 0, 1};
    for (size_t i = 0; i < text.size(); i += 2) {
        const int hi = Hex(text[i]), lo = Hex(text[i + 1]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        // Six digits fill indexes 0 to 2 and leave alpha at 1; the pair 2E gives 46 / 255.
        channels[i / 2] = (hi * 16 + lo) / 255.0;
    }
    return Rgba{channels[0], channels[1], channels[2], channels[3]};
}

std::string ColorCodes::Percent(double x) {
    // 0.125 gives 12.5 and shows as 12 %; NaN and infinities show as 0 %.
    const double v = std::isfinite(x) ? std::nearbyint(x * 100) : 0;
    return std::to_string(static_cast<long long>(v == 0 ? 0 : v)) + " %";
}

bool ColorCodes::CanSave(bool storeProblem, const std::vector<Rgba>& saved, const Rgba& color) {
    const std::string code = Code(color);
    return !storeProblem && saved.size() < kMaxSaved &&
           std::none_of(saved.begin(), saved.end(), [&](const Rgba& c) { return Code(c) == code; });
}

std::pair<int, int> ColorCodes::PlaceBeside(double width, double height, double s, int ax, int ay,
                                            double anchorWidth, const Area& area) {
    // The sizes are unscaled and multiplied by s, while ax, ay and the area are used as they are.
    const int w = static_cast<int>(std::ceil(width * s));
    const int h = static_cast<int>(std::ceil(height * s));
    const int gap = static_cast<int>(s * 12);
    int x = ax - w - gap;
    // With s = 1, width 200, ax = 100 and an area starting at 0, the left place would be -112; an
    // anchor 30 wide then moves x to 142.
    if (x < area.Left) {
        x = ax + static_cast<int>(anchorWidth * s) + gap;
    }
    // A popup wider than the area is pinned to its left edge, since clamp requires a lower bound
    // not above the upper one.
    x = area.Right - w < area.Left ? area.Left : std::clamp(x, area.Left, area.Right - w);
    int y = ay - static_cast<int>(s * 40);
    y = area.Bottom - h < area.Top ? area.Top : std::clamp(y, area.Top, area.Bottom - h);
    return {x, y};
}

int ColorCodes::KeepOnScreen(int top, double height, double s, const Area& area) {
    const int h = static_cast<int>(std::ceil(height * s));
    // A window taller than the area starts at the area's top and runs past its bottom.
    return top + h > area.Bottom ? std::max(area.Top, area.Bottom - h) : top;
}

}  // namespace daduz
