/*
 * Builds the print queue from the open tabs: one entry per tab, or one per row of the current
 * tab's table, with its copies or a warning. QueueLabels settles the source first and then hands
 * over to DocumentEntry or RowEntries; both bring the shared PrintChoices in line with the queue
 * state before reading copies. RowEntries can take the last build's entries back and redo just the
 * copies that changed, guided by the stamp in QueueCopies. PickCurrent, QueueStateOf,
 * QueueJoinConflict and QueueDocument work on finished entries, which are tied to the state's
 * switches and send states by their id.
 */
#include "queue/QueueModel.h"

#include <algorithm>

#include "core/base/ParallelFor.h"
#include "data/TableJoin.h"
#include "datapanel/FieldUsers.h"
#include "datapanel/GtinColumns.h"
#include "output/OutputJson.h"
#include "output/OutputRows.h"

namespace daduz {

using output::TextOf;

namespace {

// The size test comes first: without it the subtraction would wrap for a text shorter than the
// ending.
bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Points into the table's own map, so it is valid only as long as that table. Null means the row
// has no conflict.
const std::string* ConflictOf(const TableData& table, int32_t row) {
    const auto found = table.JoinConflicts().find(row);
    return found == table.JoinConflicts().end() ? nullptr : &found->second;
}

// Copies or the warning of one row into the entry.
void TakeCopies(QueueDaduz& entry, const PrintChoices& choices, const TableData& table,
                int32_t row) {
    // A join conflict outranks the quantity: the count is not even looked at.
    if (const std::string* conflict = ConflictOf(table, row)) {
        entry.Pieces = 0;
        entry.Warn = true;
        entry.WarnText = *conflict;
        return;
    }
    const auto [problem, copies] = PrintTable::CopiesOf(choices, table, row);
    if (problem) {
        entry.Pieces = 0;
        entry.Warn = true;
        entry.WarnText = QueueModel::QuantityWarning(*problem);
        return;
    }
    // Hand-set copies can be negative and are cut to 0 here. Warn is not cleared on this path, so
    // an entry used again must be reset first, as RowCopies does.
    entry.Pieces = copies < 0 ? 0 : copies;
}

}  // namespace

// Tab "t1", source "s7", article "A-5" and row 2 give "t1#s7#A-5#2"; the row counts from 0. A
// negative Row means the entry stands for the tab itself. Once Key is set it is returned as it is,
// so later changes to the other fields no longer show in the id.
std::string QueueDaduz::Id() const {
    if (!Key.empty()) {
        return Key;
    }
    if (Row < 0) {
        return TabId;
    }
    return TabId + "#" + (Source ? TextOf(*Source, "id") : std::string()) + "#" + Article + "#" +
           std::to_string(Row);
}

// Spares a string copy when Key is set. The result refers to the entry or to `scratch` and must
// not outlive either.
const std::string& QueueDaduz::IdOf(std::string& scratch) const {
    if (!Key.empty()) {
        return Key;
    }
    scratch = Id();
    return scratch;
}

std::string QueueDaduz::Name() const {
    return Row < 0 ? (Doc ? TextOf(*Doc, "title") : std::string()) : Article;
}

// Shortens a problem text from PrintTable::CopiesOf for the queue: "в столбце «Кол-во» пусто"
// becomes "Нет количества". Negative, fractional and too large numbers share the last answer.
std::string QueueModel::QuantityWarning(std::string_view problem) {
    if (EndsWith(problem, " пусто")) {
        return "Нет количества";
    }
    if (problem.find("не число") != std::string_view::npos) {
        return "Количество — не число";
    }
    if (problem.starts_with("нет столбца")) {
        return "Нет столбца количества";
    }
    return "Неверное количество";
}

// Entries are on unless switched off: an id without a switch counts as on. The early return saves
// building ids while no switch has been set.
bool QueueModel::QueueOn(const QueueState& state, const QueueDaduz& entry) {
    if (state.switches.empty()) {
        return true;
    }
    std::string scratch;
    const auto found = state.switches.find(entry.IdOf(scratch));
    return found == state.switches.end() || found->second;
}

bool QueueModel::QueueSent(const QueueState& state, const QueueDaduz& entry) {
    if (state.entryStates.empty()) {
        return false;
    }
    const auto found = state.entryStates.find(entry.Id());
    return found != state.entryStates.end() && found->second == "sent";
}

// The first reason that applies wins: warning, switched off, zero copies, sent, waiting. A
// switched-off row with a warning therefore shows the warning, and a sent one whose count is now 0
// shows the zero.
QueuePill QueueModel::QueueStateOf(const QueueState& state, const QueueDaduz& entry) {
    if (entry.Warn) {
        return {"⚠ " + entry.WarnText, "WarnText", "WarnBack"};
    }
    if (!QueueOn(state, entry)) {
        return {"Не печатается", "TextMuted", ""};
    }
    if (entry.Pieces <= 0) {
        return {"Количество 0 — не печатается", "TextMuted", ""};
    }
    const auto found = state.entryStates.find(entry.Id());
    if (found != state.entryStates.end() && found->second == "sent") {
        return {"Отправлено", "OkText", "ok"};
    }
    return {"В очереди", "TextMuted", ""};
}

void QueueModel::QueueModeOf(const QueueState& state, PrintChoices& choices,
                             const TableData& table) {
    if (state.mode == "col") {
        // With no column picked yet, the choices keep the mode they had.
        if (!state.column.empty()) {
            choices.CopiesMode = "column";
            choices.CopiesColumn = state.column;
        }
        return;
    }
    if (choices.CopiesMode == "row") {
        return;
    }
    const int32_t rows = static_cast<int32_t>(table.Rows().size());
    // Leaving column mode writes the column's counts into the hand-set copies, so editing starts
    // from the numbers just shown: cells "3" and "abc" become 3 and 0. Earlier hand-set values of
    // these rows are overwritten.
    for (int32_t i = 0; i < rows; ++i) {
        const auto [problem, copies] = PrintTable::CopiesOf(choices, table, i);
        choices.RowCopies[i] = problem ? 0 : copies;
    }
    // Must follow the loop: CopiesOf goes by CopiesMode, and in "row" mode it would read back
    // RowCopies instead of the column.
    choices.CopiesMode = "row";
}

// True exactly when QueueModeOf would change the choices for this state, but without changing
// them. The two conditions have to be kept in step.
bool QueueModel::CopiesFromColumn(const QueueState& state, const PrintChoices& choices) {
    if (state.mode == "col") {
        return !state.column.empty() &&
               (choices.CopiesMode != "column" || choices.CopiesColumn != state.column);
    }
    return choices.CopiesMode != "row";
}

void QueueModel::PrepareChoices(const QueueState& state, PrintChoices& choices,
                                const TableData& table) {
    // The queue decides on and off by state.switches, so rows switched off in the choices are
    // brought back. This writes to the shared object, and its other holders see the change.
    choices.Off.clear();
    choices.Repeat = 1;
    QueueModeOf(state, choices, table);
}

namespace {

// A row entry's copies or warning from the choices.
void RowCopies(QueueDaduz& entry, const PrintChoices& choices, const TableData& table, bool unbound) {
    // Entries of an earlier build come through here again, so an old count or warning has to go
    // first.
    entry.Pieces = 0;
    entry.Warn = false;
    entry.WarnText.clear();
    if (const std::string* conflict = ConflictOf(table, entry.Row)) {
        entry.Warn = true;
        entry.WarnText = *conflict;
    } else if (unbound) {
        // A label that uses no column of the table still gets its count, but the warning is about
        // the missing binding; a problem with the quantity itself is dropped in its favour.
        const int32_t copies = PrintTable::CopiesOf(choices, table, entry.Row).second;
        entry.Pieces = copies < 0 ? 0 : copies;
        entry.Warn = true;
        entry.WarnText = QueueModel::kUnbound;
    } else {
        TakeCopies(entry, choices, table, entry.Row);
    }
}

// Equal pointers spare the deep comparison. Two nulls are the same; a null and a tree are not.
bool SameTree(const std::shared_ptr<const JsonValue>& a, const std::shared_ptr<const JsonValue>& b) {
    return a == b || (a && b && *a == *b);
}

// The copies stamp of a build that worked out `redone` (every entry with `allRedone`).
void StampCopies(QueueCopies& copies, const PrintChoices& c, const TableData& table, bool unbound,
                 bool allRedone, std::vector<size_t> redone) {
    // Records what the counts were worked out from, so the next RowEntries can tell whether they
    // still hold. In column mode the hand-set map has no influence and is stored empty. `touched`
    // is dropped because this build has already taken those rows in.
    copies.mode = c.CopiesMode;
    copies.column = c.CopiesColumn;
    // A map of its own, not shared with the choices: the next typed quantity writes them,
    // and a shared map would be copied whole on the interface thread at that write.
    copies.rows = c.CopiesMode == "row" ? RowCopyMap(c.RowCopies.map()) : RowCopyMap();
    copies.rowsSeen = c.RowCopies.Version();
    copies.table = table;
    copies.unbound = unbound;
    copies.done = true;
    copies.allRedone = allRedone;
    copies.redone = std::move(redone);
    copies.touched.reset();
}

}  // namespace

std::vector<QueueDaduz> QueueModel::RowEntries(const QueueState& state, const QueueTab& tab,
                                               const std::shared_ptr<PrintChoices>& choices) {
    return RowEntries(state, tab, choices, {});
}

// Tries the cheapest way first: entries as they are, then the touched rows, then the rows whose
// hand-set copies differ, then the copies of every entry, and last a full build. `previous` is
// consumed when its entries can stand. After a build `copies` describes exactly the returned
// entries, with `redone` or `allRedone` saying which were worked out again.
std::vector<QueueDaduz> QueueModel::RowEntries(const QueueState& state, const QueueTab& tab,
                                               const std::shared_ptr<PrintChoices>& choices,
                                               std::vector<QueueDaduz>&& previous,
                                               QueueCopies* copies, bool inParts) {
    std::vector<QueueDaduz> entries;
    // Leaves before anything is moved or prepared, so `previous` and the stamp stay as the caller
    // had them.
    if (!tab.doc || !tab.source || !tab.table || !choices) {
        return entries;
    }
    const TableData& table = *tab.table;
    // Comes before the comparisons below because it can change the mode, the column and the
    // hand-set copies they look at.
    PrepareChoices(state, *choices, table);
    const bool unbound = GtinColumns::BoundColumns(*tab.doc, table).empty();
    const PrintChoices& asked = *choices;
    // The saved order counts only if the stamp belongs to this very buffer, hence the comparison
    // with previous.data(), and if table, filters and sort are unchanged. Copies are left out
    // since they do not affect the order.
    const bool ordered = copies && copies->done && !previous.empty() && copies->entries == previous.data() &&
                         copies->order.size() == previous.size() && copies->table == table &&
                         copies->filters == asked.Filters && copies->sortColumn == asked.SortColumn &&
                         copies->ascending == asked.Ascending;
    // Moved out of the stamp to save a copy; `stamped` puts it back on the way out.
    std::vector<int32_t> order = ordered ? std::move(copies->order) : PrintTable::Ordered(asked, table);
    // Every way out leaves the order it built in with the entries it gives.
    auto stamped = [&](std::vector<QueueDaduz>&& out) {
        // The address is taken before the move, which is sound because moving a vector hands over
        // its buffer: the caller's vector has the same data(), and the next call can recognise it.
        if (copies) {
            copies->order = std::move(order);
            copies->filters = asked.Filters;
            copies->sortColumn = asked.SortColumn;
            copies->ascending = asked.Ascending;
            copies->entries = out.data();
        }
        return std::move(out);
    };
    // The last build's entries stand when they were made of equal parts in the same order;
    // the copies are the only thing a quantity or a mode changes in them.
    if (!previous.empty() && previous.size() == order.size()) {
        // Choices are compared by pointer, since they are changed in place and the entries must
        // share the live object. The table and the two trees are compared by content, so an equal
        // copy does not force a full build.
        const QueueDaduz& first = previous.front();
        bool same = first.TabId == tab.id && first.Choices == choices && first.Table &&
                    *first.Table == table && SameTree(first.Doc, tab.doc) &&
                    SameTree(first.Source, tab.source);
        // Skipped when `ordered` holds, as the buffer test has already tied these entries to that
        // order. Otherwise each entry must have the expected row and share the first one's
        // document and source, which were compared in depth above.
        for (size_t i = 0; same && !ordered && i < order.size(); ++i) {
            same = previous[i].Row == order[i] && previous[i].Doc == first.Doc &&
                   previous[i].Source == first.Source;
        }
        if (same) {
            const PrintChoices& c = *choices;
            // True when the stamped counts can differ from the wanted ones in hand-set values
            // alone. A change of mode, column, table or binding would affect each entry.
            const bool kept = copies && copies->done && copies->mode == c.CopiesMode &&
                                 copies->column == c.CopiesColumn && copies->table == table &&
                                 copies->unbound == unbound;
            // Relies on the caller's list being complete: a hand-set change to a row that is not
            // in it goes unnoticed here.
            if (kept && c.CopiesMode == "row" && copies->touched) {
                // Only the rows the caller touched: looked up in the stamp and the choices,
                // the stamp brought to them, their entries found in the row order.
                std::vector<int32_t> touched = std::move(*copies->touched);
                // A moved-from optional still holds a value, so it is reset; otherwise the next
                // call would take this path with an empty list.
                copies->touched.reset();
                // Sorted so that `changed` comes out ascending, which the binary search below
                // needs. Duplicates are dropped so that a row is handled once.
                std::sort(touched.begin(), touched.end());
                touched.erase(std::unique(touched.begin(), touched.end()), touched.end());
                std::vector<int32_t> changed;
                for (int32_t row : touched) {
                    const auto was = copies->rows.find(row);
                    const auto now = c.RowCopies.find(row);
                    const bool inWas = was != copies->rows.end();
                    const bool inNow = now != c.RowCopies.end();
                    // Typing 5 over 5 is skipped. Setting an explicit 1 on a row without an entry
                    // counts as a change, though both print one copy.
                    if (inWas == inNow && (!inNow || was->second == now->second)) {
                        continue;
                    }
                    changed.push_back(row);
                    if (inNow) {
                        copies->rows[row] = now->second;
                    } else {
                        copies->rows.erase(was);
                    }
                }
                copies->allRedone = false;
                copies->redone.clear();
                if (!changed.empty()) {
                    // `changed` holds table rows while `redone` needs places in the queue, so the
                    // order is walked to turn one into the other. Rows hidden by a filter have no
                    // place and are passed over, yet their stamp is already up to date.
                    for (size_t i = 0; i < order.size(); ++i) {
                        if (std::binary_search(changed.begin(), changed.end(), order[i])) {
                            RowCopies(previous[i], c, table, unbound);
                            copies->redone.push_back(i);
                        }
                    }
                }
                return stamped(std::move(previous));
            }
            // In column mode an unchanged table and column mean unchanged counts. In row mode the
            // version number is tested first because it is cheap; the maps are compared only when
            // it moved, which catches a value changed and then set back.
            if (kept && (c.CopiesMode != "row" || copies->rowsSeen == c.RowCopies.Version() ||
                         copies->rows == c.RowCopies)) {
                copies->rowsSeen = c.RowCopies.Version();
                copies->allRedone = false;
                copies->redone.clear();
                copies->touched.reset();
                return stamped(std::move(previous));
            }
            std::vector<size_t> redone;
            bool allRedone = !kept;
            if (kept) {
                // Hand-set copies: only the rows whose copies differ are worked out again.
                std::vector<int32_t> placeOf(static_cast<size_t>(table.Rows().size()), -1);
                // Maps a table row to its place in the queue. Rows dropped by the filters stay at
                // -1, and `redo` ignores them.
                for (size_t i = 0; i < previous.size(); ++i) {
                    if (previous[i].Row >= 0 && static_cast<size_t>(previous[i].Row) < placeOf.size()) {
                        placeOf[static_cast<size_t>(previous[i].Row)] = static_cast<int32_t>(i);
                    }
                }
                auto redo = [&](int32_t row) {
                    if (row >= 0 && static_cast<size_t>(row) < placeOf.size() && placeOf[size_t(row)] >= 0) {
                        RowCopies(previous[size_t(placeOf[size_t(row)])], c, table, unbound);
                        redone.push_back(static_cast<size_t>(placeOf[size_t(row)]));
                    }
                };
                // Walks both maps side by side, which relies on their ascending row order. From
                // {1:2, 3:4} to {1:2, 3:5, 6:1} it redoes row 3, whose value differs, and row 6,
                // which is new. A row found only in the old map is redone as well and falls back
                // to one copy.
                auto was = copies->rows.begin();
                auto now = c.RowCopies.begin();
                while (was != copies->rows.end() || now != c.RowCopies.end()) {
                    if (now == c.RowCopies.end() || (was != copies->rows.end() && was->first < now->first)) {
                        redo((was++)->first);
                    } else if (was == copies->rows.end() || now->first < was->first) {
                        redo((now++)->first);
                    } else {
                        if (was->second != now->second) {
                            redo(now->first);
                        }
                        ++was;
                        ++now;
                    }
                }
            } else {
                // Without a matching stamp each count is suspect. The names, ids and shared
                // pointers of the entries still hold and are kept.
                for (QueueDaduz& entry : previous) {
                    RowCopies(entry, c, table, unbound);
                }
            }
            if (copies) {
                StampCopies(*copies, c, table, unbound, allRedone, std::move(redone));
            }
            return stamped(std::move(previous));
        }
    }
    // One copy of the table shared by all new entries: it keeps them valid when the tab's table
    // goes away, and QueueJoinConflict uses the sharing to check that table once.
    const auto shared = std::make_shared<const TableData>(table);
    auto make = [&](int32_t row) {
        QueueDaduz entry;
        entry.TabId = tab.id;
        entry.Doc = tab.doc;
        entry.Source = tab.source;
        entry.Table = shared;
        entry.Choices = choices;
        entry.Row = row;
        // A row with no article, or an empty one, is named by its number counted from 1: row 0
        // becomes "Строка 1".
        const std::optional<std::string> article =
            FieldUsers::Article(TableJoin::RowValues(table, row));
        entry.Article = article && !article->empty() ? *article
                                                     : "Строка " + std::to_string(row + 1);
        RowCopies(entry, asked, table, unbound);
        // Must come last: the id is made from the tab, source, article and row, and once Key is
        // set, Id() returns it without looking at them.
        entry.Key = entry.Id();
        return entry;
    };
    // Each part reads the table and the choices only, and fills its own places.
    constexpr size_t kPart = 4096;
    // Up to 8192 rows are built on the calling thread, even when parts are allowed.
    if (inParts && order.size() > 2 * kPart) {
        // Sized in advance so that the parts write to separate elements and nothing is reallocated
        // while they run.
        entries.resize(order.size());
        // The division rounds up so that a short last part is not lost: 10000 rows make 3 parts,
        // the last one covering 8192 to 9999.
        ParallelFor((order.size() + kPart - 1) / kPart, [&](size_t part) {
            for (size_t i = part * kPart; i < std::min(order.size(), (part + 1) * kPart); ++i) {
                entries[i] = make(order[i]);
            }
        });
    } else {
        entries.reserve(order.size());
        for (int32_t row : order) {
            entries.push_back(make(row));
        }
    }
    if (copies) {
        StampCopies(*copies, *choices, table, unbound, true, {});
    }
    return stamped(std::move(entries));
}

// One entry for a whole tab. With a usable table the copies come from the tab's current row, kept
// in TabRow while Row stays at its default, so moving to another row does not by itself change the
// id. `choicesFor` is called only if there is a table with rows.
QueueDaduz QueueModel::DocumentEntry(
    const QueueState& state, const QueueTab& tab,
    const std::function<std::shared_ptr<PrintChoices>()>& choicesFor) {
    QueueDaduz entry;
    entry.TabId = tab.id;
    entry.Doc = tab.doc;
    if (tab.source && tab.table) {
        entry.Source = tab.source;
        entry.Table = std::make_shared<const TableData>(*tab.table);
        if (tab.doc && GtinColumns::BoundColumns(*tab.doc, *tab.table).empty()) {
            entry.Source.reset();  // the label uses nothing of the table
            entry.Table.reset();
        }
    }
    // Also guards the clamp below, whose upper bound would be -1 for an empty table.
    if (entry.Table && !entry.Table->Rows().empty()) {
        entry.Choices = choicesFor();
        const int32_t rows = static_cast<int32_t>(entry.Table->Rows().size());
        const int32_t row = std::clamp(tab.currentRow, 0, rows - 1);
        entry.TabRow = row;
        if (entry.Choices) {
            PrepareChoices(state, *entry.Choices, *entry.Table);
            TakeCopies(entry, *entry.Choices, *entry.Table, row);
        }
        entry.Key = entry.Id();
        return entry;
    }
    // Reached without a table, with an empty one, or when the label uses none of its columns. The
    // count is then the one set for the tab, or 1.
    const auto copies = state.tabCopies.find(tab.id);
    entry.Pieces = copies == state.tabCopies.end() ? 1 : copies->second;
    entry.Key = entry.Id();
    return entry;
}

// Shipments and the tab list stay chosen whatever tab is current. Any other value is a source id
// and follows the current tab: with "s1" stored and "s2" chosen it becomes "s2", and with no
// source chosen it falls back to "tabs".
void QueueModel::FollowSource(QueueState& state, const std::optional<std::string>& chosenSource) {
    if (state.source.size() >= 5 && state.source.starts_with("ship:")) {
        return;
    }
    if (state.source != "tabs") {
        state.source = chosenSource ? *chosenSource : "tabs";
    }
}

// `previous` and `copies` come into use only for a table's rows; tab entries are built anew on
// each call.
std::vector<QueueDaduz> QueueModel::QueueLabels(
    QueueState& state, const std::vector<QueueTab>& tabs, int32_t current,
    const std::function<std::shared_ptr<PrintChoices>(const QueueTab&)>& choicesFor,
    std::vector<QueueDaduz>&& previous, QueueCopies* copies) {
    // An index outside the tabs counts as no current tab.
    const QueueTab* tab = current >= 0 && static_cast<size_t>(current) < tabs.size()
                              ? &tabs[static_cast<size_t>(current)]
                              : nullptr;
    // Comes first because it may rewrite state.source, which the branches below go by.
    FollowSource(state, tab && tab->doc && tab->source
                            ? std::optional<std::string>(TextOf(*tab->source, "id"))
                            : std::nullopt);
    std::vector<QueueDaduz> entries;
    // Entries that are not a table's rows leave no stamp behind.
    if (copies && (state.source.starts_with("ship:") || state.source == "tabs" || !tab || !tab->table)) {
        *copies = QueueCopies();
    }
    if (state.source.starts_with("ship:")) {
        return entries;  // shipments are shown instead
    }
    if (state.source == "tabs") {
        for (const QueueTab& each : tabs) {
            if (each.doc) {
                entries.push_back(DocumentEntry(state, each, [&] { return choicesFor(each); }));
            }
        }
        return entries;
    }
    // `tab` cannot be null here: FollowSource leaves a value other than shipments or "tabs" only
    // when the current tab supplied a source id.
    if (!tab->table) {
        return entries;
    }
    return RowEntries(state, *tab, choicesFor(*tab), std::move(previous), copies);
}

// Returns the place of the current entry and brings the state in line with it, or -1 for an empty
// queue, which leaves the state alone. When nothing matches, the first entry becomes current.
int32_t QueueModel::PickCurrent(QueueState& state, const std::vector<QueueDaduz>& entries,
                                std::string_view currentTab, int32_t hint) {
    if (entries.empty()) {
        return -1;
    }
    const auto match = [&](size_t i) {
        return state.source == "tabs" ? entries[i].TabId == currentTab : entries[i].Row == state.currentRow;
    };
    int32_t pick = 0;
    // A row is in one place of a table's queue: looked for outwards from the hint, where a
    // press or a step usually lands. The tabs are few and walked from the first.
    std::optional<size_t> found;
    if (state.source != "tabs" && hint >= 0 && static_cast<size_t>(hint) < entries.size()) {
        const size_t at = static_cast<size_t>(hint);
        // Steps out from the hint, the later place before the earlier one: with 8 entries and hint
        // 5 the places tried are 5, 6, 4, 7, 3, 2, 1, 0. The loop ends once both sides have run
        // past the ends.
        for (size_t d = 0; !found && (d <= at || at + d < entries.size()); ++d) {
            if (at + d < entries.size() && match(at + d)) {
                found = at + d;
            } else if (d > 0 && d <= at && match(at - d)) {
                found = at - d;
            }
        }
    } else {
        for (size_t i = 0; !found && i < entries.size(); ++i) {
            if (match(i)) {
                found = i;
            }
        }
    }
    if (found) {
        pick = static_cast<int32_t>(*found);
    }
    const QueueDaduz& chosen = entries[static_cast<size_t>(pick)];
    // The preview step is reset only when another entry becomes current, so rebuilding the queue
    // around the same one does not throw the preview back.
    if (chosen.Id() != state.current) {
        state.current = chosen.Id();
        state.previewStep = 0;
        state.currentRow = chosen.Row;
    }
    return pick;
}

// Gives the first conflict in queue order among entries that are switched on; a conflict on a
// switched-off entry does not count.
std::optional<std::string> QueueModel::QueueJoinConflict(const QueueState& state,
                                                         const std::vector<QueueDaduz>& entries) {
    // The rows of one table share its conflicts: an empty map is seen once.
    const void* clean = nullptr;
    for (const QueueDaduz& entry : entries) {
        // Compares addresses, so a long queue over one conflict-free table costs a pointer test
        // per entry after the first.
        if (!entry.Table || &entry.Table->JoinConflicts() == clean) {
            continue;
        }
        if (entry.Table->JoinConflicts().empty()) {
            clean = &entry.Table->JoinConflicts();
            continue;
        }
        // A row entry has its own row; a tab entry has a negative Row and is judged by the table
        // row it shows.
        const int32_t row = entry.Row >= 0 ? entry.Row : entry.TabRow;
        const std::string* conflict = ConflictOf(*entry.Table, row);
        if (conflict && QueueOn(state, entry)) {
            return *conflict;
        }
    }
    return std::nullopt;
}

// The document to print for an entry: the table row filled in when there is one, the label's own
// document when there is no table or row, and an empty object when the entry has no document.
JsonValue QueueModel::QueueDocument(const QueueDaduz& entry) {
    const int32_t row = entry.Row >= 0 ? entry.Row : entry.TabRow;
    if (!entry.Doc) {
        return JsonValue::MakeObject();
    }
    if (!entry.Table || row < 0) {
        return *entry.Doc;
    }
    return OutputRows::OutputRow(*entry.Doc, *entry.Table, row);
}

}  // namespace daduz
