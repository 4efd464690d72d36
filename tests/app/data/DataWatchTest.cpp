/*
 * Drives a DataWatch with timers fired by hand, so its three-second polling is checked without
 * waiting in real time.
 */
#include "app/data/DataWatch.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <map>

#include "data/DataWindowState.h"
#include "ui/model/text/UiTimers.h"
#include "ui/qt/QtTestSupport.h"

namespace daduz {
namespace {

// Timers the test fires by hand.
class HandTimers final : public UiTimers {
  public:
    Id StartOnce(int64_t milliseconds, std::function<void()> due) override {
        pending[++last] = {milliseconds, std::move(due)};
        return last;
    }
    void Cancel(Id timer) override { pending.erase(timer); }
    void FireAll() {
        // Ids only grow, so a timer armed by a callback would join the end of the map being walked
        // and fire in the same pass; moved out first, it waits for the next FireAll.
        auto now = std::move(pending);
        pending.clear();
        for (auto& [id, timer] : now)
            timer.second();
    }
    std::map<Id, std::pair<int64_t, std::function<void()>>> pending;
    Id last = 0;
};

TEST(DataWatchTest, OneTimerEveryThreeSecondsEachTickPolling) {
    QTemporaryDir folder;
    DataWindowState state(folder.path().toStdString());
    HandTimers timers;
    int polls = 0;
    // Holds a poll unfinished until SetResult, so the second firing comes while the first poll
    // still waits.
    CompletionSource<void> running;
    DataWatch watch(state, timers, [&](DataWindowState&) -> Task<void> {
        ++polls;
        co_await running.Wait();
    });
    EXPECT_FALSE(watch.Running());
    watch.StartWatching();
    watch.StartWatching();
    ASSERT_EQ(timers.pending.size(), 1u);
    EXPECT_EQ(timers.pending.begin()->second.first, 3000);
    timers.FireAll();
    testing_qt::Pump();
    EXPECT_EQ(polls, 1);
    EXPECT_EQ(timers.pending.size(), 1u);  // armed again while the poll runs
    timers.FireAll();
    testing_qt::Pump();
    // Two firings count as two ticks even though the first poll has not ended.
    EXPECT_EQ(watch.Ticks(), 2);
    running.SetResult();
    testing_qt::Pump();
}

TEST(DataWatchTest, StoppedWithItsWindow) {
    QTemporaryDir folder;
    DataWindowState state(folder.path().toStdString());
    HandTimers timers;
    {
        DataWatch watch(state, timers, [](DataWindowState&) -> Task<void> { co_return; });
        watch.StartWatching();
    }
    // The timers outlive the watch, so one left armed by its destruction would still be listed
    // here.
    EXPECT_TRUE(timers.pending.empty());
}

}  // namespace
}  // namespace daduz
