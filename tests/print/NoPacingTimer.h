#pragma once
// A print timer for measurements: every wait returns at once with the clock moved on by what
// it waited, so a run goes as fast as it is built and sent.
#include <chrono>
#include <functional>
#include <mutex>
#include <stop_token>

#include "print/runs/PrintTimer.h"

namespace daduz::test {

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

}  // namespace daduz::test
