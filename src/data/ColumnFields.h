#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// The label's column fields (variables of kind "column") as the table windows change them.
// Each change is one edit of the label's tree, so the editor takes it back in one undo step.
class ColumnFields {
  public:
    // The names of the column fields bound to `column`.
    static std::vector<std::string> FieldsOf(const JsonValue& document, std::string_view column);
    // FieldsOf for every bound column at once, in one walk of the fields.
    using ByColumn = std::map<std::string, std::vector<std::string>, std::less<>>;
    static ByColumn FieldsByColumn(const JsonValue& document);
    // Removes every field bound to the column, the key "variables" when none is left, and
    // their tokens from the texts and barcode values that held one (those texts trimmed of
    // surrounding white space); every other element stays byte for byte. False when the
    // column had no field (nothing changed).
    static bool Remove(JsonValue& document, std::string_view column);
    // Binds the fields of `from` to `to`; names and tokens stay. False when none was bound.
    static bool Replace(JsonValue& document, std::string_view from, std::string_view to);

    static std::string RemovedMessage(std::string_view column);
    static std::string ReplacedMessage(std::string_view from, std::string_view to);

    // The field menu: (key, text) pairs in order; empty means no menu.
    using Items = std::vector<std::pair<std::string, std::string>>;
    static Items MenuItems(bool missing, const std::vector<std::string>& candidates,
                           int useCount);

    // The data set a column comes from: the joined table named for it in the join map
    // (that record must be in the library), else the main record.
    static const JsonValue& ColumnSource(
        std::string_view column, const JsonValue& main, const std::vector<JsonValue>& library,
        const std::map<std::string, std::string, std::less<>>& joinMap);
};

}  // namespace daduz
