/*
 * Wraps the staged decision of BaseValue and supplies the colour and font conversions around it.
 * Value asks BaseValue and sends colour answers through DesignTokens::Remap; the overloads without
 * a table take the process's tables and forward. Hex and NativeBrush turn colour text and platform
 * brushes into channel arrays for the rules, while Brush goes the other way, from channels to
 * bytes. The fixed colours are built on first use and shared.
 */
#include "ui/model/appearance/UiDefaults.h"

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "core/base/HexDigit.h"
#include "ui/model/appearance/ColorChannel.h"
#include "ui/model/appearance/DesignTokens.h"
#include "ui/model/appearance/UiThemeResources.h"

namespace daduz {

namespace {

RgbaArray Opaque(double r, double g, double b) {
    return RgbaArray(DoubleArray{r, g, b, 1});
}

// The digits round to single precision before they widen, so 0.9752526f gives a slightly different
// double than the literal 0.9752526 would; double literals passed to Opaque would shift the
// channels.
RgbaArray Float(float r, float g, float b) {
    return Opaque(static_cast<double>(r), static_cast<double>(g), static_cast<double>(b));
}

}  // namespace

// The fixed colours: the single-precision ones are floats widened exactly.
const RgbaArray& UiDefaults::SurfaceLight() {
    static const RgbaArray c = Float(0.9752526f, 0.9907439f, 1.0f);
    return c;
}
const RgbaArray& UiDefaults::SurfaceDark() {
    static const RgbaArray c = Float(0.1924392f, 0.2187129f, 0.2561322f);
    return c;
}
const RgbaArray& UiDefaults::ChromeLight() {
    static const RgbaArray c = Float(0.8396762f, 0.9265439f, 0.9997143f);
    return c;
}
const RgbaArray& UiDefaults::HeaderLight() {
    static const RgbaArray c = Opaque(214 / 255.0, 236 / 255.0, 1);
    return c;
}
const RgbaArray& UiDefaults::HeaderDark() {
    static const RgbaArray c = Opaque(32 / 255.0, 37 / 255.0, 45 / 255.0);
    return c;
}
const RgbaArray& UiDefaults::WellLight() {
    static const RgbaArray c = Float(0.9251826f, 0.9686896f, 1.0f);
    return c;
}
const RgbaArray& UiDefaults::WellDark() {
    static const RgbaArray c = Float(0.1237490f, 0.1469525f, 0.1778862f);
    return c;
}

PaintValue UiDefaults::Value(const UiDescriptor& descriptor, std::string_view theme,
                             std::string_view part, std::string_view state,
                             std::string_view property) {
    return Value(UiReferenceTables::Process(), descriptor, theme, part, state, property);
}

PaintValue UiDefaults::Value(const UiReferenceTables& tables, const UiDescriptor& descriptor,
                             std::string_view theme, std::string_view part, std::string_view state,
                             std::string_view property) {
    PaintValue answer = BaseValue(tables, descriptor, theme, part, state, property);
    // An answer made by UiDefaultsAsk::Copy was already remapped inside BaseValue and passes here
    // a second time, so Remap must leave its own results unchanged for the two to agree.
    if (property == "color" && answer.Rgba()) {
        return PaintValue::Color(DesignTokens::Remap(theme, part, *answer.Rgba()));
    }
    return answer;
}

bool UiDefaults::HasFrozen(const UiDescriptor& descriptor, std::string_view theme,
                           std::string_view part, std::string_view state,
                           std::string_view property) {
    return HasFrozen(UiReferenceTables::Process(), descriptor, theme, part, state, property);
}

bool UiDefaults::HasFrozen(const UiReferenceTables& tables, const UiDescriptor& descriptor,
                           std::string_view theme, std::string_view part, std::string_view state,
                           std::string_view property) {
    if (!tables.HasFrozenValues()) {
        return false;
    }
    // Theme, element, part, state and property in this order, as in
    // "Dark|editor.tab.close|icon|normal|color"; BaseValue joins its key the same way and both
    // must change together. A hit does not mean Value returns it, since earlier stages can answer
    // first.
    std::string key;
    key.append(theme).append("|").append(descriptor.Id()).append("|").append(part);
    key.append("|").append(state).append("|").append(property);
    return tables.Frozen(key) != nullptr;
}

RgbaArray UiDefaults::NativeBrush(std::string_view keys, std::string_view theme,
                                  const RgbaArray& fallback) {
    const bool dark = theme == "Dark";
    size_t start = 0;
    while (true) {
        const size_t bar = keys.find('|', start);
        const std::string_view key =
            keys.substr(start, bar == std::string_view::npos ? bar : bar - start);
        // A missing key or a brush that is not solid moves on to the next key; with no current
        // resources the loop still runs through the keys and ends at the fallback.
        if (const UiThemeResources* resources = UiThemeResources::Current()) {
            if (auto brush = resources->Find(key, dark); brush && brush->Solid) {
                return RgbaArray(DoubleArray{brush->R / 255.0, brush->G / 255.0, brush->B / 255.0,
                                             brush->Opacity * brush->A / 255.0});
            }
        }
        // This test has to come before the step past the bar: npos + 1 wraps to 0 and would start
        // the list again without end.
        if (bar == std::string_view::npos) {
            return fallback;
        }
        start = bar + 1;
    }
}

RgbaArray UiDefaults::Hex(std::string_view text) {
    const bool argb = text.size() == 9;
    if ((text.size() != 7 && !argb) || text[0] != '#') {
        throw std::invalid_argument("not a colour text: \"" + std::string(text) + "\"");
    }
    uint32_t value = 0;
    for (size_t i = 1; i < text.size(); ++i) {
        const int digit = HexDigit(text[i]);
        if (digit < 0) {
            throw std::invalid_argument("not a colour text: \"" + std::string(text) + "\"");
        }
        value = (value << 4) | static_cast<uint32_t>(digit);
    }
    // Six digits leave the top byte of value at zero, so the short form needs its alpha set to
    // 0xFF here rather than read.
    const uint32_t alpha = argb ? (value >> 24) & 0xFF : 0xFF;
    return RgbaArray(DoubleArray{((value >> 16) & 0xFF) / 255.0, ((value >> 8) & 0xFF) / 255.0,
                                 (value & 0xFF) / 255.0, alpha / 255.0});
}

UiSolidBrush UiDefaults::Brush(const PaintValue& value) {
    if (!value.Rgba() || (*value.Rgba())->size() < 4) {
        throw std::out_of_range("a brush needs a colour of four channels");
    }
    const DoubleArray& c = **value.Rgba();
    const auto byte = [](double channel) -> uint8_t {
        const double scaled = ColorChannel::Scaled(channel);
        // Converting a double beyond the int64_t range is undefined, and its limit is near
        // 9.22e18; infinite, NaN and huge channels become 0 instead.
        if (!std::isfinite(scaled) || std::fabs(scaled) > 9e18) {
            return 0;
        }
        // Out-of-range channels wrap and are not clamped: 1.2 scales to 306, and 306 & 0xFF is 50.
        return static_cast<uint8_t>(static_cast<int64_t>(scaled) & 0xFF);
    };
    return UiSolidBrush{byte(c[0]), byte(c[1]), byte(c[2]), byte(c[3]), 1};
}

UiFontFamily UiDefaults::Family(std::string_view name, double weight, bool italic) {
    if (name == "System") {
        return UiFontFamily{true, std::string(name), weight, italic};
    }
    return UiFontFamily{false, std::string(name), weight, italic};
}

}  // namespace daduz
