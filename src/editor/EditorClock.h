#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace daduz {

// The clocks the editor reads. The monotonic one decides whether quick repeated edits
// merge into one undo step; tests hand the editor their own.
class EditorClock {
  public:
    using Monotonic = std::function<int64_t()>;

    // Milliseconds of the system's monotonic clock.
    static int64_t MonotonicMilliseconds();
    // The present UTC time as "yyyy-MM-ddTHH:mm:ssZ".
    static std::string UtcStamp();
};

}  // namespace daduz
