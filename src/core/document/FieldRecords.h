#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// New label fields as the program makes them: the record of each kind with its starting
// values, names made unique on the label, and the per-label limit's message.
class FieldRecords {
  public:
    // A field of one of the six kinds with a new id, the name and the kind's starting
    // values ("column" and "sample" empty for a column, "gtin" empty for a marking code).
    static JsonValue New(std::string_view kind, std::string_view name);
    // The kind's caption for the four kinds that need no data ("Дата печати", "Время
    // печати", "Годен до", "Счётчик"); empty for any other kind.
    static std::string_view Caption(std::string_view kind);
    // The proposed name, or it with " 2", " 3", ... when a field has it (exact comparison).
    static std::string UniqueName(const std::vector<const JsonValue*>& fields, std::string_view proposed);
    // "На этикетке уже 64 поля. Удалите ненужное поле, чтобы добавить новое."
    static std::string LimitText();
};

}  // namespace daduz
