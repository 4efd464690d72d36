/*
 * Turns a label document into a Scene: outline paths, glyph and barcode records, pictures, a
 * drawing order and an ink box per element. SceneConstruction::Build settles validation and the
 * budget, then a Build object does one run: paper, background picture, elements, mirroring and
 * inversion, and last the scene and the body its digest is made from. Texts, shapes and barcodes
 * are drawn in the element's own frame, in points from its top-left corner, and Add and Put turn
 * them about the element's centre and move them to their place. The drawing methods share the
 * result lists and the current budget pointer, which Text and Cached redirect for a while to
 * record charges. A drawing taken from the cache repeats those charges and progress calls in their
 * first order, so it costs what a fresh one does.
 */
#include "render/build/SceneConstruction.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "barcode/BarcodeDimensions.h"
#include "barcode/BarcodeRules.h"
#include "core/base/Errors.h"
#include "core/base/Utf8.h"
#include "core/document/AuthoringValues.h"
#include "core/document/DocumentValues.h"
#include "core/document/MediaRules.h"
#include "core/json/ValueRules.h"
#include "render/budget/RecordingBudget.h"
#include "render/build/CaptionEngine.h"
#include "render/build/StrokeBounds.h"
#include "render/geometry/PathOps.h"
#include "render/geometry/PathStroker.h"
#include "render/geometry/RenderNumbers.h"
#include "render/raster/RasterAsset.h"
#include "render/text/ElementKey.h"
#include "render/scene/ColorText.h"
#include "render/scene/DigestRows.h"
#include "render/scene/RenderingJson.h"

namespace daduz {

namespace {

constexpr double k = SceneConstruction::kPointsPerMm;
constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
// The top byte is the alpha, so this white is fully transparent: Add charges a path painted with
// it and then drops it.
constexpr uint32_t kClearWhite = 0x00FFFFFFu;
// The most outline points of a shape whose paths the element cache keeps as placed too (a
// box, a line, an ellipse, a box of rounded corners take up to some twenty).
constexpr size_t kMovablePoints = 64;
// Cubic Bézier handle length of a quarter circle of radius 1.
constexpr float kKappa = 0.5522847498307936f;

// Four quarter arcs of the ellipse inscribed in the box, clockwise from the top.
void AddEllipse(VectorPath& path, float l, float t, float r, float b) {
    // For a box from (0, 0) to (100, 50) the centre is (50, 25) and the radii are 50 and 25. The
    // first arc then runs from (50, 0) to (100, 25) with its handles at about (77.6, 0) and (100,
    // 11.2).
    const float cx = (l + r) * 0.5f;
    const float cy = (t + b) * 0.5f;
    const float rx = (r - l) * 0.5f;
    const float ry = (b - t) * 0.5f;
    const float ox = rx * kKappa;
    const float oy = ry * kKappa;
    path.MoveTo(cx, t);
    path.CubicTo(cx + ox, t, r, cy - oy, r, cy);
    path.CubicTo(r, cy + oy, cx + ox, b, cx, b);
    path.CubicTo(cx - ox, b, l, cy + oy, l, cy);
    path.CubicTo(l, cy - oy, cx - ox, t, cx, t);
    path.Close();
}

// The box with circular corners: top-left, top-right, bottom-right, bottom-left radii.
void AddRoundedRect(VectorPath& path, float l, float t, float r, float b, const float radii[4]) {
    // With no corner to round the outline is a plain rectangle without curves.
    if (radii[0] <= 0 && radii[1] <= 0 && radii[2] <= 0 && radii[3] <= 0) {
        path.AddRect({l, t, r, b});
        return;
    }
    // A negative radius counts as a square corner. The two radii along one side must not add up to
    // more than that side, or the straight edge between them would run backwards; Shape scales its
    // radii and PaperPath cuts its own before calling.
    const float tl = std::max(radii[0], 0.0f), tr = std::max(radii[1], 0.0f);
    const float br = std::max(radii[2], 0.0f), bl = std::max(radii[3], 0.0f);
    path.MoveTo(l + tl, t);
    path.LineTo(r - tr, t);
    if (tr > 0) {
        // With r = 100, t = 0 and tr = 10 the arc runs from (90, 0) to (100, 10), its handles at
        // about (95.5, 0) and (100, 4.5). The other corners follow the same pattern, clockwise.
        path.CubicTo(r - tr + tr * kKappa, t, r, t + tr - tr * kKappa, r, t + tr);
    }
    path.LineTo(r, b - br);
    if (br > 0) {
        path.CubicTo(r, b - br + br * kKappa, r - br + br * kKappa, b, r - br, b);
    }
    path.LineTo(l + bl, b);
    if (bl > 0) {
        path.CubicTo(l + bl - bl * kKappa, b, l, b - bl + bl * kKappa, l, b - bl);
    }
    path.LineTo(l, t + tl);
    if (tl > 0) {
        path.CubicTo(l, t + tl - tl * kKappa, l + tl - tl * kKappa, t, l + tl, t);
    }
    path.Close();
}

double NumberOr(const JsonValue& object, std::string_view key, double fallback) {
    return ValueRules::Present(object, key) ? ValueRules::N(object, key) : fallback;
}

std::string TextOr(const JsonValue& object, std::string_view key, std::string fallback) {
    return ValueRules::Present(object, key) ? ValueRules::S(object, key) : std::move(fallback);
}

// Opaque black is stored as no colour at all. Code that reads a path's colour has to turn an
// absent one back into opaque black, as MirrorAndInvert does.
std::optional<std::string> ColorField(uint32_t argb) {
    if (argb == kOpaqueBlack) {
        return std::nullopt;
    }
    return ColorText::Format(argb);
}

// One for every build: the outline is taken before it is placed, so a shape moved or pasted
// finds its stroke's bounds from any earlier build.
StrokeBounds& Strokes() {
    // Made on the first call and kept for the life of the program; the language lets only one
    // thread run the initialisation when several arrive together.
    static StrokeBounds strokes;
    return strokes;
}

void CheckPoints(const VectorPath& path) {
    const auto points = path.BudgetPoints();
    RenderNumbers::Path(points);
}

// Releases the picture references of a build that does not finish.
struct ImageList {
    std::vector<SceneImage> items;
    // Set by Run once the items have moved into the scene's members. Until then an exception
    // anywhere in the build reaches the destructor, which gives the references back.
    bool handedOver = false;
    ~ImageList() {
        if (!handedOver) {
            for (auto& image : items) {
                if (image.Asset) {
                    image.Asset->Dispose();
                }
            }
        }
    }
};

// Passes every charge on and notes it, with the progress calls between them, so that an
// element's drawing can be replayed from the element cache.
class ElementRecorder : public ITextBudget {
  public:
    using Event = SceneElementCache::Event;

