#pragma once

#include <cstdint>

#include "render/budget/IRasterBudget.h"
#include "render/geometry/PathPoint.h"

namespace daduz {

// What text layout and scene building charge: units reserved directly and vector paths
// by their point count. Every text budget also serves pictures with the same Reserve.
class ITextBudget : public IRasterBudget {
  public:
    // Range-checks every coordinate (RENDER_NUMBER_RANGE), then charges the path as
    // ReplayPath of its point count.
    virtual void Path(PathPoints points) = 0;
    // Charges one path of `pointCount` points without seeing it (a cached result replayed).
    virtual void ReplayPath(int32_t pointCount) = 0;
};

}  // namespace daduz
