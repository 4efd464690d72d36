/*
 * Computes a scroll thumb's description, paint state and geometry from the arguments alone,
 * holding no state. Place turns a range and a value into an offset and a length; ValueAt calls
 * Place for the length and reverses the offset, so both use the same free travel.
 */
#include "ui/model/layout/ThumbRules.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "ui/model/windows/UiContext.h"
#include "ui/model/appearance/UiContracts.h"

namespace daduz {

UiDescriptor ThumbRules::Describe(std::string_view id) {
    static constexpr std::array<std::string_view, 2> kProperties{"color", "visible"};
    const UiDescriptor plain =
        UiContext::Describe(id, kName, kFamily, kRole, nullptr, false, false, false);
    return plain.WithParts(PartContractArray{
        UiContracts::Part("backing", "Ползунок", UiContracts::PressableStates(), kProperties)});
}

UiSize ThumbRules::MinimumSize(int orientation) {
    return orientation == 1 ? UiSize{0, kMinimumLength} : UiSize{kMinimumLength, 0};
}

ThumbRules::Rect ThumbRules::DrawnRect(int orientation, double width, double height) {
    if (orientation == 1)
        return {4, 2, 6, std::max(height - 4, 0.0)};
    return {2, 4, std::max(width - 4, 0.0), 6};
}

std::string_view ThumbRules::PaintState(bool enabled, bool pressed, bool pointerOver) {
    // Disabled wins over pressed, and pressed over hover, when several hold at once.
    if (!enabled)
        return "disabled";
    if (pressed)
        return "pressed";
    return pointerOver ? "hover" : "normal";
}

namespace {

// Turns NaN, infinities and negatives into 0, so the divisions in Place and ValueAt need only
// guard against zero.
double Size(double value) {
    return std::isfinite(value) && value > 0 ? value : 0;
}

}  // namespace

ThumbRules::Span ThumbRules::Place(double track, double minimum, double maximum, double viewport,
                                   double value) {
    track = Size(track);
    const double range = Size(maximum - minimum);
    viewport = Size(viewport);
    Span span;
    // With a track of 200, a range of 600 and a viewport of 400 the length is 200 × 400 / 1000 =
    // 80. When range and viewport are both 0 the thumb fills the track instead of dividing by
    // zero.
    span.Length = range + viewport > 0 ? track * viewport / (range + viewport) : track;
    // The cap to the track comes last, so a track of 10 gives a thumb of 10, not 24, and the
    // travel below cannot turn negative.
    span.Length = std::min(std::max(span.Length, kMinimumLength), track);
    // Continuing the example, a value 300 above the minimum gives 0.5 × (200 - 80) = 60. Without a
    // range, or with a value that is not finite, the offset stays 0.
    if (range > 0 && std::isfinite(value))
        span.Offset = std::clamp((value - minimum) / range, 0.0, 1.0) * (track - span.Length);
    return span;
}

double ThumbRules::ValueAt(double track, double minimum, double maximum, double viewport,
                           double offset) {
    // Only the length is used here and it does not depend on the value, so the minimum is passed
    // as a placeholder.
    const Span span = Place(track, minimum, maximum, viewport, minimum);
    const double free = Size(track) - span.Length;
    const double range = Size(maximum - minimum);
    if (free <= 0 || range <= 0 || !std::isfinite(offset))
        return minimum;
    // Offset 60 of 120 free over a range of 600 gives the minimum plus 300; offsets beyond either
    // end stop at that end.
    return minimum + std::clamp(offset / free, 0.0, 1.0) * range;
}

}  // namespace daduz
