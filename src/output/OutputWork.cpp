/*
 * Wraps slow checks for the worker pool: one gives a callable that leases a shaper for each call,
 * the other reads the code store in the background.
 */
#include "output/OutputWork.h"

#include <functional>
#include <vector>

#include "codes/FieldNumbering.h"
#include "codes/HonestCodeStore.h"
#include "core/storage/Paths.h"
#include "editor/BarcodePreflight.h"
#include "output/OutputNumbering.h"
#include "render/text/TextShaperPool.h"

namespace daduz {

OutputPreflight::Issues OutputWork::PoolIssues(std::shared_ptr<TextShaperPool> shapers) {
    return [shapers](const JsonValue& document, int32_t dpi) {
        // The lease lasts until the issues are computed, then the shaper goes back.
        const TextShaperPool::Lease shaper = shapers->Take();
        return BarcodePreflight::Issues(document, dpi, shaper.get());
    };
}

Task<bool> OutputWork::PoolActiveOnPool() {
    if (!HonestPoolService::Default())
        co_return false;
    // The store is opened inside the closure, so its file work stays off the calling thread.
    std::function<bool()> work = [] {
        return OutputNumbering::PoolActive(
            HonestCodeStore(Paths::At(HonestCodeStore::kRelativePath)));
    };
    Task<bool> reading = Background(std::move(work));
    co_return co_await std::move(reading);
}

}  // namespace daduz
