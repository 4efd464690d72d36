/*
 * Turns pointer presses, moves and releases on the label canvas into selection, moving, resizing,
 * rotation, element creation and guide edits. A press goes through BeginAt, which tries the
 * possible gestures in a fixed order and records the winner in flags such as marquee_, creating_,
 * guideDrag_, rotating_ and handle_. MoveAt and EndAt read those flags to route the rest of the
 * drag, and Cancel drops it. Pointer positions arrive in screen pixels and are converted to
 * millimetres through the view, while element changes go to the engine as previews tagged with the
 * number from BeginGesture. Start frames and snap targets are captured at the press, so moves,
 * resizes and rotations are worked out from the total pointer travel rather than step by step.
 */
#include "canvas/CanvasGesture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "canvas/SelectionMarks.h"
#include "core/base/Guid.h"
#include "core/document/AuthoringValues.h"
#include "core/document/EditorGeometry.h"
#include "core/document/EditorResizeGeometry.h"
#include "core/document/ElementKinds.h"
#include "core/json/ValueRules.h"
#include "editor/ElementOperations.h"
#include "render/build/BarcodePolicy.h"
#include "render/geometry/VectorPath.h"
#include "render/scene/SceneGeometry.h"

namespace daduz {

namespace {

using Ops = ElementOperations;
using Geo = EditorResizeGeometry;
// Pixels per millimetre at zoom 1; multiplied by the view's zoom it gives the on-screen size of
// one millimetre.
constexpr double kPx = CanvasView::kPxPerMm;

bool Finite(double x, double y) {
    return std::isfinite(x) && std::isfinite(y);
}

bool Hidden(const JsonValue& e) {
    return AuthoringValues::Flag(e, "hidden", false);
}

std::string Kind(const JsonValue& e) {
    return ValueRules::S(e, "kind");
}

bool Barcode(const JsonValue& e) {
    return ElementKinds::IsBarcodeKind(Kind(e));
}

// The edges count as inside, so a rectangle of zero width or height still contains points lying
// exactly on it.
bool Contains(const MmRect& r, CanvasView::Point p) {
    return p.X >= r.X && p.X <= r.X + r.Width && p.Y >= r.Y && p.Y <= r.Y + r.Height;
}

// Widens the rectangle on all four sides: {10, 10, 5, 5} grown by 1 becomes {9, 9, 7, 7}.
MmRect Grow(const MmRect& r, double by) {
    return {r.X - by, r.Y - by, r.Width + 2 * by, r.Height + 2 * by};
}

// The fallback covers a missing tree, a missing key and a value that is not a boolean.
bool Flag(const JsonValue* tree, const char* key, bool fallback) {
    const JsonValue* v = tree ? tree->Find(key) : nullptr;
    return v && v->IsBool() ? v->AsBool() : fallback;
}

// The axis-aligned box of a frame turned about its centre.
MmRect Turned(const MmRect& f, double degrees) {
    const double cx = f.X + f.Width / 2, cy = f.Y + f.Height / 2;
    // Starting from opposite infinities lets the first corner set all four limits. A 20 x 10 frame
    // at the origin turned by 90 degrees gives {5, -5, 10, 20}: the centre stays at (10, 5) and
    // the sides swap.
    double l = INFINITY, t = INFINITY, r = -INFINITY, b = -INFINITY;
    for (const auto& [x, y] : {std::pair{f.X, f.Y}, {f.X + f.Width, f.Y},
                              {f.X + f.Width, f.Y + f.Height}, {f.X, f.Y + f.Height}}) {
        const CanvasView::Point p = CanvasView::RotatePoint(x, y, cx, cy, degrees);
        l = std::min(l, p.X);
        t = std::min(t, p.Y);
        r = std::max(r, p.X);
        b = std::max(b, p.Y);
    }
    return {l, t, r - l, b - t};
}

// An empty result tells ResizeAt that this handle has no edge to snap on the axis.
std::optional<double> EdgeX(int handle, const MmRect& u) {
    return Geo::EdgeX(handle, u);
}
std::optional<double> EdgeY(int handle, const MmRect& u) {
    return Geo::EdgeY(handle, u);
}

}  // namespace

// Hooks the gesture into the view with lambdas that capture this. The view must outlive the
// gesture, because the destructor writes to it again.
CanvasGesture::CanvasGesture(CanvasView& view) : view_(view) {
    NewGuideId = [] { return Guid::New().Hyphenated(); };
    view_.PointerGestureActive = [this] { return active_; };
    view_.CancelGesture = [this] { Cancel(); };
}

// The view's callbacks hold a pointer to this object and would dangle if they stayed set.
CanvasGesture::~CanvasGesture() {
    view_.PointerGestureActive = nullptr;
    view_.CancelGesture = nullptr;
}

// Reads the engine's base document, not the preview of a running gesture; see Visible for that.
// The result is null without an engine, so callers test it.
const JsonValue* CanvasGesture::Tree() const {
    CanvasView::Engine* engine = view_.Editor();
    return engine ? engine->DocumentBase().View() : nullptr;
}

// Read in place: hit tests run on every pointer move.
const std::vector<JsonValue>& CanvasGesture::Elements() const {
    // A lasting empty list, so that a reference can be returned even when there is no document or
    // no elements array.
    static const std::vector<JsonValue> none;
    const JsonValue* tree = Tree();
    const JsonValue* elements = tree ? tree->Find("elements") : nullptr;
    return elements && elements->IsArray() ? elements->Items() : none;
}

// Prefers the running gesture's preview over the base document, so handles and cursors follow an
// element while it is being dragged.
const std::vector<JsonValue>& CanvasGesture::Visible() const {
    static const std::vector<JsonValue> none;
    CanvasView::Engine* engine = view_.Editor();
    if (!engine) {
        return none;
    }
    const std::optional<JsonValue>& preview = engine->GesturePreview();
    const JsonValue* tree = preview ? &*preview : Tree();
    const JsonValue* elements = tree ? tree->Find("elements") : nullptr;
    return elements && elements->IsArray() ? elements->Items() : none;
}

void CanvasGesture::Changed() {
    if (Repaint) {
        Repaint();
    }
}

// Rethrows the stored exception to reach its text; anything not derived from std::exception gets a
// generic message. Call it with a non-null pointer, as the catch blocks here do.
void CanvasGesture::Fail(const std::exception_ptr& error) {
    if (!Report) {
        return;
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        Report(e.what());
    } catch (...) {
        Report("Неизвестная ошибка");
    }
}

// --- Hit tests -------------------------------------------------------------------------

MmRect CanvasGesture::InteractionFrameMM(const JsonValue& element) const {
    // The plain frame is the answer whenever the scene offers nothing better to measure.
    const MmRect frame = EditorGeometry::Frame(element);
    CanvasView::Engine* engine = view_.Editor();
    const Scene* scene = engine ? engine->VisibleScene() : nullptr;
    if (!scene) {
        return frame;
    }
    const std::string_view id = Ops::IdOf(element);
    if (Kind(element) == "image") {
        // A picture is grabbed by its opaque part, not the transparent margin around it.
        if (const auto* images = scene->Images()) {
            for (const SceneImage& image : *images) {
                if (image.ElementId != id || image.Hidden || !image.Asset) {
                    continue;
                }
                const double pw = image.Asset->Width(), ph = image.Asset->Height();
                // Guards the divisions below; an asset without a usable size falls back to the
                // plain frame.
                if (!(pw > 0 && ph > 0)) {
                    break;
                }
                const RasterAsset::Box& c = image.Asset->CentreBounds();
                // Maps the opaque box from asset pixels into the frame. With a 200 px wide asset
                // in a 50 mm frame, Left 20 and Right 180 give an offset of 5 mm and a width of 40
                // mm, before the kMinSideMM floor that keeps a thin picture grabbable.
                return {frame.X + c.Left / pw * frame.Width, frame.Y + c.Top / ph * frame.Height,
                        std::max(kMinSideMM, (c.Right - c.Left) / pw * frame.Width),
                        std::max(kMinSideMM, (c.Bottom - c.Top) / ph * frame.Height)};
            }
        }
        return frame;
    }
    if (!Barcode(element)) {
        return frame;
    }
    if (!CanvasView::Turned(element)) {
        // The bars, not the frame around them, are what the user grabs.
        const SceneGeometry::Bounds b = SceneGeometry::VisibleBounds(scene, id);
        return b.Found && b.Rect.Width > 0 && b.Rect.Height > 0 ? b.Rect : frame;
    }
    // A turned barcode: its bars measured in its own unturned axes, so the handles sit on
    // the code and turn with it. Measuring parses every path; the scene is fixed until it
    // is replaced, so the result is kept for it.
    if (barcodeScene_.expired() || barcodeScene_.lock() != scene->PathList()) {
        barcodeFrames_.clear();
        barcodeScene_ = scene->PathList();
    }
    const std::string key(id);
    if (const auto it = barcodeFrames_.find(key); it != barcodeFrames_.end()) {
        return it->second;
    }
    // Points per millimetre. The scene's paths are measured in points, so the centre is converted
    // on the way in and the bounds on the way out.
    constexpr double kPt = 72.0 / 25.4;
    // Turns the drawn bars back by the element's rotation about the frame centre, so their box can
    // be taken along the code's own axes.
    const Affine back = Affine::RotateDegrees(float(-CanvasView::Rotation(element)),
                                              float((frame.X + frame.Width / 2) * kPt),
                                              float((frame.Y + frame.Height / 2) * kPt));
    std::optional<MmRect> bars;
    for (const ScenePath& path : scene->Paths()) {
        if (path.ElementId != id) {
            continue;
        }
        RectF b;
        // A path that cannot be parsed is left out and the remaining paths still define the bars.
        try {
            b = path.Parse().Transformed(back).TightBounds();
        } catch (const std::exception&) {
            continue;
        }
        // Written as negated comparisons so that NaN sizes are rejected along with zero and
        // negative ones.
        if (!(b.Width() > 0) || !(b.Height() > 0)) {
            continue;
        }
        const MmRect r{b.Left / kPt, b.Top / kPt, b.Width() / kPt, b.Height() / kPt};
        bars = bars ? bars->Union(r) : r;
    }
    // The fallback to the plain frame is cached too, so an element without measurable bars is not
    // parsed again for the same scene.
    return barcodeFrames_[key] = bars.value_or(frame);
}

// The result is in screen pixels but still unturned. RotationCornerAt therefore turns the pointer
// back before comparing it with these corners.
MmRect CanvasGesture::InteractionFrame(const JsonValue& element) const {
    const MmRect f = InteractionFrameMM(element);
    return view_.ScreenFrame(f.X, f.Y, f.Width, f.Height);
}

// Returns the id of the topmost element under a screen point. The list is walked backwards, so
// where two elements overlap the later one wins.
std::optional<std::string> CanvasGesture::HitElementAt(double x, double y) const {
    if (!Finite(x, y)) {
        return std::nullopt;
    }
    const Point m = view_.ToMM(x, y);
    CanvasView::Engine* engine = view_.Editor();
    const Scene* scene = engine ? engine->VisibleScene() : nullptr;
    const std::vector<JsonValue>& elements = Elements();
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        const JsonValue& e = *it;
        // The label's fill is drawn under everything wherever it stands in the list.
        if (Hidden(e) || Kind(e) == "daduzFill") {
            continue;
        }
        const MmRect f = EditorGeometry::Frame(e);
        const double degrees = CanvasView::Rotation(e);
        bool hit = false;
        if (Kind(e) == "text") {
            // Text answers to both its turned box and its unturned frame, with a 1 mm margin
            // around their union.
            hit = Contains(Grow(Turned(f, degrees).Union(f), 1), m);
        } else if (Barcode(e)) {
            // A barcode is hit by what is drawn, not by its frame, so one with no drawn bounds in
            // the scene cannot be hit at all.
            const SceneGeometry::Bounds b = SceneGeometry::VisibleBounds(scene, Ops::IdOf(e));
            hit = b.Found && Contains(Grow(b.Rect, 1), m);
        } else {
            // Thin shapes get a minimum thickness so they can be clicked. A horizontal line of
            // height 0 at Y = 10 becomes 0.5 mm thick and, with the 1 mm margin below, is hit from
            // Y = 9 to 11.5.
            const MmRect area{f.X, f.Y, std::max(f.Width, 0.5), std::max(f.Height, 0.5)};
            Point p = m;
            if (degrees != 0) {
                // Turning the pointer back by the element's angle keeps the test a simple
                // rectangle check and still follows the turned shape exactly.
                p = CanvasView::RotatePoint(m.X, m.Y, f.X + f.Width / 2, f.Y + f.Height / 2,
                                            -degrees);
            }
            hit = Contains(Grow(area, 1), p);
        }
        if (hit) {
            return std::string(Ops::IdOf(e));
        }
    }
    return std::nullopt;
}

