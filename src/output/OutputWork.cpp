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

namespace {

Task<std::vector<BarcodeIssue>> IssuesOnPool(std::shared_ptr<TextShaperPool> shapers,
                                             JsonValue document, int32_t dpi) {
    TextShaperPool* pool = shapers.get();
    // The document goes with the work, to be let go on the worker that checked it: a
    // reference kept in this frame as well let every label go on the awaiting thread.
    std::function<std::vector<BarcodeIssue>()> work = [pool, tree = std::make_shared<const JsonValue>(std::move(document)), dpi] {
        const TextShaperPool::Lease shaper = pool->Take();
        return BarcodePreflight::Issues(*tree, dpi, shaper.get());
    };
    Task<std::vector<BarcodeIssue>> reading = Background(std::move(work));
    co_return co_await std::move(reading);
}

}  // namespace

OutputPreflight::Issues OutputWork::PoolIssues(std::shared_ptr<TextShaperPool> shapers) {
    return [shapers](JsonValue document, int32_t dpi) {
        return IssuesOnPool(shapers, std::move(document), dpi);
    };
}

Task<bool> OutputWork::PoolActiveOnPool() {
    if (!HonestPoolService::Default())
        co_return false;
    std::function<bool()> work = [] {
        return OutputNumbering::PoolActive(
            HonestCodeStore(Paths::At(HonestCodeStore::kRelativePath)));
    };
    Task<bool> reading = Background(std::move(work));
    co_return co_await std::move(reading);
}

}  // namespace daduz
