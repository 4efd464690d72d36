/*
 * Sorts a scene's paths and then its images into one map entry per element, storing pointers to
 * the records.
 */
#include "render/scene/SceneElements.h"

namespace daduz {

SceneElements::SceneElements(const Scene& scene) {
    for (const ScenePath& p : scene.Paths()) {
        auto [it, fresh] = byId_.try_emplace(p.ElementId);
        if (fresh) {
            // fresh is true only for an id's first path, so paths A, B, A give the order A, B.
            pathOrder_.push_back(p.ElementId);
        }
        it->second.Paths.push_back(&p);
    }
    if (const auto* images = scene.Images()) {
        for (const SceneImage& image : *images) {
            byId_[image.ElementId].Images.push_back(&image);
        }
    }
}

const SceneElements::Parts& SceneElements::Of(std::string_view id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? none_ : it->second;
}

}  // namespace daduz
