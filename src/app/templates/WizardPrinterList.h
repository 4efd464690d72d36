#pragma once

#include <vector>

#include "templates/WizardPrinters.h"

namespace daduz {

// The printers the new-label wizard offers, read from the printer catalogue (bounded waits)
// and the printer settings: never empty, "Без принтера" last. A failure keeps the printers
// listed so far. Blocking for up to the catalogue's wait: run it off the interface thread.
class WizardPrinterList {
  public:
    static std::vector<WizardPrinter> Read();
};

}  // namespace daduz
