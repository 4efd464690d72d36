/*
 * Works out the geometry of the canvas rulers, grid and guides as plain values and draws nothing
 * itself. Top and Left place a band along a viewport edge and fill it through TicksAlong, which
 * takes its spacing from MajorIntervalMM and its labels from RulerDaduz. Guides reads the stored
 * lines out of the document JSON and adds the transient drag and snap lines. No state is kept
 * between calls, so results follow from the arguments alone.
 */
#include "canvas/CanvasRulers.h"

#include <array>
#include <cmath>

#include "core/culture/RussianCulture.h"
#include "core/json/ValueRules.h"

namespace daduz {

namespace {

constexpr double kBand = CanvasView::kRulerBand;

// Holds for negative indexes too, since -20 % 10 is 0, so ticks left of or above the origin are
// labelled alike.
bool Whole10(int64_t i) {
    return i % 10 == 0;
}

// `from` and `to` are canvas pixels measured from the origin, while the returned positions have
// the origin added back.
std::vector<CanvasRulers::Tick> TicksAlong(double from, double to, double origin, double zoom,
                                           double unitFactor) {
    std::vector<CanvasRulers::Tick> ticks;
    const double major = CanvasRulers::MajorIntervalMM(zoom, unitFactor);
    const double minor = major / 10;
    const double k = CanvasView::kPxPerMm * zoom;
    // Rounding inwards keeps the ticks inside the range: with minor 2 mm and k 4, a range of 10 to
    // 50 pixels gives indexes 2 to 6.
    const double first = std::ceil(from / k / minor);
    const double last = std::floor(to / k / minor);
    // A zero zoom makes k zero and these quotients infinite or NaN, so the ruler gets no ticks.
    if (!std::isfinite(first) || !std::isfinite(last)) {
        return ticks;
    }
    // Steps by whole index and multiplies, so rounding error does not pile up along the ruler.
    // With minor 2 mm, index 10 is a long labelled tick at 20 mm and index 11 a short bare one at
    // 22 mm.
    for (double d = first; d <= last && d - first < CanvasRulers::kMaxTicks; ++d) {
        const auto i = static_cast<int64_t>(d);
        const double value = d * minor;
        CanvasRulers::Tick t{value * k + origin, Whole10(i) ? 10.0 : 4.0, std::nullopt};
        if (Whole10(i)) {
            t.Text = CanvasRulers::RulerDaduz(value, unitFactor);
        }
        ticks.push_back(std::move(t));
    }
    return ticks;
}

}  // namespace

// Picks the smallest listed interval that spans at least 55 pixels. At 4 pixels per mm, 10 mm
// gives 40 and fails, 20 mm gives 80 and is taken. When none is wide enough the largest is used.
double CanvasRulers::MajorIntervalMM(double zoom, double unitFactor) {
    static constexpr std::array<double, 6> inches{25.4, 50.8, 127, 254, 508, 1016};
    static constexpr std::array<double, 7> metric{10, 20, 50, 100, 200, 500, 1000};
    const auto pick = [&](const auto& list) {
        for (double c : list) {
            if (c * CanvasView::kPxPerMm * zoom >= 55) {
                return c;
            }
        }
        return list.back();
    };
    return unitFactor == 25.4 ? pick(inches) : pick(metric);
}

std::string CanvasRulers::RulerDaduz(double v, double unitFactor) {
    // Near-zero values give a plain "0", with no sign or stray decimals.
    if (std::fabs(v) < 1e-8 || !std::isfinite(v)) {
        return "0";
    }
    // `unitFactor` is millimetres per shown unit: 50.8 at 25.4 reads as 2.
    const double shown = v / unitFactor;
    if (!std::isfinite(shown)) {
        return "0";
    }
    return unitFactor == 25.4 ? RussianCulture::Number(shown, 1, false)
                              : RussianCulture::Number(shown, 3, true);
}

CanvasRulers::Ruler CanvasRulers::Top(const CanvasView& view, double extraWidth,
                                      const std::optional<MmRect>& markerFrame, bool ticks) {
    const auto o = view.Offset();
    const double w = view.ViewportWidth() + extraWidth;
    // The band starts kBand in, leaving the corner to neither ruler, and its length is held at
    // zero when the viewport is narrower than that.
    Ruler r{{o.X + kBand, o.Y, std::max(w - kBand, 0.0), kBand}, o.Y + kBand, {}, {}};
    if (ticks) {
        r.Ticks = TicksAlong(o.X + kBand - view.Origin().X, o.X + w - view.Origin().X,
                             view.Origin().X, view.Zoom(), view.UnitFactor());
    }
    if (markerFrame) {
        r.Markers = {markerFrame->X, markerFrame->X + markerFrame->Width};
    }
    return r;
}

CanvasRulers::Ruler CanvasRulers::Left(const CanvasView& view, double extraHeight,
                                       const std::optional<MmRect>& markerFrame, bool ticks) {
    const auto o = view.Offset();
    const double h = view.ViewportHeight() + extraHeight;
    Ruler r{{o.X, o.Y + kBand, kBand, std::max(h - kBand, 0.0)}, o.X + kBand, {}, {}};
    if (ticks) {
        r.Ticks = TicksAlong(o.Y + kBand - view.Origin().Y, o.Y + h - view.Origin().Y,
                             view.Origin().Y, view.Zoom(), view.UnitFactor());
    }
    if (markerFrame) {
        r.Markers = {markerFrame->Y, markerFrame->Y + markerFrame->Height};
    }
    return r;
}

// A triangle with its tip on the ruler's edge `e` at position `p`: for the top ruler, p 100 and e
// 20 give (95,12), (105,12) and (100,20).
std::vector<CanvasView::Point> CanvasRulers::Marker(bool top, double p, double e) {
    if (top) {
        return {{p - 5, e - 8}, {p + 5, e - 8}, {p, e}};
    }
    return {{e - 8, p - 5}, {e - 8, p + 5}, {e, p}};
}

std::optional<double> CanvasRulers::GridStep(double gridMM, double zoom) {
    const double step = gridMM * CanvasView::kPxPerMm * zoom;
    // Lines closer than 3 pixels give no grid, which also covers a zero or negative step.
    if (!std::isfinite(step) || step < 3) {
        return std::nullopt;
    }
    return step;
}

std::vector<CanvasRulers::Guide> CanvasRulers::Guides(const CanvasView& view,
                                                      const JsonValue& document,
                                                      const GuideState& state) {
    std::vector<Guide> out;
    const auto line = [&](bool vertical, double mm, bool selected, bool smart) {
        if (!std::isfinite(mm)) {
            return;  // a guide without a number position is not drawn
        }
        // One coordinate serves both axes because only the one across the guide is read.
        const auto p = view.ToScreen(mm, mm);
        out.push_back({vertical, vertical ? p.X : p.Y, selected && !smart ? 1.5 : 1.0,
                       selected ? 1.0 : 0.78, smart});
    };
    const JsonValue* visible = document.Find("guidesVisible");
    // Only an explicit false hides the stored guides; a missing or non-boolean value shows them.
    // Drag and snap lines below ignore this flag.
    const bool shown = !(visible && visible->IsBool() && !visible->AsBool());
    const JsonValue* guides = document.Find("guides");
    if (shown && guides && guides->IsArray()) {
        for (const JsonValue& g : guides->Items()) {
            if (!g.IsObject()) {
                continue;
            }
            const JsonValue* id = g.Find("id");
            const bool same = id && id->IsString() && state.SelectedId && id->AsString() == *state.SelectedId;
            // The dragged guide is added after the loop at its live position, so its stored copy
            // is left out to avoid showing it twice.
            if (state.Dragging && same) {
                continue;
            }
            const JsonValue* orientation = g.Find("orientation");
            // Any orientation other than "vertical", or none, counts as horizontal.
            const bool vertical = orientation && orientation->IsString() && orientation->AsString() == "vertical";
            const JsonValue* at = g.Find("positionMM");
            const auto mm = at ? at->ToDouble() : std::nullopt;
            // NAN stands for a missing or non-numeric position and makes `line` drop the guide.
            line(vertical, mm ? *mm : NAN, same, false);
        }
    }
    if (state.Dragging) {
        line(state.DragVertical, state.DragMM, true, false);
    }
    // Snap lines are fully opaque like a selected guide but keep the 1.0 width, and come last in
    // the list.
    if (state.SnapX) {
        line(true, *state.SnapX, true, true);
    }
    if (state.SnapY) {
        line(false, *state.SnapY, true, true);
    }
    return out;
}

}  // namespace daduz
