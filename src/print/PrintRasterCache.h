#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "print/DaduzPrinterProfile.h"
#include "print/MonoRaster.h"
#include "render/raster/Bitmap.h"
#include "render/scene/Scene.h"

namespace daduz {

// The label rasters of one run of labels, drawn faster than one by one from scratch and
// byte for byte the same as `DaduzPrinterJob::Raster`. Drawing is sequential, so the
// picture of the elements below the first one that changed since the previous label is
// kept and copied, and only the elements from there on are drawn. One per run and thread.
class PrintRasterCache {
  public:
    MonoRaster Raster(const Scene& scene, const DaduzPrinterProfile& profile);

    // How many drawing steps the last label took from the kept picture (for tests).
    size_t ReusedSteps() const { return reused_; }

  private:
    // What one drawing step draws, compared by value (pictures by their content hash).
    struct Step {
        std::string Id;
        std::vector<ScenePath> Paths;
        std::vector<std::string> Images;
        bool operator==(const Step&) const = default;
    };
    struct Page {
        double WidthPt = 0;
        double HeightPt = 0;
        std::optional<std::string> ClipSvg;
        int32_t Dpi = 0;
        bool operator==(const Page&) const = default;
    };

    static std::vector<Step> StepsOf(const Scene& scene);

    Page page_;
    std::vector<Step> previous_;  // the steps of the previous label
    size_t baseSteps_ = 0;        // steps drawn into base_
    std::optional<Bitmap> base_;
    size_t reused_ = 0;
};

}  // namespace daduz
