#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "output/PreparedLabels.h"
#include "queue/QueueModel.h"

namespace daduz {

// One entry's share of a prepared run: its labels start at Offset among the pages.
struct QueuePart {
    std::string Id;
    int32_t Copies = 0;
    std::shared_ptr<const JsonValue> Doc;  // the document printed for the entry
    int32_t Offset = 0;
};

// Every printable entry's document repeated by its copies, prepared once with the whole
// run's numbering.
struct QueueSnapshot {
    std::vector<QueuePart> Parts;
    std::shared_ptr<PreparedLabels> Pages;

    // The part of an entry; null when it is not in the snapshot.
    const QueuePart* Part(const std::string& id) const;
};

// The queue's prepared labels, kept while the parts stay the same (ids, copies and documents
// equal as trees), so a rebuild after a change elsewhere prepares nothing again. The preview
// and the run read the same snapshot.
class QueuePages {
  public:
    static constexpr int64_t kMaxLabels = 1'000'000;
    using Prepare =
        std::function<std::shared_ptr<PreparedLabels>(const std::vector<const JsonValue*>& documents)>;

    explicit QueuePages(Prepare prepare) : prepare_(std::move(prepare)) {}

    // The snapshot of the entries that can be prepared (of those `chosen` takes, when
    // given), in entry order. InvalidDataError with the too-many message past a million
    // labels, before anything is prepared.
    std::shared_ptr<const QueueSnapshot> Of(
        const std::vector<QueueDaduz>& entries,
        const std::function<bool(const QueueDaduz&)>& chosen = nullptr);
    void Forget() {
        cached_.reset();
        sources_.clear();
    }
    std::shared_ptr<const QueueSnapshot> Cached() const { return cached_; }
    // How many times labels were prepared (a reused snapshot prepares none).
    int64_t Prepared() const { return prepared_; }

  private:
    // What a part's document was made from: equal sources give an equal document, so it
    // is not filled again.
    struct Source {
        std::shared_ptr<const JsonValue> doc;
        std::optional<TableData> table;
        int32_t row = -1;
    };

    Prepare prepare_;
    std::vector<Source> sources_;
    std::shared_ptr<const QueueSnapshot> cached_;
    int64_t prepared_ = 0;
};

}  // namespace daduz
