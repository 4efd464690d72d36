/*
 * Stores the column chosen for a table's field, and routes equality, hash and text form through
 * one member table.
 */
#include "settings/ColumnChoiceRow.h"

#include <utility>

#include "settings/HostJsonRecord.h"

namespace daduz {

ColumnChoiceRow::ColumnChoiceRow(std::string tableID, std::string fieldID, std::string column)
    : tableID_(std::move(tableID)), fieldID_(std::move(fieldID)), column_(std::move(column)) {}

const HostJsonRecordEntry<ColumnChoiceRow>& HostJsonShape<ColumnChoiceRow>::Entry() {
    // These are the JSON names, matched case-sensitively: under the default options "tableID" is
    // read, while "TableID" is skipped as unknown and leaves the id empty.
    static const auto entry = HostJsonRecordOf<ColumnChoiceRow>(
        "ColumnChoiceRow", HostJsonMember("tableID", &ColumnChoiceRow::tableID),
        HostJsonMember("fieldID", &ColumnChoiceRow::fieldID),
        HostJsonMember("column", &ColumnChoiceRow::column));
    return entry;
}

bool operator==(const ColumnChoiceRow& a, const ColumnChoiceRow& b) {
    return HostJsonShape<ColumnChoiceRow>::Entry().Same(a, b);
}

size_t ColumnChoiceRow::Hash() const {
    return HostJsonShape<ColumnChoiceRow>::Entry().Hash(*this);
}

std::string ColumnChoiceRow::ToString() const {
    std::string out;
    HostJsonShape<ColumnChoiceRow>::Entry().Text(*this, out);
    return out;
}

}  // namespace daduz
