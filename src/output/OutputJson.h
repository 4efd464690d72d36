#pragma once

#include <string>
#include <string_view>

#include "core/json/Json.h"

namespace daduz::output {

// A member that is text, or the empty text for anything else (labels and records are read
// as they come, not validated again).
inline std::string TextOf(const JsonValue& object, std::string_view key) {
    const JsonValue* value = object.IsObject() ? object.Find(key) : nullptr;
    return value && value->IsString() ? value->AsString() : std::string();
}

}  // namespace daduz::output
