#pragma once

#include <future>
#include <stop_token>
#include <thread>
#include <type_traits>
#include <utility>

#include "core/base/Task.h"

namespace daduz {

// The result of work that hands back a future (PDF pages), awaited without holding a
// worker of the pool: a thread of its own waits for it. A stop gives up the wait at once;
// the work then ends on its own and its result is dropped.
template <class T>
Task<T> FromFuture(std::future<T> work, std::stop_token stop = {}) {
    CompletionSource<T> source;
    auto done = source.Wait(std::move(stop));
    std::thread([source, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<T>) {
                work.get();
                source.SetResult();
            } else {
                source.SetResult(work.get());
            }
        } catch (...) {
            source.SetException(std::current_exception());
        }
    }).detach();
    co_return co_await std::move(done);
}

}  // namespace daduz
