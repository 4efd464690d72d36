#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "core/base/MmRect.h"
#include "core/json/Json.h"
#include "editor/EditorEngine.h"
#include "editor/EditorEvent.h"
#include "render/scene/Scene.h"

namespace daduz {

// The paper canvas's view without a toolkit: zoom, the viewport the host reports, the paper
// origin and the scrollable surface, the transforms between label millimetres and canvas
// points (device-independent pixels), fitting and the navigation area. The widget owns one
// and forwards its host's reports; everything here runs on the interface thread.
class CanvasView {
  public:
    using Engine = EditorEngine<Scene>;

    static constexpr double kPxPerMm = 3.7795275590551185;
    static constexpr double kPxPerPt = 96.0 / 72.0;
    static constexpr double kMmPerPt = 25.4 / 72.0;
    static constexpr double kRulerBand = 30;
    static constexpr double kMaxZoom = 16;
    static constexpr double kMinZoomFloor = 0.0001;
    static constexpr double kZoomSpanPx = 3023.6220472440946;  // 800 mm at zoom 1
    static constexpr double kFitMargin = 70;
    static constexpr double kMinSurfaceWidth = 200;
    static constexpr double kMinSurfaceHeight = 150;

    struct Point {
        double X = 0;
        double Y = 0;
        bool operator==(const Point&) const = default;
    };

    // `engine` may be null (a canvas with no document: nothing to fit, a 150 × 100 pt label).
    explicit CanvasView(Engine* engine);
    ~CanvasView();
    CanvasView(const CanvasView&) = delete;
    CanvasView& operator=(const CanvasView&) = delete;

    // Events, raised synchronously inside the call that causes them.
    EditorEvent<> ZoomChanged;
    EditorEvent<double, double> Pan;
    EditorEvent<double, double> NavigationShift;
    EditorEvent<> RulerFrameChanged;
    EditorEvent<> RulerFrameMoved;
    // Asked to redraw (the widget's update()).
    std::function<void()> Invalidate;
    // Hooks of the pointer interaction: whether a pointer gesture runs, and abandoning it.
    std::function<bool()> PointerGestureActive;
    std::function<void()> CancelGesture;

    double Zoom() const { return zoom_; }
    double UnitFactor() const { return unitFactor_; }
    void SetUnitFactor(double f) { unitFactor_ = f; }
    Point Offset() const { return offset_; }
    double ViewportWidth() const { return width_; }
    double ViewportHeight() const { return height_; }
    Point Origin() const { return origin_; }
    double SurfaceWidth() const { return surfaceWidth_; }
    double SurfaceHeight() const { return surfaceHeight_; }
    bool RulersShown() const { return rulers_; }
    void SetRulers(bool on) { rulers_ = on; }
    bool GridShown() const { return grid_; }
    void SetGrid(bool on) { grid_ = on; }
    bool SmartGuides() const { return smartGuides_; }
    void SetSmartGuides(bool on) { smartGuides_ = on; }
    bool Panning() const { return panning_; }
    void SetPanning(bool on);
    Engine* Editor() const { return engine_; }

    void SetViewport(double offsetX, double offsetY, double width, double height);
    void SetZoom(double zoom);
    void Fit(double width, double height);
    MmRect NavigationBoundsMM() const;
    void ResizeSurface();
    bool InputGestureActive() const;

    Point ToMM(double x, double y) const;
    Point ToScreen(double xMM, double yMM) const;
    // (ToScreen(x, y), width · k, height · k) as x, y, width, height.
    MmRect ScreenFrame(double xMM, double yMM, double widthMM, double heightMM) const;
    static Point RotatePoint(double x, double y, double cx, double cy, double degrees);
    static double Distance(double x1, double y1, double x2, double y2);
    // The element's "rotation" is not a whole number of turns (within 1e-9).
    static bool Turned(const JsonValue& element);
    // The element's "rotation" within one turn (as fmod gives it), 0 when absent, null or not a
    // number.
    static double Rotation(const JsonValue& element);

  private:
    const Scene* Visible() const;
    void Redraw();

    Engine* engine_;
    int64_t changed_ = 0;
    double zoom_ = 1;
    double unitFactor_ = 1;
    Point offset_;
    double width_ = 700;
    double height_ = 500;
    Point origin_{32, 32};
    double surfaceWidth_ = kMinSurfaceWidth;
    double surfaceHeight_ = kMinSurfaceHeight;
    bool rulers_ = true;
    bool grid_ = false;
    bool smartGuides_ = true;
    bool panning_ = false;
};

}  // namespace daduz
