#pragma once

#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// Which element members the user may edit for each kind, how boolean members read with
// their defaults, and whether an element can be edited at all.
class AuthoringValues {
  public:
    // The members property edits may set on an element of the kind, in inspector order;
    // empty for a kind without editable members.
    static const std::vector<std::string_view>& Fields(std::string_view kind);
    // The member when present and not null (it must then be a boolean: INVALID_DOCUMENT
    // with the key otherwise). Absent "fillEnabled" is true exactly when the element has a
    // fill whose alpha is above 0.0001; any other absent key gives the default.
    static bool Flag(const JsonValue& element, std::string_view key, bool fallback);
    // Not locked, not hidden and not the label fill.
    static bool Editable(const JsonValue& element);
};

}  // namespace daduz
