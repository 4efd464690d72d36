#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/HostJsonShape.h"

namespace daduz {

// One page of a software print plan.
class PrintPagePlan {
  public:
    PrintPagePlan(double WidthMM, double HeightMM, std::optional<std::string> SceneDigest,
                  int32_t Copies = 1);

    double WidthMM() const { return WidthMM_; }
    double HeightMM() const { return HeightMM_; }
    const std::optional<std::string>& SceneDigest() const { return SceneDigest_; }
    int32_t Copies() const { return Copies_; }

    // Equal over every member; lists and maps only when they are the same object.
    friend bool operator==(const PrintPagePlan& a, const PrintPagePlan& b);
    size_t Hash() const;
    // "PrintPagePlan { member = value, ... }".
    std::string ToString() const;

  private:
    double WidthMM_;
    double HeightMM_;
    std::optional<std::string> SceneDigest_;
    int32_t Copies_;
};

using PrintPagePlanArray = std::vector<PrintPagePlan>;

template <>
struct HostJsonShape<PrintPagePlan> {
    static const HostJsonRecordEntry<PrintPagePlan>& Entry();
};

}  // namespace daduz
