/*
 * Finds a label's chosen library record, its previewed row and the GTIN cell of that row.
 * TableGtinIndex gives the column that RowGtin then reads, and PreviewRows holds the row numbers
 * that CurrentRow fits to the table.
 */
#include "datapanel/DataPanelReads.h"

#include <algorithm>

#include "core/base/TextForms.h"

namespace daduz {

namespace {

std::string TextOf(const JsonValue& object, std::string_view key) {
    const JsonValue* value = object.IsObject() ? object.Find(key) : nullptr;
    return value && value->IsString() ? value->AsString() : std::string();
}

}  // namespace

int32_t PreviewRows::Stored(const std::string& labelId) const {
    const auto it = rows_.find(labelId);
    return it == rows_.end() ? 0 : it->second;
}

void PreviewRows::Set(const std::string& labelId, int32_t row) {
    rows_[labelId] = row;
}

std::optional<JsonValue> DataPanelReads::ChosenSource(const JsonValue* label,
                                                      const std::vector<JsonValue>& library,
                                                      const std::optional<DaduzChoice>& choice) {
    if (!label || library.empty() || !choice || choice->Main.empty())
        return std::nullopt;
    for (const JsonValue& record : library)
        if (TextOf(record, "id") == choice->Main)
            return record;
    return std::nullopt;
}

int32_t DataPanelReads::CurrentRow(const PreviewRows& rows, const JsonValue& label,
                                   const TableData& table) {
    const int32_t count = static_cast<int32_t>(table.Rows().size());
    if (count == 0)
        return 0;
    // The stored row may come from a longer table: 9 stored with 5 rows gives 4. The empty table
    // is handled first because clamp needs its upper bound not to be below the lower.
    return std::clamp(rows.Stored(TextOf(label, "id")), 0, count - 1);
}

std::string DataPanelReads::SourceName(const JsonValue& record) {
    return TextOf(record, "name");
}

int32_t DataPanelReads::TableGtinIndex(const TableData& table) {
    const auto& columns = table.Columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        const std::string head = TextForms::UpperInvariant(TextForms::TrimWhiteSpace(columns[i]));
        // The parentheses matter: "Code (gtin)" matches, "GTIN code" does not.
        if (head == "GTIN" || head == "ГТИН" || head.find("(GTIN)") != std::string::npos)
            return static_cast<int32_t>(i);
    }
    return -1;
}

std::string DataPanelReads::RowGtin(const TableData& table, int32_t row, int32_t column) {
    std::string cell;
    // A row or column out of range, including the -1 of TableGtinIndex, or a row with too few
    // cells leaves the cell empty.
    if (row >= 0 && column >= 0 && static_cast<size_t>(row) < table.Rows().size()) {
        const TableData::Row& cells = table.Rows()[static_cast<size_t>(row)];
        if (static_cast<size_t>(column) < cells.size())
            cell = TextForms::TrimWhiteSpace(cells[static_cast<size_t>(column)]);
    }
    // The limit of 13 also keeps the unsigned 14 - size below from wrapping. "4600123456789"
    // becomes "04600123456789"; text with other characters, or with 14 or more, is returned as it
    // is.
    const bool digits =
        !cell.empty() && cell.size() <= 13 &&
        std::all_of(cell.begin(), cell.end(), [](char c) { return c >= '0' && c <= '9'; });
    return digits ? std::string(14 - cell.size(), '0') + cell : cell;
}

}  // namespace daduz
