#pragma once

#include <optional>
#include <string>
#include <vector>

#include "canvas/CanvasView.h"
#include "core/base/MmRect.h"
#include "core/json/Json.h"

namespace daduz {

// The measuring aids of the paper canvas as numbers: the rulers' intervals, ticks, numbers
// and selection markers, the grid's step and the guide lines. The overlay controls and the
// widget draw them; everything is in canvas pixels.
class CanvasRulers {
  public:
    static constexpr int kMaxTicks = 20000;

    struct Tick {
        double Position = 0;  // along the ruler
        double Length = 0;    // 10 for a numbered tick, else 4, ending at the inner edge
        std::optional<std::string> Text;
    };
    struct Ruler {
        MmRect Band;        // x, y, width, height
        double InnerEdge;   // y of the top ruler's inner edge, x of the left one's
        std::vector<Tick> Ticks;
        std::vector<double> Markers;  // selection marker positions along the ruler
    };
    struct Guide {
        bool Vertical = true;
        double Position = 0;  // x of a vertical line, y of a horizontal one
        double Width = 1;
        double Opacity = 0.78;
        bool Smart = false;
    };
    // The guide state of the interaction (a dragged guide, the snap lines).
    struct GuideState {
        std::optional<std::string> SelectedId;
        bool Dragging = false;
        bool DragVertical = true;
        double DragMM = 0;
        std::optional<double> SnapX, SnapY;  // found snap lines, mm
    };

    // The first candidate at least 55 px apart at the zoom; the last when none is.
    static double MajorIntervalMM(double zoom, double unitFactor);
    // A ruler number: "0.0" in inches, "0.###" otherwise, with a decimal comma.
    static std::string RulerDaduz(double valueMM, double unitFactor);
    // Both rulers of the view, W and H lengthened by the extra asked. `markerFrame` is the
    // selection's frame on the canvas (none without a selection); `ticks` false while the
    // document has no tree.
    static Ruler Top(const CanvasView& view, double extraWidth, const std::optional<MmRect>& markerFrame,
                     bool ticks);
    static Ruler Left(const CanvasView& view, double extraHeight,
                      const std::optional<MmRect>& markerFrame, bool ticks);
    // The marker triangle at `p` on a ruler whose inner edge is `edge`: three points.
    static std::vector<CanvasView::Point> Marker(bool top, double p, double edge);

    // The grid's step in canvas pixels, none when it is below 3 px or not a number.
    static std::optional<double> GridStep(double gridMM, double zoom);
    // The user's guides (when "guidesVisible" is on), the dragged guide and the snap lines.
    static std::vector<Guide> Guides(const CanvasView& view, const JsonValue& document,
                                     const GuideState& state);
};

}  // namespace daduz
