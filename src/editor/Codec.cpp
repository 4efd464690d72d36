/*
 * Turns label bytes into a validated document and exposes the validation by itself.
 */
#include "editor/Codec.h"

#include "core/document/CompleteValues.h"
#include "core/document/DocumentCompat.h"
#include "core/json/StrictJson.h"
#include "core/json/ValueRules.h"

namespace daduz {

JsonValue Codec::Read(std::string_view bytes) {
    JsonValue document = StrictJson::ParseDocument(bytes);
    // Must precede validation, which then judges only what is left after unsupported content is
    // removed.
    DocumentCompat::Strip(document);
    CompleteValues::Validate(document);
    return document;
}

void Codec::Validate(const JsonValue& document) {
    CompleteValues::Validate(document);
}

const std::string& Codec::S(const JsonValue& object, std::string_view key) {
    return ValueRules::S(object, key);
}

}  // namespace daduz
