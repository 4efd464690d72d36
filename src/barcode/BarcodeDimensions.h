#pragma once

#include <string>
#include <string_view>

#include "barcode/BarcodeRecord.h"

namespace daduz {

// Retail sizes, and where a kind's caption comes from and what it shows.
class BarcodeDimensions {
  public:
    // "ean13" for isbn and issn, else the kind itself.
    static std::string_view RetailBase(std::string_view kind);
    // Nominal bar height in mm at magnification 1; 0 for non-retail and unknown kinds.
    static double RetailHeight(std::string_view kind);
    // True when the caption shows the engine's text rather than the element's value.
    static bool CaptionFromSymbol(std::string_view kind);
    // The text under the bars: the engine's, or the value with each control character
    // (a tab in Code 128 A, DEL in Code 128 B) shown as a space, as the engine writes
    // its own text. A control character has no glyph to draw; the symbol still holds it.
    static std::string CaptionText(std::string_view kind, std::string_view value,
                                   const BarcodeRecord& record);
};

}  // namespace daduz
