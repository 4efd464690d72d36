#pragma once

#include <cstdint>
#include <functional>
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

// Told the point count of each dash's outline as it is made; may throw to stop the stroke.
using DashCharge = std::function<void(int32_t points)>;

// The area a stroke covers, as a non-overlapping outline filled with non-zero winding.
class PathStroker {
  public:
    // A dash pattern far finer than its path (a dotted line a thousandth of a millimetre
    // wide) would make millions of dashes: past this many in one stroke it is refused.
    static constexpr int64_t kMaxDashes = 50'000;
    static constexpr float kTolerance = 0.01f;

    // PraloError OPERATION_STAGING_CAP past kMaxDashes dashes or when memory runs out.
    static VectorPath Stroke(const VectorPath& path, const StrokeStyle& style,
                             float tolerance = kTolerance, const DashCharge& charge = {});
    // The same area as the pieces it is made of (a ring per segment, join and cap), all
    // turned the same way, so that a non-zero fill covers their union without it being
    // computed. Linear in the size of the path however much the stroke overlaps itself,
    // where the union of Stroke can grow with the square of the overlaps.
    static VectorPath StrokePieces(const VectorPath& path, const StrokeStyle& style,
                                   float tolerance = kTolerance, const DashCharge& charge = {});
};

}  // namespace daduz
