#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "settings/HostJsonShape.h"
#include "settings/TextMap.h"

namespace daduz {

// How one field is filled from a table: the decision, the column, whether it was set by hand.
class DataMappingRow {
  public:
    DataMappingRow(std::string decision, std::optional<std::string> column, bool manual);

    const std::string& decision() const { return decision_; }
    const std::optional<std::string>& column() const { return column_; }
    bool manual() const { return manual_; }

    // Equal over every member; lists and maps only when they are the same object.
    friend bool operator==(const DataMappingRow& a, const DataMappingRow& b);
    size_t Hash() const;
    // "DataMappingRow { member = value, ... }".
    std::string ToString() const;

  private:
    std::string decision_;
    std::optional<std::string> column_;
    bool manual_;
};

// A map from field id to its mapping.
using DataMappings = TextMap<DataMappingRow>;

template <>
struct HostJsonShape<DataMappingRow> {
    static const HostJsonRecordEntry<DataMappingRow>& Entry();
};

}  // namespace daduz
