#include "ui/model/appearance/UiNumberText.h"

#include <cmath>

#include "render/scene/RenderingJson.h"

namespace daduz {

std::string UiNumberText::General(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "Infinity" : "-Infinity";
    }
    // The canonical JSON number form is exactly the invariant general one.
    std::string out;
    RenderingJson::Number(value, out);
    return out;
}

}  // namespace daduz
