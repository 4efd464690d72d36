#include "output/OutputPreparation.h"

#include <optional>

#include "editor/BarcodePreflight.h"
#include "render/text/TextShaperPool.h"

namespace daduz {

Scene OutputPreparation::Preflight(const JsonValue& document) {
    const TextShaperPool::Lease shaper = owner_.Shapers()->Take();
    return owner_.SceneBuilder()(document, *shaper);
}

std::vector<std::string> OutputPreparation::BarcodeErrors(const JsonValue& document) {
    const int32_t dpi = owner_.Preflight().Resolve(std::nullopt);
    const TextShaperPool::Lease shaper = owner_.Shapers()->Take();
    std::vector<std::string> errors;
    for (const BarcodeIssue& issue : BarcodePreflight::Issues(document, dpi, shaper.get())) {
        if (issue.Level == "error") {
            errors.push_back(issue.Message);
        }
    }
    return errors;
}

}  // namespace daduz
