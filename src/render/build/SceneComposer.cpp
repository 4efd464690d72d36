#include "render/build/SceneComposer.h"

#include <stdexcept>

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
        budget_->Reserve(OutlineCost(path.Svg));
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
    if (clip) {
        pageClip = clip->Transformed(t).ToSvg();
    }
    const std::vector<std::string>* order = source.Order();
    if (order == nullptr) {
        return;
    }
    for (const std::string& id : *order) {
        const std::string pageId = prefix + "/" + id;
        order_.push_back(pageId);
        for (const ScenePath& path : source.Paths()) {
            if (path.ElementId != id) {
                continue;
            }
            VectorPath outline = path.Parse();
            if (path.StrokeWidth > 0) {
                StrokeStyle stroke;
                stroke.Width = path.StrokeWidth;
                outline = PathStroker::Stroke(outline, stroke);
            }
            if (clip) {
                try {
                    outline = PathOps::Intersect(outline, *clip);
                } catch (const std::exception&) {
                    continue;  // an outline the area operation cannot take is left out
                }
            }
            outline = outline.Transformed(t);
            Charge(outline);
            SvgPathData svg(outline);
            budget_->Reserve(OutlineCost(svg.Text()));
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
