#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/json/Json.h"
#include "data/TableData.h"
#include "queue/PrintChoices.h"
#include "queue/SwitchMap.h"

namespace daduz {

// One line of the print queue: a document tab's label (Row -1) or one row of the current
// label's table. Made anew at every rebuild; what the user sets lives in QueueState or the
// print choices.
struct QueueDaduz {
    // What a rebuild compares of every kept entry comes first, within one cache line.
    std::shared_ptr<const JsonValue> Doc;     // a copy of the tab's label
    std::shared_ptr<const JsonValue> Source;  // the data set record; null without a table
    int32_t Row = -1;
    bool Warn = false;  // never printed
    int64_t Pieces = 0;
    std::string TabId;
    // Shared by the entries of one table: a queue of 100,000 rows holds it once, not a
    // copy an entry.
    std::shared_ptr<const TableData> Table;
    std::shared_ptr<PrintChoices> Choices;    // null for a document entry without rows
    std::string Article;
    int32_t TabRow = -1;  // the tab's row filling a document entry's label
    std::string WarnText;
    // The id, kept by the model once it made the entry: a queue of many rows asks for ids
    // at every rebuild. Empty: made from the fields at each ask.
    std::string Key;

    // Tab id, or tab id "#" source id "#" article "#" row: sorting keeps an entry's switch.
    std::string Id() const;
    // The id as the model kept it, else made into `scratch`.
    const std::string& IdOf(std::string& scratch) const;
    std::string Name() const;
    bool CanPrepare() const { return Pieces > 0 && !Warn; }
};

// The queue's state in the main window; never saved. A run copies it without its kept
// states (`QueueRunRules::Settings`): a field added here joins that copy.
struct QueueState {
    std::string source = "tabs";  // "tabs", a data set id or "ship:" + shop key
    std::string mode = "hand";    // "hand", "same" or "col"
    std::string column;           // the quantity column of "col"
    int32_t same = 10;
    SwitchMap switches;  // entry id -> on; unset is on
    std::map<std::string, int32_t> tabCopies;  // tab id -> copies of a document entry
    // Entry id -> "wait" or "sent". By hash: a run of 100,000 rows sets as many.
    std::unordered_map<std::string, std::string> entryStates;
    std::string current;
    int32_t currentRow = -1;
    int64_t previewStep = 0;
    // Stepwise printing: one entry at a time from the window "Поочерёдная печать".
    bool stepwise = false;
};

// The state pill of an entry: its text and design-token names (no background: empty).
struct QueuePill {
    std::string text;
    std::string tone;
    std::string background;
    bool operator==(const QueuePill&) const = default;
};

// A document tab as the queue sees it.
struct QueueTab {
    std::string id;
    std::shared_ptr<const JsonValue> doc;
    std::shared_ptr<const JsonValue> source;  // the label's chosen data set, or null
    std::optional<TableData> table;           // read from source
    int32_t currentRow = 0;
};

// What a table's row entries took their copies from: while it stays equal, so do the
// copies, and a change of hand-set copies names the rows it touches.
struct QueueCopies {
    std::string mode;
    std::string column;
    RowCopyMap rows;
    // The version of the choices' hand-set copies `rows` was last seen equal to: while the
    // choices keep it, a build needs no walk of a hundred thousand of them.
    std::optional<uint64_t> rowsSeen;
    std::optional<TableData> table;
    bool unbound = false;
    bool done = false;
    // What the last build worked out again of the entries it was given back: every entry
    // (also when it made them anew), or only those at `redone`, none when it is empty.
    bool allRedone = true;
    std::vector<size_t> redone;
    // Set by a caller that changed hand-set copies and nothing else of them since the last
    // build: the rows it changed. Then only these are compared with the stamp, not every
    // row of a large table. Every build clears it.
    std::optional<std::vector<int32_t>> touched;
    // The row order the entries were built in, what it came from and the entries' buffer:
    // while the same entries come back over the same table, filters and sort, the order is
    // neither worked out nor checked against every entry again.
    std::vector<int32_t> order;
    std::map<std::string, std::set<std::string>> filters;
    std::string sortColumn;
    bool ascending = true;
    const QueueDaduz* entries = nullptr;
};

class QueueModel {
  public:
    static constexpr char kUnbound[] = "Этикетка не связана с таблицей";

