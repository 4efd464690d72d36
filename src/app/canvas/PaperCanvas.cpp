/*
 * Draws the label canvas and the rulers laid over it. A paint runs through Render(): it tells the
 * ruler listeners of a changed frame, gathers in LayerNow() what the kept layer depends on,
 * updates that layer, mixes the guides into a kept copy of it and puts the selection marks, badges
 * and gesture marks on top. The engine supplies the document and its scene, the view the zoom and
 * offsets, the gesture object what is being dragged; the setters store a value and ask for a
 * repaint. Most drawing works in canvas pixels, while the layer image covers the viewport and is
 * measured in device pixels. Ruler overlays paint themselves through RenderViewportRulers() and
 * RenderRulerExtension(), and register as listeners to learn when to do so.
 */
#include "app/canvas/PaperCanvas.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "canvas/RowSceneSwitch.h"
#include "canvas/SelectionMarks.h"
#include "core/base/TextScan.h"
#include "core/document/AuthoringValues.h"
#include "core/document/EditorGeometry.h"
#include "core/json/ValueRules.h"
#include "editor/ElementOperations.h"
#include "render/geometry/VectorPath.h"
#include "render/scene/SceneGeometry.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/windows/UiContext.h"
#include "ui/qt/base/EventGuard.h"
#include "ui/qt/base/QtDefaults.h"
#include "ui/qt/base/QtWindow.h"
#include "ui/qt/base/WidgetBinding.h"
#include "ui/qt/controls/ControlContext.h"
#include "ui/qt/controls/QtPaint.h"

namespace daduz {

namespace {

// The colour goes through fromRgba() because QColor's own constructor from a number drops the
// alpha and would make translucent parts opaque.
QColor Argb(uint32_t c) {
    return QColor::fromRgba(c);
}

QPen Dashed(uint32_t color, double width, double on, double off) {
    return QtPaint::DashedPen(QColor::fromRgba(color), width, on, off);
}

// One handle's circle, drawn once per colour for a paint: a selection of thousands of
// objects had each of its handles rasterised as an ellipse on every paint.
QImage HandleStamp(uint32_t color, qreal ratio) {
    // Six canvas pixels hold the 5-pixel circle with half a pixel of room on each side for its
    // smoothed edge. The side is rounded up in device pixels: a ratio of 1.25 gives 7.5, so 8.
    const int side = int(std::ceil(6 * ratio));
    QImage stamp(side, side, QImage::Format_ARGB32_Premultiplied);
    stamp.setDevicePixelRatio(ratio);
    stamp.fill(Qt::transparent);
    QPainter p(&stamp);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Argb(color));
    // The circle's centre lies at (3, 3) of the stamp, which is why DrawMarks() puts the stamp's
    // corner 3 pixels left of and above the handle's point.
    p.drawEllipse(QRectF(0.5, 0.5, 5, 5));
    return stamp;
}

// What the paint can reach, grown by `margin`; none when the painter clips nothing.
std::optional<QRectF> Reach(const QPainter& painter, double margin) {
    // The answer is in the painter's current coordinates, so it has to be taken before the painter
    // is moved or turned. Render() sets a clip first, so during a paint of the widget there is a
    // bound to test against.
    if (!painter.hasClipping())
        return std::nullopt;
    return painter.clipBoundingRect().adjusted(-margin, -margin, margin, margin);
}

// The points keep their order, and QPainter::drawPolygon() closes the shape itself, so the first
// point need not be repeated.
QPolygonF Polygon(const std::vector<CanvasView::Point>& points) {
    QPolygonF out;
    for (const auto& p : points) {
        out << QPointF(p.X, p.Y);
    }
    return out;
}

// The label's outline on the canvas: the scene's outline text when it reads, else its
// rectangle.
QPainterPath PaperPath(const Scene& scene, double zoom, CanvasView::Point origin) {
    // Scene sizes are in points; this is the number of canvas pixels to one point at the current
    // zoom.
    const double z = zoom * CanvasView::kPxPerPt;
    QPainterPath path;
    if (const auto& clip = scene.ClipSvg()) {
        std::string_view text(*clip);
        text.remove_prefix(TextScan::SkipSpace(text, 0));
        // The outline text may open with a fill rule, F0 for even-odd or F1 for non-zero. It is
        // read and cut off before the rest is parsed as SVG path data; a text without it counts as
        // non-zero.
        const bool evenOdd = text.substr(0, 2) == "F0";
        if (text.substr(0, 2) == "F0" || text.substr(0, 2) == "F1") {
            text.remove_prefix(2);
        }
        if (auto parsed = VectorPath::FromSvg(text, evenOdd)) {
            path = QtPaint::Path(*parsed);
        }
    }
    // An outline that is absent, does not parse or comes out empty leaves the path empty, and the
    // label's full rectangle takes its place.
    if (path.isEmpty()) {
        path.addRect(0, 0, scene.WidthPt(), scene.HeightPt());
    }
    // QTransform applies the call made last first, so a point is scaled and then moved. With z = 2
    // and an origin of 30, a point at 10 lands at 10 * 2 + 30 = 50; the other order would scale
    // the origin too.
    QTransform t;
    t.translate(origin.X, origin.Y);
    t.scale(z, z);
    return t.map(path);
}

// Guides and snap lines cross the whole canvas: unsmoothed (straight lines on whole pixels),
// with the opacity in their colour, batched by look, clipped to `area` (canvas pixels), where
// the raster engine takes its fast path for plain lines.
// Lines are drawn inside `area` alone, so a line mended in two touching areas is drawn once
// in each pixel (`area` is exact: fractional at a device ratio that is not whole).
void DrawGuideLines(QPainter& painter, const std::vector<CanvasRulers::Guide>& guides,
                    const QRgb colors[2], const QRectF& area) {
    // The clip set below is intersected with the one in force. Without the save and restore the
    // areas that Compose() draws one after another would cut each other down to nothing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipRect(area, Qt::IntersectClip);
    std::vector<QLineF> batch;
    for (size_t i = 0; i < guides.size(); ++i) {
        const CanvasRulers::Guide& g = guides[i];
        // Lines run one pixel past the far edge and the clip trims them, so the last row or column
        // of the area is not left blank by the way a line's end is rounded.
        batch.push_back(g.Vertical ? QLineF(g.Position, area.top(), g.Position, area.bottom() + 1)
                                   : QLineF(area.left(), g.Position, area.right() + 1, g.Position));
        // A batch is flushed when the next guide differs in kind, opacity or width. Only
        // neighbours are joined, so the drawing order stays that of the list; vertical and
        // horizontal lines may share a batch, since they need the same pen.
        const bool last = i + 1 == guides.size();
        if (last || guides[i + 1].Smart != g.Smart || guides[i + 1].Opacity != g.Opacity ||
            guides[i + 1].Width != g.Width) {
            QColor color = QColor::fromRgba(colors[g.Smart ? 1 : 0]);
            // The guide's opacity multiplies the alpha the colour already has: a half-transparent
            // colour at opacity 0.4 is drawn with an alpha of 0.2.
            color.setAlphaF(float(color.alphaF() * g.Opacity));
            painter.setPen(QPen(color, g.Width));
            painter.drawLines(batch.data(), int(batch.size()));
            batch.clear();
        }
    }
    painter.restore();
}

}  // namespace

