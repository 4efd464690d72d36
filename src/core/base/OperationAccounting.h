#pragma once

#include <cstdint>

namespace daduz {

// The running total of bytes one operation has staged (a table read, a scene build, an
// image decode), capped at 128 MiB per operation. Not thread-safe: one operation, one
// thread at a time.
class OperationAccounting {
public:
    static constexpr int64_t kCap = 134'217'728;

    // OPERATION_STAGING_CAP for a negative count or past the cap; std::overflow_error
    // when the sum does not fit in 64 bits.
    OperationAccounting& Reserve(int64_t bytes);
    // std::logic_error "Invalid operation-accounting lease" for a negative count or more
    // than is reserved.
    void Release(int64_t bytes);
    int64_t Total() const { return total_; }

private:
    int64_t total_ = 0;
};

}  // namespace daduz
