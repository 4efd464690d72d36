#pragma once

#include <optional>
#include <string>

#include "render/Bitmap.h"

namespace daduz {

class RasterAsset;

// One placed raster image of a scene. The scene that lists it holds one counted reference
// to its asset; the record itself does no counting. Assets compare by identity.
struct SceneImage {
    std::string ElementId;  // "$background-image" for the label's background picture
    RasterAsset* Asset = nullptr;
    float X = 0, Y = 0, W = 0, H = 0;  // page points, before rotation
    float Angle = 0;                   // degrees about the rectangle's centre
    bool Hidden = false;               // kept in the scene and its digest, not drawn
    std::optional<std::string> ClipSvg;
    bool MirrorX = false;

    bool operator==(const SceneImage& o) const;
    std::string DebugText() const;
};

// What the drawing side needs of a picture asset.
class SceneAssets {
public:
    // One more counted reference; ObjectDisposedError "RasterAsset" once freed.
    static void Retain(RasterAsset* asset);
    // One reference fewer; the pixels go with the last one.
    static void Release(RasterAsset* asset);
    static const std::string& Hash(const RasterAsset* asset);
    static ImageView Pixels(const RasterAsset* asset);
};

}  // namespace daduz