    static std::string QuantityWarning(std::string_view problem);
    static bool QueueOn(const QueueState& state, const QueueDaduz& entry);
    static QueuePill QueueStateOf(const QueueState& state, const QueueDaduz& entry);
    // A job of the entry was delivered since the main window opened.
    static bool QueueSent(const QueueState& state, const QueueDaduz& entry);

    // The quantity mode onto the choices: "col" with a column reads it; any other mode
    // freezes what the choices gave into per-row copies (problems as 0).
    static void QueueModeOf(const QueueState& state, PrintChoices& choices, const TableData& table);
    // Whether QueueModeOf works every row's copies out anew from the quantity column: frozen
    // into per-row copies, or a column taken (back, or another). The rows' own copies are
    // then not read.
    static bool CopiesFromColumn(const QueueState& state, const PrintChoices& choices);
    // What building the queue does to a table's choices: every row once, then the mode.
    static void PrepareChoices(const QueueState& state, PrintChoices& choices,
                               const TableData& table);

    // One entry per row of the print table's order, with its copies or warning. The choices
    // are prepared first.
    static std::vector<QueueDaduz> RowEntries(const QueueState& state, const QueueTab& tab,
                                              const std::shared_ptr<PrintChoices>& choices);
    // The same, with the entries of the last build taken over when they are of the same
    // label, data set, table and row order: only their copies are worked out again. `inParts`:
    // a large table's new entries are made in parts side by side, for a caller off the
    // interface thread.
    static std::vector<QueueDaduz> RowEntries(const QueueState& state, const QueueTab& tab,
                                              const std::shared_ptr<PrintChoices>& choices,
                                              std::vector<QueueDaduz>&& previous,
                                              QueueCopies* copies = nullptr, bool inParts = false);
    // A tab's entry; `choicesFor` gives the tab's choices when its table is used and has rows.
    static QueueDaduz DocumentEntry(const QueueState& state, const QueueTab& tab,
                                    const std::function<std::shared_ptr<PrintChoices>()>& choicesFor);

    // The queue's source after the current tab's label: "tabs" when the label has no chosen
    // data set, else that data set (the source mode follows the label's main source).
    // Shipments ("ship:" + shop) stay.
    static void FollowSource(QueueState& state, const std::optional<std::string>& chosenSource);
    // Every entry: one per tab holding a label, or the rows of the current tab's table.
    // `choicesFor` gives a tab's print choices (the print table's own for the current tab).
    static std::vector<QueueDaduz> QueueLabels(
        QueueState& state, const std::vector<QueueTab>& tabs, int32_t current,
        const std::function<std::shared_ptr<PrintChoices>(const QueueTab&)>& choicesFor,
        std::vector<QueueDaduz>&& previous = {}, QueueCopies* copies = nullptr);

    // The entry the screen selects: the first of the current tab (tabs) or of the current
    // row (a data set), else the first; -1 for none. Moving to another id restarts the
    // preview.
    // `hint`: the place to look at first (the last pick), so a large queue is not walked.
    static int32_t PickCurrent(QueueState& state, const std::vector<QueueDaduz>& entries,
                               std::string_view currentTab, int32_t hint = -1);

    // The first join conflict of the switched-on entries' rows (a document entry's tab row),
    // in entry order; none when their rows have none. It stops printing.
    static std::optional<std::string> QueueJoinConflict(const QueueState& state,
                                                        const std::vector<QueueDaduz>& entries);

    // The document printed for the entry: its label, filled with its row when it has one.
    static JsonValue QueueDocument(const QueueDaduz& entry);
};

}  // namespace daduz
