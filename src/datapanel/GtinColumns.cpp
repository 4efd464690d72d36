/*
 * Finds a table's GTIN column by its header, reads a row's GTIN in a form padded to 14 digits, and
 * collects the columns a label draws from the table. TableGtinIndex gives the column number that
 * RowGtin takes. BoundColumns uses the same index to add the GTIN column, which a marking-code
 * field needs although it names no column itself.
 */
#include "datapanel/GtinColumns.h"

#include <algorithm>

#include "core/base/TextForms.h"
#include "core/document/DocumentFields.h"
#include "data/TableData.h"

namespace daduz {

int32_t GtinColumns::TableGtinIndex(const TableData& table) {
    const auto& columns = table.Columns();
    for (size_t at = 0; at < columns.size(); ++at) {
        const std::string head = TextForms::UpperInvariant(TextForms::TrimWhiteSpace(columns[at]));
        if (head == "GTIN" || head == "ГТИН" || head.find("(GTIN)") != std::string::npos)
            return static_cast<int32_t>(at);
    }
    return -1;
}

std::string GtinColumns::RowGtin(const TableData& table, int32_t row, int32_t column) {
    const auto& rows = table.Rows();
    // Negative indexes are refused before the casts to size_t, so a -1 from TableGtinIndex gives
    // an empty GTIN.
    if (row < 0 || column < 0 || static_cast<size_t>(row) >= rows.size() ||
        static_cast<size_t>(column) >= rows[static_cast<size_t>(row)].size())
        return {};
    std::string cell = TextForms::TrimWhiteSpace(rows[static_cast<size_t>(row)][static_cast<size_t>(column)]);
    // A cell "123" gets 11 zeros in front; 14 digits or more, and text with any other character,
    // stay as they are.
    const bool digits = !cell.empty() && cell.size() <= 13 &&
                        std::all_of(cell.begin(), cell.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (digits)
        cell.insert(0, 14 - cell.size(), '0');
    return cell;
}

std::set<std::string> GtinColumns::BoundColumns(const JsonValue& label, const TableData& table) {
    std::set<std::string> out;
    const auto& columns = table.Columns();
    bool codes = false;
    for (const JsonValue* variable : DocumentFields::List(label)) {
        const JsonValue* name = variable->Find("name");
        // A field the label does not use contributes no column, whatever its kind.
        if (!name || !name->IsString() || !DocumentFields::Uses(label, name->AsString()))
            continue;
        if (DocumentFields::IsHonestSign(*variable))
            codes = true;
        if (!DocumentFields::IsColumn(*variable))
            continue;
        const JsonValue* column = variable->Find("column");
        if (column && column->IsString() &&
            std::find(columns.begin(), columns.end(), column->AsString()) != columns.end())
            out.insert(column->AsString());
    }
    // The set absorbs the repeat when a column field already named the GTIN column.
    if (codes)
        if (const int32_t gtin = TableGtinIndex(table); gtin >= 0)
            out.insert(columns[static_cast<size_t>(gtin)]);
    return out;
}

}  // namespace daduz
