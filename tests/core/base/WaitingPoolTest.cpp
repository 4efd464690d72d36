#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "core/base/WaitingPool.h"

namespace daduz {
namespace {

// Counts items that ended and lets waiting items go when told.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    int started = 0;
    int ended = 0;
    bool open = false;

    void Item() {
        std::unique_lock<std::mutex> hold(lock);
        ++started;
        changed.notify_all();
        changed.wait(hold, [this] { return open; });
        ++ended;
        changed.notify_all();
    }
    bool WaitFor(int* count, int n) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(20), [&] { return *count >= n; });
    }
};

TEST(WaitingPoolTest, EveryWaitingItemRunsAtOnceAndIdleThreadsAreReused) {
    WaitingPool pool;
    Gate gate;
    // Twelve items that each wait for the others: a fixed set of fewer threads would hold
    // the later ones back for as long as the first wait.
    for (int i = 0; i < 12; ++i) {
        pool.Post([&gate] { gate.Item(); });
    }
    ASSERT_TRUE(gate.WaitFor(&gate.started, 12));
    {
        std::lock_guard<std::mutex> hold(gate.lock);
        gate.open = true;
    }
    gate.changed.notify_all();
    ASSERT_TRUE(gate.WaitFor(&gate.ended, 12));
    EXPECT_EQ(pool.Threads(), 12u);

    // Items one after another take a thread that went idle.
    for (int i = 0; i < 5; ++i) {
        pool.Post([&gate] { gate.Item(); });
        ASSERT_TRUE(gate.WaitFor(&gate.ended, 13 + i));
    }
    EXPECT_EQ(pool.Threads(), 12u);
}

}  // namespace
}  // namespace daduz
