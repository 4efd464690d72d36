#pragma once

#include <cstdint>
#include <string>

namespace daduz {

// What CUPS says of a queue right now.
struct PrinterQueueState {
    int32_t State = 0;    // IPP printer-state: 3 idle, 4 processing, 5 stopped; 0 unknown
    std::string Reasons;  // "printer-state-reasons" as CUPS gives it
    bool Accepting = true;

    bool operator==(const PrinterQueueState&) const = default;
};

}  // namespace daduz
