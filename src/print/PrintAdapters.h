#pragma once

#include <optional>
#include <string>
#include <vector>

#include "print/DaduzPrinterRoute.h"
#include "print/PrintTarget.h"
#include "print/PrinterDescription.h"
#include "print/PrinterSettings.h"

namespace daduz {

// How the print screens meet the printers: the targets a run can go to, their names, and
// the configured label printer's route.
class PrintAdapters {
  public:
    // One target per queue: label printers first, then printers of neither kind, then
    // office printers; within each by display name in Russian collation, then by queue.
    // A stored profile in another command language than the queue's driver is not used.
    static std::vector<PrintTarget> Targets(const std::vector<PrinterDescription>& printers,
                                            const PrinterSettings& stored);
    // The same over the system's queues and the stored printer settings. Never fails: no
    // queues, or settings that cannot be read, give fewer or plainer targets.
    static std::vector<PrintTarget> Targets();
    // The configured label printer's route for all these label sizes, or for the size
    // stored with it; none also when the queues or the settings cannot be read.
    static std::optional<DaduzPrinterRoute> FindRoute(const DaduzPrinterRoute::Sizes& sizes);
    static std::optional<DaduzPrinterRoute> ConfiguredRoute();
    // "name · USB · этикетки", with the queue appended where two targets would read alike.
    static std::string TargetName(const PrintTarget& target, const std::vector<PrintTarget>& all);
    // "USB", "Wi-Fi / сеть" or empty.
    static std::string Connection(const PrintTarget& target);
    // The target remembered for the size, when it is among `targets`.
    static std::optional<PrintTarget> Remembered(const std::vector<PrintTarget>& targets,
                                                 bool onSheets, double widthMm, double heightMm);
};

}  // namespace daduz
