/*
 * Reads label text properties through the JSON value readers, adding a default for an element that
 * is absent.
 */
#include "render/text/TextElementValues.h"

#include "core/document/AuthoringValues.h"
#include "core/json/ValueRules.h"

namespace daduz {

namespace {

// The element may be absent, or not an object: then nothing is given.
bool Given(const JsonValue* element, std::string_view key) {
    return element != nullptr && element->IsObject() && ValueRules::Present(*element, key);
}

}  // namespace

// An element that is present but not an object still goes to the authoring reader, unlike in
// String and Number, which treat it as giving nothing.
bool TextElementValues::Flag(const JsonValue* element, std::string_view key, bool fallback) {
    return element == nullptr ? fallback : AuthoringValues::Flag(*element, key, fallback);
}

std::optional<std::string> TextElementValues::String(const JsonValue* element,
                                                     std::string_view key) {
    if (!Given(element, key)) {
        return std::nullopt;
    }
    return ValueRules::S(*element, key);
}

double TextElementValues::Number(const JsonValue* element, std::string_view key, double fallback) {
    return Given(element, key) ? ValueRules::N(*element, key) : fallback;
}

}  // namespace daduz
