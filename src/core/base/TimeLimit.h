#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace daduz {

// Stops its token once `limit` has passed, unless it is dropped first; Fired tells a
// cancellation by the limit from one by anything else. A watch thread of its own, so the
// limit holds while the flow waits on the network or the pool.
class TimeLimit {
  public:
    explicit TimeLimit(std::chrono::milliseconds limit);
    TimeLimit(const TimeLimit&) = delete;
    TimeLimit& operator=(const TimeLimit&) = delete;

    std::stop_token Token() const { return source_.get_token(); }
    bool Fired() const;

  private:
    std::stop_source source_;
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    bool fired_ = false;
    std::jthread watch_;  // last: stopped and joined before the members it uses go
};

}  // namespace daduz
