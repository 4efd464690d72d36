#include "core/document/CompleteValues.h"

#include "core/document/MediaRules.h"

namespace daduz {

void CompleteValues::Validate(const JsonValue& document) {
    DocumentValues::Validate(document, [](const JsonValue& image) {
        // Only the verdict matters here.
        MediaRules::Verify(image);
    });
}

}  // namespace daduz
