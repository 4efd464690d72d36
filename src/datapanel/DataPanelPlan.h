#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "data/TableData.h"
#include "datapanel/DaduzCodes.h"
#include "datapanel/SourceCards.h"

namespace daduz {

// What the data block shows for the open label, row by row, worked out without a widget:
// the source cards, the "Честный знак" card, and the fields of the joined table under
// their sources' headers with the preview row's values.
class DataPanelPlan {
  public:
    static constexpr const char* kNoLabel = "Нет открытой этикетки";
    static constexpr const char* kNoLabelHint = "Откройте или создайте этикетку";
    static constexpr const char* kUnreadableHint =
        "Не удалось прочитать источник. Нажмите «+» и подключите его заново.";
    static constexpr const char* kMissing = "нет в источнике";
    static constexpr const char* kMissingTip = "Поля нет в источнике данных. Выберите другое поле.";

    enum class Kind {
        Placeholder,   // no label open
        EmptySources,  // a label with no source and no codes
        FieldButton,   // a column or marking-code field of such a label: Id its id
        Source,        // a source card
        Codes,         // the "Честный знак" card
        FieldsHeader,
        Group,         // a group header: Id, Icon, Title, Choose
        Hint,
        Reading,       // the table is being read: a spinner in place of its fields
        Field,         // a field row
    };
    struct Entry {
        Kind Type = Kind::Hint;
        std::string Id;
        std::string Icon;
        std::string Title;
        std::vector<std::string> Lines;
        std::optional<std::string> Problem;
        std::optional<std::string> RefreshCaption;
        std::optional<std::string> Tip;
        // A field's value; none for a column the table lacks.
        std::optional<std::string> Value;
        std::optional<std::string> Caption;
        int64_t Uses = 0;
        // A field's note dot: true for an error, false for a warning, none without one.
        std::optional<bool> Note;
        bool Selected = false;
        bool Market = false;
        bool Main = false;
        bool Refreshable = false;
        bool Choose = false;
        // The value is a real marking code: shown, and kept off every trace.
        bool Secret = false;
        bool operator==(const Entry&) const = default;
    };

    // A source card as the window worked it out (its files and descriptions are read there).
    struct Source {
        std::string Id;
        bool Market = false;
        std::string Icon;
        SourceCards::Card Card;
        std::optional<std::string> Problem;
        std::optional<std::string> RefreshCaption;
        std::optional<std::string> Path;
    };
    enum class Read { None, Pending, Failed, Ready };

    struct Inputs {
        const JsonValue* Label = nullptr;
        std::optional<Source> Main;
        std::vector<Source> Extras;
        Read Table = Read::None;
        const TableData* Joined = nullptr;
        const std::map<std::string, std::string>* JoinMap = nullptr;
        int32_t Row = 0;
        // The label's code files (what the card counts) and its code rows.
        bool HasCodeFiles = false;
        std::vector<std::string> CodeLines;
        bool CodesRefreshable = false;
        std::vector<DaduzCodes::Row> CodeRows;
        // The first free code of a GTIN; none when there is none or the store is unread.
        std::function<std::optional<std::string>(const std::string& gtin)> Sample;
        std::map<std::string, bool, std::less<>> ColumnNotes;
        std::optional<std::string> SelectedSource;
        bool HonestSelected = false;
        std::optional<std::string> HighlightedField;
        std::optional<std::string> HighlightedVariable;
    };
    struct Plan {
        std::vector<Entry> Entries;
        // The chosen table's distinct columns, in table order.
        std::vector<std::string> Columns;
        // The elements the canvas highlights.
        std::set<std::string> Highlight;
    };
    static Plan Build(const Inputs& in);

    // The name of the field row of a GTIN's marking codes.
    static std::string HonestRow(const std::string& gtin);
};

}  // namespace daduz
