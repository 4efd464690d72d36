/*
 * Runs the shared document rules with MediaRules::Verify as the picture check; the callback
 * returns nothing, so a refused picture can stop the validation only by an exception.
 */
#include "core/document/CompleteValues.h"

#include "core/document/MediaRules.h"

namespace daduz {

void CompleteValues::Validate(const JsonValue& document) {
    ValidateMeasured(document);
}

size_t CompleteValues::ValidateMeasured(const JsonValue& document, const JsonValue* checked,
                                        std::optional<size_t> checkedLength) {
    return DocumentValues::ValidateMeasured(
        document,
        [](const JsonValue& image) {
            // Only the verdict matters here.
            MediaRules::Verify(image);
        },
        checked, checkedLength);
}

}  // namespace daduz
