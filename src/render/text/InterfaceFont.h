#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace daduz {

struct HarfBuzzFontVariation {
    uint32_t Tag = 0;
    float Value = 0;
    bool operator==(const HarfBuzzFontVariation&) const = default;
};

// The instance settings interface text is shaped with: optical size and axis values.
struct HarfBuzzFontInstance {
    float PointSize = 0;
    std::vector<HarfBuzzFontVariation> Variations;
    bool operator==(const HarfBuzzFontInstance&) const = default;
};

enum class InterfaceFontStyle { Normal, Italic, Oblique };

// What the interface toolkit tells about a face it is shaping with.
struct InterfaceTypeface {
    std::string FamilyName;          // the toolkit's family name
    std::string PlatformFamilyName;  // the family of the platform face underneath
    int PlatformWeight = 400;
    InterfaceFontStyle PlatformStyle = InterfaceFontStyle::Normal;
    const void* Identity = nullptr;  // the toolkit object, for faces created here
};

}  // namespace daduz
