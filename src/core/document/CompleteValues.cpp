#include "core/document/CompleteValues.h"

#include "core/document/MediaRules.h"

namespace daduz {

void CompleteValues::Validate(const JsonValue& document) {
    ValidateMeasured(document);
}

size_t CompleteValues::ValidateMeasured(const JsonValue& document, const JsonValue* checked) {
    return DocumentValues::ValidateMeasured(
        document,
        [](const JsonValue& image) {
            // Only the verdict matters here.
            MediaRules::Verify(image);
        },
        checked);
}

}  // namespace daduz
