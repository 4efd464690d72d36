#pragma once
// A print timer whose time moves only when it is waited on or advanced: a wait returns at
// once with the time moved on by what it waited, so pacing is checked without sleeping.

#include <functional>
#include <mutex>
#include <vector>

#include "print/runs/PrintTimer.h"

namespace daduz::test {

class ManualPrintTimer final : public PrintTimer {
  public:
    Clock::time_point Now() override {
        std::lock_guard<std::mutex> guard(lock_);
        return now_;
    }
    void Advance(Ticks span) {
        std::lock_guard<std::mutex> guard(lock_);
        now_ += std::chrono::duration_cast<Clock::duration>(span);
    }
    bool Wait(Ticks span, const std::stop_token& stop) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            waits.push_back(span);
            now_ += std::chrono::duration_cast<Clock::duration>(span);
        }
        if (onWait) {
            onWait();
        }
        return stop.stop_requested();
    }
    // The work runs at once, the time moved on by the span.
    void After(Ticks span, std::function<void()> work) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            afters.push_back(span);
            now_ += std::chrono::duration_cast<Clock::duration>(span);
        }
        work();
    }

    std::vector<Ticks> waits;
    std::vector<Ticks> afters;
    std::function<void()> onWait;  // after each wait, on the waiting thread

  private:
    std::mutex lock_;
    Clock::time_point now_ = Clock::time_point(std::chrono::hours(1'000));
};

}  // namespace daduz::test
