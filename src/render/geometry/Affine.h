#pragma once

namespace daduz {

struct PointF {
    float X = 0;
    float Y = 0;
    bool operator==(const PointF&) const = default;
};

// A rectangle by its edges, as the drawing layer keeps it (left, top, right, bottom).
struct RectF {
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;
    float Width() const { return Right - Left; }
    float Height() const { return Bottom - Top; }
    bool operator==(const RectF&) const = default;
};

// A 2D affine transform in single precision: x' = A x + C y + E, y' = B x + D y + F.
// Everything that lands in a scene is a 32-bit float, so transforms are too: the same
// numbers come out whichever back-end draws them.
struct Affine {
    float A = 1, B = 0, C = 0, D = 1, E = 0, F = 0;

    static Affine Translate(float dx, float dy) { return {1, 0, 0, 1, dx, dy}; }
    static Affine Scale(float sx, float sy) { return {sx, 0, 0, sy, 0, 0}; }
    // Clockwise on a y-down page; sines and cosines within 1/4096 of zero snap to zero,
    // so quarter turns map grid points onto grid points exactly.
    static Affine RotateDegrees(float degrees, float px = 0, float py = 0);

    // this ∘ other: `other` applies first.
    Affine operator*(const Affine& other) const;
    PointF Map(PointF p) const { return {A * p.X + C * p.Y + E, B * p.X + D * p.Y + F}; }
    bool IsIdentity() const { return A == 1 && B == 0 && C == 0 && D == 1 && E == 0 && F == 0; }
    bool operator==(const Affine&) const = default;
};

}  // namespace daduz
