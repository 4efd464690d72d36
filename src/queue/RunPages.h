#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "queue/QueueModel.h"
#include "queue/QueueSendRules.h"

namespace daduz {

// The labels of a queue run prepared once for its sends (the preview keeps its own snapshot): each printable entry a part of the pages, its
// document repeated as many times as it prints, parts in entry order.
struct QueueRunPages {
    std::shared_ptr<PreparedLabels> labels;
    std::vector<QueuePartSpan> parts;
    // Labels held by reference (their rows and the tables read when the run was prepared):
    // whether those tables are still the ones read. Unset: nothing to check.
    std::function<bool()> current;
};

class RunPages {
  public:
    static constexpr int64_t kMostLabels = 1'000'000;

    // The labels an entry prints: a row entry (or a filled tab) its pieces, a document
    // entry its copies of the tab.
    static int64_t LabelsOf(const QueueState& state, const QueueDaduz& entry);
    // The pages of the entries that can print (the others are left out). Past 1,000,000
    // labels in all the too-many message, before anything is prepared. Labels whose numbers
    // read nothing their rows fill in are held by reference: their entries' rows, each
    // label's document made only when it is drawn; `prepare` then gives only the numbering
    // and the moment.
    static QueueRunPages Of(const QueueState& state, const std::vector<QueueDaduz>& entries,
                            const QueueSendRules::Prepare& prepare);
};

}  // namespace daduz
