#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "data/DaduzSourcesFile.h"
#include "data/TableData.h"

namespace daduz {

// The row of its table each label shows in the data panel (0-based), for the life of the
// process; a label without one shows its first row. Not saved.
class PreviewRows {
  public:
    int32_t Stored(const std::string& labelId) const;
    void Set(const std::string& labelId, int32_t row);
    void Forget(const std::string& labelId) { rows_.erase(labelId); }

  private:
    std::map<std::string, int32_t, std::less<>> rows_;
};

// The data panel's reads of a label's table that other windows share: the chosen source,
// the previewed row and the GTIN column of a table.
class DataPanelReads {
  public:
    // The library record of the label's main data set; none without a label, with an empty
    // library, without a sources entry or with an empty main.
    static std::optional<JsonValue> ChosenSource(const JsonValue* label,
                                                 const std::vector<JsonValue>& library,
                                                 const std::optional<DaduzChoice>& choice);
    // The label's previewed row, limited to the table's rows; 0 for an empty table.
    static int32_t CurrentRow(const PreviewRows& rows, const JsonValue& label,
                              const TableData& table);
    // What the panel calls a data set: its name.
    static std::string SourceName(const JsonValue& record);

    // The first header that, trimmed and in upper case, is "GTIN" or "ГТИН" or holds
    // "(GTIN)"; -1 when none is.
    static int32_t TableGtinIndex(const TableData& table);
    // The GTIN of a row's cell, trimmed; 1 to 13 ASCII digits are padded with zeros to 14.
    static std::string RowGtin(const TableData& table, int32_t row, int32_t column);
};

}  // namespace daduz
