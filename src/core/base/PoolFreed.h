#pragma once

#include <memory>

#include "core/base/Executor.h"

namespace daduz {

// Owns `made` so that, whichever thread lets go of it last, it is freed on the worker pool:
// freeing a large structure (a 10,000-label tree, a run's picture caches) took frames of the
// interface thread. A pool that is shutting down frees it at once.
template <class T>
std::shared_ptr<T> PoolFreed(T* made) {
    return std::shared_ptr<T>(made, [](T* doomed) {
        Executor::Pool().Post([held = std::shared_ptr<T>(doomed)] {});
    });
}

// Lets go of `doomed` on the worker pool: what it held is freed there, unless another
// holder outlives the pool's reference. A pool that no longer takes work lets go here.
inline void FreeOnPool(std::shared_ptr<const void> doomed) noexcept {
    if (!doomed) {
        return;
    }
    try {
        Executor::Pool().Post([doomed = std::move(doomed)]() mutable { doomed.reset(); });
    } catch (...) {
        doomed.reset();
    }
}

}  // namespace daduz