    explicit ElementRecorder(ITextBudget& inner) : inner_(inner) {}
    void Reserve(int64_t units) override {
        // The real budget is asked first, so a charge it refuses by throwing is never noted.
        inner_.Reserve(units);
        events.push_back({Event::Kind::Reserve, units, {}});
    }
    void Path(PathPoints points) override {
        inner_.Path(points);
        // Only the number of points is kept. Replay hands it to ReplayPath, so a cached path is
        // charged without its points being at hand.
        events.push_back({Event::Kind::Path, static_cast<int64_t>(points.size()), {}});
    }
    void ReplayPath(int32_t points) override {
        inner_.ReplayPath(points);
        events.push_back({Event::Kind::Path, points, {}});
    }

    std::vector<Event> events;

  private:
    ITextBudget& inner_;
};

// The state of one build.
class Build {
  public:
    // The document and the inputs are held by reference and must outlive the build. The budget is
    // a pointer because Text and Cached swap it for a recording one while they draw.
    Build(const JsonValue& document, const SceneConstruction::Inputs& in, ITextBudget& budget)
        : doc_(document), in_(in), budget_(&budget) {}

    Scene Run();

  private:
    struct Element {
        // Points into the document; nothing is copied, so an Element is good only as long as the
        // document stands unchanged.
        const JsonValue* json = nullptr;
        std::string kind;
        std::string id;
        bool hidden = false;
        // The place stays in millimetres as doubles, for the ink boxes, while the size below is
        // already in points.
        double xMM = 0, yMM = 0;
        float w = 0, h = 0;
        float angle = 0;
        Affine turn;
    };

    Element Read(const JsonValue& json) const;
    void Add(const Element& e, VectorPath path, uint32_t color, const std::string* kind,
             float strokeWidth);
    // The path of Add once turned, with its ink's bounds, put at the element's place.
    void Put(const Element& e, const VectorPath& turned, const RectF& bounds, std::string kind,
             float strokeWidth, std::optional<std::string> color);
    void Bounds(const Element& e, float left, float top, float right, float bottom);
    void Text(const Element& e);
    void Picture(const Element& e);
    void LabelFill(const Element& e);
    void Shape(const Element& e);
    void Barcode(const Element& e);
    void BarcodeParts(const Element& e);
    // `draw` adds the element, or the element cache gives what it added before.
    // `movable`: what it draws depends on the element's place only by where it is put (a
    // shape), so a move puts what was drawn before in the new place.
    template <class Draw>
    void Cached(const Element& e, bool movable, Draw&& draw);
    void Replay(const std::vector<SceneElementCache::Event>& events, size_t from, size_t to) const;
    void MirrorAndInvert();
    // Tells the caller and, while an element is drawn for the cache, notes the call among the
    // charges so that a replay repeats it at the same point. The names passed by the drawing code
    // are string literals, which outlive a cache entry that refers to them.
    void Progress(std::string_view what) const {
        if (in_.OnProgress) {
            in_.OnProgress(what);
        }
        if (recorder_ != nullptr) {
            recorder_->events.push_back({SceneElementCache::Event::Kind::Progress, 0, what});
        }
    }

