#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/base/Task.h"
#include "core/json/Json.h"
#include "data/TableData.h"
#include "output/PrintRun.h"
#include "output/PrintWindowModel.h"
#include "queue/PrintChoices.h"
#include "queue/QueueModel.h"
#include "queue/QueueRunRules.h"
#include "queue/TableRowsPlan.h"

namespace daduz {

// A table label printed by its rows: the print window's input of the rows the print choices
// print, and its delivery, which prepares one document per row and hands them to the print
// road as one job. Interface thread.
class TableRowsPrint {
  public:
    // The status line while rows are prepared.
    static std::string Progress(int32_t done, int32_t total);

    // The input of `rows` (made by the print choices): one entry per label, the row's
    // article as its name, the row's document and pictures, and `PrintRows` of the printable
    // rows as the delivery. The choices are read again when it delivers.
    static PrintWindowInput TableInput(PrintRun::Context context,
                                       std::shared_ptr<const JsonValue> document,
                                       std::shared_ptr<const JsonValue> source,
                                       std::shared_ptr<const TableData> table,
                                       std::shared_ptr<PrintChoices> choices,
                                       const TableInputRows& rows,
                                       std::shared_ptr<QueueRunReport> report = nullptr);

    // A queue entry of table rows, or a tab's entry filled with its tab's row, as the print
    // window's input: the open label's chosen data set read again and the entry's print
    // choices printing `rows` (else the entry's own row) once. None for an entry without a
    // row or when the label has no readable table: it prints as a document. Fails as the rows' build fails (too many labels, a join).
    // Inside a queue run the delivery stops with the run and reports to it what it laid out
    // and handed over.
    static std::optional<PrintWindowInput> QueueInput(PrintRun::Context context,
                                                      const QueueDaduz& entry,
                                                      const std::optional<std::set<int32_t>>& rows);

    // The run of a table label: each given row's copies ("Строка N: …" on a problem), none
    // above 0 refused before anything is prepared, the rows' documents prepared in the
    // batch with the progress in the status line, the GTIN of each row put in, then one
    // job through the print road while the open label stays the same. With `report`, the
    // rows' labels as laid out and, once the job ended, how many the printer took (the
    // context's totals).
    static Task<bool> PrintRows(PrintRun::Context context, std::shared_ptr<const JsonValue> document,
                                std::shared_ptr<const JsonValue> source,
                                std::shared_ptr<const TableData> table,
                                std::shared_ptr<PrintChoices> choices, std::vector<int32_t> rows,
                                PrintWindowJob job, std::optional<PrintTarget> target,
                                PrintGroupList groups, std::optional<Paths::Selection> pdf,
                                std::shared_ptr<QueueRunReport> report = nullptr);
};

}  // namespace daduz
