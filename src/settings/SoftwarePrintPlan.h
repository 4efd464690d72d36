#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "settings/HostJsonShape.h"
#include "settings/PrintPagePlan.h"
#include "settings/Shared.h"

namespace daduz {

// The plan of a software (system or PDF) print: its pages in print order.
class SoftwarePrintPlan {
  public:
    SoftwarePrintPlan(std::optional<Shared<PrintPagePlanArray>> Pages, std::string Scale = "100%",
                      double MarginMM = 0, std::string Purpose = "daduz");

    const std::optional<Shared<PrintPagePlanArray>>& Pages() const { return Pages_; }
    const std::string& Scale() const { return Scale_; }
    double MarginMM() const { return MarginMM_; }
    const std::string& Purpose() const { return Purpose_; }

    // Equal over every member; lists and maps only when they are the same object.
    friend bool operator==(const SoftwarePrintPlan& a, const SoftwarePrintPlan& b);
    size_t Hash() const;
    // "SoftwarePrintPlan { member = value, ... }".
    std::string ToString() const;

  private:
    std::optional<Shared<PrintPagePlanArray>> Pages_;
    std::string Scale_;
    double MarginMM_;
    std::string Purpose_;
};

template <>
struct HostJsonShape<SoftwarePrintPlan> {
    static const HostJsonRecordEntry<SoftwarePrintPlan>& Entry();
};

}  // namespace daduz