// The service parts through the canvas's binding: each part resolved in "normal", or in
// "inactive" while the canvas's window is not the active one.
class PaperCanvas::BoundParts final : public ServiceParts {
  public:
    BoundParts(const PaperCanvas& canvas, InterfaceStyles& styles, const UiDescriptor& descriptor)
        : canvas_(canvas), styles_(styles), descriptor_(descriptor) {}

    // The caller names the state here, while Visible() and ServiceBrush() take it from the canvas.
    // The marks ask for "normal" and so keep their colour in an inactive window.
    uint32_t Paint(std::string_view part, std::string_view state) const override {
        return QtDefaults::Color(styles_.Resolve(descriptor_, part, state, "color").Value).rgba();
    }
    bool Visible(std::string_view part) const override {
        const PaintValue v = styles_.Resolve(descriptor_, part, State(), "visible").Value;
        // A part is hidden by an explicit false alone; a value that holds no flag leaves it shown.
        return !(v.Flag() && !*v.Flag());
    }
    uint32_t ServiceBrush(std::string_view part) const override {
        const InterfaceStyles::Resolved r = styles_.Resolve(descriptor_, part, State(), "color");
        // Guides and snap lines take a colour worked out from the document as long as the style
        // has none of its own for them. That is told by how the provenance text begins, so the two
        // words here must match the ones the styles write. Any other provenance means that the
        // resolved colour is used.
        if ((part == "guide" || part == "smart") &&
            (r.Provenance.rfind("Исходное", 0) == 0 || r.Provenance.rfind("Базовое", 0) == 0)) {
            return ContextFreeParts::GuideColor(canvas_.Tree());
        }
        return QtDefaults::Color(r.Value).rgba();
    }
    std::string State() const { return canvas_.State(); }

  private:
    const PaperCanvas& canvas_;
    InterfaceStyles& styles_;
    const UiDescriptor& descriptor_;
};

PaperCanvas::PaperCanvas(Engine* engine, ErrorReporter reporter, ControlContext* context,
                         QWidget* parent)
    : QWidget(parent),
      engine_(engine),
      reporter_(std::move(reporter)),
      context_(context),
      view_(std::make_unique<CanvasView>(engine)),
      layer_([this](const std::string& message) {
          if (reporter_) {
              reporter_(message);
          }
      }),
      free_(std::make_unique<ContextFreeParts>()) {
    setObjectName("editor.canvas");
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Without a context there are no styles to bind to: binding_ and bound_ stay null, and Parts()
    // falls back to the parts that need no context.
    if (context_) {
        binding_ = std::make_unique<WidgetBinding>(
            context_->Styles(), *this,
            UiContext::Describe("editor.canvas.selection", "Выделение и маркеры · холст", "service",
                                "", nullptr, false, false, false),
            [this](bool) { update(); });
        // The bound parts keep a reference to the descriptor, so the binding has to be made first
        // and must live at least as long as they do.
        bound_ = std::make_unique<BoundParts>(*this, context_->Styles(), binding_->Descriptor());
    }
    // The widget's size follows the zoom and the surface, so it is brought up to date before the
    // repaint is asked for.
    view_->Invalidate = [this] {
        SyncSurface();
        update();
    };
    if (engine_) {
        failed_ = engine_->Failed.Subscribe([this](std::exception_ptr failure) {
            if (!reporter_) {
                return;
            }
            try {
                // The message inside an exception_ptr can be reached only by throwing it again. A
                // failure that is not a std::exception has no text to read and is reported with a
                // general one.
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                reporter_(e.what());
            } catch (...) {
                reporter_("Неизвестная ошибка");
            }
        });
    }
    gesture_ = std::make_unique<CanvasGesture>(*view_);
    gesture_->Repaint = [this] { update(); };
    gesture_->MarkerFrame = [this] { return RulerMarkerFrame(); };
    gesture_->Report = [this](const std::string& message) {
        if (reporter_) {
            reporter_(message);
        }
    };
    moveTimer_.setSingleShot(true);
    // A zero interval fires when control returns to the event loop. Starting the timer again
    // before that only restarts it, so a burst of starts ends in one FlushMove().
    moveTimer_.setInterval(0);
    connect(&moveTimer_, &QTimer::timeout, this, [this] { FlushMove(); });
    view_->ZoomChanged.Subscribe([this] { RaiseRulers(true); });
    view_->RulerFrameMoved.Subscribe([this] { RaiseRulers(true); });
    // No change has been announced yet, so the first size has to be set by hand.
    SyncSurface();
}

PaperCanvas::~PaperCanvas() {
    // An overlay that outlives the canvas (the viewer deletes its children in order) must
    // not reach back into it: hidden, it lets go of the canvas now.
    const std::vector<Listener*> left = rulers_;
    // Hiding an overlay may make it call RemoveRulerListener(), which changes rulers_; the loop
    // therefore runs over a copy. Listeners that are not widgets are simply dropped by the clear()
    // below.
    for (Listener* l : left) {
        if (auto* w = dynamic_cast<QWidget*>(l)) {
            w->hide();
        }
    }
    rulers_.clear();
    if (engine_) {
        // The subscribed callback holds a pointer to this canvas, and the engine is not owned
        // here, so the subscription must not outlast the canvas.
        engine_->Failed.Unsubscribe(failed_);
    }
}

