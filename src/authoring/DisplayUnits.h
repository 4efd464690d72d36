#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace daduz {

struct UnitChoice {
    std::string Key;
    std::string Caption;
    bool operator==(const UnitChoice&) const = default;
};

// Lengths are stored in millimetres and shown in the display unit "mm", "cm" or "in".
class DisplayUnits {
  public:
    static constexpr const char* kPickerKey = "units";
    static constexpr const char* kPickerTitle = "Единицы измерения";

    // Millimetres per unit: 1, 10, 25.4; any other text counts as millimetres.
    static double Factor(std::string_view units);
    static bool Known(std::string_view units);
    static double FromMM(double mm, std::string_view units);
    static double ToMM(double value, std::string_view units);
    // A property is a length in millimetres exactly when its name ends with "MM".
    static bool MillimeterField(std::string_view name);
    // "mm" "Миллиметры (мм)", "cm" "Сантиметры (см)", "in" "Дюймы".
    static const std::vector<UnitChoice>& Choices();
};

}  // namespace daduz
