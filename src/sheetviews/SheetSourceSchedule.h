#pragma once

#include <chrono>
#include <functional>

namespace daduz {

// The debounce of the sheet sources: every change of the editor's document restarts one
// 0.2 s timer, so a burst of keys gives one pass after the last of them. The timer is the
// owner's (an interface-thread one-shot); tests drive it by hand.
class SheetSourceSchedule {
  public:
    static constexpr std::chrono::milliseconds kDelay{200};

    class Timer {
      public:
        virtual ~Timer() = default;
        virtual void Start(std::chrono::milliseconds delay) = 0;
        virtual void Stop() = 0;
    };

    SheetSourceSchedule(Timer& timer, std::function<void()> pass)
        : timer_(timer), pass_(std::move(pass)) {}

    // A change of the editor's document.
    void Schedule() {
        timer_.Stop();
        timer_.Start(kDelay);
    }
    // The timer's expiry: one pass per scheduling.
    void Fire() {
        timer_.Stop();
        pass_();
    }

  private:
    Timer& timer_;
    std::function<void()> pass_;
};

}  // namespace daduz
