/*
 * Builds a document's scene and collects its barcode errors, each with a text shaper leased from a
 * pool for the length of the call. The member BarcodeErrors only chooses the resolution and the
 * owner's pool, then hands over to the static one.
 */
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
    return BarcodeErrors(document, owner_.Preflight().Resolve(std::nullopt), *owner_.Shapers());
}

std::vector<std::string> OutputPreparation::BarcodeErrors(const JsonValue& document, int32_t dpi,
                                                          TextShaperPool& shapers) {
    const TextShaperPool::Lease shaper = shapers.Take();
    std::vector<std::string> errors;
    for (const BarcodeIssue& issue : BarcodePreflight::Issues(document, dpi, shaper.get())) {
        // Lesser issues are dropped, so an empty list means no errors, not no issues.
        if (issue.Level == "error") {
            errors.push_back(issue.Message);
        }
    }
    return errors;
}

}  // namespace daduz
