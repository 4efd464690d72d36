/*
 * Builds a test label from filled rectangles and turns it into printer commands. Commands asks
 * Raster for the picture, and Raster checks the profile before it has Scene lay the label out at
 * the profile's size. Layout is in millimetres; RectPath converts each shape to points.
 */
#include "print/jobs/PrinterTestDaduz.h"

#include <algorithm>
#include <memory>

#include "barcode/Zint.h"
#include "core/base/TextForms.h"
#include "core/culture/RussianCulture.h"
#include "print/jobs/DaduzPrinterJob.h"

namespace daduz {

namespace {

constexpr const char* kBlack = "#ff000000";

// "0.####" in the invariant culture: the Russian form's comma is the only difference.
std::string Invariant(double value) {
    std::string text = RussianCulture::Number(value, 4, true);
    std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

void Add(std::vector<ScenePath>& paths, std::vector<std::string>& order, const char* id,
         const char* kind, std::string svg) {
    // The path and its id are added together, so the drawing order names every path once, in the
    // order of the calls.
    paths.push_back(ScenePath{id, kind, SvgPathData(std::move(svg)), 0, std::string(kBlack), false});
    order.emplace_back(id);
}

}  // namespace

std::string PrinterTestDaduz::RectPath(double x, double y, double width, double height) {
    const double k = kPointsPerMm;
    // Only three sides are written and Z closes the fourth: 0, 0, 25.4, 12.7 gives "M0
    // 0h72v36h-72Z".
    return "M" + Invariant(x * k) + " " + Invariant(y * k) + "h" + Invariant(width * k) + "v" +
           Invariant(height * k) + "h" + Invariant(-width * k) + "Z";
}

daduz::Scene PrinterTestDaduz::Scene(double w, double h) {
    std::vector<ScenePath> paths;
    std::vector<std::string> order;

    // Top, bottom, left and right bars, 0.5 mm thick; the bottom one starts at h - 2 so that its
    // outer edge lies 1.5 mm from the cut.
    Add(paths, order, "frame", "rect",
        RectPath(1.5, 1.5, w - 3, 0.5) + RectPath(1.5, h - 2, w - 3, 0.5) +
            RectPath(1.5, 1.5, 0.5, h - 3) + RectPath(w - 2, 1.5, 0.5, h - 3));

    // A 12 mm high label gets a 3 mm square, a 40 mm one stops at 5 mm.
    const double corner = std::clamp(h / 4, 2.0, 5.0);
    Add(paths, order, "corner", "rect", RectPath(3, 3, corner, corner));

    if (h >= 14 && w >= 18) {
        std::string ticks;
        for (int i = 0; i <= 10; ++i) {
            // Ticks 0, 5 and 10 are 4 mm tall, the others 2 mm, all ending 3 mm above the bottom
            // edge.
            const double tall = i % 5 == 0 ? 4 : 2;
            ticks += RectPath(3 + i, h - 3 - tall, 0.25, tall);
        }
        Add(paths, order, "ticks", "rect", std::move(ticks));
    }

    const BarcodeRecord code = Zint::Encode("gs1DataMatrix", kGs1, true, 0.5, 1000, 1000);
    const double side = code.EngineWidth() * 0.25;
    // Leaves at least 3 mm above and below the code, and 4 mm between it and the corner square: x0
    // is then at least corner + 7, while the square ends at corner + 3.
    if (side <= h - 6 && side <= w - corner - 10) {
        const double x0 = w - 3 - side;
        const double y0 = (h - side) / 2;
        std::string dm;
        for (const VectorRect& r : code.Rects()) {
            dm += RectPath(x0 + 0.25 * r.X, y0 + 0.25 * r.Y, 0.25 * r.W, 0.25 * r.H);
        }
        Add(paths, order, "dm", "barcode", std::move(dm));
    }

    daduz::Scene::Members m;
    m.Digest = "printer-test-label " + Invariant(w) + "x" + Invariant(h);
    m.WidthPt = w * kPointsPerMm;
    m.HeightPt = h * kPointsPerMm;
    m.Paths = std::make_shared<const std::vector<ScenePath>>(std::move(paths));
    // Empty lists, not null pointers: the code is already drawn as the ordinary path "dm".
    m.Glyphs = std::make_shared<const std::vector<GlyphRecord>>();
    m.Codes = std::make_shared<const std::vector<BarcodeRecord>>();
    m.Order = std::make_shared<const std::vector<std::string>>(std::move(order));
    return daduz::Scene(std::move(m));
}

MonoRaster PrinterTestDaduz::Raster(const DaduzPrinterProfile& profile) {
    DaduzPrinterProfile::Validate(profile);
    daduz::Scene scene = Scene(profile.DaduzWidthMm, profile.DaduzHeightMm);
    return DaduzPrinterJob::Raster(scene, profile);  // the scene is released on every path
}

std::vector<uint8_t> PrinterTestDaduz::Commands(const DaduzPrinterProfile& profile) {
    const MonoRaster raster = Raster(profile);
    if (profile.Language == PrinterLanguage::Zpl) {
        return DaduzPrinterJob::ZplRaster(profile, raster, 1);
    }
    return DaduzPrinterJob::Tspl(profile, raster, 1, true);
}

}  // namespace daduz
