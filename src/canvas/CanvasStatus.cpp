/*
 * Fills the places {0} to {4} of a form, translated when a translator is given, with width,
 * height, unit, zoom percent and element count. The filled line is then checked for its Russian
 * ending, so the noun can agree with the count while a form with another ending stays as it is.
 */
#include "canvas/CanvasStatus.h"

#include <cmath>
#include <iterator>

#include "core/culture/CountWords.h"
#include "core/culture/RussianCulture.h"

namespace daduz {

namespace {

std::string Size(double mm, double unitFactor) {
    // A unit factor of 0 gives infinity or NaN here, which is shown as "0".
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

std::string CanvasStatus::Text(const std::optional<Label>& label, double unitFactor, double zoom,
                               const Translate& translate) {
    if (!label) {
        return "Нет открытого документа";
    }
    const auto shown = [&](std::string_view text) {
        return translate ? translate(text) : std::string(text);
    };
    // Halves go to the even neighbour (the default rounding mode).
    const double percent = std::isfinite(zoom) ? std::nearbyint(zoom * 100) : 0;
    const std::string values[] = {Size(label->WidthMM, unitFactor),
                                  Size(label->HeightMM, unitFactor), shown(UnitName(unitFactor)),
                                  RussianCulture::Number(percent, 0, true),
                                  std::to_string(label->Elements)};
    // One pass, so a value is never read as a place of the form.
    const std::string form = shown(kFormat);
    std::string text;
    for (size_t i = 0; i < form.size(); ++i) {
        // A place is one digit between braces, below the number of values; "{7}" or a lone brace
        // is copied as it stands.
        if (form[i] == '{' && i + 2 < form.size() && form[i + 2] == '}' && form[i + 1] >= '0' &&
            form[i + 1] < char('0' + std::size(values))) {
            text += values[form[i + 1] - '0'];
            i += 2;
        } else {
            text += form[i];
        }
    }
    constexpr std::string_view kWord = " объектов";
    if (text.size() >= kWord.size() &&
        text.compare(text.size() - kWord.size(), kWord.size(), kWord) == 0) {
        // The + 1 keeps the leading space, a single byte, so just the word is replaced: "3
        // объектов" becomes "3 объекта".
        text.resize(text.size() - kWord.size() + 1);
        text += CountWords::Word(label->Elements, "объект", "объекта", "объектов");
    }
    return text;
}

}  // namespace daduz
