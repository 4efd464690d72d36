/*
 * Counts the limit down on a thread of its own; dropping the object ends the wait early, with no
 * cancellation.
 */
#include "core/base/TimeLimit.h"

namespace daduz {

TimeLimit::TimeLimit(std::chrono::milliseconds limit)
    : watch_([this, limit](std::stop_token released) {
          {
              std::unique_lock lock(mutex_);
              // The predicate stays false, so a spurious wakeup cannot pass for the limit.
              wake_.wait_for(lock, released, limit, [] { return false; });
              if (released.stop_requested()) {
                  return;
              }
              fired_ = true;
          }
          // Outside the lock: a stop callback may ask Fired.
          source_.request_stop();
      }) {}

bool TimeLimit::Fired() const {
    std::lock_guard lock(mutex_);
    return fired_;
}

}  // namespace daduz
