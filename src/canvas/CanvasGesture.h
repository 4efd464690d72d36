#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "canvas/CanvasRulers.h"
#include "canvas/CanvasView.h"
#include "core/base/MmRect.h"
#include "core/json/Json.h"
#include "editor/EditorEvent.h"

namespace daduz {

// The pointer half of the paper canvas without a toolkit: what a press, a drag and a
// release at canvas points (device-independent pixels) do to the open label — select,
// marquee, move, resize, rotate, draw a new element, place and move guides — and what the
// pointer is over. Every document change goes through the editor engine: a drag is one
// engine gesture, so one undo step, and abandoning it leaves the document as it was.
class CanvasGesture {
  public:
    using Point = CanvasView::Point;

    static constexpr double kDragThresholdPx = 4;
    static constexpr double kGuideHitPx = 5;
    static constexpr double kSnapPx = 6;
    static constexpr double kMarkerHitPx = 8;
    static constexpr double kLimitMM = 10'000;
    static constexpr double kMinSideMM = 0.00003527777777777778;  // 0.0001 pt

    enum class Cursor { Arrow, Hand, SizeWE, SizeNS, Rotate, Resize, IBeam, Cross };
    struct PointerShape {
        Cursor Kind = Cursor::Arrow;
        int Handle = -1;     // for Resize
        double Degrees = 0;  // for Resize: the icon's turn
        bool operator==(const PointerShape&) const = default;
    };
    struct Creation {
        std::string Kind;
        double X = 0, Y = 0, Width = 0, Height = 0;
        bool Rises = false;  // a line from lower left to upper right (or back)
    };
    struct SnapTarget {
        double Position = 0;
        int Kind = 0;  // 0 guide, 1 label, 2 element
        int Order = 0;
    };
    struct SnapResult {
        double Delta = 0;
        bool Found = false;
        double Position = 0;
    };

    explicit CanvasGesture(CanvasView& view);
    ~CanvasGesture();
    CanvasGesture(const CanvasGesture&) = delete;
    CanvasGesture& operator=(const CanvasGesture&) = delete;

    // Inputs from the owner.
    bool EditingEnabled = true;
    bool PickerRunning = false;
    // A new guide's id (a random UUID unless a test pins it).
    std::function<std::string()> NewGuideId;
    // The selection's marker frame on the rulers, canvas pixels.
    std::function<std::optional<MmRect>()> MarkerFrame;
    // A failure of an edit the gesture made, with its message.
    std::function<void(const std::string& message)> Report;

    // Reports.
    EditorEvent<Creation> CreationCompleted;
    EditorEvent<std::string> TextEditRequested;
    EditorEvent<std::string> BarcodeEditRequested;
    // Something drawn from this state changed (marquee, creation box, guides).
    std::function<void()> Repaint;

    // The gesture.
    bool BeginAt(bool additive, bool shift, double x, double y);
    void MoveAt(bool shift, double x, double y);
    void EndAt();
    // Abandons any gesture, leaving the document and its undo list as at the press.
    void Cancel();
    bool Active() const { return active_; }
    bool DragStarted() const { return dragStarted_; }
    bool Marquee() const { return marquee_; }
    bool Rotating() const { return rotating_; }
    bool Resizing() const { return active_ && dragStarted_ && (handle_ >= 0 || rulerResize_) && !rotating_; }
    // The marquee's rectangle on the canvas while one runs.
    std::optional<MmRect> MarqueeFrame() const;
    // While the selection is turned: the line from its centre to the pointer, canvas points.
    std::optional<std::pair<Point, Point>> RotationGuide() const;
    // A double click: opens inline editing of an editable text or barcode.
    bool BeginValueEditAt(double x, double y);
    // Shift pressed or released during a guide drag.
    void ShiftChanged(bool down);

