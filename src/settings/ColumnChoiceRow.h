#pragma once

#include <cstddef>
#include <string>

#include "settings/HostJsonShape.h"

namespace daduz {

// A table column chosen for a field.
class ColumnChoiceRow {
  public:
    ColumnChoiceRow(std::string tableID, std::string fieldID, std::string column);

    const std::string& tableID() const { return tableID_; }
    const std::string& fieldID() const { return fieldID_; }
    const std::string& column() const { return column_; }

    // Equal over every member; lists and maps only when they are the same object.
    friend bool operator==(const ColumnChoiceRow& a, const ColumnChoiceRow& b);
    size_t Hash() const;
    // "ColumnChoiceRow { member = value, ... }".
    std::string ToString() const;

  private:
    std::string tableID_;
    std::string fieldID_;
    std::string column_;
};

template <>
struct HostJsonShape<ColumnChoiceRow> {
    static const HostJsonRecordEntry<ColumnChoiceRow>& Entry();
};

}  // namespace daduz
