#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "print/jobs/DaduzPrinterProfile.h"

namespace daduz {

// The label printers the user has set up: one profile per print queue, in the order of the
// settings file, and which queue is the default label printer. Queue names are compared
// ordinally: two names that differ only in case are two entries.
struct PrinterSettings {
    using Entry = std::pair<std::string, DaduzPrinterProfile>;

    std::vector<Entry> Profiles;
    std::optional<std::string> DaduzPrinter;

    const DaduzPrinterProfile* Find(std::string_view queue) const;
    // Replaces the profile of a queue in its place, or appends the queue.
    void Set(const std::string& queue, const DaduzPrinterProfile& profile);

    bool operator==(const PrinterSettings&) const = default;
};

}  // namespace daduz