const ServiceParts& PaperCanvas::Parts() const {
    if (bound_) {
        return *bound_;
    }
    return *free_;
}

void PaperCanvas::SetPanning(bool on) {
    view_->SetPanning(on);
    setCursor(on ? Qt::OpenHandCursor : Qt::ArrowCursor);
}

std::string PaperCanvas::State() const {
    const QtWindow* owner = QtWindow::Of(this);
    const QWidget* top = window();
    const bool active = owner ? owner->isActiveWindow() : (!top || top->isActiveWindow());
    // "inactive" needs a window that is on the screen and not active. A canvas whose window is not
    // shown counts as "normal", so drawing it off the screen gives the usual look.
    return active || !top || !top->isVisible() ? "normal" : "inactive";
}

std::string PaperCanvas::Theme() const {
    // The theme given to SetTheme() counts only when there is no context; with one, the styles
    // decide.
    return context_ ? context_->Styles().Theme() : theme_;
}

void PaperCanvas::SetTheme(std::string theme) {
    theme_ = std::move(theme);
    update();
}

void PaperCanvas::SetInlineId(std::string id) {
    inlineId_ = std::move(id);
    update();
}

void PaperCanvas::SetInlinePreview(std::optional<JsonValue> element) {
    inlinePreview_ = std::move(element);
    update();
}

MmRect PaperCanvas::EditFrame(const JsonValue& element) const {
    // An unturned automatic frame hugs what has been typed, so it visibly grows with it.
    if (CanvasView::Rotation(element) == 0 && AuthoringValues::Flag(element, "frameAuto", false) &&
        InlineInk) {
        // The ink is widened by 4 pixels on each side: ink at (50, 60) of 100 by 20 gives a frame
        // at (46, 56) of 108 by 28. With nothing typed there is no ink, and the ordinary selection
        // frame below is used.
        if (const std::optional<MmRect> ink = InlineInk(); ink && ink->Width > 0 && ink->Height > 0) {
            return {ink->X - 4, ink->Y - 4, ink->Width + 8, ink->Height + 8};
        }
    }
    const auto interaction = [this](const JsonValue& e) { return gesture_->InteractionFrame(e); };
    return SelectionMarks::SelectionFrame(*view_, element, interaction);
}

void PaperCanvas::SetHighlights(std::set<std::string> ids, std::string dropTarget) {
    highlights_ = std::move(ids);
    dropTarget_ = std::move(dropTarget);
    update();
}

void PaperCanvas::SetBadges(std::map<std::string, DataBadges::Badge> badges) {
    badges_ = std::move(badges);
    update();
}

void PaperCanvas::SetRowScene(std::shared_ptr<const Scene> scene) {
    rowScene_ = std::move(scene);
    update();
}

bool PaperCanvas::ShowsRowScene() const {
    return RowSceneSwitch::ShowsRow(rowScene_ != nullptr, gesture_->Active(), !inlineId_.empty());
}

void PaperCanvas::SetHints(bool on) {
    hints_ = on;
    if (!on) {
        // The tip is dropped as well as hidden, or an old one would come back when the hints are
        // turned on again.
        tip_.reset();
    }
    update();
}

void PaperCanvas::Cancel() {
    if (view_->CancelGesture) {
        view_->CancelGesture();
    }
}

// The document and the visible elements are read in place (a copy of a large label on every
// pointer move costs more than drawing what moved); both stay valid for one paint.
const JsonValue* PaperCanvas::Tree() const {
    const JsonValue* tree = engine_ ? engine_->DocumentBase().View() : nullptr;
    // Reading the tree also hands the current document to the context-free parts. Code here that
    // draws with Parts() calls Tree() first, so that those parts do not answer from an older
    // document.
    free_->SetDocument(tree);
    return tree;
}

const std::vector<JsonValue>& PaperCanvas::Shown() const {
    // The function returns a reference, so the empty answer needs an object that outlives the
    // call.
    static const std::vector<JsonValue> none;
    if (!engine_) {
        return none;
    }
    const std::optional<JsonValue>& preview = engine_->GesturePreview();
    // While a gesture has a preview, its elements replace those of the document, so marks and
    // badges follow the drag before anything is committed. A tree without an "elements" array
    // gives the empty list.
    const JsonValue* tree = preview ? &*preview : engine_->DocumentBase().View();
    const JsonValue* elements = tree ? tree->Find("elements") : nullptr;
    return elements && elements->IsArray() ? elements->Items() : none;
}

QSize PaperCanvas::sizeHint() const {
    // Sizes are rounded up, since a widget has whole pixels: a surface 800.2 wide needs 801, or
    // its last column would be cut off.
    return {QtPaint::Px(std::ceil(view_->SurfaceWidth())),
            QtPaint::Px(std::ceil(view_->SurfaceHeight()))};
}

void PaperCanvas::SyncSurface() {
    const QSize want = sizeHint();
    if (size() != want) {
        resize(want);
    }
}

void PaperCanvas::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // A pointer gesture goes on when the pointer leaves the canvas, so its cursor is kept until it
    // ends.
    if (!(view_->PointerGestureActive && view_->PointerGestureActive())) {
        unsetCursor();
    }
}

void PaperCanvas::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Off the screen the kept drawing is memory nobody looks at; the next paint redraws.
    Cancel();
    layer_.Reset();
    // The composed copy has to go together with the layer. Compose() recognises the layer by the
    // address of its pixels among other things, and a newly allocated layer may well get the same
    // address.
    guideLines_ = {};
}

void PaperCanvas::AddRulerListener(Listener* listener) {
    // A listener added twice is kept once, so it is told once, and one removal is enough.
    if (std::find(rulers_.begin(), rulers_.end(), listener) == rulers_.end()) {
        rulers_.push_back(listener);
    }
}

void PaperCanvas::RemoveRulerListener(Listener* listener) {
    rulers_.erase(std::remove(rulers_.begin(), rulers_.end(), listener), rulers_.end());
}

