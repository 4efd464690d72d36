#pragma once

#include <optional>

#include "core/DateTimeOffset.h"

namespace daduz {

// The one source of "now" for printing, field values and previews: the system clock read
// with the local time zone's offset at that instant. It never fails.
class PrintClock {
  public:
    static DateTimeOffset Now();
    // The local reading of any instant, with the offset in force at that instant.
    static DateTimeOffset LocalAt(DateTimeOffset::UtcTime utc);

    // Tests that need a known moment fix the clock for the whole process; none restores
    // the system clock.
    static void FixForTesting(std::optional<DateTimeOffset> moment);
};

}  // namespace daduz
