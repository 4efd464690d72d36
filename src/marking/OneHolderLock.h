#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>

namespace daduz {

// A lock with one holder whose wait a caller's cancellation ends (OperationCancelled). It is
// held across network exchanges, so a waiter must be able to give up; it is not re-entrant.
class OneHolderLock {
  public:
    class Hold {
      public:
        Hold(OneHolderLock& lock, std::stop_token cancellation);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;

      private:
        OneHolderLock& lock_;
    };

  private:
    std::mutex mutex_;
    std::condition_variable_any free_;
    bool held_ = false;
};

}  // namespace daduz
