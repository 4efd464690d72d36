#pragma once

#include <string>

namespace daduz {

// The CUPS queue a label printer is bound to.
struct DaduzPrinterBinding {
    std::string Queue;

    // PRINTER_BINDING "queue" unless the name has 1 to 127 characters, each an ASCII letter,
    // a digit, "-", "." or "_", and does not start with "-" (the name reaches command-line
    // tools, where it would read as an option).
    static void Validate(const DaduzPrinterBinding& binding);

    bool operator==(const DaduzPrinterBinding&) const = default;
};

}  // namespace daduz
