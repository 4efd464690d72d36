#pragma once

#include <optional>
#include <string_view>

#include "ui/model/appearance/UiDescriptor.h"
#include "ui/model/windows/UiWindow.h"

namespace daduz {

// The program's own scroll thumb: its element description, its size limits and the
// rounded bar it draws inside its bounds.
class ThumbRules {
  public:
    static constexpr const char* kName = "Ползунок прокрутки";
    static constexpr const char* kFamily = "button";
    static constexpr const char* kRole = "scrollThumb";
    // Its one styleable part: "backing" ("Ползунок"), colour and visibility in the four
    // pressable states.
    static UiDescriptor Describe(std::string_view id);
    static constexpr double kMinimumLength = 24;
    static constexpr double kCornerRadius = 3;

    // Orientation 1 is vertical, anything else horizontal.
    static UiSize MinimumSize(int orientation);

    struct Rect {
        double X = 0;
        double Y = 0;
        double Width = 0;
        double Height = 0;
        bool operator==(const Rect&) const = default;
    };
    // 6 across, 4 in from the side and 2 in from each end; never a negative length.
    static Rect DrawnRect(int orientation, double width, double height);
    static std::string_view PaintState(bool enabled, bool pressed, bool pointerOver);
    // Where the thumb lies along a track of `track` pixels for a range with a viewport:
    // its length track × viewport / (range + viewport), at least 24 and at most the track;
    // its offset in proportion to the value. Sizes that are not finite or negative count
    // as 0.
    struct Span {
        double Offset = 0;
        double Length = 0;
        bool operator==(const Span&) const = default;
    };
    static Span Place(double track, double minimum, double maximum, double viewport, double value);
    // The value a thumb dragged to `offset` stands for (the inverse of Place).
    static double ValueAt(double track, double minimum, double maximum, double viewport,
                          double offset);

    // Nothing is drawn when the resolved "visible" is a switch that is off.
    static bool Draws(const std::optional<bool>& visible) { return visible.value_or(true); }
};

}  // namespace daduz
