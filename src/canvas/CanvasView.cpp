/*
 * Maps label millimetres to canvas pixels as position × k + origin_, and keeps the view steady
 * while zoom, viewport or content change. Changes of zoom, viewport size and document pass through
 * ResizeSurface, which derives the origin and the surface from the navigation bounds and raises
 * NavigationShift by the distance the origin moved. SetViewport and SetZoom may raise a second
 * shift and Fit a further one, so the host must add up the shifts of one call. offset_ itself
 * changes only when the host reports it to SetViewport.
 */
#include "canvas/CanvasView.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/document/AuthoringValues.h"
#include "core/document/EditorGeometry.h"
#include "core/json/ValueRules.h"
#include "editor/ElementOperations.h"
#include "render/scene/SceneGeometry.h"

namespace daduz {

CanvasView::CanvasView(Engine* engine) : engine_(engine) {
    if (engine_) {
        // The callback holds this, so the destructor has to unsubscribe it; the engine must
        // therefore outlive the view.
        changed_ = engine_->Changed.Subscribe([this] {
            ResizeSurface();
            Redraw();
        });
    }
    ResizeSurface();
}

CanvasView::~CanvasView() {
    if (engine_) {
        engine_->Changed.Unsubscribe(changed_);
    }
}

const Scene* CanvasView::Visible() const {
    return engine_ ? engine_->VisibleScene() : nullptr;
}

void CanvasView::Redraw() {
    if (Invalidate) {
        Invalidate();
    }
}

void CanvasView::SetPanning(bool on) {
    panning_ = on;
    if (!on && CancelGesture) {
        CancelGesture();
    }
}

CanvasView::Point CanvasView::ToMM(double x, double y) const {
    const double k = kPxPerMm * zoom_;
    return {(x - origin_.X) / k, (y - origin_.Y) / k};
}

CanvasView::Point CanvasView::ToScreen(double x, double y) const {
    const double k = kPxPerMm * zoom_;
    return {x * k + origin_.X, y * k + origin_.Y};
}

MmRect CanvasView::ScreenFrame(double x, double y, double w, double h) const {
    const double k = kPxPerMm * zoom_;
    const Point p = ToScreen(x, y);
    return {p.X, p.Y, w * k, h * k};
}

// With y pointing down a positive angle turns clockwise: (10, 0) about (0, 0) by 90 degrees goes
// to (0, 10).
CanvasView::Point CanvasView::RotatePoint(double x, double y, double cx, double cy, double a) {
    // Within one turn first: a rotation the document allows (1e308) overflowed to infinity
    // here, and its handles stood at no point at all.
    const double t = std::fmod(a, 360.0) * M_PI / 180;
    return {cx + (x - cx) * std::cos(t) - (y - cy) * std::sin(t),
            cy + (x - cx) * std::sin(t) + (y - cy) * std::cos(t)};
}

double CanvasView::Distance(double x1, double y1, double x2, double y2) {
    return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2));
}

double CanvasView::Rotation(const JsonValue& element) {
    if (!ValueRules::Present(element, "rotation")) {
        return 0;
    }
    // Its part of one turn, as the scene draws it: the marks and the gestures turn with the
    // object drawn however large the number (the painter turns 1e308 degrees another way).
    const auto r = element.Find("rotation")->ToDouble();
    // fmod keeps the sign: 450 gives 90 and -450 gives -90.
    return r && std::isfinite(*r) ? std::fmod(*r, 360.0) : 0;
}

bool CanvasView::Turned(const JsonValue& element) {
    // remainder measures to the nearest whole turn, so an angle a hair below 360 counts as
    // unturned, where fmod would leave nearly 360.
    return std::fabs(std::remainder(Rotation(element), 360.0)) > 1e-9;
}

