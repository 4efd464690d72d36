#pragma once

#include <cstdint>

namespace daduz {

// The busy indicator: a ring with an arc of 108° that turns clockwise once a second.
class BusySpin {
  public:
    static constexpr double kSweepDegrees = 108;
    // The spinner control's own size and frame interval.
    static constexpr double kSpinnerSize = 18;
    static constexpr int64_t kFrameMilliseconds = 40;

    struct Point {
        double X = 0;
        double Y = 0;
        bool operator==(const Point&) const = default;
    };
    struct Ring {
        Point Centre;
        double Radius = 0;
        double Thickness = 0;
        bool operator==(const Ring&) const = default;
    };

    // Degrees: (clock time modulo 1000) × 0.36.
    static double Angle(int64_t nowMilliseconds);
    // Where the arc starts and ends at `nowMilliseconds` (y grows downwards, so growing
    // angles turn clockwise).
    static Point ArcStart(const Ring& ring, int64_t nowMilliseconds);
    static Point ArcEnd(const Ring& ring, int64_t nowMilliseconds);
    // The spinner control's ring: centred, radius min(width, height) / 2 − 2 (never below 0),
    // thickness 2.
    static Ring SpinnerRing(double width, double height);
};

}  // namespace daduz
