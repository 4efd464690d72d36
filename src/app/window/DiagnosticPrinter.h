#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "print/jobs/PrinterDescription.h"
#include "print/runs/PrintTarget.h"
#include "print/runs/PrinterSettings.h"

namespace daduz {

// The printer line of the diagnostics message: the chosen label printer, or else the
// system's default one, and whether its target answers. No job is ever sent.
class DiagnosticPrinter {
  public:
    struct Sources {
        std::function<PrinterSettings()> Settings;
        std::function<std::vector<PrinterDescription>()> Printers;
        std::function<std::vector<PrintTarget>()> Targets;
        // Why the target cannot take a job now; none when nothing is known against it.
        std::function<std::optional<std::string>(const PrintTarget&)> Unreachable;
        // A reachability test that takes longer is reported as not answering.
        std::chrono::milliseconds Limit{5000};
    };
    static constexpr const char* kNoAnswer = "Принтер не ответил за 5 секунд";

    // The stored settings, the print system's queues and targets.
    static Sources System();
    static std::string Line(const Sources& sources);
    // The label printer binding's display name: the queue's own, or the binding with "_" as
    // spaces; none without a binding.
    static std::optional<std::string> ChosenName(const PrinterSettings& settings,
                                                 const std::vector<PrinterDescription>& printers);
};

}  // namespace daduz