// Finds the resize handle of a selected, editable element under the pointer and returns the
// element's id with the handle number. Numbers 4 to 7 are the top, right, bottom and left sides,
// as ResizeAt uses them; 0 to 3 are the corners.
std::optional<std::pair<std::string, int>> CanvasGesture::TryHitHandle(double x, double y) const {
    CanvasView::Engine* engine = view_.Editor();
    if (!engine || !Finite(x, y)) {
        return std::nullopt;
    }
    const IdSet& selected = engine->SelectedIds();
    // Handles can be grabbed within one on-screen millimetre, but never less than 14 pixels, so
    // they stay usable when zoomed out.
    const double reach = std::max(14.0, view_.Zoom() * kPx);
    const auto interaction = [this](const JsonValue& e) { return InteractionFrame(e); };
    const std::vector<JsonValue>& elements = Visible();
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        const std::string id(Ops::IdOf(*it));
        if (!selected.contains(id) || !AuthoringValues::Editable(*it)) {
            continue;
        }
        const auto points = SelectionMarks::ElementHandles(view_, *it, false, interaction);
        // The first handle within reach wins, not the nearest one, so on a small element with
        // overlapping reaches this order decides.
        for (int h : {0, 4, 1, 5, 2, 6, 3, 7}) {
            if (CanvasView::Distance(points[h].X, points[h].Y, x, y) <= reach) {
                return std::pair{id, h};
            }
        }
    }
    return std::nullopt;
}

