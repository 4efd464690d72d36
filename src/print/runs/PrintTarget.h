#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "print/jobs/DaduzPrinterProfile.h"
#include "print/runs/DaduzPrinterRoute.h"
#include "print/jobs/PrinterDescription.h"

namespace daduz {

// One printer as the print screens offer it: a system queue and what is known about
// printing labels on it. A value; made fresh for every listing.
struct PrintTarget {
    PrinterDescription Printer;
    bool Direct = false;  // a label printer sent raw commands; else a sheet printer sent a PDF
    std::optional<DaduzPrinterProfile> Saved;  // the queue's stored profile, when it fits
    std::optional<double> MaxWidthMm;          // widest label across, from the known model
    std::string Turn = "auto";                 // "yes", "no", anything else: by size
    bool Office = false;                       // the known model is a sheet printer
    // Speed (ips) and density for one print, over the profile's.
    std::optional<std::pair<int32_t, int32_t>> JobQuality;

    const std::string& Queue() const { return Printer.Queue; }

    static bool Same(const DaduzPrinterProfile& profile, double w, double h);
    // The label is the stored size turned by a quarter.
    static bool RollSideways(const PrintTarget& target, double w, double h);
    static bool Turned(const PrintTarget& target, double w, double h);
    // The route for one label size: the stored profile, or the known model's default, at
    // that size (turned when it should be) and with the job's quality. PRINTER_PROFILE when
    // the result does not validate.
    static DaduzPrinterRoute Route(const PrintTarget& target, double w, double h);

    // Missing widths are equal, and so are two NaN widths.
    bool operator==(const PrintTarget& other) const;
};

}  // namespace daduz
