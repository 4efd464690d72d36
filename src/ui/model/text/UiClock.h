#pragma once

#include <cstdint>

namespace daduz {

// The one clock of interaction timing: monotonic, in whole milliseconds.
class UiClock {
  public:
    virtual ~UiClock() = default;
    virtual int64_t Now() const = 0;

    // The system's monotonic clock (time since boot, not counting suspend).
    static UiClock& System();
};

}  // namespace daduz
