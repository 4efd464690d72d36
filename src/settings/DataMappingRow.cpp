/*
 * Stores how a field is filled and lists its members in a table that equality, hash and text form
 * use.
 */
#include "settings/DataMappingRow.h"

#include <utility>

#include "settings/HostJsonRecord.h"

namespace daduz {

DataMappingRow::DataMappingRow(std::string decision, std::optional<std::string> column, bool manual)
    : decision_(std::move(decision)), column_(std::move(column)), manual_(manual) {}

const HostJsonRecordEntry<DataMappingRow>& HostJsonShape<DataMappingRow>::Entry() {
    // No Default is given, so a missing member takes the empty value of its kind: an empty text
    // for decision, none for column, false for manual. Null is accepted for column alone, the one
    // optional member.
    static const auto entry = HostJsonRecordOf<DataMappingRow>(
        "DataMappingRow", HostJsonMember("decision", &DataMappingRow::decision),
        HostJsonMember("column", &DataMappingRow::column),
        HostJsonMember("manual", &DataMappingRow::manual));
    return entry;
}

bool operator==(const DataMappingRow& a, const DataMappingRow& b) {
    return HostJsonShape<DataMappingRow>::Entry().Same(a, b);
}

size_t DataMappingRow::Hash() const {
    return HostJsonShape<DataMappingRow>::Entry().Hash(*this);
}

std::string DataMappingRow::ToString() const {
    std::string out;
    HostJsonShape<DataMappingRow>::Entry().Text(*this, out);
    return out;
}

}  // namespace daduz
