#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "data/TableData.h"
#include "queue/PrintChoices.h"

namespace daduz {

// The labels a table label hands to the print window: the rows it prints and the row of
// every label.
struct TableInputRows {
    std::vector<int32_t> printable;  // rows with copies above 0, in print table order
    std::vector<int32_t> labels;     // per label its row, the whole run repeated
    bool laidOut = false;            // labels in the order of a sheet plan
};

// The rows a run of a table label prepares: each given row's copies and the run's rows.
struct PrintRowsPlan {
    std::map<int32_t, std::string> copies;  // row -> copies as decimal text
    std::vector<int32_t> runRows;           // rows above 0 copies, repeated as a whole
};

class TableRowsPlan {
  public:
    static constexpr char kNothing[] = "Нечего печатать: у отмеченных строк 0 копий.";
    static constexpr char kGtinMismatch[] =
        "Не удалось сопоставить строки и коды «Честного знака». Печать не начата.";

    // The print table's rows minus those switched off; every one's join must be settled (its
    // error otherwise); rows with a copies problem or 0 copies are left out. Past 1,000,000
    // labels (copies × repeat) the too-many message. `relayout`, when given, maps the label
    // count to the label index of each printed sheet cell.
    // `only`, when given, keeps just those rows, as if every other row were switched off.
    static TableInputRows InputRows(
        const PrintChoices& choices, const TableData& table,
        const std::function<std::vector<int32_t>(int32_t count)>& relayout = {},
        const std::set<int32_t>* only = nullptr);

    // The given rows' copies: a problem fails with "Строка N: " + problem; no row above 0
    // copies fails with kNothing.
    static PrintRowsPlan RowsPlan(const PrintChoices& choices, const TableData& table,
                                  const std::vector<int32_t>& rows);

    // "A-2 (строка 3)" for a row with an article, else "Строка 3".
    static std::string RowTitle(const TableData& table, int32_t row);

    // Ids of the elements whose text or barcode slot holds no field token: the batch leaves
    // them as they are.
    static std::vector<std::string> SkipMappings(const JsonValue& document);

    // With marking codes every prepared label takes the GTIN of its run row, so the counts
    // must match (kGtinMismatch).
    static void RequireGtinMatch(size_t prepared, size_t runRows);
};

}  // namespace daduz
