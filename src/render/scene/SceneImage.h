#pragma once

#include <memory>
#include <optional>
#include <string>

#include "render/raster/Bitmap.h"
#include "render/raster/RasterAsset.h"

namespace daduz {

// One placed raster image of a scene. The scene that lists it holds one counted reference
// to its asset; the record itself does no counting. Assets compare by identity.
struct SceneImage {
    std::string ElementId;  // "$background-image" for the label's background picture
    std::shared_ptr<RasterAsset> Asset;
    float X = 0, Y = 0, W = 0, H = 0;  // page points, before rotation
    float Angle = 0;                   // degrees about the rectangle's centre
    bool Hidden = false;               // kept in the scene and its digest, not drawn
    std::optional<std::string> ClipSvg;
    bool MirrorX = false;

    bool operator==(const SceneImage& o) const;
    std::string DebugText() const;
};

// The asset's pixels as the drawing layer reads them.
ImageView PixelsOf(const RasterAsset& asset);

}  // namespace daduz
