/*
 * Posts a pool pass to the interface executor at once, then after each period, from a timer
 * thread.
 */
#include "app/PoolPasses.h"

#include <condition_variable>
#include <mutex>

#include "marking/HonestPool.h"

namespace daduz {

PoolPasses::PoolPasses(Executor& interface, std::chrono::milliseconds period)
    : timer_([&interface, period](std::stop_token stop) {
          std::mutex mutex;
          std::condition_variable_any wake;
          std::unique_lock hold(mutex);
          while (!stop.stop_requested()) {
              interface.Post([] { HonestPool::Tick(false); });
              // A stop request cuts the wait short, so destruction need not wait out the period.
              wake.wait_for(hold, stop, period, [] { return false; });
          }
      }) {}

PoolPasses::~PoolPasses() {
    timer_.request_stop();
}

}  // namespace daduz