// Tells whether the pointer is in the zone just outside a corner of a selected element, where a
// press starts a rotation. Reads Visible, as TryHitHandle does, so both agree on where the element
// is.
bool CanvasGesture::RotationCornerAt(double x, double y) const {
    CanvasView::Engine* engine = view_.Editor();
    if (!engine || !Finite(x, y)) {
        return false;
    }
    const IdSet& selected = engine->SelectedIds();
    // The inner radius equals the reach in TryHitHandle, so the rotation ring begins where the
    // corner handle ends. At 4 pixels per millimetre the ring runs from 14 to 38 pixels, at 40
    // pixels per millimetre from 40 to 60.
    const double inner = std::max(14.0, view_.Zoom() * kPx);
    const double outer = std::max(38.0, inner + view_.Zoom() * kPx / 2);
    const std::vector<JsonValue>& elements = Visible();
    for (auto it = elements.rbegin(); it != elements.rend(); ++it) {
        if (!selected.contains(std::string(Ops::IdOf(*it))) || !AuthoringValues::Editable(*it)) {
            continue;
        }
        const MmRect fr = InteractionFrame(*it);
        // The element turns about the centre of its full frame. The interaction frame may cover
        // just the opaque part or the bars, so its own centre would be the wrong pivot.
        const MmRect on = [&] {
            const MmRect f = EditorGeometry::Frame(*it);
            return view_.ScreenFrame(f.X, f.Y, f.Width, f.Height);
        }();
        const Point c{on.X + on.Width / 2, on.Y + on.Height / 2};
        const Point p = CanvasView::RotatePoint(x, y, c.X, c.Y, -CanvasView::Rotation(*it));
        // DX and DY point away from the element at each corner.
        const struct {
            double X, Y, DX, DY;
        } corners[] = {{fr.X, fr.Y, -1, -1},
                       {fr.X + fr.Width, fr.Y, 1, -1},
                       {fr.X + fr.Width, fr.Y + fr.Height, 1, 1},
                       {fr.X, fr.Y + fr.Height, -1, 1}};
        for (const auto& k : corners) {
            const double d = CanvasView::Distance(p.X, p.Y, k.X, k.Y);
            // The dot product keeps the half of the ring facing outwards. For the top left corner
            // at (100, 100), a pointer at (80, 90) gives 20 + 10 = 30 and counts, while (120, 105)
            // gives -20 - 5 = -25 and does not, leaving the inside free for moving.
            if (d > inner && d <= outer && (p.X - k.X) * k.DX + (p.Y - k.Y) * k.DY > 0) {
                return true;
            }
        }
    }
    return false;
}

// Returns an index into the guides array of the current document, so use it before any edit
// changes that array. Later guides win where several lie within reach.
std::optional<size_t> CanvasGesture::GuideAt(double x, double y) const {
    const JsonValue* tree = Tree();
    const JsonValue* guides = tree ? tree->Find("guides") : nullptr;
    if (!guides || !guides->IsArray() || !Finite(x, y)) {
        return std::nullopt;
    }
    const double k = kPx * view_.Zoom();
    const Point o = view_.Origin();
    const auto& items = guides->Items();
    for (size_t i = items.size(); i-- > 0;) {
        const JsonValue& g = items[i];
        if (!g.IsObject()) {
            continue;
        }
        const JsonValue* pos = g.Find("positionMM");
        const auto mm = pos ? pos->ToDouble() : std::nullopt;
        if (!mm) {
            continue;
        }
        // A vertical guide is a position along X, any other orientation a position along Y. The
        // distance is compared in screen pixels, which keeps the grab width the same at every
        // zoom.
        const double d = ValueRules::S(g, "orientation") == "vertical" ? x - o.X : y - o.Y;
        if (std::fabs(d - *mm * k) <= kGuideHitPx) {
            return i;
        }
    }
    return std::nullopt;
}

// The first matching case decides the shape, so the order of the tests is the order of priority:
// panning, then disabled editing, guides, rotate mode, handles, rotation corners and pending
// creation.
CanvasGesture::PointerShape CanvasGesture::CursorAt(double x, double y) const {
    CanvasView::Engine* engine = view_.Editor();
    if (view_.Panning()) {
        return {Cursor::Hand};
    }
    if (!EditingEnabled || PickerRunning || !engine) {
        return {Cursor::Arrow};
    }
    const JsonValue* tree = Tree();
    // The same two flags and defaults that GuidePress uses, so the cursor does not promise a drag
    // on locked or hidden guides.
    if (tree && !Flag(tree, "guidesLocked", false) && Flag(tree, "guidesVisible", true)) {
        if (const auto i = GuideAt(x, y)) {
            // GuideAt has returned an index, which proves that guides exists and is an array; no
            // further check is needed here.
            const JsonValue& g = tree->Find("guides")->Items()[*i];
            return {ValueRules::S(g, "orientation") == "vertical" ? Cursor::SizeWE : Cursor::SizeNS};
        }
    }
    if (rotating_ || (engine->RotateMode && !engine->Eligible().empty())) {
        return {Cursor::Rotate};
    }
    if (const auto hit = TryHitHandle(x, y)) {
        double rotation = 0;
        for (const JsonValue& e : Visible()) {
            if (Ops::IdOf(e) == hit->first) {
                rotation = CanvasView::Rotation(e);
            }
        }
        const int h = hit->second;
        // These four handles pull along an axis at 90 degrees to that of 0, 2, 5 and 7. The
        // element's own rotation is added on top: handle 4 on an element turned by 30 degrees
        // gives 120.
        const bool quarter = h == 1 || h == 3 || h == 4 || h == 6;
        return {Cursor::Resize, h, rotation + (quarter ? 90 : 0)};
    }
    if (RotationCornerAt(x, y)) {
        return {Cursor::Rotate};
    }
    if (pending_) {
        return {*pending_ == "text" ? Cursor::IBeam : Cursor::Cross};
    }
    return {Cursor::Arrow};
}

// --- Rules -----------------------------------------------------------------------------

bool CanvasGesture::KeepsProportions(const JsonValue& element, bool shift) {
    const std::string kind = Kind(element);
    // Lines are excluded before anything else, so neither Shift nor keepAspect can lock their
    // direction.
    if (kind == "line") {
        return false;
    }
    // Shift locks proportions for text and barcodes. For other kinds it changes nothing here and
    // the element's keepAspect flag decides.
    if (shift && (kind == "text" || ElementKinds::IsBarcodeKind(kind))) {
        return true;
    }
    return AuthoringValues::Flag(element, "keepAspect", false);
}

// Call after the new widthMM has been written, with the width from before the resize; the ratio of
// the two scales the font.
void CanvasGesture::ScaleTextWithFrame(JsonValue& element, double oldWidth) {
    if (Kind(element) != "text" || !(oldWidth > 0)) {
        return;
    }
    const double ratio = ValueRules::N(element, "widthMM") / oldWidth;
    // An unchanged width leaves the font alone. Without this test a purely vertical resize would
    // still round the size, turning 12.3 pt into 12.5.
    if (!std::isfinite(ratio) || std::fabs(ratio - 1) < 1e-9) {
        return;
    }
    // Rounds to half points. 12 pt text widened from 40 to 47 mm has a ratio of 1.175, which gives
    // 14.1 and is stored as 14.
    const double size = Ops::RoundHalfEven(ratio * ValueRules::N(element, "fontSizePt") * 2) / 2;
    Ops::SetNumber(element, "fontSizePt", std::clamp(size, 1.0, 400.0));
}

