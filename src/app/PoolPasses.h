#pragma once

#include <chrono>
#include <thread>

#include "core/base/Executor.h"

namespace daduz {

// The shared code pool's pass (HonestPool::Tick without the change feed) on the interface
// thread every minute from start-up, while the program works with the maker's server. The
// pass itself runs on the worker pool; a pass still running when the next is due is not
// doubled.
class PoolPasses {
  public:
    static constexpr std::chrono::seconds kPeriod{60};

    explicit PoolPasses(Executor& interface, std::chrono::milliseconds period = kPeriod);
    ~PoolPasses();
    PoolPasses(const PoolPasses&) = delete;
    PoolPasses& operator=(const PoolPasses&) = delete;

  private:
    std::jthread timer_;
};

}  // namespace daduz
