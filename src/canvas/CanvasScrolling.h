#pragma once

#include <optional>

#include "canvas/CanvasView.h"

namespace daduz {

// How the workspace's scroll area follows the canvas: the canvas's navigation shifts of one
// call gathered into one scroll, clamped to the scrollable range; pans that stop at 0; the
// wheel and pinch zoom factors.
class CanvasScrolling {
  public:
    using Point = CanvasView::Point;

    // Adds a shift; true when it is the first since the last Take (post one adjustment).
    bool Add(double dx, double dy);
    bool Pending() const { return pending_; }
    // The gathered shift, zeroed.
    Point Take();

    // offset + shift, each coordinate within [0, extent − viewport] (0 when the extent is
    // smaller than the viewport).
    static Point Shifted(Point offset, Point shift, double extentWidth, double extentHeight,
                         double viewportWidth, double viewportHeight);
    // The offset after a pan by (dx, dy): offset − distance, not below 0.
    static Point Panned(Point offset, double dx, double dy);
    // Control (or Command) with the wheel: × 1.08 a notch up, × 0.92 down; none when the
    // wheel is not for zooming.
    static std::optional<double> WheelZoom(double zoom, double verticalDelta, bool control,
                                           bool permitted);
    static std::optional<double> Magnify(double zoom, double magnification, bool permitted);

  private:
    Point shift_;
    bool pending_ = false;
};

}  // namespace daduz
