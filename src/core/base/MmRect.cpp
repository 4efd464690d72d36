/*
 * Joins and compares rectangles with explicit handling of NaN, which plain comparisons treat as
 * unequal to itself.
 */
#include "core/base/MmRect.h"

#include <cmath>

namespace daduz {

namespace {
bool Same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Unlike std::min/max, NaN in either input gives NaN.
double Min(double a, double b) { return (std::isnan(a) || std::isnan(b)) ? NAN : (a < b ? a : b); }
double Max(double a, double b) { return (std::isnan(a) || std::isnan(b)) ? NAN : (a > b ? a : b); }
}  // namespace

MmRect MmRect::Union(const MmRect& other) const {
    if (IsEmpty()) {
        return other;
    }
    if (other.IsEmpty()) {
        return *this;
    }
    const double left = Min(X, other.X);
    const double top = Min(Y, other.Y);
    // Far edges are compared, not sizes: X 0, width 10 joined with X 5, width 20 gives left 0,
    // right 25 and so width 25.
    const double right = Max(X + Width, other.X + other.Width);
    const double bottom = Max(Y + Height, other.Y + other.Height);
    return {left, top, right - left, bottom - top};
}

bool MmRect::operator==(const MmRect& o) const {
    return Same(X, o.X) && Same(Y, o.Y) && Same(Width, o.Width) && Same(Height, o.Height);
}

}  // namespace daduz
