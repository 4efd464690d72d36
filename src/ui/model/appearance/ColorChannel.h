#pragma once

#include <cmath>

namespace daduz {

// A colour channel (0 to 1) on the byte grid: channel × 255 rounded to the nearest
// integer, halves to the even neighbour (0.5 gives 128, as 127.5 does). Written out rather
// than left to the floating-point environment's rounding mode.
struct ColorChannel {
    static double RoundHalfEven(double value) {
        const double nearest = std::round(value);
        if (std::fabs(value - std::trunc(value)) == 0.5) {
            return 2.0 * std::round(value / 2.0);
        }
        return nearest;
    }
    static double Scaled(double channel) { return RoundHalfEven(channel * 255.0); }
};

}  // namespace daduz
