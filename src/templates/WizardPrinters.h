#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace daduz {

// One printer the new-label wizard offers; compared by value over all fields.
struct WizardPrinter {
    std::string Id;      // the queue name; empty for the no-printer entry
    std::string Name;
    std::string Detail;  // "Принтер этикеток · этикетки", "Обычный принтер · листы", ...
    std::string Media;   // "roll", "sheet", or empty for the no-printer entry
    double MaxWidthMm = 0;
    std::optional<int32_t> Dpi;
    bool IsDefault = false;

    bool operator==(const WizardPrinter&) const = default;
};

// The wizard's printer list from what the printing side knows of each queue: label printers
// first, the settings' label printer in front, "Без принтера" last.
class WizardPrinters {
  public:
    static constexpr const char* kNoPrinter = "Без принтера";

    // A queue as the catalogue and the known models describe it.
    struct Queue {
        std::string Id;
        std::string Name;
        bool IsDefault = false;
        std::optional<int32_t> Dpi;
        // "label" or "office" for a matched model of that kind, "other" for another matched
        // model, empty when no model matched.
        std::string ModelKind;
        double ModelMaxWidthMm = 0;
        // The printer settings hold a label-printer profile for the queue.
        bool HasDaduzProfile = false;
    };

    static WizardPrinter Describe(const Queue& queue);
    // Label printers before the others; then the settings' label printer moved to the front.
    static void Order(std::vector<WizardPrinter>& printers,
                      const std::optional<std::string>& labelPrinter);
    static WizardPrinter NoPrinter();
};

}  // namespace daduz
