#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <vector>

#include "core/base/Task.h"

namespace daduz {

// Disk work prepared on its owner's thread and done once, by whichever thread gets to it
// first: a pool thread (Run) or the owner, which must know it is over before it changes the
// same files itself (Finish). Work nobody has begun may be dropped instead (Drop); it then
// never touches the disk.
class DeferredWrite {
  public:
    explicit DeferredWrite(std::function<void()> work) : work_(std::move(work)) {}
    DeferredWrite(const DeferredWrite&) = delete;
    DeferredWrite& operator=(const DeferredWrite&) = delete;

    // Any thread. Does the work unless it began elsewhere or was dropped; a failure is kept.
    void Run() noexcept;
    // Does the work here when nobody began it, else waits for the thread doing it: that
    // thread is only writing, so the wait is one write's.
    void Finish() noexcept;
    // True when the work had not begun: it never will.
    bool Drop() noexcept;

    bool Ended() const;
    bool Dropped() const;
    // After the end: what the work threw, if anything.
    std::exception_ptr Failure() const;
    // Completed at the end (run or dropped); every call gives a waiter of its own.
    CompletionSource<void> WhenEnded();

    // The owner's side, once the work is over: `take` takes its result in, unless it was
    // dropped or `current` says the owner moved on since it was prepared (stale). Taken
    // once; later calls give the same answer. False when stale; rethrows the work's failure.
    bool Apply(const std::function<bool()>& current, const std::function<void()>& take);
    // Before another change of the owner's: drops the work when not begun, else as Apply,
    // with a failure left to whoever applies it.
    void Settle(const std::function<bool()>& current, const std::function<void()>& take);

  private:
    enum class State { Waiting, Running, Done, Dropped };
    enum class Outcome { Open, Applied, Stale, Failed };
    void End(State state);
    void Take(const std::function<bool()>& current, const std::function<void()>& take);

    std::function<void()> work_;
    mutable std::mutex lock_;
    std::condition_variable ended_;
    State state_ = State::Waiting;
    std::exception_ptr failure_;
    std::vector<CompletionSource<void>> waiters_;
    Outcome outcome_ = Outcome::Open;  // the owner's
};

}  // namespace daduz
