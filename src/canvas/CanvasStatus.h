#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace daduz {

// The canvas status line: "58 × 40 мм · 150% · 3 объекта".
class CanvasStatus {
  public:
    struct Label {
        double WidthMM = 0;
        double HeightMM = 0;
        int64_t Elements = 0;
    };
    static constexpr const char* kFormat = "{0} × {1} {2} · {3}% · {4} объектов";
    // The interface's translation of a Russian text; none keeps every text as written.
    using Translate = std::function<std::string(std::string_view)>;

    // `unitFactor` is millimetres per display unit (1, 10 or 25.4); `zoom` 1 is 100 %.
    // The line's form and the unit's name go through `translate`; a form that still ends
    // in " объектов" takes the plural for the count. Without a label: "Нет открытого
    // документа".
    static std::string Text(const std::optional<Label>& label, double unitFactor, double zoom,
                            const Translate& translate = nullptr);
    // The display unit's short name: "мм", "см" or "дюйм".
    static std::string UnitName(double unitFactor);
};

}  // namespace daduz
