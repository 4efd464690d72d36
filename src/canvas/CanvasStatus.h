#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace daduz {

// The canvas status line: "58 × 40 мм · 150% · 3 объекта".
class CanvasStatus {
  public:
    struct Label {
        double WidthMM = 0;
        double HeightMM = 0;
        int64_t Elements = 0;
    };
    // `unitFactor` is millimetres per display unit (1, 10 or 25.4); `zoom` 1 is 100 %.
    // Without a label: "Нет открытого документа".
    static std::string Text(const std::optional<Label>& label, double unitFactor, double zoom);
    // The display unit's short name: "мм", "см" or "дюйм".
    static std::string UnitName(double unitFactor);
};

}  // namespace daduz
