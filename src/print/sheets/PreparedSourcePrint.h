#pragma once

#include <cstdint>
#include <vector>

#include "settings/Shared.h"
#include "settings/SoftwarePrintPlan.h"

namespace daduz {

// A planned data-source print: the software print plan and, per page, the index of the
// source record the page was made from.
class PreparedSourcePrint {
  public:
    PreparedSourcePrint(SoftwarePrintPlan plan, Shared<std::vector<int32_t>> sourceIndices)
        : plan_(std::move(plan)), sourceIndices_(std::move(sourceIndices)) {}

    const SoftwarePrintPlan& Plan() const { return plan_; }
    const Shared<std::vector<int32_t>>& SourceIndices() const { return sourceIndices_; }

    // The index list compares by identity, as the plan's page list does.
    friend bool operator==(const PreparedSourcePrint&, const PreparedSourcePrint&) = default;

  private:
    SoftwarePrintPlan plan_;
    Shared<std::vector<int32_t>> sourceIndices_;
};

}  // namespace daduz
