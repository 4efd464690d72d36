#include "render/geometry/RenderNumbers.h"

#include <cmath>

#include "core/base/Errors.h"

namespace daduz {

float RenderNumbers::Single(double value) {
    // Below FLT_MAX + half an ulp the value rounds to a finite float; from there on
    // (ties go to the even neighbour, 2^128) it would become infinite.
    constexpr double kOverflow = 0x1.ffffffp+127;
    if (!(std::fabs(value) < kOverflow)) {
        throw PraloError("RENDER_NUMBER_RANGE", "");
    }
    return static_cast<float>(value);
}

void RenderNumbers::Path(PathPoints points) {
    for (const PathPoint& p : points) {
        Single(p.X);
        Single(p.Y);
    }
}

}  // namespace daduz
