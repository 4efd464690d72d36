/*
 * Turns an angle in degrees into a rotation matrix and narrows finished matrices to floats.
 */
#include "ui/model/icons/IconMatrix.h"

#include <cmath>

namespace daduz {

IconMatrix IconMatrix::RotateDegrees(double degrees) {
    const double rad = degrees * M_PI / 180.0;
    const double s = std::sin(rad), c = std::cos(rad);
    // At 90 degrees (1, 0) goes to about (0, 1); c is tiny, not exactly 0.
    return {c, s, -s, c, 0, 0};
}

Affine IconMatrix::ToAffine() const {
    auto f = [](double v) { return static_cast<float>(v); };
    return {f(A), f(B), f(C), f(D), f(E), f(F)};
}

}  // namespace daduz