void PaperCanvas::RaiseRulers(bool moved) {
    // A listener may leave the list while it is told.
    const std::vector<Listener*> now = rulers_;
    for (Listener* l : now) {
        // The loop runs over a copy but checks the live list before each call. A listener removed
        // by an earlier one is skipped, and its pointer, which may already be dead, is not used;
        // one added meanwhile waits for the next round.
        if (std::find(rulers_.begin(), rulers_.end(), l) == rulers_.end()) {
            continue;
        }
        if (moved) {
            l->RulerFrameMoved();
        } else {
            l->RulerFrameChanged();
        }
    }
}

// Collects the values the kept layer is drawn from. Anything new that changes the look of the
// layer has to be added here, or the layer is not told of the change.
LayerState PaperCanvas::LayerNow() const {
    LayerState s;
    s.Label = engine_ ? engine_->VisibleScene() : nullptr;
    // The row's scene takes the place of the label's, but does not stand in for a missing one:
    // without a visible scene Label stays null and Render() draws nothing.
    if (s.Label && ShowsRowScene())
        s.Label = rowScene_.get();
    s.Zoom = view_->Zoom();
    s.DeviceScale = devicePixelRatioF();
    s.OriginX = view_->Origin().X;
    s.OriginY = view_->Origin().Y;
    s.OffsetX = view_->Offset().X;
    s.OffsetY = view_->Offset().Y;
    // The layer covers the viewport in device pixels, rounded up: 801 pixels at a scale of 1.25
    // are 1001.25, so 1002.
    s.Width = int32_t(std::ceil(view_->ViewportWidth() * s.DeviceScale));
    s.Height = int32_t(std::ceil(view_->ViewportHeight() * s.DeviceScale));
    s.Dark = Dark();
    s.InlineId = inlineId_;
    const JsonValue* doc = Tree();
    if (doc && view_->GridShown() && Parts().Visible("grid")) {
        const JsonValue* grid = doc->Find("gridMM");
        const auto mm = grid ? grid->ToDouble() : std::nullopt;
        // The grid needs a numeric step in the document and one that GridStep() accepts at this
        // zoom. Otherwise Grid stays off, and its step and colour are left unset.
        if (mm && CanvasRulers::GridStep(*mm, s.Zoom)) {
            s.Grid = true;
            s.GridMM = *mm;
            s.GridColor = Parts().ServiceBrush("grid");
        }
    }
    return s;
}

QImage PaperCanvas::LayerImage() const {
    const Bitmap* px = layer_.Pixels();
    if (!px) {
        return {};
    }
    // This constructor refers to the layer's own bytes, so the image is good for the current paint
    // and must not be used after the layer is updated or reset. The stride is passed because rows
    // may be padded.
    QImage image(px->Pixels(), px->Width(), px->Height(), px->Stride(),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatioF());
    return image;
}

void PaperCanvas::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRect exposed = event->rect();
    EventGuard::Run("paint", [&] { Render(painter, exposed); });
}

