#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/base/Executor.h"

namespace daduz {

// Threads for work that mostly waits on a peer (a printer, the print system): a thread for
// every item running at once, kept idle for later items, so that such work neither holds
// the pool's workers nor queues behind their work. The destructor lets running items
// finish and drops those not started.
class WaitingPool final : public Executor {
  public:
    WaitingPool() = default;
    ~WaitingPool() override;
    WaitingPool(const WaitingPool&) = delete;
    WaitingPool& operator=(const WaitingPool&) = delete;

    // The process's.
    static Executor& Shared();

    void Post(std::function<void()> work) override;
    // Threads started so far.
    size_t Threads();

  private:
    void Work();

    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> items_;
    size_t idle_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace daduz
