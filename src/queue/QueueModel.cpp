#include "queue/QueueModel.h"

#include <algorithm>

#include "data/TableJoin.h"
#include "datapanel/FieldUsers.h"
#include "datapanel/GtinColumns.h"
#include "output/OutputJson.h"
#include "output/OutputRows.h"

namespace daduz {

using output::TextOf;

namespace {

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

const std::string* ConflictOf(const TableData& table, int32_t row) {
    const auto found = table.JoinConflicts().find(row);
    return found == table.JoinConflicts().end() ? nullptr : &found->second;
}

// Copies or the warning of one row into the entry.
void TakeCopies(QueueDaduz& entry, const PrintChoices& choices, const TableData& table,
                int32_t row) {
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
    entry.Pieces = copies < 0 ? 0 : copies;
}

}  // namespace

std::string QueueDaduz::Id() const {
    if (Row < 0) {
        return TabId;
    }
    return TabId + "#" + (Source ? TextOf(*Source, "id") : std::string()) + "#" + Article + "#" +
           std::to_string(Row);
}

std::string QueueDaduz::Name() const {
    return Row < 0 ? (Doc ? TextOf(*Doc, "title") : std::string()) : Article;
}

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

bool QueueModel::QueueOn(const QueueState& state, const QueueDaduz& entry) {
    const auto found = state.switches.find(entry.Id());
    return found == state.switches.end() || found->second;
}

bool QueueModel::QueueSent(const QueueState& state, const QueueDaduz& entry) {
    const auto found = state.entryStates.find(entry.Id());
    return found != state.entryStates.end() && found->second == "sent";
}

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
    for (int32_t i = 0; i < rows; ++i) {
        const auto [problem, copies] = PrintTable::CopiesOf(choices, table, i);
        choices.RowCopies[i] = problem ? 0 : copies;
    }
    choices.CopiesMode = "row";
}

void QueueModel::PrepareChoices(const QueueState& state, PrintChoices& choices,
                                const TableData& table) {
    choices.Off.clear();
    choices.Repeat = 1;
    QueueModeOf(state, choices, table);
}

std::vector<QueueDaduz> QueueModel::RowEntries(const QueueState& state, const QueueTab& tab,
                                               const std::shared_ptr<PrintChoices>& choices) {
    std::vector<QueueDaduz> entries;
    if (!tab.doc || !tab.source || !tab.table || !choices) {
        return entries;
    }
    const TableData& table = *tab.table;
    PrepareChoices(state, *choices, table);
    const bool unbound = GtinColumns::BoundColumns(*tab.doc, table).empty();
    for (int32_t row : PrintTable::Ordered(*choices, table)) {
        QueueDaduz entry;
        entry.TabId = tab.id;
        entry.Doc = tab.doc;
        entry.Source = tab.source;
        entry.Table = table;
        entry.Choices = choices;
        entry.Row = row;
        const std::optional<std::string> article =
            FieldUsers::Article(TableJoin::RowValues(table, row));
        entry.Article = article && !article->empty() ? *article
                                                     : "Строка " + std::to_string(row + 1);
        if (const std::string* conflict = ConflictOf(table, row)) {
            entry.Warn = true;
            entry.WarnText = *conflict;
        } else if (unbound) {
            const int32_t copies = PrintTable::CopiesOf(*choices, table, row).second;
            entry.Pieces = copies < 0 ? 0 : copies;
            entry.Warn = true;
            entry.WarnText = kUnbound;
        } else {
            TakeCopies(entry, *choices, table, row);
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

QueueDaduz QueueModel::DocumentEntry(
    const QueueState& state, const QueueTab& tab,
    const std::function<std::shared_ptr<PrintChoices>()>& choicesFor) {
    QueueDaduz entry;
    entry.TabId = tab.id;
    entry.Doc = tab.doc;
    if (tab.source && tab.table) {
        entry.Source = tab.source;
        entry.Table = tab.table;
        if (tab.doc && GtinColumns::BoundColumns(*tab.doc, *tab.table).empty()) {
            entry.Source.reset();  // the label uses nothing of the table
            entry.Table.reset();
        }
    }
    if (entry.Table && !entry.Table->Rows().empty()) {
        entry.Choices = choicesFor();
        const int32_t rows = static_cast<int32_t>(entry.Table->Rows().size());
        const int32_t row = std::clamp(tab.currentRow, 0, rows - 1);
        entry.TabRow = row;
        if (entry.Choices) {
            PrepareChoices(state, *entry.Choices, *entry.Table);
            TakeCopies(entry, *entry.Choices, *entry.Table, row);
        }
        return entry;
    }
    const auto copies = state.tabCopies.find(tab.id);
    entry.Pieces = copies == state.tabCopies.end() ? 1 : copies->second;
    return entry;
}

void QueueModel::FollowSource(QueueState& state, const std::optional<std::string>& chosenSource) {
    if (state.source.size() >= 5 && state.source.starts_with("ship:")) {
        return;
    }
    if (state.source != "tabs") {
        state.source = chosenSource ? *chosenSource : "tabs";
    }
}

std::vector<QueueDaduz> QueueModel::QueueLabels(
    QueueState& state, const std::vector<QueueTab>& tabs, int32_t current,
    const std::function<std::shared_ptr<PrintChoices>(const QueueTab&)>& choicesFor) {
    const QueueTab* tab = current >= 0 && static_cast<size_t>(current) < tabs.size()
                              ? &tabs[static_cast<size_t>(current)]
                              : nullptr;
    FollowSource(state, tab && tab->doc && tab->source
                            ? std::optional<std::string>(TextOf(*tab->source, "id"))
                            : std::nullopt);
    std::vector<QueueDaduz> entries;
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
    if (!tab->table) {
        return entries;
    }
    return RowEntries(state, *tab, choicesFor(*tab));
}

int32_t QueueModel::PickCurrent(QueueState& state, const std::vector<QueueDaduz>& entries,
                                std::string_view currentTab) {
    if (entries.empty()) {
        return -1;
    }
    int32_t pick = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
        const bool match = state.source == "tabs" ? entries[i].TabId == currentTab
                                                  : entries[i].Row == state.currentRow;
        if (match) {
            pick = static_cast<int32_t>(i);
            break;
        }
    }
    const QueueDaduz& chosen = entries[static_cast<size_t>(pick)];
    if (chosen.Id() != state.current) {
        state.current = chosen.Id();
        state.previewStep = 0;
        state.currentRow = chosen.Row;
    }
    return pick;
}

std::optional<std::string> QueueModel::QueueJoinConflict(const QueueState& state,
                                                         const std::vector<QueueDaduz>& entries) {
    for (const QueueDaduz& entry : entries) {
        if (!entry.Table || !QueueOn(state, entry)) {
            continue;
        }
        const int32_t row = entry.Row >= 0 ? entry.Row : entry.TabRow;
        if (const std::string* conflict = ConflictOf(*entry.Table, row)) {
            return *conflict;
        }
    }
    return std::nullopt;
}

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
