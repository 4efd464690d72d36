#include "render/build/SceneComposer.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "core/base/Utf8.h"
#include "render/geometry/PathOps.h"
#include "render/geometry/PathStroker.h"
#include "render/scene/ColorText.h"

namespace daduz {

namespace {

constexpr uint32_t kCutLineGrey = 0xFF8C8C8Cu;
constexpr double kCutInset = 0.2;
constexpr float kCutLineWidth = 0.4f;

int64_t OutlineCost(const std::string& svg) {
    return static_cast<int64_t>(Utf8::Utf16Length(svg)) * 4 + 256;
}

// What an outline's text would be charged: a point writes at most two numbers of 11
// characters and their separators.
int64_t OutlineCost(const VectorPath& outline) {
    return (static_cast<int64_t>(outline.PointCount()) * 24 + static_cast<int64_t>(outline.Verbs().size())) * 4 + 256;
}

// A clip that is one convex outline (a label's paper, square or with rounded corners) as a
// polygon whose edges lie inside it: flattening a convex curve cuts its chords inside.
std::optional<std::vector<PointF>> ConvexPolygon(const VectorPath& clip) {
    const std::vector<VectorPath::Polyline> lines = clip.Flatten(0.05f);
    if (lines.size() != 1 || lines[0].Points.size() < 3) {
        return std::nullopt;
    }
    std::vector<PointF> points = lines[0].Points;
    if (points.front() == points.back()) {
        points.pop_back();
    }
    double sign = 0;
    const size_t n = points.size();
    for (size_t i = 0; i < n; ++i) {
        const PointF& a = points[i];
        const PointF& b = points[(i + 1) % n];
        const PointF& c = points[(i + 2) % n];
        const double cross = (double(b.X) - a.X) * (double(c.Y) - b.Y) - (double(b.Y) - a.Y) * (double(c.X) - b.X);
        if (cross == 0) continue;
        if (sign == 0) {
            sign = cross;
        } else if ((cross > 0) != (sign > 0)) {
            return std::nullopt;
        }
    }
    if (sign == 0) return std::nullopt;
    if (sign < 0) std::reverse(points.begin(), points.end());
    return points;
}

// Whether every point of the outline lies within the convex polygon (counter-clockwise in
// y-down terms as ConvexPolygon leaves it): the curves' control points bound their curves,
// so the outline lies within it too. Tested on the points' box, whose corners suffice.
bool Inside(const VectorPath& outline, const std::vector<PointF>& polygon) {
    if (outline.IsEmpty()) return false;
    const RectF box = outline.Points().empty() ? RectF{} : [&] {
        RectF r{outline.Points()[0].X, outline.Points()[0].Y, outline.Points()[0].X, outline.Points()[0].Y};
        for (const PointF& p : outline.Points()) {
            if (!std::isfinite(p.X) || !std::isfinite(p.Y)) return RectF{NAN, NAN, NAN, NAN};
            r.Left = std::min(r.Left, p.X);
            r.Right = std::max(r.Right, p.X);
            r.Top = std::min(r.Top, p.Y);
            r.Bottom = std::max(r.Bottom, p.Y);
        }
        return r;
    }();
    const PointF corners[4] = {{box.Left, box.Top}, {box.Right, box.Top}, {box.Right, box.Bottom}, {box.Left, box.Bottom}};
    const size_t n = polygon.size();
    for (const PointF& p : corners) {
        if (!std::isfinite(p.X) || !std::isfinite(p.Y)) return false;
        for (size_t i = 0; i < n; ++i) {
            const PointF& a = polygon[i];
            const PointF& b = polygon[(i + 1) % n];
            const double cross = (double(b.X) - a.X) * (double(p.Y) - a.Y) - (double(b.Y) - a.Y) * (double(p.X) - a.X);
            if (cross < 0) return false;
        }
    }
    return true;
}

}  // namespace

SceneComposer::SceneComposer(bool withSheet, ITextBudget* budget, double widthPt, double heightPt)
    : budget_(budget), width_(widthPt), height_(heightPt) {
    if (budget_ == nullptr) {
        throw std::invalid_argument("budget");
    }
    if (withSheet) {
        VectorPath sheet;
        sheet.AddRect({0, 0, static_cast<float>(width_), static_cast<float>(height_)});
        Charge(sheet);
        paths_.push_back(ScenePath{"$sheet-paper", "sheet-paper", SvgPathData(sheet), 0,
                                   ColorText::Format(0xFFFFFFFFu), false});
        order_.push_back("$sheet-paper");
    }
}

SceneComposer::~SceneComposer() {
    Dispose();
}

void SceneComposer::EnsureOpen() const {
    if (closed_) {
        throw std::logic_error("SceneComposer is already completed or disposed");
    }
}

void SceneComposer::Charge(const VectorPath& path) {
    budget_->Path(path.BudgetPoints());
}

void SceneComposer::AccountSource(const Scene& source) {
    EnsureOpen();
    for (const ScenePath& path : source.Paths()) {
        // An outline is charged as its text would be, without writing that text.
        const VectorPath* outline = path.Svg.Outline();
        budget_->Reserve(outline != nullptr ? OutlineCost(*outline) : OutlineCost(path.Svg));
    }
    if (const auto* images = source.Images()) {
        for (const SceneImage& image : *images) {
            int64_t bytes = 0;
            if (__builtin_mul_overflow(int64_t{image.Asset->Width()},
                                       int64_t{image.Asset->Height()}, &bytes) ||
                __builtin_mul_overflow(bytes, int64_t{4}, &bytes)) {
                throw std::overflow_error("picture size");
            }
            budget_->Reserve(bytes);
        }
    }
}

void SceneComposer::Append(const Scene& source, const std::string& prefix, int32_t quarterTurns,
                           bool mirror, double scale, double x, double y) {
    EnsureOpen();
    const float s = static_cast<float>(scale);
    Affine t = Affine::Translate(static_cast<float>(-source.WidthPt() * 0.5),
                                 static_cast<float>(-source.HeightPt() * 0.5));
    if (mirror) {
        t = Affine::Scale(-1, 1) * t;
    }
    t = Affine::Scale(s, s) * t;
    t = Affine::RotateDegrees(static_cast<float>(quarterTurns) * 90.0f) * t;
    t = Affine::Translate(static_cast<float>(x), static_cast<float>(y)) * t;

    std::optional<VectorPath> clip;
    if (source.ClipSvg()) {
        clip = ScenePath{"", "", *source.ClipSvg(), 0, std::nullopt, false}.Parse();
    }
    std::optional<std::string> pageClip;
    // A convex clip (a label's paper) leaves an outline inside it as it is: only outlines
    // that cross it go through the area operation.
    std::optional<std::vector<PointF>> convex;
    if (clip) {
        // Only pictures carry the clip as text.
        if (source.Images() != nullptr && !source.Images()->empty()) pageClip = clip->Transformed(t).ToSvg();
        convex = ConvexPolygon(*clip);
    }
    const std::vector<std::string>* order = source.Order();
    if (order == nullptr) {
        return;
    }
    // The source's paths by element, in their order, so that each element finds its own
    // without a pass over all of them.
    std::unordered_map<std::string_view, std::vector<const ScenePath*>> byElement;
    for (const ScenePath& path : source.Paths()) {
        byElement[path.ElementId].push_back(&path);
    }
    static const std::vector<const ScenePath*> kNone;
    for (const std::string& id : *order) {
        const std::string pageId = prefix + "/" + id;
        order_.push_back(pageId);
        const auto found = byElement.find(id);
        for (const ScenePath* each : found == byElement.end() ? kNone : found->second) {
            const ScenePath& path = *each;
            const VectorPath* own = path.Outline();
            VectorPath outline = own != nullptr ? *own : path.Parse();
            if (path.StrokeWidth > 0) {
                StrokeStyle stroke;
                stroke.Width = path.StrokeWidth;
                outline = PathStroker::Stroke(outline, stroke);
            }
            // The label's paper is the clip itself, which a cut leaves as it is: cut, it went
            // through the area operation on every label of a run.
            if (clip && !(convex && Inside(outline, *convex)) && !(outline == *clip)) {
                const VectorPath* cut = Clipped(*source.ClipSvg(), *clip, std::move(outline));
                if (cut == nullptr) continue;  // an outline the area operation cannot take is left out
                outline = *cut;
            }
            outline = outline.Transformed(t);
            Charge(outline);
            // Charged as its text would be, without writing the text nobody may read.
            budget_->Reserve(OutlineCost(outline));
            SvgPathData svg(outline);
            paths_.push_back(
                ScenePath{pageId, path.Kind, std::move(svg), 0, path.Color, outline.EvenOdd()});
        }
        if (const auto* images = source.Images()) {
            for (const SceneImage& image : *images) {
                if (image.ElementId != id || image.Hidden) {
                    continue;
                }
                const PointF centre = t.Map({image.X + image.W * 0.5f, image.Y + image.H * 0.5f});
                images_.push_back(
                    SceneImage{pageId, image.Asset->Retain(), centre.X - image.W * s * 0.5f,
                               centre.Y - image.H * s * 0.5f, image.W * s, image.H * s,
                               (mirror ? -image.Angle : image.Angle) +
                                   static_cast<float>(quarterTurns) * 90.0f,
                               false, pageClip, mirror != image.MirrorX});
            }
        }
    }
}

const VectorPath* SceneComposer::Clipped(const std::string& clipText, const VectorPath& clip,
                                         VectorPath outline) {
    for (const Cut& cut : cuts_) {
        if (cut.Outline == outline && cut.Clip == clipText) return cut.Result ? &*cut.Result : nullptr;
    }
    std::optional<VectorPath> result;
    try {
        result = PathOps::Intersect(outline, clip);
    } catch (const std::exception&) {
    }
    // A few shapes repeat on a sheet; past these, outlines are cut without looking back.
    constexpr size_t kKeptCuts = 32;
    if (cuts_.size() >= kKeptCuts) {
        cuts_.erase(cuts_.begin());
    }
    cuts_.push_back({clipText, std::move(outline), std::move(result)});
    return cuts_.back().Result ? &*cuts_.back().Result : nullptr;
}

void SceneComposer::BeginCutBorders() {
    EnsureOpen();
    order_.push_back("$cut-lines");
}

void SceneComposer::AddCutBorder(double x, double y, double width, double height) {
    EnsureOpen();
    const float l = static_cast<float>(x + kCutInset);
    const float t = static_cast<float>(y + kCutInset);
    const float r = static_cast<float>(width - 0.4) + l;
    const float b = static_cast<float>(height - 0.4) + t;
    VectorPath cell;
    cell.AddRect({l, t, r, b});
    Charge(cell);
    paths_.push_back(ScenePath{"$cut-lines", "cut-lines", SvgPathData(cell), kCutLineWidth,
                               ColorText::Format(kCutLineGrey), false});
}

void SceneComposer::AddFrame(double x, double y, double width, double height, double strokeWidth) {
    EnsureOpen();
    if (!framesOrdered_) {
        order_.push_back("$frames");
        framesOrdered_ = true;
    }
    const float l = static_cast<float>(x);
    const float t = static_cast<float>(y);
    VectorPath frame;
    frame.AddRect({l, t, l + static_cast<float>(width), t + static_cast<float>(height)});
    Charge(frame);
    paths_.push_back(ScenePath{"$frames", "frame", SvgPathData(frame), static_cast<float>(strokeWidth),
                               ColorText::Format(0xFF000000u), false});
}

Scene SceneComposer::Complete(const std::string& digest) {
    EnsureOpen();
    Scene::Members m;
    m.Digest = digest;
    m.WidthPt = width_;
    m.HeightPt = height_;
    m.Paths = std::make_shared<const std::vector<ScenePath>>(std::move(paths_));
    m.Glyphs = std::make_shared<const std::vector<GlyphRecord>>();
    m.Codes = std::make_shared<const std::vector<BarcodeRecord>>();
    m.Images = std::move(images_);
    m.Order = std::make_shared<const std::vector<std::string>>(std::move(order_));
    closed_ = true;
    images_.clear();
    return Scene(std::move(m));
}

void SceneComposer::Dispose() noexcept {
    if (closed_) {
        return;
    }
    closed_ = true;
    for (SceneImage& image : images_) {
        image.Asset->Dispose();
    }
    images_.clear();
}

}  // namespace daduz
