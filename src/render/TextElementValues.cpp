/*
 * Reads optional properties of a JSON element, treating a null element, a non-object, a missing
 * key and a JSON null alike as absent.
 */
#include "render/TextElementValues.h"

#include "core/ValueRules.h"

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

// A present value that is not a boolean also gives the fallback; nothing is converted.
bool TextElementValues::Flag(const JsonValue* element, std::string_view key, bool fallback) {
    const JsonValue* v = Present(element, key);
    return v != nullptr && v->IsBool() ? v->AsBool() : fallback;
}

std::optional<std::string> TextElementValues::String(const JsonValue* element,
                                                     std::string_view key) {
    if (Present(element, key) == nullptr) {
        return std::nullopt;
    }
    // Present has already shown that the element is a non-null object, so it can be dereferenced.
    return ValueRules::S(*element, key);
}

// The fallback covers absence only; a present value of another type is left to ValueRules::N.
double TextElementValues::Number(const JsonValue* element, std::string_view key, double fallback) {
    return Present(element, key) == nullptr ? fallback : ValueRules::N(*element, key);
}

}  // namespace daduz
