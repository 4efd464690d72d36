#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "settings/HostJsonCollections.h"
#include "settings/HostJsonShape.h"
#include "settings/Shared.h"

namespace daduz {

// What part of a table an import took: the file, its kind, the sheet and the columns.
class ImportScopeRow {
  public:
    ImportScopeRow(std::optional<std::string> path, std::string kind, std::string sheet,
                   Shared<StringArray> columns);

    const std::optional<std::string>& path() const { return path_; }
    const std::string& kind() const { return kind_; }
    const std::string& sheet() const { return sheet_; }
    const Shared<StringArray>& columns() const { return columns_; }

    // Equal over every member; lists and maps only when they are the same object.
    friend bool operator==(const ImportScopeRow& a, const ImportScopeRow& b);
    size_t Hash() const;
    // "ImportScopeRow { member = value, ... }".
    std::string ToString() const;

  private:
    std::optional<std::string> path_;
    std::string kind_;
    std::string sheet_;
    Shared<StringArray> columns_;
};

template <>
struct HostJsonShape<ImportScopeRow> {
    static const HostJsonRecordEntry<ImportScopeRow>& Entry();
};

}  // namespace daduz
