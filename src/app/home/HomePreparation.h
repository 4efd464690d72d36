#pragma once

#include "home/HomeSceneCache.h"
#include "render/build/SceneBuilder.h"

namespace daduz {

// The scene builder of the recent documents' pictures for the worker pool: one scene
// builder, and a text shaper per concurrent build (shapers are not shared between threads),
// kept for the next builds.
struct HomePreparation {
    static HomeSceneCache::Builder Make(SceneBuilder builder = SceneBuilder());
};

}  // namespace daduz
