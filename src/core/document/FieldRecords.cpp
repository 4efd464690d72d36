/*
 * Builds the records of new label fields and the Russian texts shown around them. The kind strings
 * tie the parts together: KindTable, New and Caption each spell them out separately, so a new kind
 * has to be added to each that should know it. New stores the name as given, so a name is unique
 * only if UniqueName was asked first.
 */
#include "core/document/FieldRecords.h"

#include <algorithm>

#include "core/base/Guid.h"
#include "core/culture/CountWords.h"
#include "core/document/DocumentFields.h"
#include "core/json/ValueRules.h"

namespace daduz {

const std::array<FieldRecords::KindRow, 6>& FieldRecords::KindTable() {
    static constexpr std::array<KindRow, 6> kTable = {{
        {"printDate", "Дата печати", "Дата печати"},
        {"printTime", "Время печати", "Время печати"},
        {"bestBefore", "Годен до", "Годен до (дата + срок)"},
        {"counter", "Номер", "Счётчик"},
        {"column", "Столбец", "Столбец таблицы"},
        {"honestSign", "Код Честного знака", "Код «Честного знака»"},
    }};
    return kTable;
}

// An unknown kind is not refused: its record has just the id, name and kind.
JsonValue FieldRecords::New(std::string_view kind, std::string_view name) {
    JsonValue field = JsonValue::MakeObject();
    field.Set("id", JsonValue::String(Guid::New().Hyphenated()));
    field.Set("name", JsonValue::String(std::string(name)));
    field.Set("kind", JsonValue::String(std::string(kind)));
    if (kind == "printDate") {
        field.Set("format", JsonValue::String("dd.MM.yyyy"));
    } else if (kind == "printTime") {
        field.Set("format", JsonValue::String("HH:mm"));
    } else if (kind == "bestBefore") {
        field.Set("format", JsonValue::String("dd.MM.yyyy"));
        field.Set("offsetAmount", JsonValue::Number(12));
        field.Set("offsetUnit", JsonValue::String("months"));
    } else if (kind == "counter") {
        field.Set("start", JsonValue::Number(1));
        field.Set("step", JsonValue::Number(1));
        field.Set("digits", JsonValue::Number(4));
    } else if (kind == "column") {
        field.Set("column", JsonValue::String(""));
        field.Set("sample", JsonValue::String(""));
    } else if (kind == "honestSign") {
        field.Set("gtin", JsonValue::String(""));
    }
    return field;
}

// The views point at string literals, so they stay valid. For a counter this is the table's title,
// not its default name.
std::string_view FieldRecords::Caption(std::string_view kind) {
    if (kind == "printDate") return "Дата печати";
    if (kind == "printTime") return "Время печати";
    if (kind == "bestBefore") return "Годен до";
    if (kind == "counter") return "Счётчик";
    return {};
}

std::string FieldRecords::UniqueName(const std::vector<const JsonValue*>& fields, std::string_view proposed) {
    const auto used = [&](const std::string& name) {
        return std::any_of(fields.begin(), fields.end(),
                           [&](const JsonValue* f) { return ValueRules::S(*f, "name") == name; });
    };
    std::string name(proposed);
    // The number is added to the proposed name, not to the last one tried: with "Номер" and "Номер
    // 2" taken the result is "Номер 3", while proposing a taken "Номер 2" gives "Номер 2 2".
    for (int n = 2; used(name); ++n) {
        name = std::string(proposed) + " " + std::to_string(n);
    }
    return name;
}

std::string FieldRecords::LimitText() {
    const int64_t limit = int64_t(DocumentFields::kMaxVariables);
    // The number and the form of the noun both follow kMaxVariables, so the message stays right if
    // the limit changes.
    return "На этикетке уже " + std::to_string(limit) + " " +
           std::string(CountWords::Word(limit, "поле", "поля", "полей")) +
           ". Удалите ненужное поле, чтобы добавить новое.";
}

std::optional<std::string> FieldRecords::CounterBackQuestion(const JsonValue& counter,
                                                             int64_t number, int64_t current) {
    if (number >= current)
        return std::nullopt;
    const std::string n = DocumentFields::CounterText(counter, number);
    std::string text = "Уменьшить следующий номер?\n";
    // The current number is the next one to be given out, so the range in doubt ends at current -
    // 1. Going from 10 to 9 names only 9; going from 10 to 7 names 7 to 9.
    if (number == current - 1) {
        text += "Номер " + n +
                " уже мог быть на напечатанной этикетке. Следующая этикетка получит тот же номер.";
    } else {
        text += "Номера " + n + "\u2013" + DocumentFields::CounterText(counter, current - 1) +
                " уже могли быть на напечатанных этикетках. Счётчик снова начнёт с " + n + ".";
    }
    return text;
}

}  // namespace daduz