// Adjusts the pointer travel so that the dragged edge, not the travel itself, lands on a whole
// millimetre. An east edge at 30.3 moved by 4.5 would reach 34.8, rounds to 35 and returns 4.7. An
// axis the handle does not move passes through unchanged.
std::pair<double, double> CanvasGesture::WholeMillimetres(int h, const MmRect& s, double dx,
                                                          double dy) {
    const auto round = Ops::RoundHalfEven;
    if (Geo::West(h)) {
        // The moving edge stops 1 mm short of the opposite one, so the frame cannot collapse or
        // flip over. The other three cases keep the same limit.
        dx = std::min(round(s.X + dx), s.X + s.Width - 1) - s.X;
    } else if (Geo::East(h)) {
        dx = std::max(round(s.X + s.Width + dx), s.X + 1) - (s.X + s.Width);
    }
    if (Geo::North(h)) {
        dy = std::min(round(s.Y + dy), s.Y + s.Height - 1) - s.Y;
    } else if (Geo::South(h)) {
        dy = std::max(round(s.Y + s.Height + dy), s.Y + 1) - (s.Y + s.Height);
    }
    return {dx, dy};
}

// Builds the new element's box from the press point and the release point, both in millimetres and
// in any order.
CanvasGesture::Creation CanvasGesture::Created(const std::string& kind, Point s, Point c) {
    double w = std::fabs(c.X - s.X), h = std::fabs(c.Y - s.Y);
    // A click without a real drag gets a default size: 20 x 0 for a line, 20 x 5 for text and 20 x
    // 20 for the rest.
    if (w < 0.1 && h < 0.1) {
        w = 20;
        h = kind == "line" ? 0 : kind == "text" ? 5 : 20;
    }
    Creation out;
    out.Kind = kind;
    out.X = Ops::RoundHalfEven(std::min(s.X, c.X));
    out.Y = Ops::RoundHalfEven(std::min(s.Y, c.Y));
    // A side under 0.1 mm becomes exactly 0, which keeps a nearly straight line straight. Anything
    // longer is at least 1 mm, so 0.3 does not round away to nothing.
    out.Width = w < 0.1 ? 0 : std::max(1.0, Ops::RoundHalfEven(w));
    out.Height = h < 0.1 ? 0 : std::max(1.0, Ops::RoundHalfEven(h));
    // The box loses the drag direction, so the slope is kept separately. From (10, 30) to (40, 10)
    // the product is -20 * 30, which is negative: the line runs from bottom left to top right,
    // since Y grows downwards.
    out.Rises = kind == "line" && out.Width > 0 && out.Height > 0 && (c.Y - s.Y) * (c.X - s.X) < 0;
    return out;
}

// Picks the smallest shift that brings one of the candidate positions onto a target.
CanvasGesture::SnapResult CanvasGesture::Snap(const std::vector<double>& candidates,
                                              const std::vector<SnapTarget>& targets, double zoom) {
    // The snap distance is fixed in screen pixels, so in millimetres it shrinks as the view zooms
    // in.
    const double reach = kSnapPx / (zoom * kPx);
    std::optional<std::tuple<double, int, int, size_t>> best;
    SnapResult out;
    for (const SnapTarget& t : targets) {
        for (size_t i = 0; i < candidates.size(); ++i) {
            const double delta = t.Position - candidates[i];
            if (!(std::fabs(delta) <= reach)) {
                continue;
            }
            // Tuples compare from left to right: the distance decides first, then the kind of
            // target, then document order, then the candidate. At an equal distance a guide (0)
            // beats the label (1), which beats another element (2).
            const auto key = std::tuple{std::fabs(delta), t.Kind, t.Order, i};
            if (!best || key < *best) {
                best = key;
                out = {delta, true, t.Position};
            }
        }
    }
    return out;
}

// Collects the positions a drag can snap to, once per gesture. It must run after the selection is
// settled, because selected elements are left out; otherwise a moving element would snap to its
// own starting place.
void CanvasGesture::CacheSnapTargets() {
    targetsX_.clear();
    targetsY_.clear();
    snapX_ = snapY_ = {};
    CanvasView::Engine* engine = view_.Editor();
    const JsonValue* tree = Tree();
    if (!engine || !tree) {
        movingDrawn_.reset();
        movingFrames_.reset();
        return;
    }
    // SnapMove aligns the first box with the targets and uses the second to round to whole
    // millimetres.
    movingDrawn_ = engine->Union(true);
    movingFrames_ = engine->Union(false);
    int order = 0;
    const auto add = [&](std::vector<SnapTarget>& list, double position, int kind) {
        if (std::isfinite(position)) {
            list.push_back({position, kind, order++});
        }
    };
    // Hidden guides do not attract. Visible ones do even when smart guides are switched off, which
    // is why they are collected before that test.
    if (Flag(tree, "guidesVisible", true)) {
        if (const JsonValue* guides = tree->Find("guides"); guides && guides->IsArray()) {
            for (const JsonValue& g : guides->Items()) {
                const JsonValue* pos = g.IsObject() ? g.Find("positionMM") : nullptr;
                const auto mm = pos ? pos->ToDouble() : std::nullopt;
                if (mm) {
                    add(ValueRules::S(g, "orientation") == "vertical" ? targetsX_ : targetsY_, *mm, 0);
                }
            }
        }
    }
    if (!view_.SmartGuides()) {
        return;
    }
    if (const JsonValue* label = tree->Find("daduz"); label && label->IsObject()) {
        const double w = ValueRules::N(*label, "widthMM"), h = ValueRules::N(*label, "heightMM");
        // The label attracts at its two edges and its middle on each axis.
        for (double v : {0.0, w / 2, w}) {
            add(targetsX_, v, 1);
        }
        for (double v : {0.0, h / 2, h}) {
            add(targetsY_, v, 1);
        }
    }
    const IdSet& selected = engine->SelectedIds();
    const Scene* scene = engine->VisibleScene();
    // Keeps the groups in document order. The map sorts by key, and iterating it instead would
    // change the order numbers that break ties in Snap.
    std::vector<std::string> groups;
    std::map<std::string, std::optional<MmRect>> bounds;
    for (const JsonValue& e : Elements()) {
        const std::string id(Ops::IdOf(e));
        if (selected.contains(id) || Hidden(e) || Kind(e) == "daduzFill") {
            continue;
        }
        const std::string group = Ops::GroupOf(e);
        // The prefixes keep an ungrouped element's id from colliding with a group of the same
        // name. Members of one group share a key and so attract as a single box.
        const std::string key = group.empty() ? "#" + id : "g" + group;
        auto [it, fresh] = bounds.try_emplace(key);
        if (fresh) {
            groups.push_back(key);
        }
        const SceneGeometry::Bounds b = SceneGeometry::VisibleBounds(scene, id);
        if (b.Found) {
            it->second = it->second ? it->second->Union(b.Rect) : b.Rect;
        }
    }
    for (const std::string& key : groups) {
        const std::optional<MmRect>& r = bounds[key];
        // Nothing in this group is drawn, so it has no edges to offer.
        if (!r) {
            continue;
        }
        for (double v : {r->X, r->X + r->Width / 2, r->X + r->Width}) {
            add(targetsX_, v, 2);
        }
        for (double v : {r->Y, r->Y + r->Height / 2, r->Y + r->Height}) {
            add(targetsY_, v, 2);
        }
    }
}

