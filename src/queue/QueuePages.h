#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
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
    // The parts in entry order: all of them, or those whose labels start among the first
    // Ready when the caller named the last label it reads.
    std::vector<QueuePart> Parts;
    // The first labels of the parts, as many as were asked for (all, unless a caller named
    // the last it reads): numbers are taken label by label, so a label's numbers never
    // depend on the labels after it.
    std::shared_ptr<PreparedLabels> Pages;
    int64_t Labels = 0;  // the parts' labels in all
    int64_t Ready = 0;   // how many of them Pages holds

    // The part of an entry; null when it is not among Parts.
    const QueuePart* Part(const std::string& id) const;
};

// The queue's prepared labels, kept while the parts stay the same (ids, copies and documents
// equal as trees), so a rebuild after a change elsewhere prepares nothing again. Each
// entry's filled document is kept by its id while its label, table and row stay, so a
// switch or a quantity fills no other entry's document again.
class QueuePages {
  public:
    static constexpr int64_t kMaxLabels = 1'000'000;
    // The labels prepared at least when a caller names the last it reads.
    static constexpr int64_t kAhead = 16;
    using Prepare =
        std::function<std::shared_ptr<PreparedLabels>(const std::vector<const JsonValue*>& documents)>;

    explicit QueuePages(Prepare prepare) : prepare_(std::move(prepare)) {}

    // The snapshot of the entries that can be prepared (of those `chosen` takes, when
    // given), in entry order. InvalidDataError with the too-many message past a million
    // labels, before anything is prepared.
    // `through` (an entry id and a label within its part) names the last label the caller
    // reads: the labels after it are not prepared until asked for.
    std::shared_ptr<const QueueSnapshot> Of(
        const std::vector<QueueDaduz>& entries,
        const std::function<bool(const QueueDaduz&)>& chosen = nullptr,
        const std::optional<std::pair<std::string, int64_t>>& through = std::nullopt);
    // The same over the places of the entries that print (each CanPrepare), in entry order,
    // as a caller that counted them hands them over: only the entries of the prepared parts
    // are looked at. `through` names the last label read by the place of its entry;
    // `labels`, when given, holds each entry's Pieces by place.
    std::shared_ptr<const QueueSnapshot> Of(const std::vector<QueueDaduz>& entries,
                                            const std::vector<size_t>& places,
                                            const std::optional<std::pair<size_t, int64_t>>& through,
                                            const std::vector<int64_t>* labels = nullptr);
    void Forget() {
        cached_.reset();
        kept_.clear();
    }
    std::shared_ptr<const QueueSnapshot> Cached() const { return cached_; }
    // How many times labels were prepared (a reused snapshot prepares none).
    int64_t Prepared() const { return prepared_; }

  private:
    // What a part's document was made from: equal sources give an equal document, so it
    // is not filled again.
    struct Source {
        std::shared_ptr<const JsonValue> doc;
        std::shared_ptr<const TableData> table;
        int32_t row = -1;
        std::shared_ptr<const JsonValue> filled;
        std::string id;
    };

    Prepare prepare_;
    // By entry place: a rebuild keeps its entries in place, so no id is looked up; only
    // the places of prepared parts are held.
    std::unordered_map<size_t, Source> kept_;
    std::shared_ptr<const QueueSnapshot> cached_;
    int64_t prepared_ = 0;
};

}  // namespace daduz
