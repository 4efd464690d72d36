#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "core/json/Json.h"

namespace daduz {

class TableData;

// Where a table keeps its products' GTINs, the GTIN of one row as the marking codes are
// looked up by it, and the columns a label takes from a table.
class GtinColumns {
  public:
    // The first header that, trimmed and upper-cased, is "GTIN" or "ГТИН" or holds
    // "(GTIN)"; -1 for none.
    static int32_t TableGtinIndex(const TableData& table);
    // The cell trimmed; 1 to 13 ASCII digits are padded with zeros to 14; anything else
    // comes back as it is. Empty past the row's end.
    static std::string RowGtin(const TableData& table, int32_t row, int32_t column);
    // The columns of the table that the label's used column fields name, and its GTIN
    // column when a marking-code field is used (a row's codes are drawn by its GTIN).
    static std::set<std::string> BoundColumns(const JsonValue& label, const TableData& table);
};

}  // namespace daduz
