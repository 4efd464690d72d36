#include "queue/QueuePages.h"

#include "core/base/Errors.h"
#include "print/sheets/PrintPageLayout.h"

namespace daduz {

const QueuePart* QueueSnapshot::Part(const std::string& id) const {
    for (const QueuePart& part : Parts)
        if (part.Id == id)
            return &part;
    return nullptr;
}

std::shared_ptr<const QueueSnapshot> QueuePages::Of(const std::vector<QueueDaduz>& entries,
                                                    const std::function<bool(const QueueDaduz&)>& chosen) {
    std::vector<QueuePart> parts;
    std::vector<Source> sources;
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
    bool same = cached_ != nullptr;
    for (const QueueDaduz& entry : entries) {
        if (!entry.CanPrepare() || (chosen && !chosen(entry)))
            continue;
        if (entry.Pieces > kMaxLabels - total)
            throw InvalidDataError(PrintPageLayout::TooMany(entry.Pieces + total));
        QueuePart part;
        part.Id = entry.Id();
        part.Copies = static_cast<int32_t>(entry.Pieces);
        part.Offset = static_cast<int32_t>(total);
        Source source{entry.Doc, entry.Table, entry.Row >= 0 ? entry.Row : entry.TabRow};
        const size_t at = parts.size();
        const bool sameSource = cached_ && at < sources_.size() && sources_[at].row == source.row &&
                                sources_[at].table == source.table && equalDocs(sources_[at].doc, source.doc);
        if (sameSource)
            part.Doc = cached_->Parts[at].Doc;
        else
            part.Doc = std::make_shared<const JsonValue>(QueueModel::QueueDocument(entry));
        same = same && at < cached_->Parts.size() && cached_->Parts[at].Id == part.Id &&
               cached_->Parts[at].Copies == part.Copies &&
               (sameSource || (cached_->Parts[at].Doc && *cached_->Parts[at].Doc == *part.Doc));
        total += entry.Pieces;
        parts.push_back(std::move(part));
        sources.push_back(std::move(source));
    }
    if (same && cached_->Parts.size() == parts.size()) {
        sources_ = std::move(sources);
        return cached_;
    }
    std::vector<const JsonValue*> documents;
    documents.reserve(static_cast<size_t>(total));
    for (const QueuePart& part : parts)
        for (int32_t i = 0; i < part.Copies; ++i)
            documents.push_back(part.Doc.get());
    auto snapshot = std::make_shared<QueueSnapshot>();
    snapshot->Parts = std::move(parts);
    snapshot->Pages = prepare_ ? prepare_(documents) : nullptr;
    ++prepared_;
    cached_ = snapshot;
    sources_ = std::move(sources);
    return cached_;
}

}  // namespace daduz
