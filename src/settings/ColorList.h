#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "settings/HostJsonShape.h"
#include "settings/Shared.h"
#include "settings/Swatch.h"

namespace daduz {

// A named platform palette.
class ColorList {
  public:
    ColorList(std::string Name, Shared<SwatchArray> Colors);

    const std::string& Name() const { return Name_; }
    const Shared<SwatchArray>& Colors() const { return Colors_; }

    // Equal over every member; lists and maps only when they are the same object.
    friend bool operator==(const ColorList& a, const ColorList& b);
    size_t Hash() const;
    // "ColorList { member = value, ... }".
    std::string ToString() const;

  private:
    std::string Name_;
    Shared<SwatchArray> Colors_;
};

using ColorLists = std::vector<ColorList>;

template <>
struct HostJsonShape<ColorList> {
    static const HostJsonRecordEntry<ColorList>& Entry();
};

}  // namespace daduz
