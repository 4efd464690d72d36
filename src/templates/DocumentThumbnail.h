#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/json/Json.h"
#include "render/raster/Bitmap.h"
#include "render/scene/Scene.h"

namespace daduz {

// The picture of a label document in a list: the label centred on a transparent raster as a
// white card along its outline, with a soft shadow when the margins leave room for one.
class DocumentThumbnail {
  public:
    // The shadow is drawn only when the smaller margin is above this many pixels.
    static constexpr int32_t kShadowMargin = 7;
    static constexpr uint32_t kShadowColor = 0x2E000000;
    static constexpr double kShadowSigma = 3;   // pixels
    static constexpr double kShadowOffset = 2;  // pixels down

    // The scene of a label document, as the window's open document is built.
    using Build = std::function<Scene(const JsonValue& document)>;

    // `holder`'s "document" in a width × height raster with the given margins; the failures
    // of scene building and drawing pass on.
    static Bitmap Make(const JsonValue& holder, int32_t width, int32_t height, int32_t marginX,
                       int32_t marginY, const Build& build);

    // A separable Gaussian blur of an alpha plane in place (edges clamped to nothing).
    static void BlurAlpha(std::vector<float>& alpha, int32_t width, int32_t height, double sigma);
};

}  // namespace daduz