    // Creation.
    void ChooseCreation(std::optional<std::string> kind);
    const std::optional<std::string>& PendingCreation() const { return pending_; }
    bool Creating() const { return creating_; }
    // The box being drawn on the canvas.
    std::optional<MmRect> CreationFrame() const;
    // The rounded frame a drawn box becomes, from its two corners in millimetres.
    static Creation Created(const std::string& kind, Point start, Point current);

    // Guides.
    bool SelectGuideAt(double x, double y);
    void DeleteGuide();
    // The selected guide set from outside (a dialog made or edited it); none clears it.
    void SelectGuide(std::optional<std::string> id);
    const std::optional<std::string>& SelectedGuide() const { return selectedGuide_; }
    CanvasRulers::GuideState Guides() const;

    // Hit tests, canvas points.
    std::optional<std::string> HitElementAt(double x, double y) const;
    std::optional<std::pair<std::string, int>> TryHitHandle(double x, double y) const;
    bool RotationCornerAt(double x, double y) const;
    // The part of the element the user grabs, on the canvas: a picture's opaque content,
    // a barcode's bars (in its own axes when turned), otherwise the frame.
    MmRect InteractionFrame(const JsonValue& element) const;
    // The same in label millimetres.
    MmRect InteractionFrameMM(const JsonValue& element) const;
    std::optional<size_t> GuideAt(double x, double y) const;
    PointerShape CursorAt(double x, double y) const;

    // Rules.
    static bool KeepsProportions(const JsonValue& element, bool shift);
    static void ScaleTextWithFrame(JsonValue& element, double oldWidth);
    // The pointer's movement rounded so that a moving edge lands on a whole millimetre and
    // no side goes under 1 mm.
    static std::pair<double, double> WholeMillimetres(int handle, const MmRect& start, double dx,
                                                      double dy);
    static SnapResult Snap(const std::vector<double>& candidates,
                           const std::vector<SnapTarget>& targets, double zoom);
    std::pair<double, double> SnapMove(double dx, double dy);
    void CacheSnapTargets();

    // Ruler markers: a press on a selection marker starts resizing that edge.
    bool BeginRulerResize(double x, double y, const std::optional<MmRect>& markerFrame);

  private:
    struct Snapline {
        bool Found = false;
        double Position = 0;
    };
    const JsonValue* Tree() const;
    const std::vector<JsonValue>& Elements() const;
    const std::vector<JsonValue>& Visible() const;
    bool GuidePress(double x, double y);
    void GuideMove(bool shift, double x, double y);
    bool GuideEnd();
    bool FinishCreation();
    void SelectMarquee();
    void ResizeAt(bool keep, double dx, double dy);
    void Fail(const std::exception_ptr& error);
    void Changed();
    bool OnRuler(double x, double y, bool vertical) const;

    CanvasView& view_;
    bool active_ = false, dragStarted_ = false, marquee_ = false, additive_ = false,
         shift_ = false, rotating_ = false, rulerResize_ = false, rulerGroup_ = false;
    int handle_ = -1;
    Point press_, pressMM_, current_;
    MmRect startFrame_;
    std::map<std::string, MmRect> startFrames_;
    Point centre_;
    double startAngle_ = 0;
    int64_t number_ = 0;
    std::vector<std::string> marqueeBase_;

    std::optional<std::string> pending_;
    bool creating_ = false;
    Point creationStart_, creationCurrent_;

    std::optional<std::string> selectedGuide_;
    bool guideDrag_ = false, newGuide_ = false, guideVertical_ = true, wholeMM_ = false;
    double guidePosition_ = 0, grabOffset_ = 0;
    Point lastGuidePointer_;

    std::vector<SnapTarget> targetsX_, targetsY_;
    std::optional<MmRect> movingDrawn_, movingFrames_;
    Snapline snapX_, snapY_;
    // Turned barcodes' bars, for the scene's path list they were measured on.
    mutable std::weak_ptr<const std::vector<ScenePath>> barcodeScene_;
    mutable std::map<std::string, MmRect> barcodeFrames_;
};

}  // namespace daduz
