#pragma once

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

#include "core/base/Executor.h"
#include "core/base/Task.h"
#include "core/storage/StorageFixture.h"
#include "data/DataWindowState.h"

namespace daduz::testing {

// A data root of its own, a window data state on a clock the test moves, and the messages and
// panel rebuilds the state asked for.
class DataStateTest : public StorageTest {
  protected:
    void SetUp() override {
        StorageTest::SetUp();
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        profile_ = root_ + "/runtime/profile";
        now_ = std::chrono::system_clock::from_time_t(1'772'719'620);  // 2026-03-05 14:07 UTC
        DataHooks hooks;
        hooks.showDataMessage = [this](const std::string& text) { messages_.push_back(text); };
        hooks.rebuildPanel = [this] { ++rebuilds_; };
        hooks.clearReadCache = [this] { ++cacheClears_; };
        hooks.resetColumnCaches = [this] { ++columnResets_; };
        state_ = std::make_unique<DataWindowState>(profile_, hooks, [this] { return now_; });
    }
    void TearDown() override {
        state_.reset();
        StorageTest::TearDown();
    }
    template <class T>
    T Run(Task<T> task) {
        return RunToEnd(queue_, std::move(task));
    }
    void Advance(std::chrono::seconds by) { now_ += by; }

    std::string profile_;
    std::chrono::system_clock::time_point now_;
    std::vector<std::string> messages_;
    int rebuilds_ = 0;
    int cacheClears_ = 0;
    int columnResets_ = 0;
    WorkQueue queue_;
    std::unique_ptr<DataWindowState> state_;
};

}  // namespace daduz::testing