// Corrects a move so that the box snaps to a target on each axis or, failing that, lands on whole
// millimetres. It also records the snapped positions that Guides hands to the rulers.
std::pair<double, double> CanvasGesture::SnapMove(double dx, double dy) {
    if (!movingDrawn_) {
        return {dx, dy};
    }
    const MmRect& d = *movingDrawn_;
    const double z = view_.Zoom();
    // Left edge, middle and right edge are all offered, so any of them can catch a target.
    const SnapResult sx = Snap({d.X + dx, d.X + d.Width / 2 + dx, d.X + d.Width + dx}, targetsX_, z);
    const SnapResult sy =
        Snap({d.Y + dy, d.Y + d.Height / 2 + dy, d.Y + d.Height + dy}, targetsY_, z);
    snapX_ = {sx.Found, sx.Position};
    snapY_ = {sy.Found, sy.Position};
    dx += sx.Delta;
    dy += sy.Delta;
    if (movingFrames_) {
        // Rounding applies to an axis that did not snap; on a snapped axis it would pull the box
        // off its target. A frame at X = 10.3 moved by 4.1 would reach 14.4, goes to 14 and
        // returns 3.7.
        if (!sx.Found) {
            dx = Ops::RoundHalfEven(movingFrames_->X + dx) - movingFrames_->X;
        }
        if (!sy.Found) {
            dy = Ops::RoundHalfEven(movingFrames_->Y + dy) - movingFrames_->Y;
        }
    }
    return {dx, dy};
}

// --- The gesture -----------------------------------------------------------------------

bool CanvasGesture::BeginAt(bool additive, bool shift, double x, double y) {
    CanvasView::Engine* engine = view_.Editor();
    // A false result means that no drag was started, although the selection may have changed. True
    // means the press was taken, in some cases without a drag to follow.
    if (!EditingEnabled || !engine || !Tree() || PickerRunning || !Finite(x, y)) {
        return false;
    }
    additive_ = additive;
    shift_ = shift;
    press_ = current_ = {x, y};
    pressMM_ = view_.ToMM(x, y);
    // Clears what an earlier gesture left behind before the tests below set the flags of the new
    // one.
    dragStarted_ = marquee_ = rotating_ = rulerResize_ = false;
    handle_ = -1;
    if (view_.Panning()) {
        active_ = true;
        return true;
    }
    // The ruler markers must be tried before the guides, since GuidePress takes a press anywhere
    // on an unlocked ruler as the start of a new guide.
    if (BeginRulerResize(x, y, MarkerFrame ? MarkerFrame() : std::nullopt)) {
        return true;
    }
    if (GuidePress(x, y)) {
        // A press in the corner between the rulers is taken without starting a drag. For a real
        // guide drag, the immediate move applies Shift rounding from the press on.
        if (guideDrag_) {
            GuideMove(shift, x, y);
        }
        return true;
    }
    if (pending_) {
        creationStart_ = creationCurrent_ = pressMM_;
        creating_ = active_ = true;
        Changed();
        return true;
    }
    bool corner = false;
    // In rotate mode handles and corners are ignored and the press rotates the whole selection.
    if (const auto hit = TryHitHandle(x, y); hit && !engine->RotateMode) {
        handle_ = hit->second;
    } else if (!engine->RotateMode) {
        corner = RotationCornerAt(x, y);
    }
    if (handle_ < 0 && !corner && !engine->RotateMode) {
        const std::optional<std::string> id = HitElementAt(x, y);
        if (selectedGuide_) {
            selectedGuide_.reset();
            Changed();
        }
        if (!id) {
            active_ = marquee_ = true;
            // The earlier selection becomes the base that the marquee adds to. Without the
            // modifier the base is empty and the selection is cleared at once.
            if (additive) {
                const IdSet& s = engine->SelectedIds();
                marqueeBase_.assign(s.begin(), s.end());
            } else {
                marqueeBase_.clear();
                engine->Choose(std::nullopt, false, false);
            }
            Changed();
            return true;
        }
        engine->Choose(id, additive, false);
        // An additive press ends with the change of selection and does not drag.
        if (additive) {
            return false;
        }
    }
    const std::vector<JsonValue> eligible = engine->Eligible();
    if (eligible.empty()) {
        // handle_ may have been set above and must not outlive a press that starts nothing.
        handle_ = -1;
        return false;
    }
    // Resizing is computed from these start frames and the total travel, so rounding errors do not
    // build up from one move to the next.
    startFrame_ = engine->Union(false).value_or(MmRect{});
    startFrames_.clear();
    for (const JsonValue& e : eligible) {
        startFrames_[std::string(Ops::IdOf(e))] = EditorGeometry::Frame(e);
    }
    rotating_ = corner || engine->RotateMode;
    // The pivot is the middle of the Union(true) box. It is stored once, so it stays put while the
    // preview turns.
    const MmRect around = engine->Union(true).value_or(startFrame_);
    centre_ = {around.X + around.Width / 2, around.Y + around.Height / 2};
    startAngle_ = std::atan2(pressMM_.Y - centre_.Y, pressMM_.X - centre_.X);
    CacheSnapTargets();
    // MoveAt and EndAt pass this number back with each preview and at the end, tying them to this
    // gesture.
    number_ = engine->BeginGesture();
    active_ = true;
    return true;
}

// Continues the gesture chosen by BeginAt. The flags are tested in order and each case returns, so
// a move feeds exactly one of them.
void CanvasGesture::MoveAt(bool shift, double x, double y) {
    CanvasView::Engine* engine = view_.Editor();
    if (!active_ || !engine || !Finite(x, y)) {
        return;
    }
    const Point mm = view_.ToMM(x, y);
    // A pointer thousands of millimetres past any label is no place to put anything.
    if (!(std::fabs(mm.X) <= kLimitMM && std::fabs(mm.Y) <= kLimitMM) && !view_.Panning()) {
        return;
    }
    shift_ = shift;
    if (view_.Panning()) {
        const Point last = current_;
        current_ = {x, y};
        // The view receives the step since the last move, so current_ has to advance on each one.
        view_.Pan.Raise(x - last.X, y - last.Y);
        return;
    }
    current_ = {x, y};
    if (marquee_) {
        SelectMarquee();
        Changed();
        return;
    }
    if (guideDrag_) {
        GuideMove(shift, x, y);
        return;
    }
    if (creating_) {
        creationCurrent_ = mm;
        Changed();
        return;
    }
    // Moving an element waits until the pointer has travelled kDragThresholdPx, so a slightly
    // shaky click does not shift it. Handles, rotation and ruler markers start at once. After the
    // start, coming back near the press point does not stop the drag.
    if (!dragStarted_) {
        if (handle_ < 0 && !rotating_ && !rulerResize_ &&
            CanvasView::Distance(press_.X, press_.Y, x, y) < kDragThresholdPx) {
            return;
        }
        dragStarted_ = true;
    }
    if (rotating_) {
        const double angle = std::atan2(mm.Y - centre_.Y, mm.X - centre_.X);
        // Passes the total turn since the press in degrees: a quarter turn of the pointer about
        // the centre is 90.
        engine->PreviewRotation(number_, shift, (angle - startAngle_) * 180 / std::numbers::pi);
        return;
    }
    const double dx = mm.X - pressMM_.X, dy = mm.Y - pressMM_.Y;
    if (handle_ >= 0) {
        ResizeAt(shift, dx, dy);
        return;
    }
    const auto [sx, sy] = SnapMove(dx, dy);
    engine->PreviewMove(number_, sx, sy);
}

