#pragma once
// A print timer for benchmarks of label printer runs: pacing off, every wait returns at once
// with the clock moved on by what it waited, so a run measures its own work and not the
// printer's speed.
#include <chrono>
#include <functional>
#include <mutex>
#include <stop_token>

#include "print/runs/PrintTimer.h"

namespace daduz::bench {

class NoPacing final : public PrintTimer {
  public:
    Clock::time_point Now() override {
        std::lock_guard<std::mutex> guard(lock_);
        return Clock::now() + ahead_;
    }
    bool Wait(Ticks span, const std::stop_token& stop) override {
        std::lock_guard<std::mutex> guard(lock_);
        ahead_ += std::chrono::duration_cast<Clock::duration>(span);
        return stop.stop_requested();
    }
    void After(Ticks span, std::function<void()> work) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            ahead_ += std::chrono::duration_cast<Clock::duration>(span);
        }
        work();
    }

  private:
    std::mutex lock_;
    Clock::duration ahead_{};
};

}  // namespace daduz::bench
