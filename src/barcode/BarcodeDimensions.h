#pragma once

#include <string>
#include <string_view>

namespace daduz {

// Retail sizes and where a kind's caption comes from.
class BarcodeDimensions {
  public:
    // "ean13" for isbn and issn, else the kind itself.
    static std::string_view RetailBase(std::string_view kind);
    // Nominal bar height in mm at magnification 1; 0 for non-retail and unknown kinds.
    static double RetailHeight(std::string_view kind);
    // True when the caption shows the engine's text rather than the element's value.
    static bool CaptionFromSymbol(std::string_view kind);
};

}  // namespace daduz
