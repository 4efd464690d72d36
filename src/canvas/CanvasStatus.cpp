#include "canvas/CanvasStatus.h"

#include <cmath>

#include "core/culture/CountWords.h"
#include "core/culture/RussianCulture.h"

namespace daduz {

namespace {

std::string Size(double mm, double unitFactor) {
    const double v = mm / unitFactor;
    return std::isfinite(v) ? RussianCulture::Number(v, 4, true) : "0";
}

}  // namespace

std::string CanvasStatus::UnitName(double unitFactor) {
    if (unitFactor == 10) {
        return "см";
    }
    return unitFactor == 25.4 ? "дюйм" : "мм";
}

std::string CanvasStatus::Text(const std::optional<Label>& label, double unitFactor, double zoom) {
    if (!label) {
        return "Нет открытого документа";
    }
    // Halves go to the even neighbour (the default rounding mode).
    const double percent = std::isfinite(zoom) ? std::nearbyint(zoom * 100) : 0;
    std::string text = Size(label->WidthMM, unitFactor) + " × " + Size(label->HeightMM, unitFactor) +
                       " " + UnitName(unitFactor) + " · " +
                       RussianCulture::Number(percent, 0, true) + "% · " +
                       std::to_string(label->Elements) + " ";
    text += CountWords::Word(label->Elements, "объект", "объекта", "объектов");
    return text;
}

}  // namespace daduz
