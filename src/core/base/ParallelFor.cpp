/*
 * Shares the indexes among threads through one atomic counter and rethrows a failure only after
 * the join.
 */
#include "core/base/ParallelFor.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace daduz {

void ParallelFor(size_t count, const std::function<void(size_t)>& work) {
    std::vector<std::exception_ptr> failures(count);
    std::atomic<size_t> next{0};
    const auto run = [&] {
        for (size_t i; (i = next.fetch_add(1)) < count;) {
            try {
                work(i);
            } catch (...) {
                // Each slot belongs to the one thread that took i, so no lock is needed.
                failures[i] = std::current_exception();
            }
        }
    };
    // hardware_concurrency may return 0, which the clamp lifts to 1. The caller counts as one
    // thread: 3 items on 16 cores give 3, two of them started below.
    const size_t threads =
        std::min<size_t>(count, std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8));
    std::vector<std::thread> workers;
    for (size_t t = 1; t < threads; ++t) {
        try {
            workers.emplace_back(run);
        } catch (const std::system_error&) {
            // No thread to be had: the ones started and this one take the rest.
            break;
        }
    }
    run();
    for (std::thread& worker : workers)
        worker.join();
    for (const std::exception_ptr& failure : failures)
        if (failure)
            std::rethrow_exception(failure);
}

}  // namespace daduz
