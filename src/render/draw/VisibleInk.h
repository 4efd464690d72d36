#pragma once

#include <optional>
#include <span>
#include <string>

#include "barcode/BarcodeMetrics.h"
#include "core/json/Json.h"
#include "render/scene/Scene.h"

namespace daduz {

// Whether an element of a scene puts visible ink inside a polygon on the label, told from
// pixels: a text frame may cross a barcode's quiet zone while its letters stay clear.
class VisibleInk {
  public:
    static constexpr int32_t kMaxSide = 2048;
    static constexpr int64_t kMaxBytes = 33'554'432;  // both rasters, 4 bytes a pixel

    // `element` is the element's JSON object (its "id" is read); ink under the `cover`
    // element's ink does not count. Fewer than three points, an element without an ink
    // box or boxes that do not overlap give false without drawing.
    // QUALITY_GEOMETRY_CAP when the raster would pass its cap.
    static bool HasVisibleContent(const Scene& scene, const JsonValue& element,
                                  std::span<const BarcodePoint> polygon,
                                  const std::optional<std::string>& cover);

    // Even-odd rule.
    static bool Inside(std::span<const BarcodePoint> polygon, double x, double y);
};

}  // namespace daduz
