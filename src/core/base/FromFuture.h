#pragma once

#include <future>
#include <memory>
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
    if constexpr (std::is_void_v<T>) {
        CompletionSource<void> source;
        auto done = source.Wait(std::move(stop));
        std::thread([source, work = std::move(work)]() mutable {
            try {
                work.get();
                source.SetResult();
            } catch (...) {
                source.SetException(std::current_exception());
            }
        }).detach();
        co_await std::move(done);
    } else {
        // Held move-only, so that the result (a whole PDF) is moved out, never copied.
        CompletionSource<std::unique_ptr<T>> source;
        auto done = source.Wait(std::move(stop));
        std::thread([source, work = std::move(work)]() mutable {
            try {
                source.SetResult(std::make_unique<T>(work.get()));
            } catch (...) {
                source.SetException(std::current_exception());
            }
        }).detach();
        std::unique_ptr<T> result = co_await std::move(done);
        co_return std::move(*result);
    }
}

}  // namespace daduz
