#pragma once

#include <QCursor>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "canvas/CanvasGesture.h"
#include "canvas/CanvasLayer.h"
#include "canvas/CanvasRulers.h"
#include "canvas/CanvasView.h"
#include "canvas/DataBadges.h"
#include "canvas/ServiceParts.h"
#include "ui/qt/controls/ViewportRulers.h"

namespace daduz {

class ControlContext;
class WidgetBinding;

// The control on which the open label is shown: the content of the workspace's scroll
// viewer, as large as the view's surface. The label layer comes from the canvas layer (the
// print drawing, kept between frames) and is blitted where the viewport shows it; the
// editing marks are drawn over it with QPainter in canvas pixels; the rulers are drawn for
// the overlay controls that call it.
class PaperCanvas final : public QWidget, public RulerCanvas {
  public:
    using Engine = CanvasView::Engine;
    using ErrorReporter = std::function<void(const std::string& message)>;

    // `engine` may be null (nothing to draw); `context` none draws every mark in the
    // default colours.
    PaperCanvas(Engine* engine, ErrorReporter reporter, ControlContext* context,
                QWidget* parent = nullptr);
    ~PaperCanvas() override;

    CanvasView& View() { return *view_; }
    // The pointer interaction: its reports (creation, inline edit requests) and tools.
    CanvasGesture& Gesture() { return *gesture_; }
    // Milliseconds of a monotonic clock (the tests move their own).
    using Clock = std::function<int64_t()>;
    void SetClock(Clock clock) { clock_ = std::move(clock); }
    // Swallows the next press within `ms` (a tool chosen by a click that could reach the
    // canvas as well).
    void SwallowPressFor(int64_t ms = 600);
    // Asked before a press on the canvas acts (an inline edit settles its text); false
    // stops the press.
    std::function<bool()> BeforePress;
    const CanvasView& View() const { return *view_; }
    // The binding of "editor.canvas.selection", or null without a context.
    WidgetBinding* Binding() const { return binding_.get(); }
    const ServiceParts& Parts() const;
    const CanvasLayer& Layer() const { return layer_; }
    // The layer as last drawn (no copy; valid until the next paint), null before.
    QImage LayerImage() const;
    // The state the next paint would draw the layer with.
    LayerState LayerNow() const;

    // Takes the size of the view's surface (the host calls it after a change of the view).
    void SyncSurface();
    QSize sizeHint() const override;

    // Abandons a running gesture (the pointer interaction fills the hook).
    void Cancel();
    // Pan mode: the hand cursor while on; off abandons a gesture and shows the arrow.
    void SetPanning(bool on);

    // Inputs from the window.
    void SetInlineId(std::string id);
    // The element edited inline as it would be with the text typed so far; none.
    void SetInlinePreview(std::optional<JsonValue> element);
    const std::optional<JsonValue>& InlinePreview() const { return inlinePreview_; }
    // What the typed text covers on the canvas, from the inline editor.
    std::function<std::optional<MmRect>()> InlineInk;
    // The frame drawn around the element edited inline: the typed ink grown by 4 px for an
    // unturned automatic text with ink, otherwise its selection frame.
    MmRect EditFrame(const JsonValue& element) const;
    // Whether a shown element is a text whose frame follows its text; none when it is no
    // text. Without it no frame chip and no overflow marker is drawn.
    std::function<std::optional<bool>(const JsonValue& element)> FrameMode;
    // Why a text does not fit once its fields are filled in; none when it does.
    std::function<std::optional<std::string>(const std::string& id)> TextProblem;
    void SetHighlights(std::set<std::string> ids, std::string dropTarget);
    void SetBadges(std::map<std::string, DataBadges::Badge> badges);
    const std::map<std::string, DataBadges::Badge>& Badges() const { return badges_; }
    // The label filled with a table row, drawn in place of the label's own scene except
    // during a gesture or typing in place; null draws the label again.
    void SetRowScene(std::shared_ptr<const Scene> scene);
    bool HasRowScene() const { return rowScene_ != nullptr; }
    // Whether the layer shows the row scene now.
    bool ShowsRowScene() const;
    void SetHints(bool on);
    // The theme when there is no interface context ("Dark" draws no shadow).
    void SetTheme(std::string theme);
    std::string Theme() const;
    bool Dark() const { return Theme() == "Dark"; }

