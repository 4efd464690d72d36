#pragma once

#include <stdexcept>
#include <string>

#include "core/base/Errors.h"

namespace daduz {

// A hand-over that did not end in time: it may still end, so what it sent is unknown.
class TimeoutError : public std::runtime_error {
  public:
    explicit TimeoutError(const std::string& message) : std::runtime_error(message) {}
};

// The print system made no job for the labels (no such queue, a queue refusing jobs): not a
// byte of them is queued, so nothing can print.
class NoJobCreated : public IoError {
  public:
    NoJobCreated(const std::string& message, bool noQueue) : IoError(message), noQueue_(noQueue) {}
    // The scheduler has no such queue (told by its status; its text is in the user's language).
    bool NoQueue() const noexcept { return noQueue_; }

  private:
    bool noQueue_;
};

}  // namespace daduz
