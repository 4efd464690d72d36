#pragma once

#include <cstddef>
#include <string>

#include "settings/HostJsonShape.h"

namespace daduz {

// A chosen sheet of a table file.
class SheetChoiceRow {
  public:
    SheetChoiceRow(std::string file, std::string path);

    const std::string& file() const { return file_; }
    const std::string& path() const { return path_; }

    // Equal over every member; lists and maps only when they are the same object.
    friend bool operator==(const SheetChoiceRow& a, const SheetChoiceRow& b);
    size_t Hash() const;
    // "SheetChoiceRow { member = value, ... }".
    std::string ToString() const;

  private:
    std::string file_;
    std::string path_;
};

template <>
struct HostJsonShape<SheetChoiceRow> {
    static const HostJsonRecordEntry<SheetChoiceRow>& Entry();
};

}  // namespace daduz
