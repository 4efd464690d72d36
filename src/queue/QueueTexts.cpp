/*
 * Counts which queue entries are on and how many labels they print, and turns the counts into the
 * footer text, the preview's position and the steps between previews; it also picks the data
 * columns and their cells. QueueTally keeps its flags and label counts by entry index, so it must
 * be brought up to the same entries, in the same order, before the footer or navigation reads it.
 * The overloads that take no tally count one for that call. A move writes the new position into
 * the state, from which the next text is worked out.
 */
#include "queue/QueueTexts.h"

#include <algorithm>
#include <set>

#include "datapanel/GtinColumns.h"
#include "output/OutputJson.h"
#include "output/PrintGroups.h"

namespace daduz {

namespace {

// An entry with no pieces still has one preview, which keeps the upper bound of the clamp in
// StepOf from falling below 0.
int64_t PreviewCount(const QueueDaduz& entry) { return std::max<int64_t>(entry.Pieces, 1); }

// A step left over from an entry with more labels is pulled into range: step 7 on an entry of 3
// pieces reads as 2.
int64_t StepOf(const QueueState& state, const QueueDaduz& entry) {
    return std::clamp<int64_t>(state.previewStep, 0, PreviewCount(entry) - 1);
}

// An id absent from the map counts as on; only a stored false turns it off.
bool SwitchedOn(const SwitchMap& switches, const std::string& id) {
    const auto found = switches.find(id);
    return found == switches.end() || found->second;
}

}  // namespace

QueueTally QueueTally::Of(const QueueState& state, const std::vector<QueueDaduz>& entries) {
    QueueTally tally;
    tally.Full(state, entries);
    return tally;
}

// Takes the entry's old share out of the counts before adding the new one, so taking the same
// entry again doesn't count it twice. A printed entry going from 5 pieces to 8 takes 5 off the
// total and adds 8. The index must lie inside the arrays that Full has sized.
void QueueTally::Take(size_t i, const QueueDaduz& entry, bool on) {
    if (on_[i])
        --onCount_;
    if (printed_[i]) {
        --ready_;
        total_ -= labels_[i];
    }
    const bool printed = on && entry.CanPrepare();
    // A new quantity alone leaves the list of printed places valid; it is built again only when an
    // entry enters or leaves it.
    if (printed != (printed_[i] != 0))
        placesValid_ = false;
    on_[i] = on ? 1 : 0;
    printed_[i] = printed ? 1 : 0;
    labels_[i] = printed ? entry.Pieces : 0;
    if (on)
        ++onCount_;
    if (printed) {
        ++ready_;
        total_ += labels_[i];
    }
}

// Starting from an empty tally also drops the id places and the printed places, which belong to
// the former entries. The arrays are zeroed because Take first subtracts what they hold.
void QueueTally::Full(const QueueState& state, const std::vector<QueueDaduz>& entries) {
    *this = QueueTally();
    on_.assign(entries.size(), 0);
    printed_.assign(entries.size(), 0);
    labels_.assign(entries.size(), 0);
    switches_ = state.switches.Version();
    // The rows of one table share its conflicts: each map is looked at once.
    const void* clean = nullptr;
    for (size_t i = 0; i < entries.size(); ++i) {
        const QueueDaduz& entry = entries[i];
        Take(i, entry, QueueModel::QueueOn(state, entry));
        // Only the last map found empty is remembered, so the saving comes when a table's rows
        // stand next to each other. The flag is set here alone: updates that keep the entries keep
        // its answer.
        if (entry.Table && &entry.Table->JoinConflicts() != clean) {
            if (!entry.Table->JoinConflicts().empty())
                conflictFree_ = false;
            else
                clean = &entry.Table->JoinConflicts();
        }
    }
}

void QueueTally::Index(const std::vector<QueueDaduz>& entries) {
    PlaceIds(entries);
    PrintedPlaces();
}

void QueueTally::PlaceIds(const std::vector<QueueDaduz>& entries) {
    // The map is made once for a set of entries; Full empties it when they are replaced.
    if (!placeOf_.empty() || entries.size() != on_.size())
        return;
    placeOf_.reserve(entries.size());
    std::string scratch;
    for (size_t i = 0; i < entries.size(); ++i)
        placeOf_.emplace(entries[i].IdOf(scratch), i);
}

void QueueTally::Update(const QueueState& state, const std::vector<QueueDaduz>& entries, bool kept,
                        const QueueCopies& copies) {
    if (!kept || entries.size() != on_.size()) {
        Full(state, entries);
        return;
    }
    // Redone copies are taken with the on flags as they stand, and the switches follow. An entry
    // touched by both still counts once, since Take replaces its share.
    if (copies.allRedone) {
        for (size_t i = 0; i < entries.size(); ++i)
            Take(i, entries[i], on_[i] != 0);
    } else {
        for (size_t i : copies.redone)
            if (i < entries.size())
                Take(i, entries[i], on_[i] != 0);
    }
    if (state.switches.Version() == switches_)
        return;
    // Only the ids written since: a switch turned among a hundred thousand is looked up
    // alone. Writes beyond those the switches keep: every entry asked again, the places of
    // the ids kept.
    std::vector<std::string> written;
    if (!state.switches.WrittenSince(switches_, written)) {
        for (size_t i = 0; i < entries.size(); ++i)
            Take(i, entries[i], QueueModel::QueueOn(state, entries[i]));
        switches_ = state.switches.Version();
        return;
    }
    PlaceIds(entries);
    for (const std::string& id : written) {
        // A written id may belong to none of these entries; it is then passed over.
        const auto place = placeOf_.find(id);
        if (place != placeOf_.end())
            Take(place->second, entries[place->second], SwitchedOn(state.switches, id));
    }
    // Recorded after the written ids are taken, because the next update asks for the writes made
    // since this version.
    switches_ = state.switches.Version();
}

bool QueueTally::SwitchAll(const std::vector<QueueDaduz>& entries, bool on, uint64_t switches) {
    if (entries.size() != on_.size())
        return false;
    for (size_t i = 0; i < entries.size(); ++i)
        Take(i, entries[i], on);
    // With the version stored beside the flags, the next update finds no newer writes and looks up
    // no ids.
    switches_ = switches;
    return true;
}

// Built on demand and kept until a printed flag changes, so a call can write the mutable members
// although the method is const. Printed flags 1, 0, 1 give places 0 and 2.
const std::vector<size_t>& QueueTally::PrintedPlaces() const {
    if (!placesValid_) {
        places_.clear();
        places_.reserve(ready_);
        for (size_t i = 0; i < printed_.size(); ++i)
            if (printed_[i])
                places_.push_back(i);
        placesValid_ = true;
    }
    return places_;
}

QueueFooterText QueueFooterText::Of(const QueueState& state,
                                    const std::vector<QueueDaduz>& entries,
                                    const std::optional<std::string>& conflict) {
    return Of(QueueTally::Of(state, entries), conflict);
}

QueueFooterText QueueFooterText::Of(const QueueTally& tally, const std::optional<std::string>& conflict) {
    const auto on = static_cast<int64_t>(tally.OnCount());
    const auto ready = static_cast<int64_t>(tally.Ready());
    const int64_t total = tally.Total();
    const size_t entries = tally.Size();
    QueueFooterText footer;
    footer.total = total;
    // A conflict replaces the counts and leaves startable false, though the total is still handed
    // over.
    if (conflict) {
        footer.summary = "Печать остановлена. " + *conflict;
        footer.caption = "Печатать";
        return footer;
    }
    footer.summary = "Отмечено: " + std::to_string(on) + " из " + std::to_string(entries);
    // With 5 entries on and 3 ready, 2 are reported as not printing. Ready can't exceed on, since
    // an entry is printed only while on.
    if (on > ready) {
        footer.summary += " · " + std::to_string(on - ready) + " с предупреждением не напечатается";
    }
    footer.summary += " · всего " + std::to_string(total) + " шт.";
    footer.caption = PrintGroups::PrintWord(total);
    // The total decides, not the ready count: ready entries whose pieces add up to 0 give nothing
    // to start.
    footer.startable = total > 0;
    return footer;
}

QueueNavigation QueueNavigation::Of(const QueueState& state,
                                    const std::vector<QueueDaduz>& entries, size_t index) {
    if (index >= entries.size()) {
        return QueueNavigation();
    }
    return Of(state, entries, QueueTally::Of(state, entries), index);
}

QueueNavigation QueueNavigation::Of(const QueueState& state, const std::vector<QueueDaduz>& entries,
                                    const QueueTally& tally, size_t index) {
    QueueNavigation nav;
    if (index >= entries.size() || index >= tally.Size()) {
        return nav;
    }
    // The walk of a printed row: every printed entry's labels; else the entry's own.
    const bool printed = tally.Printed(index);
    int64_t before = 0;
    int64_t total = entries[index].Pieces;
    if (state.source != "tabs" && printed) {
        for (size_t i = 0; i < index; ++i) {
            before += tally.Labels(i);
        }
        total = tally.Total();
    }
    // Positions count from 0 and the text from 1. With printed entries of 3 and 2 labels, step 1
    // of the second gives 3 + 1 = 4, shown as 5 of 5, with a previous label and no next.
    const int64_t at = before + StepOf(state, entries[index]);
    nav.previous = total > 0 && at > 0;
    nav.next = at < total - 1;
    if (total <= 0) {
        nav.text = "Не печатается";
        return nav;
    }
    nav.text = "Этикетка " + std::to_string(at + 1) + " из " + std::to_string(total);
    if (!printed) {
        nav.text += " · не печатается";
    }
    return nav;
}

bool QueueNavigation::Move(QueueState& state, const std::vector<QueueDaduz>& entries,
                           size_t index, int d) {
    if (index >= entries.size()) {
        return false;
    }
    return Move(state, entries, QueueTally::Of(state, entries), index, d);
}

bool QueueNavigation::Move(QueueState& state, const std::vector<QueueDaduz>& entries, const QueueTally& tally,
                           size_t index, int d) {
    if (index >= entries.size() || index >= tally.Size() || (d != -1 && d != 1)) {
        return false;
    }
    const QueueDaduz& entry = entries[index];
    const int64_t step = StepOf(state, entry) + d;
    bool moved = false;
    if (step >= 0 && step < PreviewCount(entry)) {
        state.previewStep = step;
        moved = true;
    } else if (state.source != "tabs" && tally.Printed(index)) {
        // The walk of a printed row: every printed entry, in entry order.
        const std::vector<size_t>& places = tally.PrintedPlaces();
        // The places are in ascending order, which the binary search relies on. From index 2 in
        // places 0, 2, 5, a press of next goes from position 1 to 2, entry 5.
        const auto at = std::lower_bound(places.begin(), places.end(), index);
        const int64_t next = (at - places.begin()) + d;
        if (next >= 0 && next < static_cast<int64_t>(places.size()) &&
            entries[places[static_cast<size_t>(next)]].Row >= 0) {
            const QueueDaduz& other = entries[places[static_cast<size_t>(next)]];
            state.currentRow = other.Row;
            state.current = other.Id();
            // Going back enters the neighbour at its last label, going forward at its first: 4
            // pieces entered from behind start at step 3.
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
        // When rows are printed, a current index that matches no entry gives no columns.
        if (rows && static_cast<int32_t>(i) != current)
            continue;
        const QueueDaduz& entry = entries[i];
        if (!entry.Table || !entry.Source || !entry.Doc)
            continue;
        // Left empty for rows, which aren't filtered by it and so skip the work of reading the
        // label.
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
    // A row may hold fewer cells than the table has columns; a missing one reads as empty.
    if (j >= cells.size())
        return "";
    std::string text = cells[j];
    // Each break character becomes its own space, so a carriage return followed by a line feed
    // leaves two.
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return text;
}

}  // namespace daduz
