#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/OperationAccounting.h"
#include "data/TableData.h"

namespace daduz {

// Reads table files into TableData under fixed limits: CSV here, XLSX in Workbook. Every
// step charges its memory to an OperationAccounting budget, so one import stays within
// 128 MiB of working memory beside the file's own bytes (at most 64 MiB, the caller's);
// the CSV reader charges what it really holds. Every refusal is an InvalidDataError with
// its Russian text.
class TableReader {
  public:
    using Record = std::vector<std::string>;
    using Records = std::vector<Record>;

    static constexpr int64_t kMaxCsvBytes = 67'108'864;
    static constexpr int32_t kMaxRecordFields = 16'384;
    static constexpr int64_t kMaxFields = 1'016'384;
    static constexpr int32_t kMaxRecords = 100'001;

    static const char kCsvTooLarge[];

    // The file's bytes, at most 64 MiB; a link or FIFO in the path is refused without
    // blocking, and a file that grows while it is read is refused.
    static std::string ReadCsvFile(const std::string& path, std::stop_token stop = {});

    // A validated table with Import attached. `encoding` "utf8" or "windows1251" forces
    // that encoding (a UTF-16 marker still wins over "utf8"); anything else chooses.
    // Without `delimiter` the one that splits the first records most evenly is taken.
    // Without a budget a fresh one is made, and running out of it is the size message.
    static TableData CSV(std::string_view bytes, std::optional<char> delimiter,
                         std::string_view encoding, bool header, std::stop_token stop = {},
                         OperationAccounting* budget = nullptr, int32_t firstRow = 1);

    // Records and fields with quoting; stops after `recordLimit` records when given.
    static Records CSVRows(std::string_view text, char delimiter, std::stop_token stop,
                           OperationAccounting& budget,
                           std::optional<size_t> recordLimit = std::nullopt);

    // Ragged records with their source row numbers into a validated table without Import:
    // blank records and those before `firstRow` dropped, header names trimmed and made
    // unique, rows padded to the widest record.
    static TableData Normalize(Records records, std::vector<int32_t> sourceRows,
                               int32_t missingFormulaValues, std::string sheet, bool header,
                               OperationAccounting& budget, int32_t firstRow);

    // Reserves text in the budget, but past the cap it is the CSV size message.
    static void ReserveText(OperationAccounting& budget, int64_t bytes);

    // The delimiter the CSV reader would choose for the text.
    static char DetectDelimiter(std::string_view text, std::stop_token stop,
                                OperationAccounting& budget);
};

}  // namespace daduz
