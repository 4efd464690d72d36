/*
 * Fills a label with the values of one table row. OutputRow puts the row's cells into the column
 * fields in use, then writes the row's GTIN into the marking-code fields. Both steps work on
 * copies, so the caller's document stays unchanged and can serve the next row.
 */
#include "output/OutputRows.h"

#include <algorithm>

#include "core/base/Errors.h"
#include "core/document/DocumentFields.h"
#include "datapanel/DataPanelReads.h"
#include "output/OutputJson.h"

namespace daduz {

namespace {

using output::TextOf;

bool HasMarkField(const JsonValue& document) {
    const auto variables = DocumentFields::List(document);
    return std::any_of(variables.begin(), variables.end(),
                       [](const JsonValue* v) { return DocumentFields::IsHonestSign(*v); });
}

}  // namespace

int32_t OutputRows::RowGtinIndex(const JsonValue& document, const TableData& table) {
    return HasMarkField(document) ? DataPanelReads::TableGtinIndex(table) : -1;
}

JsonValue OutputRows::WithRowGtin(const JsonValue& document,
                                  const std::optional<std::string>& gtin) {
    JsonValue copy = document;
    // A document that is no object, or has no "variables" array, comes back as a plain copy.
    JsonValue* variables = copy.IsObject() ? copy.Find("variables") : nullptr;
    if (!variables || !variables->IsArray())
        return copy;
    for (JsonValue& variable : variables->Items())
        if (variable.IsObject() && DocumentFields::IsHonestSign(variable))
            variable.Set("gtin", gtin ? JsonValue::String(*gtin) : JsonValue::Null());
    return copy;
}

JsonValue OutputRows::OutputRow(const JsonValue& document, const TableData& table, int32_t row) {
    table.RequireJoinedRow(row);
    const auto& columns = table.Columns();
    const TableData::Row* cells = row >= 0 && static_cast<size_t>(row) < table.Rows().size()
                                      ? &table.Rows()[static_cast<size_t>(row)]
                                      : nullptr;
    std::optional<JsonValue> fixed =
        DocumentFields::Fix(document, [&](const JsonValue& variable) -> std::optional<std::string> {
            // An unused column field is passed over before the lookup, so a missing column fails
            // only when a field in use needs it.
            if (!DocumentFields::IsColumn(variable) ||
                !DocumentFields::Uses(document, TextOf(variable, "name")))
                return std::nullopt;
            const std::string column = TextOf(variable, "column");
            const auto at = std::find(columns.begin(), columns.end(), column);
            if (at == columns.end())
                throw InvalidDataError("Нет столбца «" + column + "»");
            const size_t index = static_cast<size_t>(at - columns.begin());
            // A row may hold fewer cells than the table has columns: with 2 cells and column index
            // 2 the value is an empty string, as it is for a row index outside the table.
            return cells && index < cells->size() ? (*cells)[index] : std::string();
        });
    JsonValue out = fixed ? std::move(*fixed) : document;
    // With -1 the marking-code fields keep what the document holds; otherwise even a row without a
    // GTIN overwrites theirs, with null.
    const int32_t gtinColumn = RowGtinIndex(document, table);
    if (gtinColumn >= 0)
        out = WithRowGtin(out, DataPanelReads::RowGtin(table, row, gtinColumn));
    return out;
}

}  // namespace daduz
