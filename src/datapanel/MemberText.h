#pragma once

#include <string>
#include <string_view>

#include "core/json/Json.h"

namespace daduz {

// A string member of a label's node, empty when it is missing or not a string: the checks
// read what is there and never refuse a label.
inline const std::string& MemberText(const JsonValue& node, std::string_view key) {
    static const std::string none;
    const JsonValue* value = node.Find(key);
    return value && value->IsString() ? value->AsString() : none;
}

}  // namespace daduz
