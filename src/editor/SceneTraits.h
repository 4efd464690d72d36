#pragma once

#include <optional>
#include <string_view>

#include "core/base/MmRect.h"
#include "render/scene/Scene.h"
#include "render/scene/SceneGeometry.h"

namespace daduz {

// What the editor engine needs of a scene type beyond holding it: where an element's ink
// lies. Specialised for each scene type the engine is used with.
template <class T>
struct SceneTraits;

template <>
struct SceneTraits<Scene> {
    // The union of what the scene draws for the element; none without a scene or ink.
    static std::optional<MmRect> VisibleBounds(const Scene* scene, std::string_view id) {
        const SceneGeometry::Bounds b = SceneGeometry::VisibleBounds(scene, id);
        return b.Found ? std::optional<MmRect>(b.Rect) : std::nullopt;
    }
};

}  // namespace daduz
