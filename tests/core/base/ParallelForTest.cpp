#include "core/base/ParallelFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace daduz {
namespace {

TEST(ParallelForTest, EveryItemRunsOnce) {
    for (const size_t count : {size_t(0), size_t(1), size_t(7), size_t(1000)}) {
        std::vector<std::atomic<int>> runs(count);
        ParallelFor(count, [&](size_t i) { runs[i].fetch_add(1); });
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(runs[i].load(), 1) << "item " << i << " of " << count;
    }
}

// The lowest failing item's error, once every item has ended: as one thread taking them in
// order would have raised it first, and no item is still running when the caller goes on.
TEST(ParallelForTest, TheLowestItemsFailureIsRaisedAfterAllEnded) {
    std::atomic<int> ended{0};
    try {
        ParallelFor(40, [&](size_t i) {
            if (i == 31 || i == 9)
                throw std::runtime_error("item " + std::to_string(i));
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ended.fetch_add(1);
        });
        FAIL() << "nothing was raised";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "item 9");
    }
    EXPECT_EQ(ended.load(), 38);
}

// Two items that each wait for the other end only when they run at once.
TEST(ParallelForTest, ItemsRunAtOnce) {
    // One core gives one thread, and the items run one after another.
    if (std::thread::hardware_concurrency() < 2)
        return;
    std::mutex lock;
    std::condition_variable changed;
    int arrived = 0;
    bool together = true;
    ParallelFor(2, [&](size_t) {
        std::unique_lock<std::mutex> hold(lock);
        ++arrived;
        changed.notify_all();
        together = changed.wait_for(hold, std::chrono::seconds(20), [&] { return arrived == 2; }) &&
                   together;
    });
    EXPECT_TRUE(together);
}

}  // namespace
}  // namespace daduz
