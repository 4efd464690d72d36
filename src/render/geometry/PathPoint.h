#pragma once

#include <span>

namespace daduz {

// One point of a vector path in page points, as budgets and range checks see it.
struct PathPoint {
    double X = 0;
    double Y = 0;
};

using PathPoints = std::span<const PathPoint>;

}  // namespace daduz