void PaperCanvas::Render(QPainter& painter, const QRect& exposed) {
    const JsonValue* tree = Tree();
    // The overlays lie above the canvas, so their repaint repaints the canvas under them:
    // they are told of a frame only when what they show changed, or the two would repaint
    // each other for ever.
    const std::optional<MmRect> markers = RulerMarkerFrame();
    const RulerFrame frame{view_->Offset(), view_->Origin(), view_->Zoom(), view_->UnitFactor(),
                           view_->ViewportWidth(), view_->ViewportHeight(), view_->RulersShown(),
                           tree != nullptr, markers ? *markers : MmRect{},
                           markers.has_value()};
    if (frame != rulerFrame_) {
        // The frame is stored before the listeners are told, so a paint that they set off compares
        // equal and does not tell them again.
        rulerFrame_ = frame;
        RaiseRulers(false);
    }
    const LayerState state = LayerNow();
    if (!state.Label) {
        return;  // without a scene nothing is drawn, not even the backdrop
    }
    // Besides limiting the drawing, this clip is what Reach() reads in DrawMarks() to leave out
    // outlines and handles far from the exposed part.
    painter.setClipRect(exposed);
    layer_.Update(state);
    const QImage image = LayerImage();
    QRgb colors[2] = {0, 0};
    std::vector<CanvasRulers::Guide> guides = ShownGuides(colors);
    if (!image.isNull()) {
        // The image is the size of the viewport, not of the canvas, so it goes where the viewport
        // starts on the canvas. The guides are already mixed into it when there are any.
        painter.drawImage(QPointF(state.OffsetX, state.OffsetY),
                          guides.empty() ? image : Compose(image, std::move(guides), colors));
    } else if (!guides.empty()) {
        // Without layer pixels there is nothing to compose onto, and the guides go straight to the
        // widget.
        DrawGuideLines(painter, guides, colors, exposed);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    DrawMarks(painter);
}

std::vector<CanvasRulers::Guide> PaperCanvas::ShownGuides(QRgb colors[2]) const {
    const JsonValue* tree = Tree();
    std::vector<CanvasRulers::Guide> guides;
    if (!engine_ || !tree) {
        return guides;
    }
    // A label may hold a thousand guides: the look of each part is resolved once a frame.
    const ServiceParts& parts = Parts();
    // Empty means not asked yet: a kind is looked up at its first guide. The colour of a kind
    // without guides stays as the caller set it, which keeps the comparison in Compose() steady
    // from frame to frame.
    std::optional<bool> visible[2];
    for (const CanvasRulers::Guide& g : CanvasRulers::Guides(*view_, *tree, gesture_->Guides())) {
        const int kind = g.Smart ? 1 : 0;
        if (!visible[kind]) {
            const char* part = g.Smart ? "smart" : "guide";
            visible[kind] = parts.Visible(part);
            colors[kind] = parts.ServiceBrush(part);
        }
        if (*visible[kind]) {
            guides.push_back(g);
        }
    }
    return guides;
}

const QImage& PaperCanvas::Compose(const QImage& layer, std::vector<CanvasRulers::Guide> guides,
                                   const QRgb colors[2]) {
    const auto same = [](const CanvasRulers::Guide& a, const CanvasRulers::Guide& b) {
        return a.Vertical == b.Vertical && a.Position == b.Position && a.Width == b.Width &&
               a.Opacity == b.Opacity && a.Smart == b.Smart;
    };
    GuideLines& kept = guideLines_;
    const qreal ratio = layer.devicePixelRatio();
    const CanvasView::Point offset = view_->Offset();
    // Tells whether the kept picture can be reused or mended at all. A different size, source,
    // ratio, offset or colour changes pixels all over it, so it is then rebuilt in full.
    const bool base = !kept.Image.isNull() && kept.Image.size() == layer.size() &&
                      kept.Source == layer.constBits() && kept.Ratio == ratio &&
                      kept.Offset.X == offset.X && kept.Offset.Y == offset.Y &&
                      kept.Colors[0] == colors[0] && kept.Colors[1] == colors[1];
    // This form of std::equal also compares the lengths, so one list being the start of the other
    // does not count as the same.
    const bool sameGuides =
        std::equal(kept.Guides.begin(), kept.Guides.end(), guides.begin(), guides.end(), same);
    if (base && sameGuides && kept.Version == layer_.Version()) {
        return kept.Image;
    }
    // Device pixels of the layer to copy in and draw the lines over: the layer's damage and
    // the strips under the lines that came or went (the snap lines change as an element is
    // dragged), or all of it. The strips are joined first, so no line is drawn twice.
    QRegion areas;
    // The layer's last damage describes one step. A picture made at version 7 can be mended to
    // version 8 if that update touched only its damage; from version 6 the damage of the step
    // between is lost, and the whole picture is redrawn.
    bool all = !base || (kept.Version != layer_.Version() &&
                         !(layer_.DamageOnly() && kept.Version + 1 == layer_.Version()));
    constexpr size_t kMendedLines = 64;  // past this many changed lines a full pass is cheaper
    if (!all && kept.Version != layer_.Version()) {
        for (const LayerRect& r : layer_.LastDamage()) {
            areas += QRect(r.X, r.Y, r.Width, r.Height);
        }
    }
    if (!all && !sameGuides) {
        std::vector<const CanvasRulers::Guide*> changed;
        const auto gone = [&](const std::vector<CanvasRulers::Guide>& from,
                              const std::vector<CanvasRulers::Guide>& in) {
            for (const CanvasRulers::Guide& g : from) {
                // One line past the limit already decides for a full pass, so the search stops
                // there.
                if (changed.size() > kMendedLines) {
                    return;
                }
                if (std::none_of(in.begin(), in.end(),
                                 [&](const CanvasRulers::Guide& o) { return same(g, o); })) {
                    changed.push_back(&g);
                }
            }
        };
        // Both directions are needed: lines that went must be wiped off by the layer's pixels, and
        // lines that came must be drawn. A line that moved appears in both.
        gone(kept.Guides, guides);
        gone(guides, kept.Guides);
        all = changed.size() > kMendedLines;
        for (const CanvasRulers::Guide* g : changed) {
            // Guide positions are in canvas pixels; taking off the offset gives the place within
            // the viewport, which the ratio below turns into device pixels.
            const double at = g->Vertical ? g->Position - offset.X : g->Position - offset.Y;
            // Half the line's width plus 2 pixels of slack. A width that is no finite number is
            // treated as reaching across the whole layer.
            const double half = std::isfinite(g->Width) ? std::fabs(g->Width) / 2 + 2 : 1e6;
            // Worked through for a vertical line at 130 with offset 30, width 1 and ratio 1.5: at
            // is 100 and half 2.5, so from is floor(146.25) - 1 = 145 and to is ceil(153.75) + 1 =
            // 155, a strip 10 device pixels wide.
            const double from = std::floor((at - half) * ratio) - 1;
            const double to = std::ceil((at + half) * ratio) + 1;
            // Strips outside the layer are dropped, and so are positions that are no finite
            // number. This must come before the conversions to int, which are undefined for values
            // an int cannot hold.
            if (!std::isfinite(from) || !std::isfinite(to) || to < 0 ||
                from > (g->Vertical ? layer.width() : layer.height())) {
                continue;
            }
            const int a = int(std::max(from, 0.0));
            const int b = int(std::min(to, double(g->Vertical ? layer.width() : layer.height())));
            areas += g->Vertical ? QRect(a, 0, b - a, layer.height())
                                 : QRect(0, a, layer.width(), b - a);
        }
    }
    if (all) {
        // The buffer is allocated anew only when the size changed; its old content does not
        // matter, as the whole area is copied over below.
        if (kept.Image.size() != layer.size()) {
            kept.Image = QImage(layer.size(), QImage::Format_ARGB32_Premultiplied);
        }
        areas = QRegion(layer.rect());
    }
    areas &= QRegion(layer.rect());
    kept.Image.setDevicePixelRatio(ratio);
    QPainter lines(&kept.Image);
    // The layer's pixels have to replace the old ones, alpha included. Laid over them instead,
    // they would let the previous lines show through wherever the layer is translucent.
    lines.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& a : areas) {
        // The target is in logical units and the source in the image's own pixels. At a ratio of 2
        // an area at (40, 20) of 100 by 50 goes to (20, 10) of 50 by 25, which is the same device
        // pixels again, so nothing is resampled.
        lines.drawImage(QRectF(QPointF(a.topLeft()) / ratio, QSizeF(a.size()) / ratio), layer,
                        QRectF(a));
    }
    lines.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Guides are given in canvas pixels, so the painter is shifted back by the offset, and each
    // area gets the offset added to match.
    lines.translate(-offset.X, -offset.Y);
    for (const QRect& a : areas) {
        const QRectF area(QPointF(a.topLeft()) / ratio + QPointF(offset.X, offset.Y),
                          QSizeF(a.size()) / ratio);
        DrawGuideLines(lines, guides, colors, area);
    }
    lines.end();
    // Every value compared at the top is stored here; one left out would let a stale picture pass
    // for the current one. The guides are moved only now, because the pointers gathered in
    // "changed" lead into both lists.
    kept.Guides = std::move(guides);
    kept.Colors[0] = colors[0];
    kept.Colors[1] = colors[1];
    kept.Offset = offset;
    kept.Ratio = ratio;
    kept.Source = layer.constBits();
    kept.Version = layer_.Version();
    return kept.Image;
}

