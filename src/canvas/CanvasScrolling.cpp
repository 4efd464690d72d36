/*
 * Gathers scroll shifts into one pending sum and computes new offsets and zoom values. Add and
 * Take share the sum and its flag: Add returns true once per Take, so a burst of shifts needs one
 * posted adjustment, which calls Take and passes the result to Shifted. The other functions keep
 * no state.
 */
#include "canvas/CanvasScrolling.h"

#include <algorithm>
#include <cmath>

namespace daduz {

namespace {

// A range that is not finite counts as 0, so clamp never gets a NaN bound. With extent 1000 and
// viewport 700, v = 450 becomes 300.
double Within(double v, double extent, double viewport) {
    const double top = std::max(extent - viewport, 0.0);
    return std::isfinite(v) ? std::clamp(v, 0.0, std::isfinite(top) ? top : 0.0) : 0.0;
}

}  // namespace

bool CanvasScrolling::Add(double dx, double dy) {
    if (std::isfinite(dx)) {
        shift_.X += dx;
    }
    if (std::isfinite(dy)) {
        shift_.Y += dy;
    }
    const bool first = !pending_;
    pending_ = true;
    return first;
}

CanvasScrolling::Point CanvasScrolling::Take() {
    const Point s = shift_;
    shift_ = {};
    pending_ = false;
    return s;
}

CanvasScrolling::Point CanvasScrolling::Shifted(Point offset, Point shift, double extentWidth,
                                                double extentHeight, double viewportWidth,
                                                double viewportHeight) {
    return {Within(offset.X + shift.X, extentWidth, viewportWidth),
            Within(offset.Y + shift.Y, extentHeight, viewportHeight)};
}

CanvasScrolling::Point CanvasScrolling::Panned(Point offset, double dx, double dy) {
    // A distance that is not finite moves nothing, and a result that is not finite leaves the old
    // offset.
    const auto pan = [](double o, double d) {
        const double v = o - (std::isfinite(d) ? d : 0);
        return std::isfinite(v) ? std::max(v, 0.0) : o;
    };
    return {pan(offset.X, dx), pan(offset.Y, dy)};
}

std::optional<double> CanvasScrolling::WheelZoom(double zoom, double delta, bool control,
                                                 bool permitted) {
    if (!control || !permitted || delta == 0 || std::isnan(delta)) {
        return std::nullopt;
    }
    // The size of delta is ignored. A notch up and one down do not cancel out: 1.08 × 0.92 =
    // 0.9936.
    return zoom * (delta > 0 ? 1.08 : 0.92);
}

std::optional<double> CanvasScrolling::Magnify(double zoom, double magnification, bool permitted) {
    if (!permitted || !std::isfinite(magnification)) {
        return std::nullopt;
    }
    return zoom * (1 + magnification);
}

}  // namespace daduz
