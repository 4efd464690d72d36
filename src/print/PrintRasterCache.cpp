#include "print/PrintRasterCache.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "print/DaduzPrinterJob.h"
#include "render/draw/SceneDrawing.h"
#include "render/raster/Canvas.h"
#include "render/scene/SceneElements.h"

namespace daduz {

namespace {

// Pages past this many pixels keep no third picture to draw changes into.
constexpr int64_t kScratchPixels = 8'000'000;
// Antialiasing reaches into the pixel an edge crosses; two more pixels of room on each side.
constexpr double kRoom = 2;
// Farther out than this, an outline is taken to reach the whole page.
constexpr double kFar = 1e6;

void DrawInto(Bitmap& bitmap, const Scene& scene, int32_t dpi, size_t first, size_t last) {
    Canvas canvas(bitmap);
    canvas.Scale(static_cast<float>(dpi / 72.0), static_cast<float>(dpi / 72.0));
    SceneDrawing::DrawSteps(canvas, scene, false, first, last);
    canvas.Flush();
}

struct Extent {
    double Left = INFINITY, Top = INFINITY, Right = -INFINITY, Bottom = -INFINITY;
    bool Whole = false;  // reaches anywhere on the page

    void Add(double x, double y, double room) {
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(room)) {
            Whole = true;
            return;
        }
        Left = std::min(Left, x - room);
        Top = std::min(Top, y - room);
        Right = std::max(Right, x + room);
        Bottom = std::max(Bottom, y + room);
    }
};

// The points of the outline, control points included, so its curves lie inside; a stroke
// reaches twice its width around them (miter joins at limit 4 reach twice the width).
void AddPath(Extent& extent, const ScenePath& path) {
    std::optional<VectorPath> parsed;
    const VectorPath* outline = path.Svg.Outline();
    if (outline == nullptr) {
        parsed = VectorPath::FromSvg(path.Svg.Text());
        if (!parsed) {
            extent.Whole = true;  // drawing refuses it, in its own order
            return;
        }
        outline = &*parsed;
    }
    const double room = path.StrokeWidth > 0 ? 2.0 * path.StrokeWidth : 0.0;
    for (const PointF& p : outline->Points()) {
        extent.Add(p.X, p.Y, room);
    }
}

// The circle around the picture's box holds it at any turn.
void AddImage(Extent& extent, const SceneImage& image) {
    const double cx = double(image.X) + image.W * 0.5;
    const double cy = double(image.Y) + image.H * 0.5;
    extent.Add(cx, cy, std::hypot(double(image.W), double(image.H)) * 0.5);
}

// A drawn picture by what its drawing depends on: placement (bit for bit), clip, mirror and
// pixels (named by the asset's content hash, so a new asset with the same pixels matches).
std::string ImageKey(const SceneImage& image) {
    std::string key = image.ElementId;
    for (float v : {image.X, image.Y, image.W, image.H, image.Angle}) {
        key += '\x01';
        key += std::to_string(std::bit_cast<uint32_t>(v));
    }
    key += image.MirrorX ? "\x01m" : "\x01-";
    key += '\x01';
    key += image.Asset->Hash();
    if (image.ClipSvg) {
        key += '\x01';
        key += *image.ClipSvg;
    }
    return key;
}

void CopyBox(const Bitmap& from, Bitmap& to, int32_t left, int32_t top, int32_t right,
             int32_t bottom) {
    const size_t bytes = size_t(right - left) * 4;
    for (int32_t y = top; y < bottom; ++y) {
        const size_t at = size_t(y) * size_t(from.Stride()) + size_t(left) * 4;
        std::memcpy(to.Pixels() + at, from.Pixels() + at, bytes);
    }
}

}  // namespace

