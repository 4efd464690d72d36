#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// New label fields as the program makes them: the record of each kind with its starting
// values, names made unique on the label, and the per-label limit's message.
class FieldRecords {
  public:
    // The kinds in menu order: the default name of a new field and the title of a new one.
    struct KindRow {
        std::string_view Kind;
        std::string_view DefaultName;
        std::string_view Title;
    };
    static const std::array<KindRow, 6>& KindTable();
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
    // The question before a counter's next number goes from `current` down to `number`
    // (numbers that may already be on printed labels); none when it does not go down.
    static std::optional<std::string> CounterBackQuestion(const JsonValue& counter, int64_t number,
                                                          int64_t current);
};

}  // namespace daduz
