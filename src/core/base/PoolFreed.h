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

}  // namespace daduz
