#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/json/Json.h"
#include "output/PreparedLabels.h"
#include "output/PrintWindowJob.h"
#include "output/PrintWindowModel.h"
#include "print/runs/PrintTarget.h"
#include "queue/QueueModel.h"
#include "queue/TableRowsPlan.h"

namespace daduz {

// Which labels of the print job a send prints: "all", or "range" from 1 to the limit.
struct QueueJobRange {
    std::string pages = "all";
    int32_t from = 1;
    int32_t to = 0;
    bool operator==(const QueueJobRange&) const = default;
};

// One entry's place in a prepared run: its key, its labels and the first of them.
struct QueuePartSpan {
    std::string Id;
    int32_t Copies = 0;
    int32_t Offset = 0;
};

// Where the labels of a send sit in the run's prepared pages.
struct QueueSendPages {
    std::vector<int32_t> pages;     // per input label: its page of the run
    std::vector<std::string> keys;  // per input label: the entry it belongs to
};

class QueueSendRules {
  public:
    static constexpr char kChanged[] = "Данные изменились. Повторите действие";

    // The job of a send: the last print's settings under "last" (defaults without them) with
    // the queue's printer, one copy of every label, one a sheet, and the speed and density of
    // the target's profile (its saved one, else a label printer's default for the size; 1
    // and 8 without). A size the default profile refuses fails as that profile does.
    static PrintWindowJob Job(const JsonValue* last, const PrintTarget& target, double widthMm,
                              double heightMm);
    // The queue's target as a send uses it: the label turn, and the job's quality on a label
    // printer.
    static PrintTarget SendTarget(const PrintTarget& target, const std::string& turn,
                                  const PrintWindowJob& job);

    // A row entry, or a tab's entry whose label its table's row fills: it prints its row's
    // document as many times as its choices give, through the table's input.
    static bool PrintsRow(const QueueDaduz& entry);
    // The labels of a table entry's send: the given rows, else the entry's own row (its tab's
    // row for a document entry), as if every other row were switched off; without such rows
    // what print mode chooses. The choices print once and keep no row switched off; a build
    // failure (too many labels, a join conflict) reaches the caller.
    // `relayout` lays the labels out on a sheet plan (see TableRowsPlan::InputRows).
    static TableInputRows TableRows(
        PrintChoices& choices, const TableData& table, const QueueDaduz& entry,
        const std::optional<std::set<int32_t>>& rows,
        const std::function<std::vector<int32_t>(int32_t count)>& relayout = {});
    // A document entry's labels: its copies of the tab (1 when unset), none of them a row.
    static std::vector<int32_t> DocumentRows(const QueueState& state, const QueueDaduz& entry);

    // `count` labels; a limit between 1 and count - 1 prints only the first `limit`.
    static QueueJobRange Limit(int32_t count, bool limited, int64_t limit);

    // The keys a send prints: with rows, every entry of the entry's tab whose row is among
    // them (in queue order); else the entry alone.
    static std::vector<std::string> Keys(const std::vector<QueueDaduz>& entries,
                                         const QueueDaduz& entry,
                                         const std::optional<std::set<int32_t>>& rows);

    // The run's parts of those keys, in run order, laid out label by label.
    static QueueSendPages Pages(const std::vector<QueuePartSpan>& parts,
                                const std::vector<std::string>& keys);

    // The page of each label of the print order; kChanged when the order names a label the
    // send's parts do not hold.
    static std::vector<int32_t> OrderPages(const QueueSendPages& send,
                                           const std::vector<int32_t>& order);

    // The input's label indexes in print order: the sheets one after another.
    static std::vector<int32_t> Order(const std::vector<std::vector<int32_t>>& sheets);
    // The document each label of the order should print: the input's row document of its
    // row (made once per row), or the input's label without a row function. kChanged for an
    // index the input lacks.
    static std::vector<std::shared_ptr<const JsonValue>> ExpectedDocuments(
        const PrintWindowInput& input, const std::vector<int32_t>& order);

    // The entry of each printed label, in print order: what the last jobs record.
    static std::vector<std::string> PrintKeys(const QueueSendPages& send,
                                              const std::vector<int32_t>& order);

    // The prepared labels a send prints: the run's own when the pages are all of them in
    // order, else the documents at those pages prepared again, which must come out equal.
    // Each document must be, dates fixed at the run's moment, the run's at its page; labels
    // held by reference are not compared (`documents` may be empty for them).
    using Prepare = std::function<std::shared_ptr<PreparedLabels>(
        const std::vector<const JsonValue*>& documents)>;
    static std::shared_ptr<PreparedLabels> QueueSlice(
        const std::shared_ptr<PreparedLabels>& snapshot, const std::vector<int32_t>& pages,
        const std::vector<const JsonValue*>& documents, const Prepare& prepare);
};

// Per entry key, the job id of its last delivered job that carried marking codes and the
// 1-based positions of its labels in that job; what a reprint prints again.
class LastQueueJobs {
  public:
    struct Record {
        std::string jobId;
        std::vector<int32_t> positions;
        bool operator==(const Record&) const = default;
    };

    // After a delivered send: `printKeys` holds the key of every printed label in print
    // order. With marks each key's record is replaced, without them removed.
    void Delivered(const std::vector<std::string>& printKeys, bool carriesMarks,
                   const std::string& jobId);
    const Record* Find(const std::string& key) const;

  private:
    std::unordered_map<std::string, Record> records_;
};

}  // namespace daduz
