/*
 * Converts lengths and resolutions to 32-bit pixel counts, throwing when the rounded result does
 * not fit.
 */
#include "render/geometry/RasterGeometry.h"

#include <cmath>
#include <stdexcept>

namespace daduz {

// A width of 595.28 points at 150 dpi is 1240.17 pixels, hence 1241.
int32_t RasterGeometry::Pixels(double points, double dpi) {
    const double px = std::ceil(points * dpi / 72.0);
    // Negated so that NaN throws too, before the cast.
    if (!(px >= -2147483648.0 && px <= 2147483647.0)) {
        throw std::overflow_error("Arithmetic operation resulted in an overflow.");
    }
    return static_cast<int32_t>(px);
}

int32_t RasterGeometry::PixelsPerMetre(double dpi) {
    // nearbyint rounds half to even in the default rounding mode.
    const double v = std::nearbyint(dpi / 0.0254);
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) {
        throw std::overflow_error("Arithmetic operation resulted in an overflow.");
    }
    return static_cast<int32_t>(v);
}

}  // namespace daduz
