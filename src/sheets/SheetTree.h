#pragma once

#include <cstdint>
#include <string>

#include "core/json/Json.h"

namespace daduz {

// Reading and changing the parts of a composition tree that has passed validation, so the
// operations on it need not check each member's kind again. A member that is missing or of
// another kind is a programming fault (std::logic_error).
class SheetTree {
  public:
    // A new version 2 root holding `sheet` as its only sheet and no sources.
    static JsonValue Root(JsonValue sheet);
    static JsonValue::Array& Sheets(JsonValue& tree);
    static const JsonValue::Array& Sheets(const JsonValue& tree);
    static JsonValue& Placements(JsonValue& sheet);
    static const JsonValue& Placements(const JsonValue& sheet);
    // The "imported" array, made empty first when it is absent or null.
    static JsonValue& Imported(JsonValue& tree);
    // Cells of the sheet in its orientation.
    static int32_t Cells(const JsonValue& sheet);
    // A placement's key: the cell in decimal.
    static std::string Key(int32_t cell);
    // A copy of the sheet with no placements and no blocked cells: its format alone.
    static JsonValue Blank(const JsonValue& sheet);
    // "sourceCategory", or "native" when absent or null.
    static std::string Category(const JsonValue& placementOrSource);
    // A fresh GUID, hyphenated, lower case.
    static std::string NewId();
};

}  // namespace daduz
