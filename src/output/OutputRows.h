#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/json/Json.h"
#include "data/TableData.h"

namespace daduz {

// A label filled with one row of its table for output: its column fields baked in and, for a
// label with marking codes, the row's GTIN put into its marking-code fields.
class OutputRows {
  public:
    // The table's GTIN column when the label has a marking-code field, else -1.
    static int32_t RowGtinIndex(const JsonValue& document, const TableData& table);
    // A copy whose marking-code fields all carry the GTIN (null for none).
    static JsonValue WithRowGtin(const JsonValue& document, const std::optional<std::string>& gtin);
    // The row's output document. The row's join must be settled; a used column field whose
    // column the table lacks fails with "Нет столбца «…»".
    static JsonValue OutputRow(const JsonValue& document, const TableData& table, int32_t row);
};

}  // namespace daduz
