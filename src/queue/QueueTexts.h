#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "queue/QueueModel.h"

namespace daduz {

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
};

// The side panel's preview navigation over the entry at `index`.
struct QueueNavigation {
    std::string text;
    bool previous = false;
    bool next = false;

    static QueueNavigation Of(const QueueState& state, const std::vector<QueueDaduz>& entries,
                              size_t index);
    // A press of previous (-1) or next (+1): within the entry's labels, or onto the
    // neighbouring row entry. Whether anything moved.
    static bool Move(QueueState& state, const std::vector<QueueDaduz>& entries, size_t index,
                     int d);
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
