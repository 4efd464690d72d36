#pragma once

#include <cstdint>

#include "core/json/Json.h"
#include "render/raster/Bitmap.h"

namespace daduz {

class SceneBuilder;
class TextShaper;

// The picture of a label document in a list: the label centred on a transparent raster as a
// white card along its outline, with a soft shadow when the margins leave room for one.
class DocumentThumbnail {
  public:
    // The shadow is drawn only when the smaller margin is above this many pixels.
    static constexpr int32_t kShadowMargin = 7;
    static constexpr uint32_t kShadowColor = 0x2E000000;
    static constexpr double kShadowSigma = 3;   // pixels
    static constexpr double kShadowOffset = 2;  // pixels down

    // `holder`'s "document", built by `builder` with `shaper`, in a width × height raster with
    // the given margins; the failures of scene building and drawing pass on.
    static Bitmap Make(const JsonValue& holder, int32_t width, int32_t height, int32_t marginX,
                       int32_t marginY, const SceneBuilder& builder, TextShaper* shaper);

    // A separable Gaussian blur of an alpha plane in place (edges clamped to nothing).
    static void BlurAlpha(std::vector<float>& alpha, int32_t width, int32_t height, double sigma);
};

}  // namespace daduz
