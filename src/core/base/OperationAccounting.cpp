/*
 * Keeps a byte total that Reserve raises and Release lowers; both check before they write, so a
 * call that throws leaves it unchanged.
 */
#include "core/base/OperationAccounting.h"

#include <stdexcept>

#include "core/base/Errors.h"

namespace daduz {

OperationAccounting& OperationAccounting::Reserve(int64_t bytes) {
    if (bytes < 0) {
        throw PraloError("OPERATION_STAGING_CAP", "");
    }
    int64_t sum;
    if (__builtin_add_overflow(total_, bytes, &sum)) {
        throw std::overflow_error("Arithmetic operation resulted in an overflow.");
    }
    // Reaching the cap exactly is allowed: with 134,217,727 reserved, one more byte fits.
    if (sum > kCap) {
        throw PraloError("OPERATION_STAGING_CAP", "");
    }
    total_ = sum;
    return *this;
}

void OperationAccounting::Release(int64_t bytes) {
    if (bytes < 0 || bytes > total_) {
        throw std::logic_error("Invalid operation-accounting lease");
    }
    total_ -= bytes;
}

}  // namespace daduz
