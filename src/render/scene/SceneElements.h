#pragma once

#include <string_view>
#include <unordered_map>
#include <vector>

#include "render/scene/Scene.h"

namespace daduz {

// A scene's paths and images grouped by element id, in list order, so that drawing and
// writing element by element stay linear in the size of the scene. Views into the scene,
// which must outlive it.
class SceneElements {
  public:
    struct Parts {
        std::vector<const ScenePath*> Paths;
        std::vector<const SceneImage*> Images;
    };

    explicit SceneElements(const Scene& scene);
    // Empty parts for an id the scene does not have.
    const Parts& Of(std::string_view id) const;
    // Ids in order of their first path (images alone do not add an id).
    const std::vector<std::string_view>& PathOrder() const { return pathOrder_; }

  private:
    std::unordered_map<std::string_view, Parts> byId_;
    std::vector<std::string_view> pathOrder_;
    Parts none_;
};

}  // namespace daduz
