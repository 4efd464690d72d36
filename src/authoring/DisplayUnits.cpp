/*
 * Converts lengths between millimetres and a display unit, with Factor as the single source of the
 * ratio for both directions.
 */
#include "authoring/DisplayUnits.h"

namespace daduz {

double DisplayUnits::Factor(std::string_view units) {
    if (units == "cm")
        return 10;
    if (units == "in")
        return 25.4;
    return 1;
}

bool DisplayUnits::Known(std::string_view units) {
    return units == "mm" || units == "cm" || units == "in";
}

// Inverse of ToMM: 50.8 mm in "in" is 50.8 / 25.4 = 2, and ToMM(2, "in") gives 50.8 again.
double DisplayUnits::FromMM(double mm, std::string_view units) {
    return mm / Factor(units);
}

double DisplayUnits::ToMM(double value, std::string_view units) {
    return value * Factor(units);
}

bool DisplayUnits::MillimeterField(std::string_view name) {
    // The size test comes first because size() - 2 would wrap around for a shorter name.
    return name.size() >= 2 && name.substr(name.size() - 2) == "MM";
}

const std::vector<UnitChoice>& DisplayUnits::Choices() {
    static const std::vector<UnitChoice> choices = {
        {"mm", "Миллиметры (мм)"}, {"cm", "Сантиметры (см)"}, {"in", "Дюймы"}};
    return choices;
}

}  // namespace daduz
