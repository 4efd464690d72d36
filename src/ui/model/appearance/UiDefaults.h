#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ui/model/appearance/PaintValue.h"
#include "ui/model/appearance/UiDescriptor.h"
#include "ui/model/appearance/UiReferenceTables.h"

namespace daduz {

// A solid brush as the toolkit layer makes it: the colour's bytes and an opacity of 1.
struct UiSolidBrush {
    uint8_t R = 0;
    uint8_t G = 0;
    uint8_t B = 0;
    uint8_t A = 0;
    double Opacity = 1;

    bool operator==(const UiSolidBrush&) const = default;
};

// The font family the toolkit layer makes: the platform interface font for a weight and
// slant (the name "System"), or a family by its name, for which weight and slant do not
// matter.
struct UiFontFamily {
    bool Platform = false;
    std::string Name;
    double Weight = 400;
    bool Italic = false;

    bool operator==(const UiFontFamily&) const = default;
};

// The built-in appearance values: the program's own look, a value for every element,
// part, state, property and theme ("Light", "Dark", "Gray"), under every value of the
// user's appearance profile. A pure decision over its inputs and the fixed tables: the same
// question always gets the same answer and nothing is cached. Calibrated and fixed colours
// are handed on as the same arrays; colours made from colour text or literal channels are
// new ones.
//
// The calls without a table argument read the process's tables (UiReferenceTables::
// Process) and raise its set-up failure, if any; Hex, Brush, Family, GrayValue and
// NativeBrush read no table and keep working.
class UiDefaults {
  public:
    // The built-in value: BaseValue, with every colour answer of the Light and Dark themes
    // snapped onto the design tokens (DesignTokens::Remap).
    static PaintValue Value(const UiDescriptor& descriptor, std::string_view theme,
                            std::string_view part, std::string_view state,
                            std::string_view property);
    static PaintValue Value(const UiReferenceTables& tables, const UiDescriptor& descriptor,
                            std::string_view theme, std::string_view part, std::string_view state,
                            std::string_view property);
    // The decision without the final remapping; a calibrated key a rule reads and the
    // table lacks is std::out_of_range naming it.
    static PaintValue BaseValue(const UiDescriptor& descriptor, std::string_view theme,
                                std::string_view part, std::string_view state,
                                std::string_view property);
    static PaintValue BaseValue(const UiReferenceTables& tables, const UiDescriptor& descriptor,
                                std::string_view theme, std::string_view part,
                                std::string_view state, std::string_view property);

    // The design token whose colour the part takes in Light and Dark, or none.
    static std::optional<std::string_view> DesignValue(const UiDescriptor& descriptor,
                                                       std::string_view theme,
                                                       std::string_view part,
                                                       std::string_view state);
    // The Gray theme's colour of the part. Always answers.
    static PaintValue GrayValue(const UiDescriptor& descriptor, std::string_view part,
                                std::string_view state);
    // The element belongs to the areas built to the design measurements: ids under
    // "editor." or "sheets.parameters.", or whose first segment is a design window.
    static bool DesignNumberField(std::string_view id);
    // The design window set: "new-label-wizard", "printers", "templates", "appearance",
    // "shortcuts", "notices".
    static bool DesignWindow(std::string_view window);

    // The reference table holds a value for exactly this theme, element, part, state and
    // property.
    static bool HasFrozen(const UiDescriptor& descriptor, std::string_view theme,
                          std::string_view part, std::string_view state, std::string_view property);
    static bool HasFrozen(const UiReferenceTables& tables, const UiDescriptor& descriptor,
                          std::string_view theme, std::string_view part, std::string_view state,
                          std::string_view property);
    // The colour of the first of the "|"-separated toolkit brush resources that exists as
    // a solid brush, in the Dark variant for the theme "Dark" and Light otherwise, as
    // (R/255, G/255, B/255, opacity × A/255); else the fallback array itself.
    static RgbaArray NativeBrush(std::string_view keys, std::string_view theme,
                                 const RgbaArray& fallback);
    // "#RRGGBB" (opaque) or "#AARRGGBB" (alpha first) as channels byte / 255; any other
    // text is a programming fault (std::invalid_argument).
    static RgbaArray Hex(std::string_view text);
    // The brush of a colour value: each channel round-half-even(channel × 255), low eight
    // bits kept, opacity 1. A value without a colour of four channels is a caller fault
    // (std::out_of_range).
    static UiSolidBrush Brush(const PaintValue& value);
    // "System" (exactly) is the platform interface font for the weight and slant; any
    // other name is a family of that name.
    static UiFontFamily Family(std::string_view name, double weight, bool italic);

    // The fixed colours (alpha 1), shared arrays. The single-precision ones are the
    // nearest floats to their digits, used exactly so.
    static const RgbaArray& SurfaceLight();  // close to #F9FDFF
    static const RgbaArray& SurfaceDark();   // close to #313841
    static const RgbaArray& ChromeLight();   // close to #D6ECFF
    static const RgbaArray& HeaderLight();   // #D6ECFF
    static const RgbaArray& HeaderDark();    // #20252D
    static const RgbaArray& WellLight();     // close to #ECF7FF
    static const RgbaArray& WellDark();      // close to #20252D
};

}  // namespace daduz
