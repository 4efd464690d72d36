#pragma once

#include <vector>

#include "render/geometry/VectorPath.h"

namespace daduz {

enum class StrokeCap { Butt, Round, Square };
enum class StrokeJoin { Miter, Round, Bevel };

struct StrokeStyle {
    float Width = 1;
    // Longest miter as a multiple of the width (SVG's stroke-miterlimit); longer ones bevel.
    float MiterLimit = 4;
    StrokeCap Cap = StrokeCap::Butt;
    StrokeJoin Join = StrokeJoin::Miter;
    // On and off lengths, starting with on; an odd list repeats itself once, a list with a
    // negative entry or a zero sum is no dashing. Each contour starts the pattern afresh.
    std::vector<float> Dashes;
    float DashPhase = 0;
};

// The area a stroke covers, as a non-overlapping outline filled with non-zero winding.
class PathStroker {
  public:
    static VectorPath Stroke(const VectorPath& path, const StrokeStyle& style,
                             float tolerance = 0.01f);
    // The same area as the pieces it is made of (a ring per segment, join and cap), all
    // turned the same way, so that a non-zero fill covers their union without it being
    // computed. Linear in the size of the path however much the stroke overlaps itself,
    // where the union of Stroke can grow with the square of the overlaps.
    static VectorPath StrokePieces(const VectorPath& path, const StrokeStyle& style,
                                   float tolerance = 0.01f);
};

}  // namespace daduz
