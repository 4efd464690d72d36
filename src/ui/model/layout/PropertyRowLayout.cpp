/*
 * Lays out a caption and its value control in two steps. MeasureRow chooses the width of the value
 * column, decides whether the caption goes above it and asks the callbacks for sizes; Arrange
 * turns that result into rectangles. Arrange needs the same Input and the Measured made from it,
 * because it repeats the sum for the trailing space but not the choice of widths.
 */
#include "ui/model/layout/PropertyRowLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace daduz {

PropertyRowLayout::Measured PropertyRowLayout::MeasureRow(
    double width, const Input& in, const Measure& caption,
    const std::function<double(double)>& value) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const double w = std::isnan(width) ? kInf : std::max(0.0, width);
    const bool finite = std::isfinite(w);
    const double trailing = in.Trailing ? kTrailing : 0;
    Measured m;
    if (in.WithUnit)
        m.Value = kUnitColumn;
    else if (!finite)
        m.Value = kUnboundedColumn;
    else
        m.Value = std::clamp(w - kReserve, kMinColumn, kMaxColumn);
    // The control's own width wins over the unit column and the clamped one.
    if (in.ValueWidth)
        m.Value = *in.ValueWidth;
    const Size natural = caption(kInf);
    if (!in.WithUnit && !in.ValueWidth && finite) {
        // A row 300 wide without trailing space starts at 300 - 116 = 184. A caption 130 wide
        // leaves 165 for the value; one 200 wide would leave 95, so the value stops at 140. A
        // column already below 140 keeps its width.
        m.Value = std::max(std::min(m.Value, w - kGap - trailing - natural.Width),
                           std::min(m.Value, kShrinkFloor));
    }
    const double t = m.Value + trailing;
    const double available = finite ? std::max(0.0, w - kGap - t) : kInf;
    // A caption narrower than 40 needs only its own width to stay beside the value. In an
    // unbounded row the available width is infinite, so it does not stack.
    m.Stacked = available < std::min(natural.Width, kStackThreshold);
    m.CaptionWidth = m.Stacked ? w : available;
    m.Caption = caption(m.CaptionWidth);
    m.ValueHeight = value(m.Value);
    const double h = std::max(in.MinHeight, m.ValueHeight);
    if (m.Stacked)
        m.Desired = {std::min(w, std::max(t, m.Caption.Width)), m.Caption.Height + kStackGap + h};
    else
        m.Desired = {std::min(w, m.Caption.Width + kGap + t), std::max(h, m.Caption.Height)};
    return m;
}

PropertyRowLayout::Arranged PropertyRowLayout::Arrange(double width, double height,
                                                       const Input& in, const Measured& m) {
    const double trailing = in.Trailing ? kTrailing : 0;
    // The value sits against the right edge, before the trailing space.
    const double x = std::max(0.0, width - m.Value - trailing);
    const double top = m.Stacked ? m.Caption.Height + kStackGap : 0;
    Arranged a;
    a.Caption = m.Stacked ? Rect{0, 0, width, m.Caption.Height}
                          : Rect{0, 0, std::max(0.0, x - kGap), height};
    a.Value = {x, top + std::max(0.0, (height - top - m.ValueHeight) / 2), std::min(m.Value, width),
               m.ValueHeight};
    a.Trailing = {std::max(0.0, width - kTrailingMeasure), top, kTrailingMeasure,
                  std::max(0.0, height - top)};
    return a;
}

}  // namespace daduz
