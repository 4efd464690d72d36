#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace daduz {

// The lines of the "Диагностика" message: "✓ ", "✗ " or "⚠ " and the check.
class DiagnosticLines {
  public:
    static constexpr size_t kNameLimit = 120;
    static constexpr size_t kSystemNameLimit = 65'536;

    // "✓ title", "✗ title", or "✗ title — message" when the check failed with an error.
    static std::string Check(std::string_view title, bool passed,
                             const std::optional<std::string>& error = std::nullopt);
    // The printer name as shown: NULs at either end trimmed, cut to 120 characters.
    static std::string PrinterName(std::string_view raw);
    // The system's default printer from the bridge's answer: the size it needs and the
    // bytes it wrote; empty for sizes below 2 or above 65,536 and for bytes that are no text.
    static std::string SystemPrinter(size_t needed, std::string_view bytes);
    // A chosen queue not among the system's printers is shown with "_" as spaces.
    static std::string QueueDisplay(std::string_view queue);
    // The printer line: none chosen, chosen (and reachable, or not found among the
    // targets), unreachable with its message, or the printer step's failure.
    static std::string Printer(std::string_view name,
                               const std::optional<std::string>& unreachable,
                               const std::optional<std::string>& error);
};

}  // namespace daduz
