#pragma once

#include "render/geometry/PathPoint.h"

namespace daduz {

// The guard by which every coordinate entering a scene stays a finite 32-bit float.
class RenderNumbers {
  public:
    // The value rounded to single precision; PraloError("RENDER_NUMBER_RANGE", "") when
    // that is infinite or not a number. Values below single precision's range become 0 or
    // a denormal.
    static float Single(double value);
    // Single of x and then y of every point in order; the first bad coordinate fails.
    static void Path(PathPoints points);
};

}  // namespace daduz
