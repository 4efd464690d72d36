#pragma once

#include <cstdint>

#include "canvas/LayerRect.h"
#include "render/geometry/Affine.h"
#include "render/geometry/VectorPath.h"
#include "render/raster/Bitmap.h"

namespace daduz {

// The soft shadow around the paper: the outline blurred twice (sigma 2 a pixel down at alpha
// 23, sigma 7 at alpha 31, colour #1F4F72) and kept outside the outline only. Neither cairo
// nor the toolkit has a blur, so the Gaussians are ours, in integers: each pixel depends only
// on the outline's coverage within the kernels' reach, so any rectangle of the layer comes
// out exactly as in a full pass, which the damage cache relies on.
class PaperShadow {
  public:
    static constexpr uint32_t kColor = 0x1F4F72;
    static constexpr int32_t kReach = 22;  // 3 × sigma 7, and the 1 px shift

    // Composites the shadow over `region` of `layer` (device pixels). `toDevice` maps the
    // outline (in points) to the layer.
    static void Compose(Bitmap& layer, const LayerRect& region, const VectorPath& outline,
                        const Affine& toDevice);
    // The shadow alone over a rectangle, premultiplied BGRA (for tests).
    static Bitmap Render(const LayerRect& region, const VectorPath& outline,
                         const Affine& toDevice);
};

}  // namespace daduz
