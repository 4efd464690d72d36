#include "render/SceneImage.h"

#include <stdexcept>

namespace daduz {

// Pictures arrive with the embedded-image assets; until they are linked in, a scene
// cannot carry one.
void SceneAssets::Retain(RasterAsset*) { throw std::logic_error("picture assets are not built in"); }
void SceneAssets::Release(RasterAsset*) { throw std::logic_error("picture assets are not built in"); }
const std::string& SceneAssets::Hash(const RasterAsset*) {
    throw std::logic_error("picture assets are not built in");
}
ImageView SceneAssets::Pixels(const RasterAsset*) {
    throw std::logic_error("picture assets are not built in");
}

}  // namespace daduz
