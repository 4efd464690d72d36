#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "settings/HostJsonCollections.h"
#include "settings/HostJsonShape.h"
#include "settings/Shared.h"

namespace daduz {

// One colour of a platform palette: its name and its channels.
class Swatch {
  public:
    Swatch(std::string Name, Shared<DoubleArray> Rgba);

    const std::string& Name() const { return Name_; }
    const Shared<DoubleArray>& Rgba() const { return Rgba_; }

    // Equal over every member; lists and maps only when they are the same object.
    friend bool operator==(const Swatch& a, const Swatch& b);
    size_t Hash() const;
    // "Swatch { member = value, ... }".
    std::string ToString() const;

  private:
    std::string Name_;
    Shared<DoubleArray> Rgba_;
};

using SwatchArray = std::vector<Swatch>;

template <>
struct HostJsonShape<Swatch> {
    static const HostJsonRecordEntry<Swatch>& Entry();
};

}  // namespace daduz
