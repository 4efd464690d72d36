#include "queue/RunPages.h"

#include "core/base/Errors.h"
#include "core/document/DocumentFields.h"
#include "core/json/JsonOwnCopy.h"
#include "output/OutputRows.h"
#include "output/PreparedLabels.h"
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
    std::vector<const QueueDaduz*> printed;
    std::vector<int64_t> counts;
    int64_t total = 0;
    bool referable = true;
    // The rows of a table share their tab's label: it is looked at once.
    const JsonValue* lastReferable = nullptr;
    for (const QueueDaduz& entry : entries) {
        if (!entry.CanPrepare())
            continue;
        const int64_t labels = LabelsOf(state, entry);
        if (labels > kMostLabels - total)
            throw InvalidDataError(PrintPageLayout::TooMany(labels + total));
        pages.parts.push_back(
            {entry.Id(), static_cast<int32_t>(labels), static_cast<int32_t>(total)});
        total += labels;
        printed.push_back(&entry);
        counts.push_back(labels);
        if (!entry.Doc) {
            referable = false;
        } else if (referable && entry.Doc.get() != lastReferable) {
            referable = PreparedLabels::Referable(*entry.Doc);
            lastReferable = entry.Doc.get();
        }
    }
    // A row entry, or a tab filled from its table, prints its row's document; any other tab
    // its label, as the send does.
    const auto documentOf = [](const QueueDaduz& entry) {
        return QueueSendRules::PrintsRow(entry) || !entry.Doc ? QueueModel::QueueDocument(entry)
                                                              : *entry.Doc;
    };
    std::vector<uint32_t> places;
    places.reserve(size_t(total));
    for (size_t i = 0; i < printed.size(); ++i)
        places.insert(places.end(), size_t(counts[i]), static_cast<uint32_t>(i));
    if (referable) {
        // Each label's numbers are taken from its tab's label: the row fills in nothing they
        // read. A long run keeps of each entry only what makes its document, its table
        // held as the entries hold it: once for all their rows.
        struct Kept {
            std::shared_ptr<const JsonValue> Doc;
            std::shared_ptr<const TableData> Table;
            int32_t Row = -1;
            bool Filled = false;
        };
        auto kept = std::make_shared<std::vector<Kept>>();
        kept->reserve(printed.size());
        std::vector<const JsonValue*> numbered;
        numbered.reserve(printed.size());
        for (const QueueDaduz* entry : printed) {
            Kept k{entry->Doc, entry->Table, entry->Row >= 0 ? entry->Row : entry->TabRow,
                   QueueSendRules::PrintsRow(*entry)};
            kept->push_back(std::move(k));
            numbered.push_back(entry->Doc.get());
        }
        const std::shared_ptr<PreparedLabels> fresh = prepare({});
        if (!fresh || !fresh->Numbering)
            throw InvalidDataError(QueueSendRules::kChanged);
        const PrintMoment moment = fresh->Moment;
        // Each drawing thread makes its labels from its own copy of their label: copies of
        // one tree made on many threads at once wait on each other.
        auto own = std::make_shared<JsonThreadCopies<const JsonValue*>>();
        pages.labels = PreparedLabels::Referenced(
            std::move(places), numbered,
            [kept, own, moment](uint32_t place) {
                // As documentOf: the row's document, else the tab's label.
                const Kept& k = kept->at(place);
                const JsonValue& label = own->Of(k.Doc.get(), *k.Doc);
                JsonValue document = k.Filled && k.Table && k.Row >= 0
                                         ? OutputRows::OutputRow(label, *k.Table, k.Row)
                                         : label;
                // Returned by name: through a conditional, a label without dates was
                // copied once more.
                std::optional<JsonValue> dated = DocumentFields::FixDates(document, moment);
                if (dated)
                    return std::move(*dated);
                return document;
            },
            fresh->Numbering, moment);
        return pages;
    }
    std::vector<JsonValue> documents;
    documents.reserve(printed.size());
    for (const QueueDaduz* entry : printed)
        documents.push_back(documentOf(*entry));
    std::vector<const JsonValue*> sequence;
    sequence.reserve(size_t(total));
    for (const uint32_t place : places)
        sequence.push_back(&documents[place]);
    pages.labels = prepare(sequence);
    return pages;
}

}  // namespace daduz
