#pragma once

#include <array>

namespace daduz {

// The six dots of a drag grip (two columns by three rows in a 10 × 14 box), snapped to
// device pixels so that every dot is as sharp and as large as the others at any scaling.
class GripDots {
  public:
    struct Dots {
        // In the control's own units.
        double Diameter = 0;
        std::array<double, 2> Left{};
        std::array<double, 3> Top{};
        bool operator==(const Dots&) const = default;
    };
    // `scale` is the window's device pixels per unit (1 without a window), (cx, cy) the
    // control's place in the window. Rounding is to the nearest, ties to even.
    static Dots Place(double scale, double cx, double cy);
};

}  // namespace daduz
