/*
 * Provides the process-wide timer and an awaitable delay built on it. Scheduled work sits in a map
 * ordered by due time, and one thread sleeps until the earliest entry, then runs it. Blocking
 * waits don't involve that thread.
 */
#include "print/runs/PrintTimer.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace daduz {

namespace {

class SystemTimer final : public PrintTimer {
  public:
    SystemTimer() : thread_([this] { Run(); }) {}
    ~SystemTimer() override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            // Set under the lock so that Run can't miss it between its check and its wait. Work
            // not yet started is dropped, and join waits for work in progress.
            stopping_ = true;
        }
        ready_.notify_all();
        thread_.join();
    }

    Clock::time_point Now() override { return Clock::now(); }

    bool Wait(Ticks span, const std::stop_token& stop) override {
        std::mutex m;
        std::condition_variable_any cv;
        std::unique_lock<std::mutex> guard(m);
        // Nothing notifies this local condition and the predicate stays false, so only the span or
        // a stop ends the wait.
        return cv.wait_for(guard, stop, span, [] { return false; }) || stop.stop_requested();
    }

    void After(Ticks span, std::function<void()> work) override {
        const auto due = std::chrono::steady_clock::now() +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(span);
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (stopping_) {
                return;
            }
            due_.emplace(due, std::move(work));
        }
        // The new entry may be due before the one Run is sleeping for, so Run has to look again.
        ready_.notify_all();
    }

  private:
    void Run() {
        std::unique_lock<std::mutex> guard(lock_);
        while (!stopping_) {
            if (due_.empty()) {
                ready_.wait(guard);
                continue;
            }
            const auto first = due_.begin();
            if (first->first > std::chrono::steady_clock::now()) {
                ready_.wait_until(guard, first->first);
                continue;
            }
            std::function<void()> work = std::move(first->second);
            due_.erase(first);
            // Work runs unlocked because it may call After, which takes the same lock.
            guard.unlock();
            work();
            guard.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable ready_;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> due_;
    bool stopping_ = false;
    // Declared last, so the members Run uses exist before the thread starts.
    std::thread thread_;
};

}  // namespace

PrintTimer& PrintTimer::System() {
    static SystemTimer timer;
    return timer;
}

Task<void> PrintTimer::Delay(PrintTimer& timer, Ticks span) {
    CompletionSource<> source;
    // Taken before scheduling, as the timer thread may set the result at once.
    auto done = source.Wait();
    timer.After(span, [source]() mutable { source.SetResult(); });
    co_await std::move(done);
}

}  // namespace daduz
