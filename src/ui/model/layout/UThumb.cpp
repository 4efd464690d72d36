/*
 * Gives a scroll thumb its element description, minimum size, drawn bar and paint state. Each
 * method works from its arguments alone, so the results can be recomputed at any time and in any
 * order.
 */
#include "ui/model/layout/UThumb.h"

#include <algorithm>
#include <array>

#include "ui/model/windows/UiContext.h"
#include "ui/model/appearance/UiContracts.h"

namespace daduz {

UiDescriptor UThumb::Describe(std::string_view id) {
    static constexpr std::array<std::string_view, 2> kProperties{"color", "visible"};
    const UiDescriptor plain =
        UiContext::Describe(id, kName, kFamily, kRole, nullptr, false, false, false);
    return plain.WithParts(PartContractArray{
        UiContracts::Part("backing", "Ползунок", UiContracts::PressableStates(), kProperties)});
}

UiSize UThumb::MinimumSize(int orientation) {
    // Only the length along the scroll axis has a minimum; the 0 leaves the thickness
    // unconstrained.
    return orientation == 1 ? UiSize{0, kMinimumLength} : UiSize{kMinimumLength, 0};
}

UThumb::Rect UThumb::DrawnRect(int orientation, double width, double height) {
    // A height of 100 gives a bar from 2 to 98; a height below 4 gives length 0 rather than a
    // negative one.
    if (orientation == 1)
        return {4, 2, 6, std::max(height - 4, 0.0)};
    return {2, 4, std::max(width - 4, 0.0), 6};
}

std::string_view UThumb::PaintState(bool enabled, bool pressed, bool pointerOver) {
    // The order decides overlapping states: disabled hides pressed, and pressed hides hover.
    if (!enabled)
        return "disabled";
    if (pressed)
        return "pressed";
    return pointerOver ? "hover" : "normal";
}

}  // namespace daduz
