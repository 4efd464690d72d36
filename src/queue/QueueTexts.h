#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "queue/QueueModel.h"

namespace daduz {

// What a rebuild asks of every entry: whether it is switched on, and the labels it prints
// (none unless it is on and can be prepared). Kept between rebuilds of the same entries, so
// a rebuild after a switch or a quantity asks only the entries that changed; the counts
// come from a compact copy, never from the entries.
class QueueTally {
  public:
    // From every entry.
    static QueueTally Of(const QueueState& state, const std::vector<QueueDaduz>& entries);
    // Brought to the entries and the state. `kept`: the entries are those of the last
    // update, of which only the copies at `copies.redone` (all with `copies.allRedone`) were
    // worked out again; else every entry is asked.
    void Update(const QueueState& state, const std::vector<QueueDaduz>& entries, bool kept,
                const QueueCopies& copies);
    void Forget() { *this = QueueTally(); }
    // Every entry of the last update switched on or off at once, `switches` being the
    // version of the state's switches that holds that: no id is looked up. The entries are
    // those of the last update; false, changing nothing, when their count is not.
    bool SwitchAll(const std::vector<QueueDaduz>& entries, bool on, uint64_t switches);
    // Makes now what the first switch and the first preview would make: the place of each
    // entry id and the printed places. A tally counted off the interface thread comes
    // ready, so no later update walks every entry.
    void Index(const std::vector<QueueDaduz>& entries);

    size_t Size() const { return on_.size(); }
    bool On(size_t i) const { return on_[i] != 0; }
    // The labels the entry prints: its pieces when it is on and can be prepared, else 0.
    int64_t Labels(size_t i) const { return labels_[i]; }
    const std::vector<int64_t>& AllLabels() const { return labels_; }
    bool Printed(size_t i) const { return printed_[i] != 0; }
    size_t OnCount() const { return onCount_; }
    size_t Ready() const { return ready_; }  // on and can be prepared
    int64_t Total() const { return total_; }
    // The places of the printed entries, in entry order.
    const std::vector<size_t>& PrintedPlaces() const;
    // No entry's table has a join conflict: nothing a switch changes can stop the queue.
    bool ConflictFree() const { return conflictFree_; }

  private:
    void Take(size_t i, const QueueDaduz& entry, bool on);
    void Full(const QueueState& state, const std::vector<QueueDaduz>& entries);
    void PlaceIds(const std::vector<QueueDaduz>& entries);

    std::vector<uint8_t> on_;
    std::vector<uint8_t> printed_;
    std::vector<int64_t> labels_;
    size_t onCount_ = 0;
    size_t ready_ = 0;
    int64_t total_ = 0;
    bool conflictFree_ = true;
    // The version of the switches the flags were taken from, and the place of each entry
    // id, made once a switch of these entries is first looked up.
    uint64_t switches_ = 0;
    std::unordered_map<std::string, size_t> placeOf_;
    mutable std::vector<size_t> places_;
    mutable bool placesValid_ = false;
};

// The print screen's footer: the summary and the start button's caption and whether it may
// start (a printer chosen is asked by the caller).
struct QueueFooterText {
    std::string summary;
    std::string caption;
    int64_t total = 0;
    bool startable = false;

    // `conflict`: the join conflict of the switched-on entries, which stops printing.
    static QueueFooterText Of(const QueueState& state, const std::vector<QueueDaduz>& entries,
                              const std::optional<std::string>& conflict);
    static QueueFooterText Of(const QueueTally& tally, const std::optional<std::string>& conflict);
};

// The side panel's preview navigation over the entry at `index`.
struct QueueNavigation {
    std::string text;
    bool previous = false;
    bool next = false;

    static QueueNavigation Of(const QueueState& state, const std::vector<QueueDaduz>& entries,
                              size_t index);
    static QueueNavigation Of(const QueueState& state, const std::vector<QueueDaduz>& entries,
                              const QueueTally& tally, size_t index);
    // A press of previous (-1) or next (+1): within the entry's labels, or onto the
    // neighbouring row entry. Whether anything moved.
    static bool Move(QueueState& state, const std::vector<QueueDaduz>& entries, size_t index,
                     int d);
    // The same with the entries' tally: the neighbour is found among the printed places, not
    // by asking every entry's switch.
    static bool Move(QueueState& state, const std::vector<QueueDaduz>& entries, const QueueTally& tally,
                     size_t index, int d);
};

// The data columns of the products table beside the labels: which table columns show, with
// the data set whose remembered width each one takes, and an entry's cell in one of them.
struct QueueColumns {
    struct Column {
        std::string name;
        std::string sourceId;  // the data set of the first entry that gave it
        bool operator==(const Column&) const = default;
    };
    // From the current entry alone when printing a data set's rows, else from every entry
    // (then only the columns its label uses); never a quantity column nor the column
    // "col" reads; each name once, in the order found.
    static std::vector<Column> Of(const QueueState& state, const std::vector<QueueDaduz>& entries,
                                  int32_t current);
    // The entry's value of the column as one line; empty when its table or row has none.
    static std::string Cell(const QueueDaduz& entry, const std::string& column);
    // The table row an entry shows: its row, else the tab's row of a document entry.
    static int32_t RowOf(const QueueDaduz& entry) { return entry.Row >= 0 ? entry.Row : entry.TabRow; }
};

}  // namespace daduz
