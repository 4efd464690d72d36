/*
 * Checks that MemoryRelease::Accept lets one call through and then refuses others for ten seconds,
 * also between threads. The clock is passed in as a function returning milliseconds, so the tests
 * set the time without waiting.
 */
#include "authoring/MemoryRelease.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace daduz {
namespace {

TEST(MemoryReleaseTest, AcceptsAtMostOnceEveryTenSeconds) {
    int64_t now = 5'000;
    MemoryRelease gate([&now] { return now; });
    // A refused call does not move the window: 14'999 is refused, yet 15'000 passes, being 10'000
    // after 5'000. The last step is 10'001 after 15'000.
    const struct {
        int64_t at;
        bool accepted;
    } steps[] = {
        {5'000, true},    // the first call
        {5'000, false},   // two failures at once give memory back once
        {14'999, false},  // 9.999 s later
        {15'000, true},   // 10 s after the last accepted call
        {20'000, false}, {25'001, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.at);
        now = step.at;
        EXPECT_EQ(gate.Accept(), step.accepted);
    }
}

TEST(MemoryReleaseTest, RacingCallersGetOneRelease) {
    // The clock stands still, so 8'000 calls fall into one window.
    MemoryRelease gate([] { return int64_t{1'000}; });
    std::atomic<int> accepted{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            for (int j = 0; j < 1000; ++j)
                accepted += gate.Accept() ? 1 : 0;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(accepted.load(), 1);
}

TEST(MemoryReleaseTest, TheSharedGateRunsOnTheSteadyClock) {
    const int64_t before = MemoryRelease::SteadyMs();
    // The result is ignored because the shared gate may have been used earlier in this process.
    // Either way the next call falls inside the window.
    MemoryRelease::Shared().Accept();
    EXPECT_FALSE(MemoryRelease::Shared().Accept());
    EXPECT_GE(MemoryRelease::SteadyMs(), before);
    MemoryRelease::TrimHeap();
}

}  // namespace
}  // namespace daduz
