#include "queue/RunPages.h"

#include "core/base/Errors.h"
#include "print/sheets/PrintPageLayout.h"

namespace daduz {

int64_t RunPages::LabelsOf(const QueueState& state, const QueueDaduz& entry) {
    if (QueueSendRules::PrintsRow(entry))
        return std::max<int64_t>(entry.Pieces, 0);
    return static_cast<int64_t>(QueueSendRules::DocumentRows(state, entry).size());
}

QueueRunPages RunPages::Of(const QueueState& state, const std::vector<QueueDaduz>& entries,
                             const QueueSendRules::Prepare& prepare) {
    QueueRunPages pages;
    std::vector<JsonValue> documents;
    std::vector<int64_t> counts;
    int64_t total = 0;
    for (const QueueDaduz& entry : entries) {
        if (!entry.CanPrepare())
            continue;
        const int64_t labels = LabelsOf(state, entry);
        if (labels > kMostLabels - total)
            throw InvalidDataError(PrintPageLayout::TooMany(labels + total));
        pages.parts.push_back(
            {entry.Id(), static_cast<int32_t>(labels), static_cast<int32_t>(total)});
        total += labels;
        // A row entry, or a tab filled from its table, prints its row's document; any other
        // tab its label, as the send does.
        documents.push_back(QueueSendRules::PrintsRow(entry) || !entry.Doc ? QueueModel::QueueDocument(entry)
                                                                 : *entry.Doc);
        counts.push_back(labels);
    }
    std::vector<const JsonValue*> sequence;
    sequence.reserve(size_t(total));
    for (size_t i = 0; i < documents.size(); ++i)
        sequence.insert(sequence.end(), size_t(counts[i]), &documents[i]);
    pages.labels = prepare(sequence);
    return pages;
}

}  // namespace daduz