void CanvasView::SetViewport(double ox, double oy, double w, double h) {
    offset_ = {ox, oy};
    // A collapsed or negative viewport keeps the last size: nothing divides by it.
    if (w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h) && (w != width_ || h != height_)) {
        const double w0 = width_;
        const double h0 = height_;
        width_ = w;
        height_ = h;
        ResizeSurface();
        // Keeps the viewport's centre on the same label point. Widening from 700 to 900 moves the
        // origin by 200, which ResizeSurface reports, and this takes 100 back: the offset ends 100
        // further, as the centre needs.
        NavigationShift.Raise((w0 - w) / 2, (h0 - h) / 2);
    }
    Redraw();
    RulerFrameMoved.Raise();
}

void CanvasView::SetZoom(double z) {
    if (!std::isfinite(z)) {
        return;
    }
    if (CancelGesture) {
        CancelGesture();
    }
    const double z0 = zoom_;
    // Taken before zoom_ changes, because ToMM depends on it: the label point that has to stay in
    // the middle.
    const Point c = ToMM(offset_.X + width_ / 2, offset_.Y + height_ / 2);
    const double r = rulers_ ? kRulerBand : 0;
    // The lowest zoom fits kZoomSpanPx into the shorter side of the viewport. For 700 × 500 with
    // rulers it is 470 / 3023.6, about 0.155.
    const double lower = std::max(
        kMinZoomFloor, std::min(std::max(width_ - r, 1.0), std::max(height_ - r, 1.0)) / kZoomSpanPx);
    zoom_ = std::clamp(z, lower, kMaxZoom);
    ResizeSurface();
    // The centre point moves away from the origin by its distance times the zoom change; the
    // origin's own move was already raised by ResizeSurface. From zoom 1 to 2, a point at 10 mm
    // needs 37.8 px.
    NavigationShift.Raise((zoom_ - z0) * c.X * kPxPerMm, (zoom_ - z0) * c.Y * kPxPerMm);
    Redraw();
    RulerFrameMoved.Raise();
    // Raised even when the clamp leaves the zoom as it was.
    ZoomChanged.Raise();
}

void CanvasView::Fit(double w, double h) {
    const Scene* scene = engine_ ? engine_->CurrentDocument().CurrentScene() : nullptr;
    if (scene == nullptr) {
        return;
    }
    if (w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h)) {
        width_ = w;
        height_ = h;
    }
    const Point origin0 = origin_;
    const double z0 = zoom_;
    const Point c = ToMM(offset_.X + width_ / 2, offset_.Y + height_ / 2);
    const double r = rulers_ ? kRulerBand : 0;
    const double wp = scene->WidthPt();
    const double hp = scene->HeightPt();
    // NaN arguments count as 0, and so as 100.
    const double fw = std::isnan(w) ? 100 : std::max(w, 100.0);
    const double fh = std::isnan(h) ? 100 : std::max(h, 100.0);
    // The tighter side decides. A label 300 pt wide is 400 px at zoom 1, so 700 px with rulers
    // allow (700 − 30 − 70) / 400 = 1.5 across.
    const double z =
        std::min((fw - r - kFitMargin) / (wp * kPxPerPt), (fh - r - kFitMargin) / (hp * kPxPerPt));
    // A label side of zero makes the quotient infinite or NaN; 0 is then raised to the lowest zoom
    // by SetZoom.
    SetZoom(std::isfinite(z) ? z : 0);
    // The label's middle should land at (width + 30) / 2, the centre of the space beyond the ruler
    // band: 365 for a width of 700. The last bracket is the offset after the two shifts SetZoom
    // caused, so offset_ must still hold the position from before them.
    const double dx = (wp * kPxPerPt * zoom_ / 2 + origin_.X) - (width_ + kRulerBand) / 2 -
                      (offset_.X + (origin_.X - origin0.X) + (zoom_ - z0) * c.X * kPxPerMm);
    const double dy = (hp * kPxPerPt * zoom_ / 2 + origin_.Y) - (height_ + kRulerBand) / 2 -
                      (offset_.Y + (origin_.Y - origin0.Y) + (zoom_ - z0) * c.Y * kPxPerMm);
    NavigationShift.Raise(dx, dy);
}

