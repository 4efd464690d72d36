/*
 * Derives the spinner's arc from the clock time alone, so nothing is stored between frames and a
 * late frame still shows the right position.
 */
#include "ui/model/text/BusySpin.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace daduz {

namespace {

BusySpin::Point OnRing(const BusySpin::Ring& ring, double degrees) {
    const double a = degrees * std::numbers::pi / 180;
    return {ring.Centre.X + ring.Radius * std::cos(a), ring.Centre.Y + ring.Radius * std::sin(a)};
}

}  // namespace

// The remainder of a negative number is negative in C++, hence the second modulo: -1 becomes 999,
// or 359.64°, while 250 gives 90°.
double BusySpin::Angle(int64_t nowMilliseconds) {
    // A clock before its epoch still turns forwards.
    const int64_t phase = ((nowMilliseconds % 1000) + 1000) % 1000;
    return static_cast<double>(phase) * 0.36;
}

BusySpin::Point BusySpin::ArcStart(const Ring& ring, int64_t nowMilliseconds) {
    return OnRing(ring, Angle(nowMilliseconds));
}

BusySpin::Point BusySpin::ArcEnd(const Ring& ring, int64_t nowMilliseconds) {
    // The sum may pass 360°, which sine and cosine take without wrapping.
    return OnRing(ring, Angle(nowMilliseconds) + kSweepDegrees);
}

BusySpin::Ring BusySpin::SpinnerRing(double width, double height) {
    // An 18 by 18 control gives a radius of 7.
    const double radius = std::min(width, height) / 2 - 2;
    return {{width / 2, height / 2}, std::isfinite(radius) ? std::max(radius, 0.0) : 0.0, 2};
}

}  // namespace daduz
