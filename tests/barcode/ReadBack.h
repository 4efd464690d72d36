#pragma once

#include <ZXing/BarcodeFormat.h>

#include <optional>
#include <string>
#include <vector>

namespace daduz::testing {

// One dark rectangle in engine units (one module = 2 units).
struct UnitRect {
    float x, y, w, h;
};

struct Decoded {
    std::string text;        // UTF-8, GS1 separators as GS
    std::string identifier;  // symbology identifier, e.g. "]d2"
    ZXing::BarcodeFormat format;
};

// Paints the rectangles black on white at `pixelsPerUnit`, with `margin` units of extra
// white around the vector, and reads the picture with zxing-cpp.
std::optional<Decoded> ReadBack(const std::vector<UnitRect>& rects, float vectorWidth,
                                float vectorHeight, ZXing::BarcodeFormats formats,
                                int pixelsPerUnit = 3, float margin = 20);

}  // namespace daduz::testing
