/*
 * Builds rotations and chains transforms, in closed form from the six members.
 */
#include "render/geometry/Affine.h"

#include <cmath>

namespace daduz {

namespace {
// Without it, the sine of 180 degrees would be about 1.2e-16 and leave a trace of shear; turns
// smaller than about 0.014 degrees vanish too.
float SnapToZero(double v) {
    return std::fabs(v) <= 1.0 / 4096 ? 0.0f : static_cast<float>(v);
}
}  // namespace

Affine Affine::RotateDegrees(float degrees, float px, float py) {
    const double rad = static_cast<double>(degrees) * M_PI / 180.0;
    const float s = SnapToZero(std::sin(rad));
    const float c = SnapToZero(std::cos(rad));
    // Rotation about (px, py): translate(p) · rotate · translate(-p).
    return {c, s, -s, c, px - c * px + s * py, py - s * px - c * py};
}

Affine Affine::operator*(const Affine& o) const {
    return {A * o.A + C * o.B, B * o.A + D * o.B,     A * o.C + C * o.D,
            B * o.C + D * o.D, A * o.E + C * o.F + E, B * o.E + D * o.F + F};
}

}  // namespace daduz
