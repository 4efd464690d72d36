#pragma once

#include <cstdint>

namespace daduz {

// Page constants of the drawing side, in points unless named otherwise.
struct RasterGeometry {
    static constexpr double kPointsPerMm = 2.834645669291339;  // 72 / 25.4
    static constexpr double kA4WidthPt = 595.2755905511812;
    static constexpr double kA4HeightPt = 841.8897637795277;
    static constexpr double kA4MarginPt = 28.34645669291339;
    static constexpr float kA4MarginSingle = 28.346457f;
    static constexpr double kMaxDpi = 2400;
    static constexpr int64_t kRasterPixelCap = 36'000'000;
    static constexpr int64_t kRasterByteCap = 144'000'000;
    static constexpr int64_t kPrintWidthCap = 4'000'000;
    static constexpr int64_t kBandPixelCap = 4'000'000;
    static constexpr int32_t kBandMaxRows = 512;
    static constexpr int32_t kBandMargin = 16;

    // ⌈points × dpi / 72⌉ as a 32-bit count; std::overflow_error beyond that range.
    static int32_t Pixels(double points, double dpi);
    // Pixels a metre for a density record: dpi / 0.0254, nearest, ties to even.
    static int32_t PixelsPerMetre(double dpi);
};

}  // namespace daduz
