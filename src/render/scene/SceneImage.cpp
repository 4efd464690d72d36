/*
 * Compares and prints image records field by field, and describes an asset's pixels to the drawing
 * layer by pointer, size and stride.
 */
#include "render/scene/SceneImage.h"

#include <cstdio>

#include "render/scene/RecordText.h"

namespace daduz {

bool SceneImage::operator==(const SceneImage& o) const {
    // The floats go through SameNumber; the other fields use ==, so an absent ClipSvg differs from
    // an empty one.
    return ElementId == o.ElementId && Asset == o.Asset && SameNumber(X, o.X) &&
           SameNumber(Y, o.Y) && SameNumber(W, o.W) && SameNumber(H, o.H) &&
           SameNumber(Angle, o.Angle) && Hidden == o.Hidden && ClipSvg == o.ClipSvg &&
           MirrorX == o.MirrorX;
}

std::string SceneImage::DebugText() const {
    char asset[32];
    // snprintf cuts to the buffer's size and ends the text itself, however long a pointer prints.
    std::snprintf(asset, sizeof asset, "RasterAsset@%p", static_cast<const void*>(Asset.get()));
    return RecordText("SceneImage")
        .Field("ElementId", ElementId)
        .Field("Asset", asset)
        .Field("X", X)
        .Field("Y", Y)
        .Field("W", W)
        .Field("H", H)
        .Field("Angle", Angle)
        .Field("Hidden", Hidden)
        .Field("ClipSvg", ClipSvg)
        .Field("MirrorX", MirrorX)
        .Done();
}

ImageView PixelsOf(const RasterAsset& asset) {
    return {reinterpret_cast<const uint8_t*>(asset.Pixels()), asset.Width(), asset.Height(),
            asset.Stride()};
}

}  // namespace daduz
