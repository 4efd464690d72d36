#pragma once

// The network label printer the print benchmarks send to: its profile and rate.
#include "print/jobs/DaduzPrinterProfile.h"

namespace daduz::bench {

// 58 × 40 mm with a 3 mm gap at 8 ips: 43 mm a label at 203.2 mm/s.
inline DaduzPrinterProfile NetworkLabelProfile() {
    DaduzPrinterProfile p;
    p.Id = "bench";
    p.Dpi = 203;
    p.DaduzWidthMm = 58;
    p.DaduzHeightMm = 40;
    p.Media = MediaSensing::Gap;
    p.GapMm = 3;
    p.SpeedIps = 8;
    return p;
}

// Labels a second at that speed.
inline double PrinterRate() {
    return 8 * 25.4 / 43.0;
}

}  // namespace daduz::bench
