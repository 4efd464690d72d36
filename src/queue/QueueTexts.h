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

}  // namespace daduz
