#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "print/jobs/DaduzPrinterProfile.h"
#include "print/jobs/MonoRaster.h"
#include "render/scene/Scene.h"

namespace daduz {

// A label as the bytes of one raw TSPL or ZPL job: the whole label travels as one 1-bit
// picture; no printer fonts or printer barcodes are used.
class DaduzPrinterJob {
  public:
    using LineWriter = std::function<void(std::string_view line)>;

    // The label drawn on white at the profile's resolution, thresholded at 128 with the
    // scene's tints screened, and cut to the profile's dots. PRINTER_PROFILE from
    // validation, or "daduz size differs from the profile" when a side of the scene is more
    // than 0.5 mm off the profile (before anything is drawn); RASTER_CAP "daduz raster larger
    // than the profile" when the picture is more than two dots larger.
    static MonoRaster Raster(const Scene& scene, const DaduzPrinterProfile& profile);
    // Raster's checks before drawing: the profile's validation and the scene's size.
    static void CheckScene(const Scene& scene, const DaduzPrinterProfile& profile);
    // Raster's steps after drawing: the scene's picture (BGRA on white at the profile's
    // resolution) thresholded with its tints and cut to the profile's dots.
    static MonoRaster FromPicture(const Scene& scene, const DaduzPrinterProfile& profile,
                                  std::span<const uint8_t> pixels, int32_t width, int32_t height,
                                  int32_t stride);
    // FromPicture's last step: the 1-bit picture cut to the profile's dots, RASTER_CAP when
    // it is more than two dots larger.
    static MonoRaster FitToProfile(const MonoRaster& raster, const DaduzPrinterProfile& profile);
    // The composited colours of the scene's flat tinted fills (luminance 16..244).
    // InvalidDataError for a fill colour that is not hexadecimal.
    static TintSet Tints(const Scene& scene);

    // One TSPL job: set-up lines when asked, CLS, the BITMAP and PRINT 1,copies.
    // PRINTER_PROFILE (validation, then "language"), PRINT_COPIES outside 1..9,999,
    // RASTER_CAP "image larger than label".
    static std::vector<uint8_t> Tspl(const DaduzPrinterProfile& profile, const MonoRaster& raster,
                                     int32_t copies, bool setup);
    // One ZPL job with the raster as ^GFA hexadecimal. PRINTER_PROFILE (validation, then
    // "language"), PRINT_COPIES outside 1..99,999,999, RASTER_CAP "image larger than label".
    static std::vector<uint8_t> ZplRaster(const DaduzPrinterProfile& profile,
                                          const MonoRaster& raster, int32_t copies);
    // The TSPL set-up lines, without line ends: SIZE, the media line, DIRECTION,
    // REFERENCE, DENSITY, SPEED.
    static void Setup(const DaduzPrinterProfile& profile, const LineWriter& line);
    // Millimetres in printer commands: invariant "0.###" (58, 2.5, 1.235).
    static std::string N(double value);
};

}  // namespace daduz
