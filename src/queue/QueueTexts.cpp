#include "queue/QueueTexts.h"

#include <algorithm>
#include <set>

#include "datapanel/GtinColumns.h"
#include "output/OutputJson.h"

#include <algorithm>

#include "output/PrintGroups.h"

namespace daduz {

namespace {

// The list the preview walks and the entry's place in it.
struct Walk {
    std::vector<const QueueDaduz*> list;
    size_t at = 0;
    bool printed = false;  // the entry is switched on and can be prepared
};

Walk WalkOf(const QueueState& state, const std::vector<QueueDaduz>& entries, size_t index) {
    Walk walk;
    const QueueDaduz& entry = entries[index];
    walk.printed = QueueModel::QueueOn(state, entry) && entry.CanPrepare();
    if (state.source == "tabs" || !walk.printed) {
        walk.list = {&entry};
        return walk;
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        if (QueueModel::QueueOn(state, entries[i]) && entries[i].CanPrepare()) {
            if (i == index) {
                walk.at = walk.list.size();
            }
            walk.list.push_back(&entries[i]);
        }
    }
    return walk;
}

int64_t PreviewCount(const QueueDaduz& entry) { return std::max<int64_t>(entry.Pieces, 1); }

int64_t StepOf(const QueueState& state, const QueueDaduz& entry) {
    return std::clamp<int64_t>(state.previewStep, 0, PreviewCount(entry) - 1);
}

}  // namespace

QueueFooterText QueueFooterText::Of(const QueueState& state,
                                    const std::vector<QueueDaduz>& entries,
                                    const std::optional<std::string>& conflict) {
    int64_t on = 0;
    int64_t ready = 0;
    int64_t total = 0;
    for (const QueueDaduz& entry : entries) {
        if (!QueueModel::QueueOn(state, entry)) {
            continue;
        }
        ++on;
        if (entry.CanPrepare()) {
            ++ready;
            total += entry.Pieces;
        }
    }
    QueueFooterText footer;
    footer.total = total;
    if (conflict) {
        footer.summary = "Печать остановлена. " + *conflict;
        footer.caption = "Печатать";
        return footer;
    }
    footer.summary = "Отмечено: " + std::to_string(on) + " из " + std::to_string(entries.size());
    if (on > ready) {
        footer.summary += " · " + std::to_string(on - ready) + " с предупреждением не напечатается";
    }
    footer.summary += " · всего " + std::to_string(total) + " шт.";
    footer.caption = PrintGroups::PrintWord(total);
    footer.startable = total > 0;
    return footer;
}

QueueNavigation QueueNavigation::Of(const QueueState& state,
                                    const std::vector<QueueDaduz>& entries, size_t index) {
    QueueNavigation nav;
    if (index >= entries.size()) {
        return nav;
    }
    const Walk walk = WalkOf(state, entries, index);
    int64_t before = 0;
    int64_t total = 0;
    for (size_t i = 0; i < walk.list.size(); ++i) {
        (i < walk.at ? before : total) += walk.list[i]->Pieces;
    }
    total += before;
    const int64_t at = before + StepOf(state, entries[index]);
    nav.previous = total > 0 && at > 0;
    nav.next = at < total - 1;
    if (total <= 0) {
        nav.text = "Не печатается";
        return nav;
    }
    nav.text = "Этикетка " + std::to_string(at + 1) + " из " + std::to_string(total);
    if (!walk.printed) {
        nav.text += " · не печатается";
    }
    return nav;
}

bool QueueNavigation::Move(QueueState& state, const std::vector<QueueDaduz>& entries,
                           size_t index, int d) {
    if (index >= entries.size() || (d != -1 && d != 1)) {
        return false;
    }
    const QueueDaduz& entry = entries[index];
    const int64_t step = StepOf(state, entry) + d;
    bool moved = false;
    if (step >= 0 && step < PreviewCount(entry)) {
        state.previewStep = step;
        moved = true;
    } else {
        const Walk walk = WalkOf(state, entries, index);
        const int64_t next = static_cast<int64_t>(walk.at) + d;
        if (next >= 0 && next < static_cast<int64_t>(walk.list.size()) &&
            walk.list[static_cast<size_t>(next)]->Row >= 0) {
            const QueueDaduz& other = *walk.list[static_cast<size_t>(next)];
            state.currentRow = other.Row;
            state.current = other.Id();
            state.previewStep = d < 0 ? std::max<int64_t>(other.Pieces - 1, 0) : 0;
            moved = true;
        }
    }
    if (entry.Row < 0) {
        state.currentRow = -1;
    }
    return moved;
}

std::vector<QueueColumns::Column> QueueColumns::Of(const QueueState& state,
                                                  const std::vector<QueueDaduz>& entries,
                                                  int32_t current) {
    std::vector<Column> columns;
    const bool rows = state.source != "tabs";
    std::set<std::string> seen;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (rows && static_cast<int32_t>(i) != current)
            continue;
        const QueueDaduz& entry = entries[i];
        if (!entry.Table || !entry.Source || !entry.Doc)
            continue;
        const std::set<std::string> bound =
            rows ? std::set<std::string>() : GtinColumns::BoundColumns(*entry.Doc, *entry.Table);
        for (const std::string& name : entry.Table->Columns()) {
            if (!rows && !bound.contains(name))
                continue;
            if (PrintTable::IsQuantityName(name) || (state.mode == "col" && name == state.column))
                continue;
            if (!seen.insert(name).second)
                continue;
            columns.push_back({name, output::TextOf(*entry.Source, "id")});
        }
        if (rows)
            break;
    }
    return columns;
}

std::string QueueColumns::Cell(const QueueDaduz& entry, const std::string& column) {
    if (!entry.Table)
        return "";
    const std::vector<std::string>& names = entry.Table->Columns();
    const auto found = std::find(names.begin(), names.end(), column);
    const int32_t row = RowOf(entry);
    if (found == names.end() || row < 0 || static_cast<size_t>(row) >= entry.Table->Rows().size())
        return "";
    const std::vector<std::string>& cells = entry.Table->Rows()[static_cast<size_t>(row)];
    const size_t j = static_cast<size_t>(found - names.begin());
    if (j >= cells.size())
        return "";
    std::string text = cells[j];
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

}  // namespace daduz
