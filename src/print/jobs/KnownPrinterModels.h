#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "print/jobs/DaduzPrinterProfile.h"
#include "print/jobs/PrinterDescription.h"

namespace daduz {

// A printer model the program has settings for.
struct KnownPrinterModel {
    std::string Name;
    PrinterKind Kind = PrinterKind::Unknown;
    std::optional<PrinterLanguage> Language;
    int32_t Dpi = 0;
    double MaxPrintWidthMm = 0;
    int32_t Speed = 0;  // ips
    int32_t Density = 0;
    int32_t Direction = 0;
    std::string Evidence;  // where the values come from
    int32_t MaxSpeed = 0;  // ips; 0 = no known limit

    bool operator==(const KnownPrinterModel&) const = default;
};

// The built-in table of known models and what follows from it for a queue.
class KnownPrinterModels {
  public:
    static std::span<const KnownPrinterModel> Rows();

    // The row whose model code appears in the queue's make and model or display name.
    static std::optional<KnownPrinterModel> Match(const PrinterDescription& description);
    // The match's speed limit, else 12.
    static int32_t MaxSpeed(const PrinterDescription& description);
    static PrinterKind Kind(const PrinterDescription& description);
    // A validated profile for the queue and label size: PRINTER_PROFILE (most often
    // "size") when the size is outside the profile's ranges.
    static DaduzPrinterProfile DefaultProfile(const PrinterDescription& description, double widthMm,
                                              double heightMm);
    // The profile id of a queue: its printable ASCII characters, at most 64, else "printer".
    static std::string Id(std::string_view queue);
};

}  // namespace daduz