// Guide drags and creation have their own finishing methods, which also clear active_. The rest is
// closed here.
void CanvasGesture::EndAt() {
    CanvasView::Engine* engine = view_.Editor();
    if (!active_) {
        return;
    }
    if (guideDrag_) {
        GuideEnd();
        return;
    }
    if (creating_) {
        FinishCreation();
        return;
    }
    snapX_ = snapY_ = {};
    // Cleared before the engine is called, so PointerGestureActive already answers false during
    // EndGesture.
    active_ = false;
    if (view_.Panning() || !engine) {
        return;
    }
    if (marquee_) {
        marquee_ = false;
        // A click on empty canvas without movement leaves the selection as the press made it.
        if (!(current_ == press_)) {
            SelectMarquee();
        }
        Changed();
        return;
    }
    const bool resize = rulerResize_;
    rulerResize_ = false;
    handle_ = -1;
    rotating_ = false;
    dragStarted_ = false;
    (void)resize;
    engine->EndGesture(number_);
}

// Drops whatever is in progress; the view reaches it through its CancelGesture hook. A guide drag
// needs no undo, because the document is not touched before GuideEnd. The pending creation kind
// survives, so the next press can still create.
void CanvasGesture::Cancel() {
    CanvasView::Engine* engine = view_.Editor();
    creating_ = false;
    guideDrag_ = false;
    newGuide_ = false;
    snapX_ = snapY_ = {};
    if (active_) {
        active_ = marquee_ = rotating_ = rulerResize_ = dragStarted_ = false;
        handle_ = -1;
        if (engine) {
            engine->CancelGesture(true);
        }
        Changed();
    } else if (engine) {
        engine->CancelGesture(false);
    }
}

// Screen pixels, valid for a drag in any direction: from (200, 50) to (120, 90) it gives {120, 50,
// 80, 40}.
std::optional<MmRect> CanvasGesture::MarqueeFrame() const {
    if (!active_ || !marquee_) {
        return std::nullopt;
    }
    return MmRect{std::min(press_.X, current_.X), std::min(press_.Y, current_.Y),
                  std::fabs(current_.X - press_.X), std::fabs(current_.Y - press_.Y)};
}

std::optional<std::pair<CanvasGesture::Point, CanvasGesture::Point>> CanvasGesture::RotationGuide()
    const {
    if (!active_ || !rotating_) {
        return std::nullopt;
    }
    // The centre is kept in millimetres and converted on each call, while the pointer is already
    // in screen pixels.
    return std::make_pair(view_.ToScreen(centre_.X, centre_.Y), current_);
}

// Selects elements whose unturned frame touches the marquee; full enclosure is not required. The
// callers have already made sure there is an engine.
void CanvasGesture::SelectMarquee() {
    CanvasView::Engine* engine = view_.Editor();
    const Point a = pressMM_, b = view_.ToMM(current_.X, current_.Y);
    const double l = std::min(a.X, b.X), r = std::max(a.X, b.X), t = std::min(a.Y, b.Y),
                 bt = std::max(a.Y, b.Y);
    // Starting again from the base on each move lets elements drop out when the marquee shrinks
    // away from them.
    std::vector<std::string> ids = additive_ ? marqueeBase_ : std::vector<std::string>{};
    for (const JsonValue& e : Elements()) {
        if (Hidden(e)) {
            continue;
        }
        const MmRect f = EditorGeometry::Frame(e);
        if (f.X <= r && f.X + f.Width >= l && f.Y <= bt && f.Y + f.Height >= t) {
            const std::string id(Ops::IdOf(e));
            // The base may already hold this id, and it must not be listed twice.
            if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
                ids.push_back(id);
            }
        }
    }
    engine->SelectSet(ids, std::nullopt);
}

// Starts editing the value of the text or barcode under the pointer. False means there is nothing
// to edit there, and the running gesture and selection are left as they were.
bool CanvasGesture::BeginValueEditAt(double x, double y) {
    CanvasView::Engine* engine = view_.Editor();
    if (!EditingEnabled || !engine || pending_ || engine->RotateMode || view_.Panning() ||
        PickerRunning) {
        return false;
    }
    const std::optional<std::string> id = HitElementAt(x, y);
    if (!id) {
        return false;
    }
    const JsonValue* element = nullptr;
    for (const JsonValue& e : Elements()) {
        if (Ops::IdOf(e) == *id) {
            element = &e;
        }
    }
    if (!element || !AuthoringValues::Editable(*element)) {
        return false;
    }
    const bool text = Kind(*element) == "text";
    if (!text && !Barcode(*element)) {
        return false;
    }
    // An earlier press may have left a gesture open; it has to end before the editor for the value
    // is requested.
    Cancel();
    engine->Select(*id);
    (text ? TextEditRequested : BarcodeEditRequested).Raise(*id);
    return true;
}

// --- Resizing --------------------------------------------------------------------------

void CanvasGesture::ResizeAt(bool keep, double dx, double dy) {
    CanvasView::Engine* engine = view_.Editor();
    // Ruler edges are numbered 0 to 3 for top, right, bottom and left. Adding 4 turns them into
    // the side handles 4 to 7 in the same order.
    const int h = handle_ + (rulerResize_ ? 4 : 0);
    const bool group = rulerResize_ && rulerGroup_;
    std::tie(dx, dy) = WholeMillimetres(h, startFrame_, dx, dy);
    MmRect frame = startFrame_;
    // Moves one side of the shared frame and keeps it 0.5 mm from the opposite side. With l = 10,
    // r = 30 and handle 7, a travel of 25 stops at 29.5. It changes frame in place, so the snap
    // passes below add to the first result.
    const auto groupFrame = [&](double ax, double ay) {
        double l = frame.X, t = frame.Y, r = frame.X + frame.Width, b = frame.Y + frame.Height;
        if (h == 4) t = std::min(b - 0.5, t + ay);
        if (h == 5) r = std::max(l + 0.5, r + ax);
        if (h == 6) b = std::max(t + 0.5, b + ay);
        if (h == 7) l = std::min(r - 0.5, l + ax);
        frame = {l, t, r - l, b - t};
    };
    const auto metrics = [](JsonValue& e) { BarcodePolicy::MetricsToFrame(e); };
    bool ok;
    if (group) {
        groupFrame(dx, dy);
        ok = engine->PreviewGroupScale(number_, startFrame_, frame);
    } else {
        ok = engine->PreviewEdit(number_, [&](JsonValue& tree) {
            JsonValue* elements = tree.Find("elements");
            if (!elements || !elements->IsArray()) {
                return;
            }
            // Each element is resized from its own start frame by the same travel, and those not
            // in the gesture are left alone.
            for (JsonValue& e : elements->Items()) {
                const auto start = startFrames_.find(std::string(Ops::IdOf(e)));
                if (start == startFrames_.end()) {
                    continue;
                }
                Geo::Apply(e, h, KeepsProportions(e, keep), metrics, false, start->second, dx, dy);
                ScaleTextWithFrame(e, start->second.Width);
            }
        });
    }
    if (!ok) {
        return;
    }
    std::optional<MmRect> u = engine->Union(true);
    if (!u) {
        snapX_ = snapY_ = {};
        return;
    }
    const double z = view_.Zoom();
    // Snapping looks at the drawn edges after the first preview, which can differ from the frames.
    // The targets are chosen once here, so the passes below cannot jump between two of them.
    const std::optional<double> ex = EdgeX(h, *u), ey = EdgeY(h, *u);
    const SnapResult sx = ex ? Snap({*ex}, targetsX_, z) : SnapResult{};
    const SnapResult sy = ey ? Snap({*ey}, targetsY_, z) : SnapResult{};
    snapX_ = {sx.Found, sx.Position};
    snapY_ = {sy.Found, sy.Position};
    // The drawn edge may not move by exactly the amount asked, for instance because font sizes are
    // rounded to half points. So the gap is measured and corrected again, up to four times or
    // until it is below 0.00001 mm.
    for (int pass = 0; pass < 4; ++pass) {
        u = engine->Union(true);
        if (!u) {
            return;
        }
        const std::optional<double> nx = EdgeX(h, *u), ny = EdgeY(h, *u);
        const double a = sx.Found && nx ? sx.Position - *nx : 0;
        const double b = sy.Found && ny ? sy.Position - *ny : 0;
        if (std::fabs(a) < 1e-5 && std::fabs(b) < 1e-5) {
            return;
        }
        if (group) {
            groupFrame(a, b);
            if (!engine->PreviewGroupScale(number_, startFrame_, frame)) {
                return;
            }
            continue;
        }
        const std::optional<JsonValue>& preview = engine->GesturePreview();
        const JsonValue* items = preview ? preview->Find("elements") : nullptr;
        if (!items || !items->IsArray()) {
            return;
        }
        // The correction starts from the previewed elements, not the start frames, because a and b
        // are just the remaining gap.
        std::map<std::string, JsonValue> copies;
        for (const JsonValue& e : items->Items()) {
            const std::string id(Ops::IdOf(e));
            if (!startFrames_.contains(id)) {
                continue;
            }
            JsonValue copy = e;
            const MmRect now = EditorGeometry::Frame(copy);
            Geo::Apply(copy, h, KeepsProportions(copy, keep), metrics, true, now, a, b);
            ScaleTextWithFrame(copy, now.Width);
            copies.emplace(id, std::move(copy));
        }
        const bool fine = engine->PreviewEdit(number_, [&](JsonValue& tree) {
            JsonValue* elements = tree.Find("elements");
            if (!elements || !elements->IsArray()) {
                return;
            }
            for (JsonValue& e : elements->Items()) {
                const auto c = copies.find(std::string(Ops::IdOf(e)));
                if (c == copies.end()) {
                    continue;
                }
                // The properties a resize can change here, including the barcode metrics and the
                // font size. Other properties in the tree stay untouched.
                for (const char* key : {"xMM", "yMM", "widthMM", "heightMM", "barcodeBarWidthMM",
                                        "barcodeBarHeightMM", "fontSizePt"}) {
                    if (const JsonValue* v = c->second.Find(key)) {
                        e.Set(key, *v);
                    }
                }
            }
        });
        if (!fine) {
            return;
        }
    }
}