    const JsonValue& doc_;
    const SceneConstruction::Inputs& in_;
    ITextBudget* budget_;
    ElementRecorder* recorder_ = nullptr;  // while an element is drawn for the cache
    std::vector<SceneElementCache::Placed>* placed_ = nullptr;  // while a shape is
    std::vector<ScenePath> paths_;
    std::vector<GlyphRecord> glyphs_;
    std::vector<BarcodeRecord> codes_;
    ImageList images_;
    // Ink boxes by element id, in millimetres on the label. An element that is hidden or leaves no
    // ink has no entry, and Cached also uses the presence of an entry to notice a repeated id.
    std::map<std::string, InkBox, std::less<>> ink_;
    // Hashes of the pictures already counted in decodedTotal_, so a picture used several times
    // adds its decoded bytes once.
    std::set<std::string> pictureHashes_;
    int64_t decodedTotal_ = 0;
};

Build::Element Build::Read(const JsonValue& json) const {
    Element e;
    e.json = &json;
    e.kind = ValueRules::S(json, "kind");
    e.id = ValueRules::S(json, "id");
    e.hidden = AuthoringValues::Flag(json, "hidden", false);
    e.xMM = ValueRules::N(json, "xMM");
    e.yMM = ValueRules::N(json, "yMM");
    e.w = RenderNumbers::Single(ValueRules::N(json, "widthMM") * k);
    e.h = RenderNumbers::Single(ValueRules::N(json, "heightMM") * k);
    // The results are dropped on purpose: the calls put the right and bottom edges through the
    // same conversion as the sizes, so an element whose far edge lies out of reach is met here and
    // not halfway through its drawing.
    RenderNumbers::Single(RenderNumbers::Single(e.xMM * k) + e.w);
    RenderNumbers::Single(RenderNumbers::Single(e.yMM * k) + e.h);
    // Modulo with the sign of the dividend: -450 is -90.
    e.angle = static_cast<float>(std::fmod(NumberOr(json, "rotation", 0), 360.0));
    // The turn is about the element's own centre and comes before the move to its place. That is
    // why a turned path can be kept and put somewhere else later.
    e.turn = Affine::RotateDegrees(e.angle, e.w * 0.5f, e.h * 0.5f);
    return e;
}

// Takes one path in the element's frame, turns it, measures its ink and passes it to Put. A null
// `kind` stands for the element's own kind, and a stroke width of 0 means the path is filled
// rather than stroked.
void Build::Add(const Element& e, VectorPath path, uint32_t color, const std::string* kind,
                float strokeWidth) {
    // Charged first, so a path that is then dropped still counts.
    budget_->Path(path.BudgetPoints());
    // A hidden element or a fully transparent colour leaves neither a path nor an ink box.
    if (e.hidden || (color >> 24) == 0) {
        return;
    }
    // The turn has to come before the bounds are taken: the ink box must enclose the turned path,
    // not the upright one.
    path = path.Transformed(e.turn);
    CheckPoints(path);
    const RectF b = strokeWidth > 0 ? Strokes().Of(path, strokeWidth) : path.TightBounds();
    if (placed_ != nullptr) {
        // Notes the path before it is moved, with the number of events recorded so far, its own
        // charge included. A box with a visible fill and a plain stroke gives 1 and 2; if its fill
        // is transparent, only the stroke is noted, with 2. placed_ is set only while recorder_
        // is, so the recorder can be read here.
        placed_->push_back({path, b, recorder_->events.size()});
    }
    Put(e, path, b, kind ? *kind : e.kind, strokeWidth, ColorField(color));
}

void Build::Put(const Element& e, const VectorPath& turned, const RectF& bounds, std::string kind,
                float strokeWidth, std::optional<std::string> color) {
    // The bounds are still relative to the element, and Bounds adds the place itself; passing
    // those of the moved path would count the place twice.
    Bounds(e, bounds.Left, bounds.Top, bounds.Right, bounds.Bottom);
    VectorPath path = turned.Transformed(
        Affine::Translate(RenderNumbers::Single(e.xMM * k), RenderNumbers::Single(e.yMM * k)));
    CheckPoints(path);
    // Read before the path is moved from in the next statement.
    const bool evenOdd = path.EvenOdd();
    paths_.push_back(ScenePath{e.id, std::move(kind), SvgPathData(std::move(path)), strokeWidth,
                               std::move(color), evenOdd});
}

// Takes an ink box in points relative to the element and merges it into the element's box in
// millimetres. With xMM 10, an ink from 2.83 to 28.35 points becomes X 11 and W 9. Four zeros
// stand for no ink and add nothing.
void Build::Bounds(const Element& e, float left, float top, float right, float bottom) {
    if (e.hidden || (left == 0 && top == 0 && right == 0 && bottom == 0)) {
        return;
    }
    InkBox box{e.xMM + left / k, e.yMM + top / k, (right - left) / k, (bottom - top) / k};
    const auto it = ink_.find(e.id);
    // A further path of the element widens the box to hold both: X 11, W 9 and X 15, W 10 give X
    // 11 and W 14, since the right edges are 20 and 25.
    if (it != ink_.end()) {
        const InkBox& old = it->second;
        const double x = std::min(old.X, box.X);
        const double y = std::min(old.Y, box.Y);
        const double r = std::max(old.X + old.W, box.X + box.W);
        const double b = std::max(old.Y + old.H, box.Y + box.H);
        box = InkBox{x, y, r - x, b - y};
    }
    ink_[e.id] = box;
}

// Texts are remembered by the engine under its own key, so Run calls this directly and not through
// Cached. What is recalled or drawn ends up in the same lists either way.
void Build::Text(const Element& e) {
    TextEngine& engine = *in_.Engine;
    const std::optional<std::string> key = engine.TextKey(*e.json);
    if (auto remembered = engine.Recall(key, *budget_)) {
        paths_.insert(paths_.end(), remembered->Paths->begin(), remembered->Paths->end());
        glyphs_.insert(glyphs_.end(), remembered->Glyphs->begin(), remembered->Glyphs->end());
        if (remembered->Ink) {
            ink_[e.id] = *remembered->Ink;
        }
        return;
    }
    // The lists only grow while the text is drawn, so what lies past these two marks at the end is
    // this text's share, and that is what Remember receives.
    const size_t pathStart = paths_.size();
    const size_t glyphStart = glyphs_.size();
    ITextBudget* outer = budget_;
    RecordingBudget recording(*outer);
    // Add charges through budget_, so it has to point at the recording one too; otherwise only the
    // layout's charges would be recorded and those of the outlines lost.
    budget_ = &recording;
    try {
        const std::u16string text = Utf8::ToUtf16(ValueRules::S(*e.json, "text"));
        const float size = RenderNumbers::Single(ValueRules::N(*e.json, "fontSizePt"));
        const auto layout = engine.Layout(e.id, text, TextEngine::kGlyphLimit, &recording, e.json,
                                          0, 0, e.w, e.h, size);
        // A hidden text is laid out and charged like a visible one, but leaves no glyphs here and
        // no paths in Add.
        if (!e.hidden) {
            glyphs_.insert(glyphs_.end(), layout->Glyphs.begin(), layout->Glyphs.end());
        }
        const uint32_t color = MediaRules::Color(*e.json, "foreground", kOpaqueBlack);
        for (const ScenePath& p : layout->Paths) {
            Add(e, p.Parse(), color, &p.Kind, 0);
        }
    } catch (const PraloError& refused) {
        // The recording budget is a local of this function, so the pointer must go back to the
        // outer one on each way out, or it would be left dangling.
        budget_ = outer;
        // The operation's budget ran out on this text: the refusal names its field, as the
        // text's other refusals do.
        if (refused.Code() == "OPERATION_STAGING_CAP" && refused.Field().empty()) {
            throw PraloError("OPERATION_STAGING_CAP", "text");
        }
        throw;
    } catch (...) {
        budget_ = outer;
        throw;
    }
    budget_ = outer;
    std::optional<InkBox> ink;
    if (const auto it = ink_.find(e.id); it != ink_.end()) {
        ink = it->second;
    }
    engine.Remember(
        key, recording,
        std::vector<ScenePath>(paths_.begin() + static_cast<ptrdiff_t>(pathStart), paths_.end()),
        std::vector<GlyphRecord>(glyphs_.begin() + static_cast<ptrdiff_t>(glyphStart),
                                 glyphs_.end()),
        ink);
}

// Holds the picture for the scene, upright with its angle beside it, and adds its visible part to
// the ink. The limits count the background picture too, as Run puts it in the same list first.
void Build::Picture(const Element& e) {
    std::shared_ptr<RasterAsset> asset = in_.Engine->Raster(*e.json, *budget_);
    // Insert reports true only for a hash not seen before. A logo used three times counts its
    // decoded bytes once, though it takes three places towards the limit on the number of
    // pictures.
    if (pictureHashes_.insert(asset->Hash()).second) {
        decodedTotal_ += asset->DecodedBytes();
    }
    if (decodedTotal_ > SceneConstruction::kPictureBytesLimit ||
        images_.items.size() >= SceneConstruction::kPictureLimit) {
        // The asset is not in images_ yet, so its destructor would not release this reference; it
        // has to be done here before the throw.
        asset->Dispose();
        throw PraloError("IMAGE_DOCUMENT_LIMIT", "");
    }
    const RasterAsset::Box alpha = asset->AlphaBounds();
    const float aw = static_cast<float>(asset->Width());
    const float ah = static_cast<float>(asset->Height());
    images_.items.push_back(SceneImage{e.id, asset, RenderNumbers::Single(e.xMM * k),
                                       RenderNumbers::Single(e.yMM * k), e.w, e.h, e.angle,
                                       e.hidden, std::nullopt, false});
    // Four zeros mean no visible pixel: the picture stays in the scene but has no ink box.
    if (alpha.Left == 0 && alpha.Top == 0 && alpha.Right == 0 && alpha.Bottom == 0) {
        return;
    }
    VectorPath box;
    // Pixel columns and rows become shares of the element's box, which the picture fills. In a
    // picture 200 pixels wide on an element 100 points wide, ink from pixel 50 to 150 lies from 25
    // to 75 points.
    box.AddRect({alpha.Left / aw * e.w, alpha.Top / ah * e.h, alpha.Right / aw * e.w,
                 alpha.Bottom / ah * e.h});
    const RectF b = box.Transformed(e.turn).TightBounds();
    Bounds(e, b.Left, b.Top, b.Right, b.Bottom);
}

// Paints the whole paper outline: the element's own position, size and rotation play no part, and
// no ink box is made. The label object must be there, which validation, or the caller's own check,
// has settled beforehand.
void Build::LabelFill(const Element& e) {
    const VectorPath outline = SceneConstruction::PaperPath(*doc_.Find("daduz"));
    if (e.hidden) {
        return;
    }
    paths_.push_back(ScenePath{e.id, "daduzFill", SvgPathData(outline), 0,
                               ColorText::Format(MediaRules::Color(*e.json, "fill", kClearWhite)),
                               false});
}

void Build::Shape(const Element& e) {
    const JsonValue& json = *e.json;
    VectorPath outline;
    if (e.kind == "oval") {
        AddEllipse(outline, 0, 0, e.w, e.h);
    } else if (e.kind == "line") {
        // A line is the diagonal of its box from the top-left corner, so a level line has height 0
        // and other directions come from the rotation.
        outline.MoveTo(0, 0);
        outline.LineTo(e.w, e.h);
    } else {
        // This order is the one AddRoundedRect expects, and the sums below depend on it: 0 and 1
        // share the top side, 3 and 2 the bottom, 0 and 3 the left, 1 and 2 the right.
        static constexpr std::string_view kCorners[4] = {
            "cornerTopLeftMM", "cornerTopRightMM", "cornerBottomRightMM", "cornerBottomLeftMM"};
        float r[4];
        for (int i = 0; i < 4; ++i) {
            r[i] = static_cast<float>(NumberOr(json, kCorners[i], 0) * k);
        }
        // One factor shrinks the four radii together, so their proportions last. With a box of 100
        // by 40 and radii of 30, the level sides allow 100 / 60 and change nothing, the upright
        // ones give 40 / 60, and each radius becomes 20. A sum of 0 is passed over, as it would
        // divide by zero.
        float s = 1;
        for (float sum : {r[0] + r[1], r[3] + r[2]}) {
            if (sum > 0) {
                s = std::min(s, e.w / sum);
            }
        }
        for (float sum : {r[0] + r[3], r[1] + r[2]}) {
            if (sum > 0) {
                s = std::min(s, e.h / sum);
            }
        }
        for (float& radius : r) {
            radius *= s;
        }
        AddRoundedRect(outline, 0, 0, e.w, e.h, r);
    }
    // The fill goes in before the stroke so that the stroke lies over it. A line has no area and
    // is never filled.
    if (e.kind != "line" && AuthoringValues::Flag(json, "fillEnabled", false)) {
        Add(e, outline, MediaRules::Color(json, "fill", kClearWhite), nullptr, 0);
    }
    if (!AuthoringValues::Flag(json, "strokeEnabled", true)) {
        return;
    }
    const float width = RenderNumbers::Single(NumberOr(json, "lineWidthMM", 0.2) * k);
    StrokeStyle paint;
    paint.Width = width;
    paint.MiterLimit = 4;
    const std::string cap = TextOr(json, "lineCap", "butt");
    const std::string join = TextOr(json, "lineJoin", "miter");
    const std::string style = TextOr(json, "strokeStyle", "solid");
    // A cap or join that is not one of the named values falls back to butt and miter.
    paint.Cap = cap == "round"    ? StrokeCap::Round
                : cap == "square" ? StrokeCap::Square
                                  : StrokeCap::Butt;
    paint.Join = join == "round"   ? StrokeJoin::Round
                 : join == "bevel" ? StrokeJoin::Bevel
                                   : StrokeJoin::Miter;
    const uint32_t color = MediaRules::Color(json, "stroke", kOpaqueBlack);
    bool cornersZero = true;
    for (std::string_view key :
         {"cornerTopLeftMM", "cornerTopRightMM", "cornerBottomRightMM", "cornerBottomLeftMM"}) {
        cornersZero = cornersZero && NumberOr(json, key, 0) == 0;
    }
    // A scene path carries a width but no cap, join or dashes. Only an upright solid box with
    // square corners, or such a line, with butt caps and mitred joins, can therefore stay a
    // stroke; other strokes are turned into filled outlines below.
    if (e.angle == 0 && style == "solid" && cap == "butt" && join == "miter" &&
        (e.kind == "rectangle" || e.kind == "line") && cornersZero) {
        Add(e, outline, color, nullptr, width);
        return;
    }
    if (style != "solid") {
        // Lengths follow the line width. At 0.5 mm, which is 1.42 points, a dashed line draws 5.67
        // and skips 2.83, while a style other than solid and dashed draws 1.42 and skips 2.83.
        paint.Dashes = {style == "dashed" ? 4 * width : width, 2 * width};
        paint.DashPhase = 0;
    }
    // Each dash is charged as it is made, so a pattern far finer than the outline meets the
    // budget before the memory it would take.
    const VectorPath stroked =
        PathStroker::Stroke(outline, paint, PathStroker::kTolerance,
                            [this](int32_t points) { budget_->ReplayPath(points); });
    // Width 0, because the outline already has the stroke's thickness in it; a width here would
    // thicken it again.
    Add(e, stroked, color, nullptr, 0);
}

// Turns a refusal of the barcode's content into a partial drawing. Other errors, a spent budget
// among them, go on and end the build. Because the refusal is caught inside what Cached draws, the
// partial drawing is kept and replayed like a complete one.
void Build::Barcode(const Element& e) {
    try {
        BarcodeParts(e);
    } catch (const PraloError& error) {
        const std::string& code = error.Code();
        if (code != "BARCODE_ENCODING" && code != "BARCODE_UNSUPPORTED" && code != "BARCODE_KIND" &&
            code != "BARCODE_NONFIT") {
            throw;
        }
        // Content the symbology cannot take: the element draws what it has so far.
    }
}

void Build::BarcodeParts(const Element& e) {
    const JsonValue& json = *e.json;
    const BarcodeRecord record = BarcodeRules::Encode(json);
    // Owned here because the callback hands out only a reference, which has to stay good after the
    // callback returns. Measuring the caption thus draws on a budget of its own, not on the
    // build's.
    std::unique_ptr<ITextBudget> captionBudget;
    const CaptionGeometry caption =
        CaptionEngine::Measure(json, record, *in_.Engine, [&]() -> ITextBudget& {
            captionBudget = in_.CaptionBudgets();
            return *captionBudget;
        });
    const BarcodeMetrics m = in_.Metrics(json, record, caption);
    // Added before the bars, so the record stays in the scene even if the drawing is refused
    // further down.
    if (!e.hidden) {
        codes_.push_back(record);
    }
    const double retail = BarcodeDimensions::RetailHeight(e.kind);
    const uint32_t barColor = MediaRules::Color(json, "foreground", kOpaqueBlack);
    // For these kinds the rectangles are gathered in module units, merged into one outline and
    // only then scaled, so the element has a single path for its symbol. The other kinds get one
    // path per bar.
    if (DocumentValues::Matrix(e.kind) || e.kind == "gtin14") {
        VectorPath bars;
        for (const VectorRect& r : record.Rects()) {
            // Each rectangle is charged as it is added, so a huge symbol meets the budget while it
            // is gathered and not after the merge.
            budget_->ReplayPath(4);
            bars.AddRect({r.X, r.Y, r.X + r.W, r.Y + r.H});
            Progress("barcode.rectangle");
        }
        VectorPath merged = PathOps::Simplify(bars);
        // Barcode swallows this refusal, so a symbol with no area leaves its record but neither
        // bars nor caption.
        if (merged.IsEmpty()) {
            throw PraloError("BARCODE_ENCODING", e.kind);
        }
        // The scale applies first and the shift second. With an origin of 2 mm and 0.5 mm per
        // module, module 10 lands at 7 mm, or 19.8 points.
        merged = merged.Transformed(
            Affine::Translate(static_cast<float>(m.OriginX * k),
                              static_cast<float>(m.OriginY * k)) *
            Affine::Scale(static_cast<float>(m.ScaleX * k), static_cast<float>(m.ScaleY * k)));
        Add(e, std::move(merged), barColor, nullptr, 0);
    } else {
        for (const VectorRect& r : record.Rects()) {
            const double left = m.OriginX + r.X * m.ScaleX;
            const double width = r.W * m.ScaleX;
            double top, height;
            if (retail > 0) {
                // Normal bars reach the retail height at nominal size; the guard-bar
                // extensions below them keep 0.33 mm per module; both scale with the
                // magnification.
                const double f = 2 * m.ScaleX / 0.33;
                const double s = record.SymbolHeight();
                // Maps a height in modules to millimetres at nominal size. With s = 50 and a
                // retail height of 20, a bar down to 50 ends at 20, and a guard bar down to 55
                // ends at 20 + 5 × 0.33 = 21.65. The rectangles count in half modules, hence the
                // halving below and the 2 in f: at a ScaleX of 0.165, f is 1. The floor of 0.001
                // keeps a symbol height of 0 from dividing by zero.
                const auto ord = [&](double v) {
                    return std::max(v - s, 0.0) * 0.33 +
                           std::min(v, s) / std::max(s, 0.001) * retail;
                };
                const float y0 = r.Y * 0.5f;
                const float y1 = (r.Y + r.H) * 0.5f;
                top = m.OriginY + ord(y0) * f;
                height = (ord(y1) - ord(y0)) * f;
            } else {
                top = m.OriginY + r.Y * m.ScaleY;
                height = r.H * m.ScaleY;
            }
            const float l = static_cast<float>(left * k);
            const float t = static_cast<float>(top * k);
            const float rr = static_cast<float>(width * k) + l;
            const float b = static_cast<float>(height * k) + t;
            VectorPath bar;
            bar.AddRect({l, t, rr, b});
            Add(e, std::move(bar), barColor, nullptr, 0);
            Progress("barcode.rectangle");
        }
    }
    if (m.CaptionHeight <= 0) {
        return;
    }
    // Without a text colour of its own the caption takes the colour of the bars.
    const uint32_t captionColor = MediaRules::Color(json, "barcodeTextColor", barColor);
    if (retail > 0) {
        // The digits were already laid out at nominal size while the caption was measured. They
        // are scaled by the same factor as the bar heights, so they keep their place under the
        // bars at any magnification.
        const float scale = static_cast<float>(2 * m.ScaleX / 0.33);
        const Affine place = Affine::Translate(static_cast<float>(m.OriginX * k),
                                               static_cast<float>(m.OriginY * k)) *
                             Affine::Scale(scale, scale);
        for (const ScenePath& p : *caption.RetailPaths) {
            Add(e, p.Parse().Transformed(place), captionColor, nullptr, 0);
            Progress("barcode.caption-path");
        }
        return;
    }
    // The layout reads its settings from an element, so the caption gets a copy with its own: the
    // measured size, centred both ways and on one line, whatever the element itself asks for. The
    // document stays as it is.
    JsonValue copy = json;
    copy.Set("fontSizePt", JsonValue::Number(caption.FontSize));
    copy.Set("horizontalAlignment", JsonValue::String("center"));
    copy.Set("verticalAlignment", JsonValue::String("middle"));
    copy.Set("wraps", JsonValue::Bool(false));
    const std::string text =
        BarcodeDimensions::CaptionText(e.kind, ValueRules::S(json, "barcodeValue"), record);
    // The box starts below the bars: an origin of 1 mm, a height of 10 and a gap of 0.5 put its
    // top at 11.5 mm, or 32.6 points. It is already in the element's frame, so the paths need no
    // further shift before Add.
    const auto layout = in_.Engine->Layout(
        e.id, Utf8::ToUtf16(text), 100'000, budget_, &copy, static_cast<float>(m.OriginX * k),
        static_cast<float>((m.OriginY + m.Height + m.CaptionGap) * k),
        static_cast<float>(m.Width * k), static_cast<float>(m.CaptionHeight * k),
        static_cast<float>(caption.FontSize));
    for (const ScenePath& p : layout->Paths) {
        Add(e, p.Parse(), captionColor, nullptr, 0);
        Progress("barcode.caption-path");
    }
}

// Repeats the events from `from` up to but not including `to`, on the current budget and in their
// first order, so a budget too small for the drawing also runs out in its replay.
void Build::Replay(const std::vector<SceneElementCache::Event>& events, size_t from,
                   size_t to) const {
    using Kind = SceneElementCache::Event::Kind;
    for (size_t i = from; i < to; ++i) {
        const SceneElementCache::Event& event = events[i];
        switch (event.What) {
            case Kind::Reserve:
                budget_->Reserve(event.Amount);
                break;
            case Kind::Path:
                budget_->ReplayPath(static_cast<int32_t>(event.Amount));
                break;
            case Kind::Progress:
                Progress(event.Progress);
                break;
        }
    }
}

// Tries three sources in turn: the kept drawing of this element, that of a shape which differs
// only in where it stands, and one found by the element's full content. Failing these it draws the
// element, recording as it goes, and keeps the result. Without a cache it just draws.
template <class Draw>
void Build::Cached(const Element& e, bool movable, Draw&& draw) {
    SceneElementCache* cache = in_.Elements;
    // A second element of the same id would merge its ink with the first one's.
    if (cache == nullptr || ink_.count(e.id) != 0) {
        draw();
        return;
    }
    TextEngine& engine = *in_.Engine;
    // The engine's serial and its number of cached faces are part of the key, so a drawing made
    // under another state of the engine is not found. The separators keep 1 and 23 apart from 12
    // and 3.
    std::string key = std::to_string(engine.Serial()) + '\x01' +
                      std::to_string(engine.CachedFaceCount()) + '\x01';
    std::shared_ptr<const SceneElementCache::Entry> kept = cache->FindShared(*e.json, key);
    if (!kept && movable) {
        if (const auto earlier = cache->FindMoved(*e.json, e.id, key)) {
            // Drawn at another place: each path put in this one, between the same charges.
            auto entry = std::make_shared<SceneElementCache::Entry>();
            entry->Events = earlier->Events;
            entry->Local = earlier->Local;
            const size_t pathStart = paths_.size();
            size_t charged = 0;
            // Local and Paths run in parallel, which the size test before Local is filled
            // guarantees. For a filled and stroked box noted with 1 and 2, this replays event 0,
            // puts the fill, replays event 1 and puts the stroke. Put writes the present element's
            // id and place; kind, width and colour come from the earlier path.
            for (size_t i = 0; i < earlier->Local->size(); ++i) {
                const SceneElementCache::Placed& placed = (*earlier->Local)[i];
                const ScenePath& was = earlier->Paths[i];
                Replay(earlier->Events, charged, placed.EventsBefore);
                charged = placed.EventsBefore;
                Put(e, placed.Local, placed.Bounds, was.Kind, was.StrokeWidth, was.Color);
            }
            // Charges made after the last visible path, or for a shape that left no path, still
            // have to be repeated.
            Replay(earlier->Events, charged, earlier->Events.size());
            entry->Paths.assign(paths_.begin() + static_cast<ptrdiff_t>(pathStart), paths_.end());
            if (const auto it = ink_.find(e.id); it != ink_.end()) {
                entry->Ink = it->second;
            }
            cache->Keep(key, std::move(entry), e.json, e.id, false);
            return;
        }
    }
    if (!kept) {
        // Up to here the key names only the engine's state; now the element's content joins it.
        // The drawing made below is kept under this longer key.
        ElementKey::Append(*e.json, key);
        kept = cache->Find(key);
    }
    if (kept) {
        Replay(kept->Events, 0, kept->Events.size());
        paths_.insert(paths_.end(), kept->Paths.begin(), kept->Paths.end());
        glyphs_.insert(glyphs_.end(), kept->Glyphs.begin(), kept->Glyphs.end());
        codes_.insert(codes_.end(), kept->Codes.begin(), kept->Codes.end());
        if (kept->Ink) {
            ink_[e.id] = *kept->Ink;
        }
        return;
    }
    // As in Text, the growth of the lists past these marks is what the element added, and the
    // entry copies just that.
    const size_t pathStart = paths_.size();
    const size_t glyphStart = glyphs_.size();
    const size_t codeStart = codes_.size();
    ITextBudget* outer = budget_;
    ElementRecorder recorder(*outer);
    std::vector<SceneElementCache::Placed> placed;
    budget_ = &recorder;
    recorder_ = &recorder;
    placed_ = movable ? &placed : nullptr;
    try {
        draw();
    } catch (...) {
        // The recorder and the placed list are locals, so the pointers must be reset before the
        // exception leaves. A drawing that failed is not kept.
        budget_ = outer;
        recorder_ = nullptr;
        placed_ = nullptr;
        throw;
    }
    budget_ = outer;
    recorder_ = nullptr;
    placed_ = nullptr;
    auto entry = std::make_shared<SceneElementCache::Entry>();
    entry->Paths.assign(paths_.begin() + static_cast<ptrdiff_t>(pathStart), paths_.end());
    entry->Glyphs.assign(glyphs_.begin() + static_cast<ptrdiff_t>(glyphStart), glyphs_.end());
    entry->Codes.assign(codes_.begin() + static_cast<ptrdiff_t>(codeStart), codes_.end());
    if (const auto it = ink_.find(e.id); it != ink_.end()) {
        entry->Ink = it->second;
    }
    entry->Events = std::move(recorder.events);
    // Only a shape that added nothing but its paths is put elsewhere from them, and only a
    // small one: its paths are kept twice, and a label of thousands of stroked outlines would
    // no longer fit the cache whole.
    size_t points = 0;
    // The points of the fill and the stroke count together; an ellipse's fill alone has 1 + 4 × 3
    // = 13.
    for (const SceneElementCache::Placed& each : placed) {
        points += each.Local.Points().size();
    }
    if (movable && points <= kMovablePoints && placed.size() == entry->Paths.size() &&
        entry->Glyphs.empty() && entry->Codes.empty()) {
        entry->Local =
            std::make_shared<const std::vector<SceneElementCache::Placed>>(std::move(placed));
    }
    cache->Keep(key, std::move(entry), e.json, e.id);
}

// Works on the finished lists, after the elements are drawn. The cache took its copies before
// this, so its entries hold the plain drawing and serve whether or not a label is mirrored or
// inverted.
void Build::MirrorAndInvert() {
    const bool mirror = AuthoringValues::Flag(doc_, "mirrorsOutput", false);
    const bool invert = AuthoringValues::Flag(doc_, "invertsOutput", false);
    if (!mirror && !invert) {
        return;
    }
    const double W = ValueRules::N(*doc_.Find("daduz"), "widthMM") * k;
    const float w32 = static_cast<float>(W);
    for (ScenePath& p : paths_) {
        // The paper is the same shape seen from either side, as PaperPath gives it equal corners
        // or an ellipse, so it needs no mirroring. For the rest x becomes the width minus x: on a
        // label 100 points wide, 10 to 30 becomes 70 to 90.
        if (mirror && p.ElementId != "$paper") {
            VectorPath path = p.Parse();
            p.Svg = SvgPathData(path.Transformed(Affine::Translate(w32, 0) * Affine::Scale(-1, 1)));
        }
        if (invert) {
            // An absent colour stands for opaque black, as ColorField stores it, and inverts to
            // opaque white.
            const uint32_t c = p.Color ? p.Argb() : kOpaqueBlack;
            const uint32_t a = c >> 24;
            uint32_t out;
            if (p.ElementId == "$paper") {
                // The paper composed over black, then inverted.
                out = 0xFF000000u;
                // White at alpha 128 is 255 × 128 / 255 = 128 over black, which inverts to 127.
                // The result is always opaque, whereas an element's colour below keeps its alpha.
                for (int shift : {16, 8, 0}) {
                    const uint32_t ch = (c >> shift) & 0xFF;
                    out |= (255 - ch * a / 255) << shift;
                }
            } else {
                out = (a << 24) | (~c & 0x00FFFFFFu);
            }
            p.Color = ColorText::Format(out);
        }
    }
    for (SceneImage& image : images_.items) {
        const bool flip = mirror && image.ElementId != "$background-image";
        // The new asset is made before the old one is released: if the transformation throws,
        // images_ still holds the old reference and gives it back. The background picture is
        // inverted but not flipped.
        std::shared_ptr<RasterAsset> fresh = image.Asset->Transform(flip, invert, *budget_);
        image.Asset->Dispose();
        image.Asset = std::move(fresh);
        if (flip) {
            // Mirrors the box as a whole: on a width of 100, a picture at 10 that is 30 wide moves
            // to 60. The angle changes sign because a mirrored turn runs the other way.
            image.X = w32 - image.X - image.W;
            image.Angle = -image.Angle;
        }
    }
}

// One pass over the document that fills the lists and then moves them out, so a Build object is
// good for a single call.
Scene Build::Run() {
    // Texts too long to shape are refused before anything is laid out.
    const JsonValue* elements = doc_.Find("elements");
    static const JsonValue kNoElements = JsonValue::MakeArray();
    // Both arms are constant objects that live on, so nothing is copied and the list refers to the
    // document's own array, or to the empty one when there are no elements.
    const JsonValue::Array& list =
        (elements && elements->IsArray() ? *elements : kNoElements).Items();
    int64_t scalars = 0;
    for (const JsonValue& element : list) {
        if (ValueRules::S(element, "kind") == "text") {
            // Counts code points and not bytes or UTF-16 units, so an emoji outside the basic
            // plane counts as one. The limit is on the texts of the label together, hidden ones
            // included.
            Utf8::ForEachCodePoint(ValueRules::S(element, "text"), [&](char32_t) { ++scalars; });
        }
    }
    if (scalars > SceneConstruction::kTextLimit) {
        throw PraloError("GLYPH_LIMIT", "");
    }
    const JsonValue& label = *doc_.Find("daduz");
    const VectorPath paper = SceneConstruction::PaperPath(label);
    const std::string clip = paper.ToSvg();
    paths_.push_back(ScenePath{
        "$paper", "paper", clip, 0,
        ColorText::Format(MediaRules::Color(doc_, "backgroundColor", kOpaqueWhite)), false});
    const double widthPt = ValueRules::N(label, "widthMM") * k;
    const double heightPt = ValueRules::N(label, "heightMM") * k;
    if (ValueRules::Present(doc_, "backgroundImageBase64")) {
        const std::string& data = ValueRules::S(doc_, "backgroundImageBase64");
        JsonValue picture = JsonValue::MakeObject();
        picture.Set("imageBase64", *doc_.Find("backgroundImageBase64"));
        // The type is told by how the base64 text begins; whatever does not start as a PNG does is
        // passed on as JPEG.
        picture.Set("imageMime",
                    JsonValue::String(data.rfind("iVBOR", 0) == 0 ? "image/png" : "image/jpeg"));
        std::shared_ptr<RasterAsset> asset = in_.Engine->Raster(picture, *budget_);
        pictureHashes_.insert(asset->Hash());
        // Set rather than added to, which holds because the background is the first picture of the
        // build.
        decodedTotal_ = asset->DecodedBytes();
        images_.items.push_back(
            SceneImage{"$background-image", std::move(asset), 0, 0, static_cast<float>(widthPt),
                       static_cast<float>(heightPt), 0, false, std::nullopt, false});
    }
    std::vector<const JsonValue*> drawing;
    drawing.reserve(list.size());
    for (const JsonValue& element : list) {
        drawing.push_back(&element);
    }
    // Label fills go first so that they lie beneath the other elements, wherever the document
    // lists them: text, fill, line becomes fill, text, line. The partition has to be stable, since
    // the order of the rest decides what covers what.
    std::stable_partition(drawing.begin(), drawing.end(), [](const JsonValue* element) {
        return ValueRules::S(*element, "kind") == "daduzFill";
    });
    auto order = std::make_shared<std::vector<std::string>>();
    order->reserve(drawing.size() + 2);
    order->push_back("$paper");
    order->push_back("$background-image");
    for (const JsonValue* json : drawing) {
        const Element e = Read(*json);
        // The id is entered even for an element that then draws nothing, such as a hidden one.
        order->push_back(e.id);
        if (e.kind == "text") {
            Text(e);
        } else if (e.kind == "image") {
            Picture(e);
        } else if (e.kind == "daduzFill") {
            LabelFill(e);
        } else if (DocumentValues::IsBarcodeKind(e.kind)) {
            // Not movable, unlike the shapes below: a barcode also leaves a record, and Cached can
            // only put paths in a new place.
            Cached(e, false, [&] { Barcode(e); });
        } else if (e.kind == "rectangle" || e.kind == "oval" || e.kind == "line") {
            Cached(e, true, [&] { Shape(e); });
        }
    }
    // Has to follow the last element and come before the rows and the digest body are made, since
    // these must describe the output as it is mirrored and inverted.
    MirrorAndInvert();

    auto styles = std::make_shared<std::vector<TextStyleRow>>();
    // The digest body lists the elements in document order, while the scene's own order has the
    // label fills first and the paper and background ids ahead of them.
    auto bodyOrder = std::make_shared<std::vector<std::string>>();
    for (const JsonValue& element : list) {
        bodyOrder->push_back(ValueRules::S(element, "id"));
        if (ValueRules::S(element, "kind") == "text") {
            styles->push_back(
                TextStyleRow{ValueRules::S(element, "id"), ValueRules::N(element, "fontSizePt"),
                             TextOr(element, "fontFamily", ""), TextOr(element, "fontName", "")});
        }
    }
    auto imageRows = std::make_shared<std::vector<ImageRow>>();
    for (const SceneImage& image : images_.items) {
        imageRows->push_back(ImageRow{image.ElementId, image.Asset->Hash(), image.X, image.Y,
                                      image.W, image.H, image.Angle, image.Hidden});
    }
    // The digest body and the scene share these lists, which are constant from here on; the
    // build's own lists are empty afterwards.
    auto paths = std::make_shared<const std::vector<ScenePath>>(std::move(paths_));
    auto glyphs = std::make_shared<const std::vector<GlyphRecord>>(std::move(glyphs_));
    auto codes = std::make_shared<const std::vector<BarcodeRecord>>(std::move(codes_));
    SceneBody body;
    body.wp = widthPt;
    body.hp = heightPt;
    body.clipSvg = clip;
    body.TextStyles = styles;
    body.Paths = paths;
    body.Glyphs = glyphs;
    body.Codes = codes;
    body.Images = imageRows;
    body.Order = bodyOrder;

    // The digest is made when it is read; a number it cannot hold fails the build now.
    RenderingJson::CheckNumbers(body);
    Scene::Members members;
    members.DigestBody = std::make_shared<const SceneBody>(std::move(body));
    members.Ink =
        std::make_shared<const std::map<std::string, InkBox, std::less<>>>(std::move(ink_));
    members.ClipSvg = clip;
    members.WidthPt = widthPt;
    members.HeightPt = heightPt;
    members.Paths = paths;
    members.Glyphs = glyphs;
    members.Codes = codes;
    // The pictures move out only after the number check, which can still fail the build; up to
    // here images_ would release them.
    members.Images = std::move(images_.items);
    members.Order = order;
    images_.handedOver = true;
    return Scene(std::move(members));
}

}  // namespace

// Checks the document, charges for its length and runs one build. An engine is required even for a
// label without text, while a missing budget is replaced by a fresh one from the inputs.
Scene SceneConstruction::Build(const JsonValue& document, const Inputs& inputs) {
    if (inputs.Engine == nullptr) {
        throw std::invalid_argument("engine");
    }
    size_t length = 0;
    if (inputs.CheckedLength) {
        // A caller that gives the length vouches for the document: neither its rules nor its
        // pictures are checked again, only the length against the limit.
        length = *inputs.CheckedLength;
        if (length > DocumentValues::kMaxCompactBytes) {
            throw PraloError("OUTPUT_LIMIT", "");
        }
    } else {
        length = DocumentValues::ValidateMeasured(
            document, [](const JsonValue& image) { MediaRules::Verify(image); });
    }
    // Declared before the build so that a budget made here outlives the references to it.
    std::unique_ptr<ITextBudget> own;
    ITextBudget* budget = inputs.Budget;
    if (budget == nullptr) {
        own = inputs.Budgets();
        budget = own.get();
    }
    // Four units for each unit of the document's compact length, taken before anything is drawn: a
    // length of 1000 costs 4000.
    budget->Reserve(4 * static_cast<int64_t>(length));
    if (inputs.Elements != nullptr) {
        const JsonValue* elements = document.Find("elements");
        inputs.Elements->Hold(elements != nullptr && elements->IsArray() ? elements->Items().size() : 0);
    }
    // The word `class` is needed: inside this function the plain name Build means the function
    // itself and hides the type.
    class Build build(document, inputs, *budget);
    return build.Run();
}

// The outline of the paper in points, from (0, 0). It serves as paper, clip and label fill, so the
// three always agree.
VectorPath SceneConstruction::PaperPath(const JsonValue& label) {
    const double width = ValueRules::N(label, "widthMM");
    const double height = ValueRules::N(label, "heightMM");
    const std::string shape = TextOr(label, "shape", "roundedRectangle");
    const float w = static_cast<float>(width * k);
    const float h = static_cast<float>(height * k);
    VectorPath path;
    // A circle is drawn as the ellipse of its width and height. Any other shape takes the rounded
    // box, with a radius of 1.5 mm unless one is given; a radius of 0 makes square corners, and 8
    // mm on a label of 20 by 10 is cut to 5.
    if (shape == "ellipse" || shape == "circle") {
        AddEllipse(path, 0, 0, w, h);
    } else {
        // A radius past half the shorter side is cut to it, as a rounded box allows.
        const float r = std::min(static_cast<float>(NumberOr(label, "cornerRadiusMM", 1.5) * k),
                                 std::min(w, h) * 0.5f);
        const float radii[4] = {r, r, r, r};
        AddRoundedRect(path, 0, 0, w, h, radii);
    }
    return path;
}

}  // namespace daduz