    // The ruler overlays.
    void AddRulerListener(Listener* listener) override;
    void RemoveRulerListener(Listener* listener) override;
    void RenderViewportRulers(QPainter& painter) override;
    void RenderRulerExtension(QPainter& painter, bool vertical, double width,
                              double height) override;
    void RenderRulers(QPainter& painter, double extraWidth, double extraHeight);

    // The frame of the selection's markers on the rulers, canvas pixels; none without one.
    std::optional<MmRect> RulerMarkerFrame() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    class BoundParts;
    // What the rulers show of a frame.
    struct RulerFrame {
        CanvasView::Point Offset, Origin;
        double Zoom = 0, Unit = 0, Width = 0, Height = 0;
        bool Shown = false, Tree = false;
        MmRect Markers;
        bool Marked = false;
        bool operator==(const RulerFrame&) const = default;
    };

    void Render(QPainter& painter, const QRect& exposed);
    void DrawMarks(QPainter& painter);
    void DrawBadges(QPainter& painter, const std::vector<JsonValue>& elements);
    void DrawCreation(QPainter& painter);
    void DrawGestureMarks(QPainter& painter);
    void DrawVariableTip(QPainter& painter);
    void DrawFrameMode(QPainter& painter, const std::vector<JsonValue>& elements);
    void DrawTextOverflow(QPainter& painter, const std::vector<JsonValue>& elements);
    void Press(QMouseEvent* event, bool twice);
    void FlushMove();
    void UpdatePointerCursor(double x, double y);
    void ShowVariableTip(double x, double y);
    QCursor Artwork(const char* icon, double degrees) const;
    void RaiseRulers(bool moved);
    const JsonValue* Tree() const;
    const std::vector<JsonValue>& Shown() const;
    std::string State() const;

    Engine* engine_;
    ErrorReporter reporter_;
    ControlContext* context_;
    std::unique_ptr<CanvasView> view_;
    CanvasLayer layer_;
    std::unique_ptr<ContextFreeParts> free_;
    // Before the parts that read its descriptor, so that it goes after them.
    std::unique_ptr<WidgetBinding> binding_;
    std::unique_ptr<BoundParts> bound_;
    std::vector<Listener*> rulers_;
    int64_t failed_ = 0;
    std::string inlineId_;
    std::optional<JsonValue> inlinePreview_;
    std::set<std::string> highlights_;
    std::string dropTarget_;
    std::map<std::string, DataBadges::Badge> badges_;
    std::shared_ptr<const Scene> rowScene_;
    bool hints_ = true;
    DataBadges placedBadges_;
    std::unique_ptr<CanvasGesture> gesture_;
    Clock clock_;
    int64_t swallowUntil_ = 0;
    // Moves gathered until the next frame: the last position wins.
    std::optional<QPointF> pendingMove_;
    bool pendingShift_ = false;
    QTimer moveTimer_;
    std::optional<DataBadges::Tip> tip_;
    mutable std::optional<std::pair<std::string, QCursor>> resizeCursor_;
    mutable std::optional<QCursor> rotateCursor_;
    std::string theme_ = "Light";

    std::optional<RulerFrame> rulerFrame_;  // the document of the frame being drawn

    // The label layer with the guide lines drawn over it, kept while the layer and what the
    // lines are drawn from stay the same: a label of a thousand guides costs no more a frame
    // than one without; a change of the layer's tiles is mended in those tiles alone.
    struct GuideLines {
        std::vector<CanvasRulers::Guide> Guides;
        QRgb Colors[2] = {0, 0};
        CanvasView::Point Offset;
        qreal Ratio = 1;
        const uchar* Source = nullptr;
        int64_t Version = -1;
        QImage Image;
    };
    // The guides and snap lines shown, with the colour of each kind (guide, smart).
    std::vector<CanvasRulers::Guide> ShownGuides(QRgb colors[2]) const;
    const QImage& Compose(const QImage& layer, std::vector<CanvasRulers::Guide> guides,
                          const QRgb colors[2]);
    GuideLines guideLines_;
};

}  // namespace daduz
