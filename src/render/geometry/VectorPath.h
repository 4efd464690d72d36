#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/geometry/Affine.h"
#include "render/geometry/PathPoint.h"

namespace daduz {

enum class PathVerb : uint8_t { Move, Line, Quad, Cubic, Close };

// A vector outline of moves, lines, quadratic and cubic curves and closes, with its fill
// rule. Points are 32-bit floats. SVG path data goes in and comes out; what ToSvg writes
// parses back to the very same verbs and points (bit for bit, signed zeros included).
class VectorPath {
  public:
    struct Polyline {
        std::vector<PointF> Points;
        bool Closed = false;
        // The contour had a segment (possibly of zero length), so caps may draw a dot.
        bool HasSegment = false;
        // Per point: true where flattening a curve made the vertex (a smooth turn).
        std::vector<bool> Smooth;
    };

    void MoveTo(float x, float y);
    void LineTo(float x, float y);
    void QuadTo(float x1, float y1, float x2, float y2);
    void CubicTo(float x1, float y1, float x2, float y2, float x3, float y3);
    void Close();
    void AddRect(const RectF& r);

    bool EvenOdd() const { return evenOdd_; }
    void SetEvenOdd(bool evenOdd) { evenOdd_ = evenOdd; }
    bool IsEmpty() const { return verbs_.empty(); }
    const std::vector<PathVerb>& Verbs() const { return verbs_; }
    const std::vector<PointF>& Points() const { return points_; }
    int32_t PointCount() const { return static_cast<int32_t>(points_.size()); }
    // std::out_of_range outside 0..PointCount()-1.
    PointF Point(int32_t index) const;

    // The points as budgets and the number guard take them (ITextBudget::Path).
    std::vector<PathPoint> BudgetPoints() const;

    // SVG path data (M L H V C S Q T A Z, absolute and relative). None when the text is
    // not path data; blank text is the empty path.
    static std::optional<VectorPath> FromSvg(std::string_view text, bool evenOdd = false);
    // std::invalid_argument for a point that is not finite (it would not read back).
    std::string ToSvg() const;

    VectorPath Transformed(const Affine& m) const;
    // The smallest box holding the outline, curve extremes included; all zero when empty.
    RectF TightBounds() const;
    // The rectangle when the path is exactly one closed axis-aligned rectangle of area.
    std::optional<RectF> AsRect() const;
    // Curves become line runs no farther than `tolerance` from the curve.
    std::vector<Polyline> Flatten(float tolerance) const;

    bool operator==(const VectorPath&) const = default;

  private:
    void InjectMoveIfNeeded();

    std::vector<PathVerb> verbs_;
    std::vector<PointF> points_;
    bool evenOdd_ = false;
    // Index of the last Move's point, or -1; lines after a close start from it.
    int32_t lastMove_ = -1;
    bool open_ = false;
};

}  // namespace daduz
