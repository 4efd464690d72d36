/*
 * Rounds dot size, origin and spacing in device pixels, then divides by the scale to return to the
 * control's own units.
 */
#include "datapanel/GripDots.h"

#include <algorithm>
#include <cmath>

namespace daduz {

GripDots::Dots GripDots::Place(double scale, double cx, double cy) {
    const double s = std::isfinite(scale) && scale > 0 ? scale : 1.0;
    // std::nearbyint under the default rounding mode rounds ties to even.
    const auto round = [](double v) { return std::nearbyint(v); };
    const double d = std::max(2.0, round(2.4 * s));
    Dots dots;
    dots.Diameter = d / s;
    for (int i = 0; i < 2; ++i)
        dots.Left[i] = (i * round(5 * s) + round((cx + 2.5) * s - d / 2)) / s - cx;
    // Step and origin are rounded separately, so both gaps between rows are the same: at scale 1.5
    // the step is round(6.75) = 7 pixels.
    for (int j = 0; j < 3; ++j)
        dots.Top[j] = (j * round(4.5 * s) + round((cy + 2.5) * s - d / 2)) / s - cy;
    return dots;
}

}  // namespace daduz
