/*
 * Lists a charge only after the inner budget has accepted it, so one that throws is not replayed
 * later.
 */
#include "render/budget/RecordingBudget.h"

namespace daduz {

void RecordingBudget::Reserve(int64_t units) {
    inner_.Reserve(units);
    charges_.push_back(units);
}

void RecordingBudget::Path(PathPoints points) {
    inner_.Path(points);
    // An empty path is stored as -1, distinct from a reservation of 0.
    charges_.push_back(~static_cast<int64_t>(points.size()));
}

void RecordingBudget::ReplayPath(int32_t points) {
    inner_.ReplayPath(points);
    charges_.push_back(~static_cast<int64_t>(points));
}

}  // namespace daduz
