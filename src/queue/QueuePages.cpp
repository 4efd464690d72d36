#include "queue/QueuePages.h"

#include <algorithm>

#include "core/base/Errors.h"
#include "print/sheets/PrintPageLayout.h"

namespace daduz {

const QueuePart* QueueSnapshot::Part(const std::string& id) const {
    for (const QueuePart& part : Parts)
        if (part.Id == id)
            return &part;
    return nullptr;
}

std::shared_ptr<const QueueSnapshot> QueuePages::Of(
    const std::vector<QueueDaduz>& entries, const std::function<bool(const QueueDaduz&)>& chosen,
    const std::optional<std::pair<std::string, int64_t>>& through) {
    std::vector<size_t> places;
    places.reserve(entries.size());
    std::optional<std::pair<size_t, int64_t>> at;
    std::string scratch;
    for (size_t place = 0; place < entries.size(); ++place) {
        const QueueDaduz& entry = entries[place];
        if (!entry.CanPrepare() || (chosen && !chosen(entry)))
            continue;
        if (through && !at && through->first == entry.IdOf(scratch))
            at.emplace(place, through->second);
        places.push_back(place);
    }
    // A named entry that does not print reads none of the labels.
    if (through && !at)
        at.emplace(entries.size(), 0);
    return Of(entries, places, at);
}

std::shared_ptr<const QueueSnapshot> QueuePages::Of(
    const std::vector<QueueDaduz>& entries, const std::vector<size_t>& places,
    const std::optional<std::pair<size_t, int64_t>>& through, const std::vector<int64_t>* labels) {
    std::vector<QueuePart> parts;
    int64_t total = 0;
    // The label documents of the entries are fresh copies at every rebuild; each distinct
    // pair is compared as trees once.
    const JsonValue* sameNew = nullptr;
    const JsonValue* sameOld = nullptr;
    auto equalDocs = [&](const std::shared_ptr<const JsonValue>& was, const std::shared_ptr<const JsonValue>& now) {
        if (was == now)
            return true;
        if (!was || !now)
            return false;
        if (was.get() == sameOld && now.get() == sameNew)
            return true;
        if (!(*was == *now))
            return false;
        sameOld = was.get();
        sameNew = now.get();
        return true;
    };
    // Tables read again are new holders of the same lists: equal by their lists.
    auto equalTables = [](const std::shared_ptr<const TableData>& was, const std::shared_ptr<const TableData>& now) {
        return was == now || (was && now && *was == *now);
    };
    // First the cheap pass over the printed places: how many labels, and where the named
    // one is; documents are kept or filled only for the parts that are prepared.
    int64_t want = -1;
    std::string scratch;
    for (size_t place : places) {
        const int64_t pieces = labels ? (*labels)[place] : entries[place].Pieces;
        if (pieces > kMaxLabels - total)
            throw InvalidDataError(PrintPageLayout::TooMany(pieces + total));
        if (through && want < 0 && through->first == place)
            want = total + std::clamp<int64_t>(through->second, 0, pieces - 1) + 1;
        total += pieces;
    }
    if (!through)
        want = total;
    else if (want < 0)
        want = 0;
    // Stepping on through the same parts reads from labels prepared ahead, not one label
    // more at a time.
    int64_t ready = std::min(total, std::max(want, want < total ? kAhead : want));
    const bool sameCount = cached_ && cached_->Labels == total;

    // Documents kept for places no longer in the queue go.
    if (kept_.size() > 2 * places.size() + 1024)
        kept_.clear();
    size_t next = 0;
    int64_t offset = 0;
    bool same = sameCount;
    // The parts whose labels start before `upTo`.
    auto partsTo = [&](int64_t upTo) {
        for (; next < places.size() && offset < upTo; ++next) {
            const QueueDaduz& entry = entries[places[next]];
            QueuePart part;
            part.Id = entry.IdOf(scratch);
            part.Copies = static_cast<int32_t>(entry.Pieces);
            part.Offset = static_cast<int32_t>(offset);
            const int32_t row = entry.Row >= 0 ? entry.Row : entry.TabRow;
            Source& kept = kept_[places[next]];
            const bool sameSource = kept.filled && kept.row == row && kept.id == part.Id &&
                                    equalTables(kept.table, entry.Table) && equalDocs(kept.doc, entry.Doc);
            if (!sameSource) {
                kept.id = part.Id;
                kept.doc = entry.Doc;
                kept.table = entry.Table;
                kept.row = row;
                kept.filled = std::make_shared<const JsonValue>(QueueModel::QueueDocument(entry));
            }
            part.Doc = kept.filled;
            const size_t at = parts.size();
            same = same && at < cached_->Parts.size() && cached_->Parts[at].Id == part.Id &&
                   cached_->Parts[at].Copies == part.Copies &&
                   (cached_->Parts[at].Doc == part.Doc ||
                    (cached_->Parts[at].Doc && *cached_->Parts[at].Doc == *part.Doc));
            offset += entry.Pieces;
            parts.push_back(std::move(part));
        }
    };
    partsTo(std::max(ready, sameCount ? cached_->Ready : 0));
    same = same && cached_->Parts.size() == parts.size();
    if (same && cached_->Ready >= want)
        return cached_;
    if (same) {
        ready = std::min(total, std::max(ready, 2 * cached_->Ready));
        partsTo(ready);
    }
    std::vector<const JsonValue*> documents;
    documents.reserve(static_cast<size_t>(ready));
    for (const QueuePart& part : parts)
        for (int32_t i = 0; i < part.Copies && static_cast<int64_t>(documents.size()) < ready; ++i)
            documents.push_back(part.Doc.get());
    auto snapshot = std::make_shared<QueueSnapshot>();
    snapshot->Parts = std::move(parts);
    snapshot->Labels = total;
    snapshot->Ready = ready;
    snapshot->Pages = prepare_ ? prepare_(documents) : nullptr;
    ++prepared_;
    cached_ = snapshot;
    return cached_;
}

}  // namespace daduz
