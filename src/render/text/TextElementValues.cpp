#include "render/text/TextElementValues.h"

#include "core/document/AuthoringValues.h"
#include "core/json/ValueRules.h"

namespace daduz {

namespace {

const JsonValue* Present(const JsonValue* element, std::string_view key) {
    if (element == nullptr || !element->IsObject()) {
        return nullptr;
    }
    const JsonValue* v = element->Find(key);
    return v == nullptr || v->IsNull() ? nullptr : v;
}

}  // namespace

bool TextElementValues::Flag(const JsonValue* element, std::string_view key, bool fallback) {
    return element == nullptr ? fallback : AuthoringValues::Flag(*element, key, fallback);
}

std::optional<std::string> TextElementValues::String(const JsonValue* element,
                                                     std::string_view key) {
    if (Present(element, key) == nullptr) {
        return std::nullopt;
    }
    return ValueRules::S(*element, key);
}

double TextElementValues::Number(const JsonValue* element, std::string_view key, double fallback) {
    return Present(element, key) == nullptr ? fallback : ValueRules::N(*element, key);
}

}  // namespace daduz
