#pragma once

#include <chrono>
#include <optional>

#include "core/culture/PrintMoment.h"

namespace daduz {

// The one source of "now" for printing, field values and previews: the system clock read
// in the local time zone, with the offset in force at that instant. It never fails.
class PrintClock {
  public:
    static PrintMoment Now();
    // The local reading of any instant.
    static PrintMoment LocalAt(std::chrono::sys_seconds utc);

    // Tests that need a known moment fix the clock for the whole process; none restores
    // the system clock.
    static void FixForTesting(std::optional<PrintMoment> moment);
    // The fixed moment, none while the system clock is read.
    static std::optional<PrintMoment> Fixed();
};

}  // namespace daduz
