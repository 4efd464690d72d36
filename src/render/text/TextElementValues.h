#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/json/Json.h"

namespace daduz {

// Text properties of a label element (the element may be absent). Missing or null keys
// take their default; a string or number of the wrong type is the value reader's error.
class TextElementValues {
  public:
    // A boolean property as authoring reads it (INVALID_DOCUMENT for a non-boolean).
    static bool Flag(const JsonValue* element, std::string_view key, bool fallback);
    static std::optional<std::string> String(const JsonValue* element, std::string_view key);
    static double Number(const JsonValue* element, std::string_view key, double fallback);
};

}  // namespace daduz
