/*
 * Describes a print plan by its optional shared page list and three further values, and routes
 * equality, hash and text output through one static member table that also carries defaults.
 */
#include "settings/SoftwarePrintPlan.h"

#include <utility>

#include "settings/HostJsonRecord.h"

namespace daduz {

SoftwarePrintPlan::SoftwarePrintPlan(std::optional<Shared<PrintPagePlanArray>> Pages,
                                     std::string Scale, double MarginMM, std::string Purpose)
    : Pages_(std::move(Pages)),
      Scale_(std::move(Scale)),
      MarginMM_(MarginMM),
      Purpose_(std::move(Purpose)) {}

const HostJsonRecordEntry<SoftwarePrintPlan>& HostJsonShape<SoftwarePrintPlan>::Entry() {
    // The defaults "100%", 0 and "daduz" repeat the default arguments of the constructor in the
    // header; change both together, or a plan built in code and the table disagree. `Pages` has no
    // default and may be absent, which differs from an empty list.
    static const auto entry = HostJsonRecordOf<SoftwarePrintPlan>(
        "SoftwarePrintPlan",
        HostJsonMember("Pages", &SoftwarePrintPlan::Pages).Kind("PrintPagePlanArray"),
        HostJsonMember("Scale", &SoftwarePrintPlan::Scale).Default(std::string("100%")),
        HostJsonMember("MarginMM", &SoftwarePrintPlan::MarginMM).Default(0),
        HostJsonMember("Purpose", &SoftwarePrintPlan::Purpose).Default(std::string("daduz")));
    return entry;
}

bool operator==(const SoftwarePrintPlan& a, const SoftwarePrintPlan& b) {
    return HostJsonShape<SoftwarePrintPlan>::Entry().Same(a, b);
}

size_t SoftwarePrintPlan::Hash() const {
    return HostJsonShape<SoftwarePrintPlan>::Entry().Hash(*this);
}

std::string SoftwarePrintPlan::ToString() const {
    std::string out;
    HostJsonShape<SoftwarePrintPlan>::Entry().Text(*this, out);
    return out;
}

}  // namespace daduz
