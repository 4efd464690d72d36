#pragma once

#include <string_view>

#include "core/base/MmRect.h"
#include "render/scene/Scene.h"

namespace daduz {

// Where an element's ink lies, in label millimetres.
class SceneGeometry {
  public:
    struct Bounds {
        bool Found = false;
        MmRect Rect;  // all 0 when not found
        bool operator==(const Bounds&) const = default;
    };
    // The recorded ink box of a built scene; measured from the outlines and pictures of a
    // scene without ink boxes (composed pages). Not found without a scene.
    static Bounds VisibleBounds(const Scene* scene, std::string_view id);
};

}  // namespace daduz
