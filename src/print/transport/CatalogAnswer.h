#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

#include "core/base/Executor.h"

namespace daduz {

// How long a caller waits for a fetch.
struct CatalogWaits {
    std::chrono::milliseconds Known{3'000};     // when an earlier answer exists
    std::chrono::milliseconds Unknown{20'000};  // when none does yet
};

// One question: at most one fetch in flight, the last answer a fetch delivered, and
// whether the latest wait ran out. Any thread may ask.
template <class T>
class CatalogAnswer {
  public:
    CatalogAnswer(std::function<T()> producer, CatalogWaits waits, Executor& executor)
        : producer_(std::move(producer)), waits_(waits), executor_(executor) {}
    CatalogAnswer(const CatalogAnswer&) = delete;
    CatalogAnswer& operator=(const CatalogAnswer&) = delete;

    // Starts a fetch unless one is in flight (so CUPS is always asked again), waits for
    // it the given time or the default waits, and answers the last result, else
    // `fallback`. A fetch that failed raises its error to the caller whose wait saw it
    // end; the last answer stays.
    T Get(T fallback, bool useGivenWait = false, std::chrono::milliseconds wait = {}) {
        Fetch fetch;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (!pending_) {
                pending_ = Start();
            }
            fetch = *pending_;
        }
        const std::chrono::milliseconds limit =
            useGivenWait ? wait : (hasLast_.load() ? waits_.Known : waits_.Unknown);
        const bool finished = fetch.Result.wait_for(limit) == std::future_status::ready;
        std::exception_ptr failure;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (finished) {
                if (pending_ && pending_->Number == fetch.Number) {
                    pending_.reset();
                }
                try {
                    const T& result = fetch.Result.get();
                    // A slow waiter on an older fetch never puts its result over a newer one.
                    if (fetch.Number >= lastNumber_) {
                        last_ = result;
                        lastNumber_ = fetch.Number;
                        hasLast_ = true;
                    }
                    timedOut_ = false;
                } catch (...) {
                    failure = std::current_exception();
                }
            } else {
                timedOut_ = true;
            }
            if (!failure) {
                return last_ ? *last_ : std::move(fallback);
            }
        }
        std::rethrow_exception(failure);
    }

    // For a window that shows the last list while a fresh one is fetched.
    std::optional<T> Last() const {
        std::lock_guard<std::mutex> guard(lock_);
        return last_;
    }
    bool TimedOut() const { return timedOut_.load(); }

  private:
    struct Fetch {
        uint64_t Number = 0;
        std::shared_future<T> Result;
    };
    Fetch Start() {
        auto promise = std::make_shared<std::promise<T>>();
        Fetch fetch{++started_, promise->get_future().share()};
        executor_.Post([promise, producer = producer_] {
            try {
                promise->set_value(producer());
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
        });
        return fetch;
    }

    std::function<T()> producer_;
    CatalogWaits waits_;
    Executor& executor_;
    mutable std::mutex lock_;
    std::optional<T> last_;
    uint64_t lastNumber_ = 0;  // the fetch `last_` came from: it only moves forward
    std::atomic<bool> hasLast_{false};
    std::optional<Fetch> pending_;
    uint64_t started_ = 0;
    std::atomic<bool> timedOut_{false};
};

}  // namespace daduz
