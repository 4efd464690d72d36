#pragma once

#include "render/geometry/Affine.h"

namespace daduz {

// A 2D affine transform in double precision, as icon transforms are read and combined:
// x' = A x + C y + E, y' = B x + D y + F. Outlines are moved with its single-precision form
// (VectorIcons::Skia), so rounding happens once, after every transform has been combined.
struct IconMatrix {
    double A = 1, B = 0, C = 0, D = 1, E = 0, F = 0;

    static IconMatrix Translate(double dx, double dy) { return {1, 0, 0, 1, dx, dy}; }
    static IconMatrix Scale(double sx, double sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Clockwise on a y-down page (SVG's positive angle); no snapping of tiny sines.
    static IconMatrix RotateDegrees(double degrees);

    // this ∘ other: `other` applies to a point first.
    IconMatrix operator*(const IconMatrix& o) const {
        return {A * o.A + C * o.B, B * o.A + D * o.B,     A * o.C + C * o.D,
                B * o.C + D * o.D, A * o.E + C * o.F + E, B * o.E + D * o.F + F};
    }
    // The single-precision transform that outlines are moved with.
    Affine ToAffine() const;

    bool operator==(const IconMatrix&) const = default;
};

}  // namespace daduz
