#pragma once

#include <vector>

#include "render/geometry/VectorPath.h"

namespace daduz {

// Area operations on outlines (through Clipper). Curves are flattened first; results are
// polygons with non-zero winding, outer rings and holes oriented oppositely.
class PathOps {
  public:
    static constexpr float kTolerance = 0.01f;

    // The area the path fills under its own fill rule, as a non-overlapping outline.
    static VectorPath Simplify(const VectorPath& path, float tolerance = kTolerance);
    // The area covered by any of the paths (each under its own fill rule).
    static VectorPath Union(const std::vector<VectorPath>& paths, float tolerance = kTolerance);
    // The area common to both.
    static VectorPath Intersect(const VectorPath& a, const VectorPath& b,
                                float tolerance = kTolerance);
    // Polygon pieces (each a closed ring) whose union under non-zero winding is the
    // result; ring orientation does not matter.
    static VectorPath UnionRings(const std::vector<std::vector<PointF>>& rings);
};

}  // namespace daduz
