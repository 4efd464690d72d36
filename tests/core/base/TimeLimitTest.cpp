#include "core/base/TimeLimit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace daduz {
namespace {

using namespace std::chrono_literals;

TEST(TimeLimitTest, StopsItsTokenOnceTheLimitHasPassed) {
    const TimeLimit limit(20ms);
    std::atomic<bool> firedInCallback{false};
    // A callback that asks whether it was the limit runs inside the stop: it must not wait
    // for the watch.
    const std::stop_callback told(limit.Token(), [&] { firedInCallback = limit.Fired(); });
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (!limit.Token().stop_requested() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(limit.Token().stop_requested());
    EXPECT_TRUE(limit.Fired());
    EXPECT_TRUE(firedInCallback);
}

TEST(TimeLimitTest, DroppedInTimeItNeitherStopsNorWaits) {
    std::stop_token token;
    const auto start = std::chrono::steady_clock::now();
    {
        const TimeLimit limit(1h);
        token = limit.Token();
        EXPECT_FALSE(limit.Fired());
    }
    EXPECT_FALSE(token.stop_requested());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "the watch ends with it";
}

}  // namespace
}  // namespace daduz
