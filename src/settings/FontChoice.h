#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/HostJsonShape.h"

namespace daduz {

// The font chosen in the platform font panel.
class FontChoice {
  public:
    FontChoice(std::string Family, double Size, int32_t Weight, bool Italic);

    const std::string& Family() const { return Family_; }
    double Size() const { return Size_; }
    int32_t Weight() const { return Weight_; }
    bool Italic() const { return Italic_; }

    // Equal over every member; lists and maps only when they are the same object.
    friend bool operator==(const FontChoice& a, const FontChoice& b);
    size_t Hash() const;
    // "FontChoice { member = value, ... }".
    std::string ToString() const;

  private:
    std::string Family_;
    double Size_;
    int32_t Weight_;
    bool Italic_;
};

template <>
struct HostJsonShape<FontChoice> {
    static const HostJsonRecordEntry<FontChoice>& Entry();
};

}  // namespace daduz
