#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "print/jobs/DaduzPrinterProfile.h"
#include "print/jobs/MonoRaster.h"
#include "render/scene/Scene.h"

namespace daduz {

// The test label a user prints to check size, gap and orientation: a frame 1.5 mm inside
// the edges (cut edges show), a filled square in the top-left corner (an upside-down label
// shows), a millimetre ruler and a GS1 DataMatrix, sized to the label of a profile.
class PrinterTestDaduz {
  public:
    static constexpr double kPointsPerMm = 72.0 / 25.4;
    static constexpr const char* kGs1 = "(01)04600000000008(21)ABC123(93)Ab1c";

    // The label of `widthMm` × `heightMm` as a scene named "printer-test-label": the paths
    // "frame", "corner", "ticks" (labels at least 18 × 14 mm) and "dm" (only where the code
    // fits), filled black, in that drawing order.
    static daduz::Scene Scene(double widthMm, double heightMm);
    // The test label of the profile's size as the printer's 1-bit picture. PRINTER_PROFILE
    // from validation.
    static MonoRaster Raster(const DaduzPrinterProfile& profile);
    // One job of one copy in the profile's language (TSPL with its set-up lines).
    static std::vector<uint8_t> Commands(const DaduzPrinterProfile& profile);

    // A rectangle in millimetres as SVG path text in points, "0.####" invariant numbers.
    static std::string RectPath(double x, double y, double width, double height);
};

}  // namespace daduz