// Starts a resize from the selection's markers on the rulers. The marker frame m is in screen
// pixels, while the selection box s is in millimetres.
bool CanvasGesture::BeginRulerResize(double x, double y, const std::optional<MmRect>& m) {
    CanvasView::Engine* engine = view_.Editor();
    if (!engine || !view_.RulersShown() || !m) {
        return false;
    }
    std::optional<MmRect> s;
    for (const JsonValue& e : Visible()) {
        const std::string id(Ops::IdOf(e));
        if (!engine->SelectedIds().contains(id) || Hidden(e) || Kind(e) == "daduzFill") {
            continue;
        }
        MmRect r = EditorGeometry::Frame(e);
        if (CanvasView::Turned(e)) {
            const SceneGeometry::Bounds b = SceneGeometry::VisibleBounds(engine->VisibleScene(), id);
            if (!b.Found) {
                continue;
            }
            // A turned element's frame does not show its real extent, so its drawn bounds are used
            // instead.
            r = b.Rect;
        }
        if (r.Width > 0 && r.Height > 0) {
            s = s ? s->Union(r) : r;
        }
    }
    if (!s) {
        return false;
    }
    const Point o = view_.Offset();
    const double band = CanvasView::kRulerBand;
    int edge;
    // Requiring the other coordinate to lie past the band leaves out the corner where the rulers
    // meet. The top ruler carries the left and right markers, the left ruler the top and bottom
    // ones.
    if (y - o.Y < band && x - o.X >= band) {
        if (std::fabs(x - m->X) <= kMarkerHitPx) {
            edge = 3;
        } else if (std::fabs(x - (m->X + m->Width)) <= kMarkerHitPx) {
            edge = 1;
        } else {
            return false;
        }
    } else if (x - o.X < band && y - o.Y >= band) {
        if (std::fabs(y - m->Y) <= kMarkerHitPx) {
            edge = 0;
        } else if (std::fabs(y - (m->Y + m->Height)) <= kMarkerHitPx) {
            edge = 2;
        } else {
            return false;
        }
    } else {
        return false;
    }
    const std::vector<JsonValue> eligible = engine->Eligible();
    if (eligible.empty()) {
        // The press is taken although nothing may be resized, so that BeginAt does not go on to
        // start a new guide under the marker.
        return true;
    }
    handle_ = edge;
    bool turned = false;
    for (const JsonValue& e : eligible) {
        turned = turned || CanvasView::Turned(e);
    }
    // Several elements, or a single turned one, are scaled together as one box; a lone unturned
    // element is resized by its own frame.
    rulerGroup_ = eligible.size() >= 2 || turned;
    startFrame_ = rulerGroup_ && turned ? *s : engine->Union(false).value_or(*s);
    startFrames_.clear();
    for (const JsonValue& e : eligible) {
        startFrames_[std::string(Ops::IdOf(e))] = EditorGeometry::Frame(e);
    }
    rulerResize_ = true;
    selectedGuide_.reset();
    CacheSnapTargets();
    number_ = engine->BeginGesture();
    active_ = true;
    return true;
}

// --- Creation --------------------------------------------------------------------------

void CanvasGesture::ChooseCreation(std::optional<std::string> kind) {
    // Ends any running gesture before the mode changes. An empty kind switches creation off.
    Cancel();
    pending_ = std::move(kind);
    if (CanvasView::Engine* engine = view_.Editor()) {
        engine->RotateMode = false;
        Changed();
        engine->Notify();
    }
}

// The corners are stored in millimetres and converted on each call, so the outline stays on the
// label if the view moves.
std::optional<MmRect> CanvasGesture::CreationFrame() const {
    if (!creating_) {
        return std::nullopt;
    }
    const Point a = view_.ToScreen(creationStart_.X, creationStart_.Y);
    const Point b = view_.ToScreen(creationCurrent_.X, creationCurrent_.Y);
    return MmRect{std::min(a.X, b.X), std::min(a.Y, b.Y), std::fabs(b.X - a.X),
                  std::fabs(b.Y - a.Y)};
}

bool CanvasGesture::FinishCreation() {
    if (!creating_ || !pending_) {
        return false;
    }
    // The kind is copied and all state cleared before the event is raised, so a listener sees a
    // finished gesture and can choose a new kind without losing it.
    const std::string kind = *pending_;
    creating_ = active_ = false;
    pending_.reset();
    Changed();
    CreationCompleted.Raise(Created(kind, creationStart_, creationCurrent_));
    return true;
}

// --- Guides ----------------------------------------------------------------------------

bool CanvasGesture::OnRuler(double x, double y, bool vertical) const {
    const Point o = view_.Offset();
    // There is no lower limit, so a point beyond the outer edge of the ruler counts too. GuideEnd
    // relies on this to remove a guide thrown off that side.
    return view_.RulersShown() &&
           (vertical ? x < o.X + CanvasView::kRulerBand : y < o.Y + CanvasView::kRulerBand);
}

