/*
 * Turns path point counts into byte charges and sends them, like plain reservations, to the one
 * accounting the budget points at.
 */
#include "render/budget/OperationBudget.h"

#include <limits>
#include <stdexcept>

#include "render/geometry/RenderNumbers.h"

namespace daduz {

void OperationBudget::Reserve(int64_t bytes) {
    accounting_->Reserve(bytes);
}

void OperationBudget::Path(PathPoints points) {
    // The coordinate check comes first, so a path it rejects is not charged at all.
    RenderNumbers::Path(points);
    if (points.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        throw std::overflow_error("Arithmetic operation resulted in an overflow.");
    }
    ReplayPath(static_cast<int32_t>(points.size()));
}

void OperationBudget::ReplayPath(int32_t pointCount) {
    int64_t bytes;
    // A path of 10 points costs 10 * 128 + 256 = 1536 bytes.
    if (__builtin_mul_overflow(int64_t{pointCount}, kBytesPerPathPoint, &bytes) ||
        __builtin_add_overflow(bytes, kBytesPerPath, &bytes)) {
        throw std::overflow_error("Arithmetic operation resulted in an overflow.");
    }
    accounting_->Reserve(bytes);
}

}  // namespace daduz