MmRect CanvasView::NavigationBoundsMM() const {
    const Scene* scene = Visible();
    const double wp = scene ? scene->WidthPt() : 150;
    const double hp = scene ? scene->HeightPt() : 100;
    MmRect rect{0, 0, wp * kMmPerPt, hp * kMmPerPt};
    if (!engine_) {
        return rect;
    }
    const auto& selected = engine_->SelectedIds();
    // Read in place: a copy of every element took longer than the bounds themselves.
    static const JsonValue::Array kNone;
    const JsonValue::Array* items = engine_->VisibleItems();
    for (const JsonValue& e : items ? *items : kNone) {
        if (AuthoringValues::Flag(e, "hidden", false)) {
            continue;
        }
        const MmRect f = EditorGeometry::Frame(e);
        const double a = Rotation(e);
        const double cx = f.X + f.Width / 2;
        const double cy = f.Y + f.Height / 2;
        // All four corners are turned about the frame's centre, and their extremes give the
        // upright box around a rotated element.
        const std::array<Point, 4> corners{
            RotatePoint(f.X, f.Y, cx, cy, a), RotatePoint(f.X + f.Width, f.Y, cx, cy, a),
            RotatePoint(f.X + f.Width, f.Y + f.Height, cx, cy, a),
            RotatePoint(f.X, f.Y + f.Height, cx, cy, a)};
        double x0 = corners[0].X, x1 = x0, y0 = corners[0].Y, y1 = y0;
        for (const Point& p : corners) {
            x0 = std::min(x0, p.X);
            x1 = std::max(x1, p.X);
            y0 = std::min(y0, p.Y);
            y1 = std::max(y1, p.Y);
        }
        MmRect b{x0, y0, x1 - x0, y1 - y0};
        const std::string id(ElementOperations::IdOf(e));
        const SceneGeometry::Bounds drawn = SceneGeometry::VisibleBounds(scene, id);
        if (drawn.Found) {
            b = b.Union(drawn.Rect);
        }
        // The margin is in screen pixels, wider for a selected element in rotate mode, and is
        // divided by the scale to stay the same on screen: 14 px at zoom 2 is about 1.85 mm.
        const double m = engine_->RotateMode && selected.contains(id) ? 41 : 14;
        const double grow = m / (zoom_ * kPxPerMm);
        b = {b.X - grow, b.Y - grow, b.Width + 2 * grow, b.Height + 2 * grow};
        // An element with coordinates past what a surface can hold does not stretch it.
        if (std::isfinite(b.X) && std::isfinite(b.Y) && std::isfinite(b.Width) &&
            std::isfinite(b.Height)) {
            rect = rect.Union(b);
        }
    }
    return rect;
}

void CanvasView::ResizeSurface() {
    const bool pointer = PointerGestureActive && PointerGestureActive();
    // While a pointer drags with an engine gesture open, the origin stays put; moving it would
    // change the millimetres ToMM gives for the same pointer position.
    if (pointer && engine_ && engine_->GestureOpen()) {
        return;
    }
    const MmRect n = NavigationBoundsMM();
    const Point origin0 = origin_;
    const double k = kPxPerMm * zoom_;
    // Puts the left edge of the bounds one viewport width into the surface, and the top edge one
    // height, so the content can be scrolled right out of view. With n.X = -10 mm, zoom 1 and
    // width 700 the origin is at 737.8.
    origin_ = {width_ - n.X * k, height_ - n.Y * k};
    surfaceWidth_ = std::max(kMinSurfaceWidth, 2 * width_ + n.Width * k);
    surfaceHeight_ = std::max(kMinSurfaceHeight, 2 * height_ + n.Height * k);
    if (origin_ != origin0) {
        NavigationShift.Raise(origin_.X - origin0.X, origin_.Y - origin0.Y);
    }
}

bool CanvasView::InputGestureActive() const {
    const bool pointer = PointerGestureActive && PointerGestureActive();
    return pointer || panning_ || (engine_ && engine_->GestureOpen());
}

}  // namespace daduz
