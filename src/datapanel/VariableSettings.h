#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/culture/PrintMoment.h"
#include "core/json/Json.h"

namespace daduz {

class FieldCounterStore;

// The "Переменные" block of the data panel without a toolkit: its rows, the settings under
// an open row and the one-edit changes they make, adding and deleting a variable.
class VariableSettings {
  public:
    static constexpr const char* kAddId = "editor.left.data.var.add";
    static constexpr const char* kAddTip = "Добавить переменную";
    static constexpr const char* kAddMenuId = "editor.left.data.var.add.menu";
    static constexpr const char* kBlockId = "editor.left.data.var.block";
    static constexpr const char* kBlockTitle = "Переменные";
    static constexpr const char* kRowMenuId = "editor.left.data.var.menu";
    static constexpr const char* kDeleteId = "editor.left.data.var.delete";
    static constexpr const char* kDeleteQuestion = "Удалить переменную?";
    static constexpr const char* kDeleteButton = "Удалить";
    static constexpr const char* kNoValue = "—";
    static constexpr int64_t kMaxAmount = 3650;
    static constexpr int64_t kMaxDigits = 12;

    // "ДД.ММ.ГГГГ" for "dd.MM.yyyy" …; any other format is its own title.
    static std::string FormatTitle(std::string_view format);
    // The stopwatch mark's pen for a mark of size s.
    static double VarMarkPen(double size);

    // One row of the block: a variable of the label, or a placeholder ("new:" + kind) for a
    // kind the label has none of, carrying the record a new one would get.
    struct Row {
        std::string Id;
        std::string Name;
        JsonValue Record;
        bool Placeholder = false;
        int64_t Uses = 0;
    };
    static std::vector<Row> Rows(const JsonValue& document);
    // "editor.left.data.var." + row id + suffix.
    static std::string ControlId(std::string_view rowId, std::string_view suffix = {});

    // What a row shows: a counter the number its next label gets (the store's when the
    // label has it, else its start), a date or time at the moment; "—" when it cannot be
    // worked out.
    static std::string Value(const JsonValue& document, const JsonValue& variable,
                             const FieldCounterStore& store, const PrintMoment& moment);
    // The same with the counters' shown numbers at hand (one read of the store for a
    // whole block).
    using Numbers = std::function<int64_t(const JsonValue& counter)>;
    static std::string Value(const JsonValue& document, const JsonValue& variable,
                             const Numbers& shown, const PrintMoment& moment);
    // What the store shows for each counter, read once: a store that cannot be read
    // shows the start numbers.
    static Numbers ShownNumbers(const FieldCounterStore& store);

    // A typed whole number by the Russian rules whatever the process locale: blanks
    // around, a leading sign, ASCII digits. None when it does not read or equals what the
    // field showed. A number past 64 bits reads as the largest one, so that it is refused
    // as too big rather than ignored.
    static std::optional<int64_t> Take(std::string_view text, int64_t shown);
    // Why a typed number cannot be kept by `record` (a shelf life past its unit's maximum,
    // a counter's next number past the counter ceiling, a step past its largest), in the
    // words the field dialogs use; none when it can. Numbers below a setting's low end are
    // raised by With instead.
    static std::optional<std::string> Refusal(const JsonValue& record, std::string_view suffix, int64_t typed);

    // The record with one setting changed (".amount", ".unit", ".format", ".start",
    // ".step", ".digits"), numbers kept within their limits.
    static JsonValue With(const JsonValue& record, std::string_view suffix, const JsonValue& value);
    // The stored change as one edit: the record with the same id taken out of
    // "variables" and the changed one appended. InvalidDataError with the field-limit text
    // for a 65th variable; the document rules' failure (an amount past its unit's maximum)
    // leaves the tree as it was. True when the variable is new.
    static bool Store(JsonValue& tree, const JsonValue& changed);

    // A new variable of a block kind, named from the kind's default name, appended as one
    // edit; the field-limit failure at 64. Returns its id.
    static std::string Add(JsonValue& tree, std::string_view kind);

    // Deleting a variable as one edit: its token taken out of every text (the spaces
    // where it stood closed up, the text trimmed, a text left empty removed) and replaced
    // in barcodes by `replacement`; the record removed, "variables" with it when empty.
    // False when the label has no such variable.
    static bool Delete(JsonValue& tree, std::string_view id, std::string_view replacement);
    // The text without the token, as Delete leaves it.
    static std::string TextWithout(std::string_view text, std::string_view token);
    static std::string DeletedMessage(std::string_view name);

    // The next number of a counter moved from the panel: by compare-and-swap against `seen`,
    // the number the question was asked about. None when stored, else the status text.
    static std::optional<std::string> StoreStart(const FieldCounterStore& store,
                                                 const JsonValue& counter, int64_t start,
                                                 int64_t seen);
};

}  // namespace daduz