// Selects a guide without starting a drag, so it works on locked guides as well. Selecting a guide
// clears the element selection.
bool CanvasGesture::SelectGuideAt(double x, double y) {
    CanvasView::Engine* engine = view_.Editor();
    const JsonValue* tree = Tree();
    if (!engine || !tree || !Flag(tree, "guidesVisible", true)) {
        return false;
    }
    const std::optional<size_t> i = GuideAt(x, y);
    if (!i) {
        return false;
    }
    engine->SelectSet({}, std::nullopt);
    selectedGuide_ = ValueRules::S(tree->Find("guides")->Items()[*i], "id");
    Changed();
    return true;
}

bool CanvasGesture::GuidePress(double x, double y) {
    CanvasView::Engine* engine = view_.Editor();
    const JsonValue* tree = Tree();
    if (!engine || !tree || Flag(tree, "guidesLocked", false)) {
        return false;
    }
    const bool top = OnRuler(x, y, false), left = OnRuler(x, y, true);
    const Point mm = view_.ToMM(x, y);
    if (top && left) {
        return true;  // the corner where the rulers meet
    }
    if (top || left) {
        // The left ruler yields vertical guides and the top ruler horizontal ones.
        guideVertical_ = left;
        // The id exists from here on, but the guide enters the document in GuideEnd.
        selectedGuide_ = NewGuideId();
        newGuide_ = true;
        guidePosition_ = left ? mm.X : mm.Y;
        grabOffset_ = 0;
    } else {
        const std::optional<size_t> i =
            Flag(tree, "guidesVisible", true) ? GuideAt(x, y) : std::nullopt;
        if (!i) {
            return false;
        }
        const JsonValue& g = tree->Find("guides")->Items()[*i];
        selectedGuide_ = ValueRules::S(g, "id");
        guideVertical_ = ValueRules::S(g, "orientation") == "vertical";
        guidePosition_ = ValueRules::N(g, "positionMM");
        newGuide_ = false;
        // Remembers where the guide was grabbed, so it does not jump to the pointer. A guide at 10
        // grabbed at 10.4 has an offset of -0.4, and a pointer at 20.4 then puts it at 20.
        grabOffset_ = guidePosition_ - (guideVertical_ ? mm.X : mm.Y);
    }
    lastGuidePointer_ = {x, y};
    wholeMM_ = false;
    engine->SelectSet({}, std::nullopt);
    guideDrag_ = active_ = true;
    Changed();
    return true;
}

void CanvasGesture::GuideMove(bool shift, double x, double y) {
    if (!guideDrag_ || !Finite(x, y)) {
        return;
    }
    const auto along = [&](Point p) {
        const Point mm = view_.ToMM(p.X, p.Y);
        return guideVertical_ ? mm.X : mm.Y;
    };
    double d = along({x, y}) + grabOffset_;
    // When Shift is let go, the offset is taken anew from the rounded position, so the guide does
    // not jump back. Rounded to 12 with the pointer at 12.4, the offset becomes -0.4, and moving
    // to 13.4 gives 13.
    if (wholeMM_ && !shift) {
        grabOffset_ = guidePosition_ - along(lastGuidePointer_);
        d = along({x, y}) + grabOffset_;
    }
    guidePosition_ = shift ? std::round(d) : d;
    wholeMM_ = shift;
    lastGuidePointer_ = {x, y};
    Changed();
}

// Replays the last pointer position, so pressing Shift rounds the guide at once without waiting
// for a move.
void CanvasGesture::ShiftChanged(bool down) {
    if (guideDrag_) {
        GuideMove(down, lastGuidePointer_.X, lastGuidePointer_.Y);
    }
}

bool CanvasGesture::GuideEnd() {
    CanvasView::Engine* engine = view_.Editor();
    if (!guideDrag_) {
        return false;
    }
    guideDrag_ = active_ = false;
    // Dropping a guide on the ruler of its own direction removes it; a new guide dropped there is
    // simply not added.
    const bool remove = OnRuler(lastGuidePointer_.X, lastGuidePointer_.Y, guideVertical_);
    const std::string id = selectedGuide_.value_or("");
    const bool fresh = newGuide_;
    newGuide_ = false;
    // A guide thrown beyond the largest label stays where it was.
    if (!remove && !(std::fabs(guidePosition_) <= kLimitMM)) {
        // A new guide was not stored yet, so its id would select something that does not exist.
        if (fresh) {
            selectedGuide_.reset();
        }
        Changed();
        return true;
    }
    try {
        engine->Edit([&](JsonValue& tree) {
            JsonValue* guides = tree.Find("guides");
            JsonValue made = JsonValue::MakeArray();
            // Without a usable array the guide goes into a new one, which is put into the tree at
            // the end, after the last use of the reference to it.
            const bool absent = !guides || !guides->IsArray();
            JsonValue& list = absent ? made : *guides;
            auto& items = list.Items();
            const auto it = std::find_if(items.begin(), items.end(), [&](const JsonValue& g) {
                return g.IsObject() && ValueRules::S(g, "id") == id;
            });
            if (it != items.end()) {
                if (remove) {
                    items.erase(it);
                } else {
                    it->Set("positionMM", JsonValue::Number(guidePosition_));
                }
            } else if (!remove) {
                JsonValue g = JsonValue::MakeObject();
                g.Set("id", JsonValue::String(id));
                g.Set("orientation", JsonValue::String(guideVertical_ ? "vertical" : "horizontal"));
                g.Set("positionMM", JsonValue::Number(guidePosition_));
                items.push_back(std::move(g));
            }
            if (absent) {
                tree.Set("guides", std::move(made));
            }
            // Guides may have been hidden while this one was pulled out; showing them keeps the
            // result of the drag in view.
            tree.Set("guidesVisible", JsonValue::Bool(true));
        });
    } catch (...) {
        // The error is reported and the method carries on, so the drag state is tidied up even
        // when the edit fails.
        Fail(std::current_exception());
    }
    if (remove) {
        selectedGuide_.reset();
    }
    Changed();
    return true;
}

void CanvasGesture::SelectGuide(std::optional<std::string> id) {
    selectedGuide_ = std::move(id);
    Changed();
}

// Does nothing when guides are locked or none is selected. The selection is cleared afterwards,
// whether or not the edit succeeded.
void CanvasGesture::DeleteGuide() {
    CanvasView::Engine* engine = view_.Editor();
    const JsonValue* tree = Tree();
    if (!engine || !tree || !selectedGuide_ || Flag(tree, "guidesLocked", false)) {
        return;
    }
    const std::string id = *selectedGuide_;
    try {
        engine->Edit([&](JsonValue& t) {
            JsonValue* guides = t.Find("guides");
            if (guides && guides->IsArray()) {
                std::erase_if(guides->Items(), [&](const JsonValue& g) {
                    return g.IsObject() && ValueRules::S(g, "id") == id;
                });
            }
        });
    } catch (...) {
        Fail(std::current_exception());
    }
    selectedGuide_.reset();
    Changed();
}

// A snapshot for drawing the rulers. DragVertical and DragMM keep their last values after a drag,
// so read them together with Dragging; the snap positions are set just for an axis that is
// currently snapped.
CanvasRulers::GuideState CanvasGesture::Guides() const {
    CanvasRulers::GuideState s;
    s.SelectedId = selectedGuide_;
    s.Dragging = guideDrag_;
    s.DragVertical = guideVertical_;
    s.DragMM = guidePosition_;
    if (snapX_.Found) {
        s.SnapX = snapX_.Position;
    }
    if (snapY_.Found) {
        s.SnapY = snapY_.Position;
    }
    return s;
}

}  // namespace daduz
