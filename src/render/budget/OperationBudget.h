#pragma once

#include <cstdint>

#include "core/base/OperationAccounting.h"
#include "render/budget/ITextBudget.h"

namespace daduz {

// The standard budget of one rendering operation: every charge goes to one
// OperationAccounting, capped at 128 MiB. Nothing reserved is given back; the reservations
// end with the operation. One operation, one thread; no lock.
class OperationBudget final : public ITextBudget {
  public:
    // Charges a fresh accounting of its own.
    OperationBudget() : accounting_(&own_) {}
    // Charges `accounting`, which must outlive the budget.
    explicit OperationBudget(OperationAccounting& accounting) : accounting_(&accounting) {}
    OperationBudget(const OperationBudget&) = delete;
    OperationBudget& operator=(const OperationBudget&) = delete;

    static constexpr int64_t kBytesPerPathPoint = 128;
    static constexpr int64_t kBytesPerPath = 256;

    // OPERATION_STAGING_CAP when negative or past the cap.
    void Reserve(int64_t bytes) override;
    void Path(PathPoints points) override;
    // Reserves 128 bytes a point plus 256.
    void ReplayPath(int32_t pointCount) override;

    const OperationAccounting& Accounting() const { return *accounting_; }

  private:
    OperationAccounting own_;
    OperationAccounting* accounting_;
};

}  // namespace daduz