// The order of the calls is the stacking order: outlines first, handles over them, then badges and
// the tip, and the marks of the running gesture on top.
void PaperCanvas::DrawMarks(QPainter& painter) {
    const JsonValue* tree = Tree();
    if (!engine_ || !tree) {
        return;
    }
    const RememberedParts parts(Parts());
    const CanvasView& view = *view_;

    const std::vector<JsonValue>& elements = Shown();
    const auto outline = [&](const std::string& part, const MmRect& r, double degrees,
                             CanvasView::Point centre, double width = 1) {
        if (!parts.Visible(part)) {
            return;
        }
        painter.save();
        // The rectangle comes unturned, and the painter is turned about the given centre: the
        // centre is moved to zero, turned there and moved back.
        painter.translate(centre.X, centre.Y);
        painter.rotate(degrees);
        painter.translate(-centre.X, -centre.Y);
        painter.setPen(Dashed(parts.Paint(part, "normal"), width, 6, 4));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(r.X, r.Y, r.Width, r.Height));
        painter.restore();
    };
    const auto frameCentre = [&](const JsonValue& e) {
        // The centre is that of the element's own frame in the document, since the rectangle being
        // outlined may have other bounds.
        const MmRect f = EditorGeometry::Frame(e);
        const MmRect s = view.ScreenFrame(f.X, f.Y, f.Width, f.Height);
        return CanvasView::Point{s.X + s.Width / 2, s.Y + s.Height / 2};
    };

    DrawCreation(painter);
    const auto interaction = [this](const JsonValue& e) { return gesture_->InteractionFrame(e); };
    const SelectionMarks::Marks marks =
        SelectionMarks::Of(view, elements, engine_->SelectedIds(), inlineId_, parts, interaction);
    // Unturned frames of one part are drawn in one call, and only those the paint reaches.
    const std::optional<QRectF> reach = Reach(painter, 2);
    std::map<std::string, QVector<QRectF>> square;
    for (const auto& o : marks.Outlines) {
        // A turned outline needs a transform of its own and is drawn singly; the others are
        // gathered by part and share one pen.
        if (o.Degrees != 0) {
            outline(o.Part, o.Rect, o.Degrees, o.Centre);
            continue;
        }
        const QRectF r(o.Rect.X, o.Rect.Y, o.Rect.Width, o.Rect.Height);
        // The rectangle is widened for the test because QRectF::intersects() says no for one
        // without width or height. A frame of 0 by 40 is tested as 2 by 42 and is not lost.
        if (!reach || reach->intersects(r.adjusted(-1, -1, 1, 1)))
            square[o.Part].push_back(r);
    }
    for (const auto& [part, rects] : square) {
        if (!parts.Visible(part))
            continue;
        painter.setPen(Dashed(parts.Paint(part, "normal"), 1, 6, 4));
        painter.setBrush(Qt::NoBrush);
        painter.drawRects(rects);
    }
    // The element edited inline is not drawn from the scene; its edit frame shows where it is.
    if (!inlineId_.empty()) {
        // The preview holds the element with the text typed so far and wins over the document's
        // version. It is matched by id, so one left from another element is passed over.
        const JsonValue* edited = inlinePreview_ && ElementOperations::IdOf(*inlinePreview_) == inlineId_
                                      ? &*inlinePreview_
                                      : nullptr;
        for (const JsonValue& e : elements) {
            if (!edited && ElementOperations::IdOf(e) == inlineId_) {
                edited = &e;
            }
        }
        if (edited) {
            const MmRect frame = EditFrame(*edited);
            // An unturned frame may be the one hugging the ink, whose centre differs from the
            // element's, so it is given its own. A turned one has to turn about the centre of the
            // element's frame.
            const bool hugging = CanvasView::Rotation(*edited) == 0;
            outline("outline", frame, hugging ? 0 : CanvasView::Rotation(*edited),
                    hugging ? CanvasView::Point{frame.X + frame.Width / 2, frame.Y + frame.Height / 2}
                            : frameCentre(*edited));
        }
    }
    for (const JsonValue& e : elements) {
        const std::string id(ElementOperations::IdOf(e));
        // The empty target is tested by itself, or an element without an id would count as the
        // drop target when there is none. An element both highlighted and targeted is outlined
        // once.
        if (AuthoringValues::Flag(e, "hidden", false) ||
            (!highlights_.count(id) && (dropTarget_.empty() || id != dropTarget_))) {
            continue;
        }
        outline("outline", SelectionMarks::SelectionFrame(view, e), CanvasView::Rotation(e),
                frameCentre(e));
    }
    // This name stands for the label as a whole and not for an element, so its outline is drawn
    // along the label's shape, twice as wide as the others.
    if (dropTarget_ == "$paper" && parts.Visible("outline")) {
        if (const Scene* scene = engine_->VisibleScene()) {
            painter.save();
            painter.setPen(Dashed(parts.Paint("outline", "normal"), 2, 6, 4));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(PaperPath(*scene, view.Zoom(), view.Origin()));
            painter.restore();
        }
    }
    if (marks.Group) {
        outline(marks.Group->Part, marks.Group->Rect, 0, marks.Group->Centre);
    }
    painter.setPen(Qt::NoPen);
    // Stamped where the paint only moves them (the device's own scale aside): a scaled
    // painter would stretch the stamp.
    const QTransform device = painter.deviceTransform();
    // The stamp is made at the device's scale, read from the transform. The test below asks for a
    // positive scale equal in both directions and no turning; otherwise the circles are drawn as
    // ellipses.
    const qreal ratio = device.m11();
    const bool stamped = painter.worldTransform().type() <= QTransform::TxTranslate &&
                         device.type() <= QTransform::TxScale && ratio > 0 && ratio == device.m22();
    const QTransform back = device.inverted();
    // The test below looks at a handle's centre alone, so the margin has to cover the rest: 3
    // pixels from the centre to the stamp's edge and the shift from rounding.
    const std::optional<QRectF> handleReach = Reach(painter, 4);
    std::map<uint32_t, QImage> stamps;
    for (const auto& h : marks.Handles) {
        // A point that is no number is reached by no paint.
        if (!std::isfinite(h.At.X) || !std::isfinite(h.At.Y) ||
            (handleReach && !handleReach->contains(QPointF(h.At.X, h.At.Y))))
            continue;
        const uint32_t color = parts.Paint(h.Part, "normal");
        if (!stamped) {
            painter.setBrush(Argb(color));
            painter.drawEllipse(QRectF(h.At.X - 2.5, h.At.Y - 2.5, 5, 5));
            continue;
        }
        auto stamp = stamps.find(color);
        if (stamp == stamps.end())
            stamp = stamps.emplace(color, HandleStamp(color, ratio)).first;
        // On whole device pixels, so that the circle is copied as drawn.
        const QPointF at = device.map(QPointF(h.At.X - 3, h.At.Y - 3));
        painter.drawImage(back.map(QPointF(std::round(at.x()), std::round(at.y()))), stamp->second);
    }
    DrawBadges(painter, elements);
    DrawVariableTip(painter);
    DrawFrameMode(painter, elements);
    DrawTextOverflow(painter, elements);
    DrawGestureMarks(painter);
}

