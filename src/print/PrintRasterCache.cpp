#include "print/PrintRasterCache.h"

#include <cstdint>

#include "print/DaduzPrinterJob.h"
#include "render/draw/SceneDrawing.h"
#include "render/raster/Canvas.h"
#include "render/scene/SceneElements.h"

namespace daduz {

namespace {

void DrawInto(Bitmap& bitmap, const Scene& scene, int32_t dpi, size_t first, size_t last) {
    Canvas canvas(bitmap);
    canvas.Scale(static_cast<float>(dpi / 72.0), static_cast<float>(dpi / 72.0));
    SceneDrawing::DrawSteps(canvas, scene, false, first, last);
    canvas.Flush();
}

}  // namespace

std::vector<PrintRasterCache::Step> PrintRasterCache::StepsOf(const Scene& scene) {
    const SceneElements elements(scene);
    std::vector<Step> steps;
    for (std::string_view id : SceneDrawing::Steps(scene)) {
        const auto& parts = elements.Of(id);
        Step step{std::string(id), {}, {}};
        step.Paths.reserve(parts.Paths.size());
        for (const ScenePath* p : parts.Paths) {
            step.Paths.push_back(*p);
        }
        for (const SceneImage* image : parts.Images) {
            // Hidden pictures are not drawn; the rest by their placement and pixels.
            step.Images.push_back(image->Hidden ? std::string("hidden")
                                                : image->DebugText() + image->Asset->Hash());
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

MonoRaster PrintRasterCache::Raster(const Scene& scene, const DaduzPrinterProfile& profile) {
    DaduzPrinterJob::CheckScene(scene, profile);
    const int32_t dpi = profile.Dpi;
    const Page page{scene.WidthPt(), scene.HeightPt(), scene.ClipSvg(), dpi};
    std::vector<Step> steps = StepsOf(scene);
    if (!(page == page_)) {
        page_ = page;
        previous_.clear();
        base_.reset();
        baseSteps_ = 0;
    }
    size_t common = 0;
    while (common < steps.size() && common < previous_.size() &&
           steps[common] == previous_[common]) {
        ++common;
    }
    const auto size = SceneDrawing::RasterSize(scene.WidthPt(), scene.HeightPt(), dpi, dpi);
    try {
        if (!base_ || baseSteps_ > common) {
            base_.emplace(size.Width, size.Height, true);
            base_->Clear(0xFFFFFFFFu);
            baseSteps_ = 0;
        }
        if (baseSteps_ < common) {
            DrawInto(*base_, scene, dpi, baseSteps_, common);
            baseSteps_ = common;
        }
        Bitmap label = *base_;
        DrawInto(label, scene, dpi, common, SIZE_MAX);
        previous_ = std::move(steps);
        reused_ = common;
        return DaduzPrinterJob::FromPicture(scene, profile,
                                            {label.Pixels(), size_t(label.ByteCount())},
                                            label.Width(), label.Height(), label.Stride());
    } catch (...) {
        // A half-drawn picture is never kept.
        previous_.clear();
        base_.reset();
        baseSteps_ = 0;
        throw;
    }
}

}  // namespace daduz
