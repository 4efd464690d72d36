#pragma once

#include <stdexcept>
#include <string>

namespace daduz {

// A hand-over that did not end in time: it may still end, so what it sent is unknown.
class TimeoutError : public std::runtime_error {
  public:
    explicit TimeoutError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace daduz