void PaperCanvas::DrawBadges(QPainter& painter, const std::vector<JsonValue>& elements) {
    // Cleared ahead of the early return, so that badges no longer drawn leave no placed ones
    // behind.
    placedBadges_.Clear();
    // Badges step aside while an element is dragged, not while a marquee is drawn.
    if (badges_.empty() || !hints_ ||
        (gesture_->Active() && gesture_->DragStarted() && !gesture_->Marquee() &&
         !view_->Panning())) {
        return;
    }
    const bool dark = Dark();
    const IdSet& selected = engine_->SelectedIds();
    std::vector<DataBadges::Item> items;
    std::optional<size_t> single;
    for (const JsonValue& e : elements) {
        const std::string id(ElementOperations::IdOf(e));
        const auto badge = badges_.find(id);
        if (badge == badges_.end() || AuthoringValues::Flag(e, "hidden", false)) {
            continue;
        }
        // The index is taken before the item is added, so it points at the item about to be
        // pushed. It stays empty when several elements are selected or the selected one has no
        // badge.
        if (selected.size() == 1 && selected.count(id)) {
            single = items.size();
        }
        items.push_back({SelectionMarks::SelectionFrame(*view_, e), badge->second});
    }
    QFont font = painter.font();
    // The same font and metrics serve for measuring in Layout() and for drawing below, so a box
    // fits the text it was placed for.
    font.setPixelSize(11);
    const QFontMetricsF metrics(font);
    const auto textWidth = [&](const std::string& text) {
        return metrics.horizontalAdvance(QString::fromStdString(text));
    };
    using Role = DataBadges::Role;
    const auto colour = [&](Role role) { return Argb(DataBadges::Color(role, dark)); };
    for (const DataBadges::Mark& m :
         placedBadges_.Layout(std::move(items), single, textWidth, view_->RulersShown(),
                              view_->Offset().Y)) {
        const QColor fill = colour(m.Bad ? Role::BadFill : Role::BadgeFill);
        const QColor ink = colour(m.Bad ? Role::BadInk : Role::BadgeInk);
        painter.save();
        if (m.Shape == DataBadges::Mark::Type::Expanded) {
            const QRectF box(m.Box.X, m.Box.Y, m.Box.Width, m.Box.Height);
            // The corner that touches the frame is square.
            const std::array<double, 4> radii =
                m.Above ? std::array<double, 4>{4, 4, 4, 0} : std::array<double, 4>{0, 4, 4, 4};
            painter.setPen(Qt::NoPen);
            painter.fillPath(QtPaint::Rounded(box, radii), fill);
            QtPaint::Icon(painter, dark ? "dark" : "light", m.Kind, ink, 1,
                          QRectF(box.x() + 6, box.y() + 2, 11, 11));
            painter.setFont(font);
            painter.setPen(ink);
            // Long texts are cut to 220 pixels with an ellipsis. The text starts 20 pixels into
            // the box, after the icon, which covers 6 to 17.
            const QString text = metrics.elidedText(QString::fromStdString(m.Text),
                                                    Qt::ElideRight, 220);
            painter.drawText(QRectF(box.x() + 20, box.y(), box.width() - 20, 17),
                             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        } else if (m.Shape == DataBadges::Mark::Type::Variable) {
            painter.setPen(QPen(colour(Role::VariableOutline), 1));
            painter.setBrush(colour(Role::VariableFill));
            painter.drawEllipse(QRectF(m.Box.X, m.Box.Y, m.Box.Width, m.Box.Height));
            // A clock: the variables are dates, times and counters.
            painter.setPen(QPen(colour(Role::VariableInk), 1.2, Qt::SolidLine, Qt::RoundCap));
            painter.setBrush(Qt::NoBrush);
            const QPointF hub(m.Cx, m.Cy + 0.4);
            painter.drawEllipse(hub, 3.6, 3.6);
            painter.drawLine(hub, hub - QPointF(0, 2.2));
            painter.drawLine(hub, QPointF(m.Cx + 1.6, m.Cy + 1.5));
        } else {
            painter.setPen(QPen(Qt::white, 1.5));
            painter.setBrush(fill);
            painter.drawEllipse(QRectF(m.Cx - 8.5, m.Cy - 8.5, 17, 17));
            painter.setPen(QPen(ink, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(QtPaint::Path(DataBadges::Glyph(m.Kind, m.Cx, m.Cy)));
        }
        painter.restore();
    }
}

std::optional<MmRect> PaperCanvas::RulerMarkerFrame() const {
    if (!engine_) {
        return std::nullopt;
    }
    const Scene* scene = engine_->VisibleScene();
    const IdSet& selected = engine_->SelectedIds();
    const bool resizing = gesture_ && gesture_->Resizing();
    std::optional<MmRect> out;
    // The result spans the selected elements: frames from 10 to 50 and from 80 to 120 give markers
    // at 10 and 120. With nothing selected, or nothing with a size, there is no frame and so no
    // markers.
    for (const JsonValue& e : Shown()) {
        const std::string id(ElementOperations::IdOf(e));
        if (!selected.count(id) || AuthoringValues::Flag(e, "hidden", false) ||
            ValueRules::S(e, "kind") == "daduzFill") {
            continue;
        }
        const auto interaction = [this](const JsonValue& el) { return gesture_->InteractionFrame(el); };
        MmRect r = SelectionMarks::SelectionFrame(*view_, e, interaction);
        // What the scene drew for the element is preferred to its frame, so the markers sit at the
        // visible edges. An element that drew nothing keeps the selection frame.
        const SceneGeometry::Bounds drawn = SceneGeometry::VisibleBounds(scene, id);
        // While an edge is dragged the markers follow the frame being resized.
        if (!resizing && drawn.Found && drawn.Rect.Width > 0 && drawn.Rect.Height > 0) {
            r = view_->ScreenFrame(drawn.Rect.X, drawn.Rect.Y, drawn.Rect.Width, drawn.Rect.Height);
        }
        // An empty rectangle is left out, as joining it would stretch the span to a place where
        // nothing is seen.
        if (r.Width > 0 && r.Height > 0) {
            out = out ? out->Union(r) : r;
        }
    }
    return out;
}

void PaperCanvas::RenderViewportRulers(QPainter& painter) {
    EventGuard::Run("paint", [&] {
        if (!view_->RulersShown()) {
            return;
        }
        painter.save();
        painter.setClipRect(QRectF(0, 0, view_->ViewportWidth(), view_->ViewportHeight()));
        // The overlay's painter starts at the viewport's corner while the rulers are laid out in
        // canvas pixels. With an offset of 200, canvas position 200 lands at 0.
        painter.translate(-view_->Offset().X, -view_->Offset().Y);
        RenderRulers(painter, 0, 0);
        painter.restore();
    });
}

void PaperCanvas::RenderRulerExtension(QPainter& painter, bool vertical, double width,
                                       double height) {
    EventGuard::Run("paint", [&] {
        if (!view_->RulersShown()) {
            return;
        }
        const CanvasView::Point o = view_->Offset();
        painter.save();
        painter.setClipRect(QRectF(0, 0, width, height));
        if (!vertical) {
            // The strip continues the ruler past the viewport's edge. With offset 200 and a
            // viewport 800 wide its left end is canvas position 1000, so ticks and numbers carry
            // on without a break; the strip's width is passed on so that the ruler reaches that
            // far.
            painter.translate(-(o.X + view_->ViewportWidth()), -o.Y);
            RenderRulers(painter, width, 0);
        } else {
            painter.translate(-o.X, -(o.Y + view_->ViewportHeight()));
            RenderRulers(painter, 0, height);
        }
        painter.restore();
    });
}

void PaperCanvas::RenderRulers(QPainter& painter, double extraWidth, double extraHeight) {
    // Without a document the rulers keep their backing and edge, and the layout is told to leave
    // the ticks out.
    const bool ticks = Tree() != nullptr;
    const ServiceParts& parts = Parts();
    const std::optional<MmRect> markers = RulerMarkerFrame();
    QFont font = context_ && binding_ ? QtPaint::ElementFont(context_->Styles(), binding_->Descriptor())
                                      : painter.font();
    // With no styles to give a font, the painter's own is used at a fixed size of 13 pixels.
    if (!context_) {
        font.setPixelSize(13);
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const CanvasView::Point o = view_->Offset();
    for (const bool top : {true, false}) {
        const CanvasRulers::Ruler ruler =
            top ? CanvasRulers::Top(*view_, extraWidth, markers, ticks)
                : CanvasRulers::Left(*view_, extraHeight, markers, ticks);
        const QRectF band(ruler.Band.X, ruler.Band.Y, ruler.Band.Width, ruler.Band.Height);
        painter.save();
        // Intersecting with the band keeps a number near its end from spilling over the other
        // ruler or the canvas, and keeps the clip the caller has set.
        painter.setClipRect(band, Qt::IntersectClip);
        if (parts.Visible("ruler.backing")) {
            painter.fillRect(band, Argb(parts.ServiceBrush("ruler.backing")));
        }
        const bool tickShown = parts.Visible("ruler.ticks");
        const bool textShown = parts.Visible("ruler.text");
        const QPen tickPen(Argb(parts.ServiceBrush("ruler.ticks")), 1);
        const QColor textColour = Argb(parts.ServiceBrush("ruler.text"));
        const double e = ruler.InnerEdge;
        for (const CanvasRulers::Tick& t : ruler.Ticks) {
            if (tickShown) {
                painter.setPen(tickPen);
                if (top) {
                    // Ticks grow from the ruler's inner edge outwards, so long and short ones line
                    // up on the canvas side.
                    painter.drawLine(QPointF(t.Position, e - t.Length), QPointF(t.Position, e));
                } else {
                    painter.drawLine(QPointF(e - t.Length, t.Position), QPointF(e, t.Position));
                }
            }
            if (t.Text && textShown) {
                const QString text = QString::fromStdString(*t.Text);
                painter.setPen(textColour);
                if (top) {
                    // drawText() at a point takes the baseline, so the ascent is added to bring
                    // the top of the text to the ruler's top. The number stands 4 pixels to the
                    // right of its tick.
                    painter.drawText(QPointF(t.Position + 4, o.Y + metrics.ascent()), text);
                } else {
                    painter.save();
                    painter.translate(o.X + 12, t.Position);
                    painter.rotate(-90);
                    const double w = metrics.horizontalAdvance(text);
                    painter.drawText(QPointF(-w / 2, metrics.ascent() - metrics.height() / 2), text);
                    painter.restore();
                }
            }
        }
        if (parts.Visible("ruler.markers")) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Argb(parts.ServiceBrush("ruler.markers")));
            for (double p : ruler.Markers) {
                painter.drawPolygon(Polygon(CanvasRulers::Marker(top, p, e)));
            }
        }
        painter.restore();
    }
    if (parts.Visible("ruler.backing")) {
        // The corner where the two bands meet is covered last, hiding ticks and numbers that run
        // into it.
        painter.fillRect(QRectF(o.X, o.Y, 30, 30), Argb(parts.ServiceBrush("ruler.backing")));
    }
    if (parts.Visible("ruler.edge")) {
        painter.setPen(QPen(Argb(parts.ServiceBrush("ruler.edge")), 1));
        const double w = view_->ViewportWidth() + extraWidth, h = view_->ViewportHeight() + extraHeight;
        painter.drawLine(QPointF(o.X + 30, o.Y + 29.5), QPointF(o.X + w, o.Y + 29.5));
        painter.drawLine(QPointF(o.X + 29.5, o.Y + 30), QPointF(o.X + 29.5, o.Y + h));
    }
    painter.restore();
}

}  // namespace daduz