std::vector<PrintRasterCache::Step> PrintRasterCache::StepsOf(const Scene& scene, double scale,
                                                              const Box& page) {
    const SceneElements elements(scene);
    std::vector<Step> steps;
    for (std::string_view id : SceneDrawing::Steps(scene)) {
        const auto& parts = elements.Of(id);
        Step step{std::string(id), {}, {}, {}};
        Extent extent;
        step.Paths.reserve(parts.Paths.size());
        for (const ScenePath* p : parts.Paths) {
            step.Paths.push_back(*p);
            AddPath(extent, *p);
        }
        for (const SceneImage* image : parts.Images) {
            // Hidden pictures are not drawn; the rest by their placement and pixels.
            if (image->Hidden) {
                step.Images.push_back("hidden");
                continue;
            }
            step.Images.push_back(ImageKey(*image));
            AddImage(extent, *image);
        }
        const double l = std::floor(extent.Left * scale - kRoom);
        const double t = std::floor(extent.Top * scale - kRoom);
        const double r = std::ceil(extent.Right * scale + kRoom);
        const double b = std::ceil(extent.Bottom * scale + kRoom);
        if (extent.Whole ||
            (extent.Left <= extent.Right && (!(std::fabs(l) < kFar && std::fabs(t) < kFar &&
                                               std::fabs(r) < kFar && std::fabs(b) < kFar)))) {
            step.Reach = page;
        } else if (extent.Left <= extent.Right) {
            step.Reach = Box{std::clamp(int32_t(l), page.Left, page.Right),
                             std::clamp(int32_t(t), page.Top, page.Bottom),
                             std::clamp(int32_t(r), page.Left, page.Right),
                             std::clamp(int32_t(b), page.Top, page.Bottom)};
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

void PrintRasterCache::Reset() {
    previous_.clear();
    picture_.reset();
    base_.reset();
    baseSteps_ = 0;
    scratch_.reset();
    tints_.clear();
    bits_.clear();
}

std::optional<std::vector<PrintRasterCache::Box>> PrintRasterCache::Draw(
    const Scene& scene, const std::vector<Step>& steps, const Box& page) {
    const int32_t dpi = page_.Dpi;
    if (!picture_) {
        picture_.emplace(page.Right, page.Bottom, true);
        picture_->Clear(0xFFFFFFFFu);
        DrawInto(*picture_, scene, dpi, 0, SIZE_MAX);
        reused_ = 0;
        return std::nullopt;
    }
    // The pixels the changed steps touch, before and now.
    std::vector<Box> changed;
    size_t first = steps.size();
    for (size_t i = 0; i < std::max(steps.size(), previous_.size()); ++i) {
        const bool now = i < steps.size(), before = i < previous_.size();
        if (now && before && steps[i] == previous_[i]) {
            continue;
        }
        first = std::min(first, i);
        const Box* reaches[2] = {before ? &previous_[i].Reach : nullptr,
                                 now ? &steps[i].Reach : nullptr};
        for (const Box* b : reaches) {
            if (b != nullptr && !b->Empty()) {
                changed.push_back(*b);
            }
        }
    }
    // Overlapping boxes become one, so that no pixel is copied twice.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < changed.size() && !merged; ++i) {
            for (size_t j = i + 1; j < changed.size() && !merged; ++j) {
                if (changed[i].Meets(changed[j])) {
                    Box& a = changed[i];
                    const Box& b = changed[j];
                    a = Box{std::min(a.Left, b.Left), std::min(a.Top, b.Top),
                            std::max(a.Right, b.Right), std::max(a.Bottom, b.Bottom)};
                    changed.erase(changed.begin() + static_cast<ptrdiff_t>(j));
                    merged = true;
                }
            }
        }
    }
    if (changed.empty()) {
        reused_ = steps.size();
        return changed;
    }
    if (!base_ || baseSteps_ > first) {
        base_.emplace(page.Right, page.Bottom, true);
        base_->Clear(0xFFFFFFFFu);
        baseSteps_ = 0;
    }
    if (baseSteps_ < first) {
        DrawInto(*base_, scene, dpi, baseSteps_, first);
        baseSteps_ = first;
    }
    int64_t area = 0;
    for (const Box& b : changed) {
        area += b.Area();
    }
    if (page.Area() > kScratchPixels || area * 2 > page.Area()) {
        // Most of the page: everything above the first change, over the kept steps.
        *picture_ = *base_;
        DrawInto(*picture_, scene, dpi, first, SIZE_MAX);
        reused_ = first;
        return std::nullopt;
    }
    if (!scratch_) {
        scratch_.emplace(page.Right, page.Bottom, true);
    }
    // Only the changed pixels of the scratch picture are read, so the steps drawn there
    // may paint the rest as they like.
    for (const Box& b : changed) {
        CopyBox(*base_, *scratch_, b.Left, b.Top, b.Right, b.Bottom);
    }
    std::vector<size_t> drawn;
    for (size_t i = first; i < steps.size(); ++i) {
        if (std::any_of(changed.begin(), changed.end(),
                        [&](const Box& b) { return steps[i].Reach.Meets(b); })) {
            drawn.push_back(i);
        }
    }
    {
        Canvas canvas(*scratch_);
        canvas.Scale(static_cast<float>(dpi / 72.0), static_cast<float>(dpi / 72.0));
        SceneDrawing::DrawSelected(canvas, scene, false, drawn);
        canvas.Flush();
    }
    for (const Box& b : changed) {
        CopyBox(*scratch_, *picture_, b.Left, b.Top, b.Right, b.Bottom);
    }
    reused_ = steps.size() - drawn.size();
    return changed;
}

MonoRaster PrintRasterCache::Raster(const Scene& scene, const DaduzPrinterProfile& profile) {
    DaduzPrinterJob::CheckScene(scene, profile);
    const int32_t dpi = profile.Dpi;
    const Page page{scene.WidthPt(), scene.HeightPt(), scene.ClipSvg(), dpi};
    const auto size = SceneDrawing::RasterSize(scene.WidthPt(), scene.HeightPt(), dpi, dpi);
    if (!(page == page_)) {
        Reset();
        page_ = page;
    }
    const Box whole{0, 0, size.Width, size.Height};
    try {
        std::vector<Step> steps = StepsOf(scene, dpi / 72.0, whole);
        const auto changed = Draw(scene, steps, whole);
        TintSet tints = DaduzPrinterJob::Tints(scene);
        const std::span<const uint8_t> pixels(picture_->Pixels(), size_t(picture_->ByteCount()));
        if (!changed || bits_.empty() || tints != tints_) {
            const MonoRaster all = MonoRaster::FromBgra(pixels, size.Width, size.Height,
                                                        picture_->Stride(), 128, &tints);
            bits_.assign(all.Bits().begin(), all.Bits().end());
            redrawn_ = whole.Area();
        } else {
            redrawn_ = 0;
            for (const Box& b : *changed) {
                MonoRaster::ThresholdInto(pixels, size.Width, picture_->Stride(), 128, &tints,
                                          b.Left, b.Top, b.Right, b.Bottom, bits_);
                redrawn_ += b.Area();
            }
        }
        tints_ = std::move(tints);
        previous_ = std::move(steps);
        return DaduzPrinterJob::FitToProfile(MonoRaster(size.Width, size.Height, bits_), profile);
    } catch (...) {
        // A half-drawn picture is never kept.
        Reset();
        throw;
    }
}

}  // namespace daduz
