#pragma once

#include <cstdint>
#include <functional>

#include "core/base/Task.h"

namespace daduz {

class DataWindowState;
class UiTimers;

// The watched files' poll of one main window: one interface timer every 3 s, each tick
// joining the poll still running instead of starting another; the looks run on the pool.
class DataWatch {
  public:
    using Poll = std::function<Task<void>(DataWindowState&)>;

    DataWatch(DataWindowState& state, UiTimers& timers, Poll poll = {});
    ~DataWatch();
    DataWatch(const DataWatch&) = delete;
    DataWatch& operator=(const DataWatch&) = delete;

    // Starts the timer when it does not run; more calls change nothing.
    void StartWatching();
    bool Running() const { return timer_ != 0; }
    int64_t Ticks() const { return ticks_; }

  private:
    void Arm();

    DataWindowState& state_;
    UiTimers& timers_;
    Poll poll_;
    uint64_t timer_ = 0;
    int64_t ticks_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduz
