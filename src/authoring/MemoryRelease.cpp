/*
 * Limits how often callers may go on to trim the heap; Accept only answers, and the caller runs
 * TrimHeap itself.
 */
#include "authoring/MemoryRelease.h"

#include <chrono>

#include "core/base/HeapMemory.h"

namespace daduz {

MemoryRelease::MemoryRelease(Clock clock) : clock_(std::move(clock)) {}

bool MemoryRelease::Accept() {
    // The lock covers both test and update, so two threads cannot pass together. A refusal leaves
    // last_ alone.
    const std::lock_guard lock(mutex_);
    const int64_t now = clock_();
    if (last_ && now - *last_ < kIntervalMs)
        return false;
    last_ = now;
    return true;
}

MemoryRelease& MemoryRelease::Shared() {
    static MemoryRelease gate(&MemoryRelease::SteadyMs);
    return gate;
}

void MemoryRelease::TrimHeap() noexcept {
    HeapMemory::Trim();
}

int64_t MemoryRelease::SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace daduz
