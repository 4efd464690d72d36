#pragma once

#include <algorithm>

namespace daduz {

// One frame around a numeric field and its stepper pair: the divider's height and the clip
// that keeps each button inside the frame's inner rounded rectangle.
struct QuantityContourLayout {
    static constexpr const char* kColumns = "48,21";
    static constexpr double kOuterRadius = 7;
    static constexpr double kInnerRadius = 6;
    static constexpr double kHorizontalDivider = 19;

    struct Rect {
        double X = 0;
        double Y = 0;
        double Width = 0;
        double Height = 0;
        bool operator==(const Rect&) const = default;
    };
    static double DividerHeight(double height) { return std::max(0.0, height - 2); }
    // In the button's own coordinates; (ox, oy) is its corner in the contour's.
    static Rect ButtonClip(double ox, double oy, double width, double height) {
        return {1 - ox, 1 - oy, std::max(0.0, width - 2), std::max(0.0, height - 2)};
    }
};

}  // namespace daduz
