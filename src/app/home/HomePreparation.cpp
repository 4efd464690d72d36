/*
 * The returned closure owns the scene builder and shares the shaper pool among its copies, so the
 * pool lives as long as they do.
 */
#include "app/home/HomePreparation.h"

#include <memory>

#include "render/text/TextShaperPool.h"

namespace daduz {

HomeSceneCache::Builder HomePreparation::Make(SceneBuilder builder) {
    auto shapers = std::make_shared<TextShaperPool>();
    return [builder = std::move(builder), shapers](const JsonValue& document) {
        const TextShaperPool::Lease shaper = shapers->Take();
        return builder.Build(document, shaper.get());
    };
}

}  // namespace daduz
