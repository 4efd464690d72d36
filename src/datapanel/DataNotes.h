#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

class TableData;

// One group of notes on a label's table: what will come out wrong when it is printed.
struct DataNoteGroup {
    struct Line {
        std::string Text;
        int32_t Row = -1;  // the 0-based table row; -1 for a line about every row
        bool operator==(const Line&) const = default;
    };
    std::string Kind;  // "mismatch", "empty", "duplicate" or "nofree"
    bool Error = false;
    std::string Title;
    std::string Explain;
    std::vector<Line> Rows;
    std::vector<std::string> Columns;

    bool AllRows() const { return Rows.size() == 1 && Rows.front().Row < 0; }
    bool operator==(const DataNoteGroup&) const = default;
};

using DataNoteGroups = std::vector<DataNoteGroup>;

// The checks of a label against its table before printing, and every text the data panel
// shows of them: the badge, the popover's lines and the saved list. Pure: they read the
// label and the table and change nothing.
class DataNotes {
  public:
    static constexpr const char* kHeading = "Замечания к данным";
    static constexpr const char* kSave = "Сохранить список";
    static constexpr const char* kPrintable = "Печать доступна";
    static constexpr const char* kShow = "Показать";
    static constexpr const char* kBadgePrefix = "editor.left.data.notes.";
    static constexpr const char* kPopoverId = "editor.left.data.notes.popover";
    static constexpr const char* kScrollId = "editor.left.data.notes.scroll";
    static constexpr const char* kSaveId = "editor.left.data.notes.save";
    static constexpr const char* kDuplicateQuestion = "Одинаковые штрихкоды у разных товаров.";
    static constexpr const char* kEmptyQuestion = "Пустые значения полей.";
    static constexpr const char* kContinue = "Продолжить печать?";
    // The popover lists this many lines of a group; the saved file has them all.
    static constexpr size_t kShownLines = 200;
    static constexpr size_t kSaveLimit = 67'108'864;

    // "mismatch", "empty" and "duplicate" groups, in that order; `shop` words them for
    // goods of a marketplace. The panel passes the table with its withheld cells applied.
    static DataNoteGroups SourceNoteGroups(const JsonValue& label, const TableData& table, bool shop);
    // At most one "nofree" group; `hasFree` is asked once per distinct GTIN.
    using FreeTest = std::function<bool(const std::string& gtin)>;
    static DataNoteGroups HonestNoteGroups(const JsonValue& label, const TableData* table,
                                           const FreeTest& hasFree);

    // The plain notes of the print confirmations: one per repeated barcode value, one per
    // text element and column with empty cells.
    static std::vector<std::string> DuplicateBarcodeNotes(const JsonValue& label,
                                                          const TableData& table, bool shop);
    static std::vector<std::string> EmptyValueNotes(const JsonValue& label, const TableData& table);
    // The confirmation's text: the question's heading, the notes, "Продолжить печать?";
    // none without notes.
    static std::optional<std::string> Confirmation(std::string_view heading,
                                                   const std::vector<std::string>& notes);

    // The 14-digit GTIN of a product barcode (8 or 12 to 14 digits, a good check digit,
    // not a number for internal use); none otherwise.
    static std::optional<std::string> ProductGtin(std::string_view text);
    // "a", "a и b", "a, b и c", and past five "a, b, c, d, e и ещё N".
    static std::string Listed(const std::vector<std::string>& items);
    // The table's rows when a group is about all of them, else the distinct rows noted.
    static int64_t NoteRowCount(const DataNoteGroups& groups, const TableData& table);

    // The data panel's column notes: the columns an error group is about.
    static void ColumnNotes(const DataNoteGroups& groups,
                            const std::function<void(const std::string& column)>& mark);

    // The badge on a source's card.
    struct Badge {
        std::string Id;
        std::string Text;  // "! " + count
        bool Error = false;
        int64_t Count = 0;
        std::string Tip;
        std::string Accessible;
    };
    // None without groups; the count is the rows noted with a table, else the lines.
    static std::optional<Badge> NoteBadge(std::string_view key, const DataNoteGroups& groups,
                                          const TableData* table);
    // "строка", "строки" or "строк" for the count.
    static std::string_view RowWord(int64_t count);

    // What the popover shows of the groups.
    struct Line {
        std::string Left;
        std::string Middle;
        int32_t Row = -1;
        std::string ShowId;  // empty when the line has no "Показать"
    };
    struct Group {
        std::string Title;
        bool Error = false;
        std::string Count;  // "все" for a group about every row
        std::string Explain;
        std::vector<Line> Lines;
        std::string More;  // "И ещё N. …" past the lines shown
        bool Open = false;
    };
    static std::vector<Group> Popover(const DataNoteGroups& groups, bool labelOpen);
    static std::string Subtitle(std::string_view title, int64_t count);
    static const char* Arrow(bool open) { return open ? "⌄" : "›"; }
    // A line split at its first " — " found after its first character.
    static std::pair<std::string, std::string> Split(std::string_view text);

    // The saved list: the heading with the title, then every group with all its lines.
    static std::string SaveText(std::string_view title, const DataNoteGroups& groups);
    // "Замечания к данным — " + title + ".txt", the title made one file's name.
    static std::string SaveName(std::string_view title);
    // Writes the list to the file the save panel gave: an empty path is a file without a
    // local path (LOCAL_FILE_REQUIRED); the path is checked for writing, then written whole
    // or not at all, at most kSaveLimit bytes.
    static void WriteList(const std::string& chosen, std::string_view title, const DataNoteGroups& groups);
};

}  // namespace daduz
