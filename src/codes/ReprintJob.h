#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codes/ReprintDaduz.h"
#include "core/culture/DateTimeOffset.h"

namespace daduz {

// One printed job as the code store remembers it for reprint, for a print attempt under
// way, or as the history of an export.
struct ReprintJob {
    std::string Id;  // "print-" or "market-" + 32 hex digits
    std::string Title;
    DateTimeOffset At;  // first remembered, local time
    std::string Printer;
    int32_t Total = 0;
    std::vector<ReprintDaduz> Labels;  // by Position
    std::optional<std::string> Owner;  // marketplace jobs: the INN owning the codes
    std::optional<int32_t> Attempted;  // highest label that may have reached the printer

    bool operator==(const ReprintJob&) const = default;
};

}  // namespace daduz
