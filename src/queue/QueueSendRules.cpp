#include "queue/QueueSendRules.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "core/base/Errors.h"
#include "core/document/DocumentFields.h"
#include "print/jobs/KnownPrinterModels.h"

namespace daduz {

PrintWindowJob QueueSendRules::Job(const JsonValue* last, const PrintTarget& target, double widthMm,
                                   double heightMm) {
    PrintWindowJob job = PrintWindowJob::Read(last);
    job.Printer = target.Queue();
    job.Media = "daduz";
    job.Copies = 1;
    job.Pages = "all";
    job.Which = "all";
    job.PerSheet = 1;
    std::optional<DaduzPrinterProfile> profile = target.Saved;
    if (!profile && target.Direct)
        profile = KnownPrinterModels::DefaultProfile(target.Printer, widthMm, heightMm);
    job.Speed = profile ? profile->SpeedIps : 1;
    job.Density = profile ? profile->Density : 8;
    return job;
}

PrintTarget QueueSendRules::SendTarget(const PrintTarget& target, const std::string& turn,
                                       const PrintWindowJob& job) {
    PrintTarget used = target;
    used.Turn = turn;
    used.JobQuality =
        target.Direct
            ? std::optional<std::pair<int32_t, int32_t>>(std::make_pair(job.Speed, job.Density))
            : std::nullopt;
    return used;
}

bool QueueSendRules::PrintsRow(const QueueDaduz& entry) {
    return entry.Row >= 0 || (entry.Table && entry.Choices && entry.TabRow >= 0);
}

TableInputRows QueueSendRules::TableRows(
    PrintChoices& choices, const TableData& table, const QueueDaduz& entry,
    const std::optional<std::set<int32_t>>& rows,
    const std::function<std::vector<int32_t>(int32_t count)>& relayout) {
    choices.Off.clear();
    choices.Repeat = 1;
    // The send's rows as they are given: a whole table's run copied them once more.
    std::set<int32_t> single;
    const std::set<int32_t>* printed = rows ? &*rows : &single;
    if (!rows)
        if (const int32_t own = entry.Row >= 0 ? entry.Row : entry.TabRow; own >= 0)
            single.insert(own);
    // Keeping only the send's rows is switching every other row off for the build, without
    // a set of all the table's other rows for each single-row send.
    return TableRowsPlan::InputRows(choices, table, relayout, printed->empty() ? nullptr : printed);
}

std::vector<int32_t> QueueSendRules::DocumentRows(const QueueState& state,
                                                  const QueueDaduz& entry) {
    const auto found = state.tabCopies.find(entry.TabId);
    const int32_t copies = found == state.tabCopies.end() ? 1 : found->second;
    return std::vector<int32_t>(size_t(std::max(copies, 0)), -1);
}

QueueJobRange QueueSendRules::Limit(int32_t count, bool limited, int64_t limit) {
    QueueJobRange range;
    range.to = count;
    if (limited && limit > 0 && limit < count) {
        range.pages = "range";
        range.to = static_cast<int32_t>(limit);
    }
    return range;
}

std::vector<std::string> QueueSendRules::Keys(const std::vector<QueueDaduz>& entries,
                                              const QueueDaduz& entry,
                                              const std::optional<std::set<int32_t>>& rows) {
    if (!rows)
        return {entry.Id()};
    std::vector<std::string> keys;
    if (rows->empty() || *rows->rbegin() < 0)
        return keys;
    // A send of every row of a 100,000-row table: its rows looked up by place, not in their
    // set, unless a row lies far past the entries.
    const int32_t top = *rows->rbegin();
    std::vector<bool> wanted;
    if (static_cast<size_t>(top) <= 4 * entries.size() + 64) {
        wanted.assign(static_cast<size_t>(top) + 1, false);
        for (const int32_t row : *rows)
            if (row >= 0)
                wanted[static_cast<size_t>(row)] = true;
    }
    const auto sent = [&](int32_t row) {
        return wanted.empty() ? rows->count(row) > 0
                              : row <= top && wanted[static_cast<size_t>(row)];
    };
    keys.reserve(std::min(rows->size(), entries.size()));
    std::string scratch;
    for (const QueueDaduz& other : entries)
        if (other.Row >= 0 && other.TabId == entry.TabId && sent(other.Row))
            keys.push_back(other.IdOf(scratch));
    return keys;
}

QueueSendPages QueueSendRules::Pages(const std::vector<QueuePartSpan>& parts,
                                     const std::vector<std::string>& keys) {
    // A job of every row of a 10,000-row table holds 10,000 keys: looked up, not scanned.
    const std::unordered_set<std::string> wanted(keys.begin(), keys.end());
    QueueSendPages send;
    for (const QueuePartSpan& part : parts) {
        if (!wanted.count(part.Id))
            continue;
        for (int32_t i = 0; i < part.Copies; ++i) {
            send.pages.push_back(part.Offset + i);
            send.keys.push_back(part.Id);
        }
    }
    return send;
}

namespace {

// What each index of the print order names; kChanged for an index past the send's labels.
template <class T>
std::vector<T> InOrder(const std::vector<T>& perLabel, const std::vector<int32_t>& order) {
    std::vector<T> out;
    out.reserve(order.size());
    for (int32_t index : order) {
        if (index < 0 || static_cast<size_t>(index) >= perLabel.size())
            throw InvalidDataError(QueueSendRules::kChanged);
        out.push_back(perLabel[size_t(index)]);
    }
    return out;
}

}  // namespace

std::vector<int32_t> QueueSendRules::Order(const std::vector<std::vector<int32_t>>& sheets) {
    std::vector<int32_t> order;
    for (const std::vector<int32_t>& sheet : sheets)
        order.insert(order.end(), sheet.begin(), sheet.end());
    return order;
}

std::vector<std::shared_ptr<const JsonValue>> QueueSendRules::ExpectedDocuments(
    const PrintWindowInput& input, const std::vector<int32_t>& order) {
    std::map<int32_t, std::shared_ptr<const JsonValue>> byRow;
    std::vector<std::shared_ptr<const JsonValue>> documents;
    documents.reserve(order.size());
    for (const int32_t row : InOrder(input.DaduzRows, order)) {
        if (!input.Row) {
            documents.push_back(input.Doc);
            continue;
        }
        auto [slot, made] = byRow.try_emplace(row);
        if (made)
            if (std::optional<JsonValue> document = input.Row(row))
                slot->second = std::make_shared<const JsonValue>(std::move(*document));
        documents.push_back(slot->second);
    }
    return documents;
}

std::vector<int32_t> QueueSendRules::OrderPages(const QueueSendPages& send,
                                                const std::vector<int32_t>& order) {
    return InOrder(send.pages, order);
}

std::vector<std::string> QueueSendRules::PrintKeys(const QueueSendPages& send,
                                                   const std::vector<int32_t>& order) {
    return InOrder(send.keys, order);
}

namespace {

// The labels at `pages` prepared again from their templates, which must come out equal to
// the snapshot's there.
std::shared_ptr<PreparedLabels> PreparedAgain(const PreparedLabels& snapshot,
                                              const std::vector<int32_t>& pages,
                                              const QueueSendRules::Prepare& prepare) {
    // Labels held by reference have their templates made for the part only.
    std::vector<JsonValue> made;
    if (snapshot.ByReference()) {
        made.reserve(pages.size());
        for (const int32_t page : pages)
            made.push_back(snapshot.Template(page));
    }
    std::vector<const JsonValue*> again;
    again.reserve(pages.size());
    for (size_t i = 0; i < pages.size(); ++i)
        again.push_back(!snapshot.ByReference() ? &snapshot.TemplateAt(pages[i]) : &made[i]);
    std::shared_ptr<PreparedLabels> slice = prepare(again);
    if (!slice || slice->Count() != static_cast<int32_t>(pages.size()))
        throw InvalidDataError(QueueSendRules::kChanged);
    for (size_t i = 0; i < pages.size(); ++i)
        if (!(slice->Daduz(static_cast<int32_t>(i)) == snapshot.Daduz(pages[i])))
            throw InvalidDataError(QueueSendRules::kChanged);
    return slice;
}

}  // namespace

std::shared_ptr<PreparedLabels> QueueSendRules::QueueSlice(
    const std::shared_ptr<PreparedLabels>& snapshot, const std::vector<int32_t>& pages,
    const std::vector<const JsonValue*>& documents, const Prepare& prepare) {
    if (!snapshot || (!snapshot->ByReference() && pages.size() != documents.size()))
        throw InvalidDataError(kChanged);
    const int32_t count = snapshot->Count();
    bool whole = static_cast<int64_t>(pages.size()) == count;
    // Labels share their row's document: its dates are fixed once, not once per label.
    std::unordered_map<const JsonValue*, std::optional<JsonValue>> dated;
    for (size_t i = 0; i < pages.size(); ++i) {
        const int32_t page = pages[i];
        if (page < 0 || page >= count)
            throw InvalidDataError(kChanged);
        whole = whole && page == static_cast<int32_t>(i);
        // Labels held by reference name their rows, not documents: the caller checks that
        // the tables are still the ones read.
        if (snapshot->ByReference())
            continue;
        if (!documents[i])
            throw InvalidDataError(kChanged);
        auto [slot, made] = dated.try_emplace(documents[i]);
        if (made)
            slot->second = DocumentFields::FixDates(*documents[i], snapshot->Moment);
        const JsonValue& document = slot->second ? *slot->second : *documents[i];
        if (!(document == snapshot->TemplateAt(page)))
            throw InvalidDataError(kChanged);
    }
    if (whole)
        return snapshot;
    return PreparedAgain(*snapshot, pages, prepare);
}

void LastQueueJobs::Delivered(const std::vector<std::string>& printKeys, bool carriesMarks,
                              const std::string& jobId) {
    // A send of 100,000 rows names as many keys, each label of one entry after the other:
    // each run of one key is looked at once, and by its hash.
    if (!carriesMarks) {
        if (records_.empty())
            return;
        for (size_t i = 0; i < printKeys.size(); ++i)
            if (i == 0 || printKeys[i] != printKeys[i - 1])
                records_.erase(printKeys[i]);
        return;
    }
    std::unordered_map<std::string_view, std::vector<int32_t>> positions;
    for (size_t i = 0; i < printKeys.size(); ++i)
        positions[printKeys[i]].push_back(static_cast<int32_t>(i + 1));
    records_.reserve(records_.size() + positions.size());
    for (auto& [key, list] : positions)
        records_.insert_or_assign(std::string(key), Record{jobId, std::move(list)});
}

const LastQueueJobs::Record* LastQueueJobs::Find(const std::string& key) const {
    const auto found = records_.find(key);
    return found == records_.end() ? nullptr : &found->second;
}

}  // namespace daduz
