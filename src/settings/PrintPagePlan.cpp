#include "settings/PrintPagePlan.h"

#include <utility>

#include "settings/HostJsonRecord.h"

namespace daduz {

PrintPagePlan::PrintPagePlan(double WidthMM, double HeightMM,
                             std::optional<std::string> SceneDigest, int32_t Copies)
    : WidthMM_(WidthMM),
      HeightMM_(HeightMM),
      SceneDigest_(std::move(SceneDigest)),
      Copies_(Copies) {}

const HostJsonRecordEntry<PrintPagePlan>& HostJsonShape<PrintPagePlan>::Entry() {
    static const auto entry = HostJsonRecordOf<PrintPagePlan>(
        "PrintPagePlan", HostJsonMember("WidthMM", &PrintPagePlan::WidthMM),
        HostJsonMember("HeightMM", &PrintPagePlan::HeightMM),
        HostJsonMember("SceneDigest", &PrintPagePlan::SceneDigest),
        HostJsonMember("Copies", &PrintPagePlan::Copies).Default(1));
    return entry;
}

bool operator==(const PrintPagePlan& a, const PrintPagePlan& b) {
    return HostJsonShape<PrintPagePlan>::Entry().Same(a, b);
}

size_t PrintPagePlan::Hash() const {
    return HostJsonShape<PrintPagePlan>::Entry().Hash(*this);
}

std::string PrintPagePlan::ToString() const {
    std::string out;
    HostJsonShape<PrintPagePlan>::Entry().Text(*this, out);
    return out;
}

}  // namespace daduz
