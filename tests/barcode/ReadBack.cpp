/*
 * Rasterizes a symbol's rectangles into an 8-bit grey picture and hands it to zxing-cpp, returning
 * the text, identifier and format, or nullopt when nothing valid is found. The picture lives only
 * for the duration of the call.
 */
#include "barcode/ReadBack.h"

// Must precede the ZXing includes: it makes text() a UTF-8 std::string, which Decoded stores.
#define ZX_USE_UTF8 1
#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

#include <cmath>

namespace daduz::testing {

std::optional<Decoded> ReadBack(const std::vector<UnitRect>& rects, float vectorWidth,
                                float vectorHeight, ZXing::BarcodeFormats formats,
                                int pixelsPerUnit, float margin) {
    const int width = static_cast<int>(std::ceil((vectorWidth + 2 * margin) * pixelsPerUnit));
    const int height = static_cast<int>(std::ceil((vectorHeight + 2 * margin) * pixelsPerUnit));
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 255);
    for (const auto& r : rects) {
        // A pixel is dark when its centre lies inside the rectangle.
        const auto from = [&](float u) {
            // With margin 20 and 3 pixels a unit, units 0 to 2 become pixels 60 to 65; the end is
            // exclusive, so touching rectangles neither overlap nor leave a gap.
            return static_cast<int>(std::ceil((u + margin) * pixelsPerUnit - 0.5f));
        };
        int x0 = std::max(0, from(r.x)), x1 = std::min(width, from(r.x + r.w));
        int y0 = std::max(0, from(r.y)), y1 = std::min(height, from(r.y + r.h));
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                pixels[static_cast<size_t>(y) * width + x] = 0;
            }
        }
    }
    ZXing::DecodeHints hints;
    hints.setFormats(formats);
    hints.setTryHarder(true);
    hints.setTryRotate(false);
    hints.setValidateITFCheckSum(false);
    hints.setReturnCodabarStartEnd(true);
    auto result =
        ZXing::ReadBarcode({pixels.data(), width, height, ZXing::ImageFormat::Lum}, hints);
    if (!result.isValid()) {
        return std::nullopt;
    }
    return Decoded{result.text(), result.symbologyIdentifier(), result.format()};
}

}  // namespace daduz::testing
