// Our ZPL drawn by zpl-renderer-js, a ZPL renderer from the npm registry, and the barcodes
// in its picture read by zxing-cpp.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/culture/PrintClock.h"
#include "core/json/ValueRules.h"
#include "print/jobs/DaduzPrinterJob.h"
#include "print/PrintTestSupport.h"
#include "render/SceneBuildSupport.h"

namespace daduz {
namespace {

// An 8-bit grey picture, stored row by row without padding: pixel (x, y) is at y * Width + x.
struct Grey {
    int Width = 0;
    int Height = 0;
    std::vector<uint8_t> Pixels;
};

// Uses libpng's simplified reading: the version must be set before the header is read, and the
// format before PNG_IMAGE_SIZE, which computes the buffer from it. The row stride of 0 asks for
// tightly packed rows. Either step failing throws with libpng's message.
Grey ReadPng(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        throw std::runtime_error(std::string("libpng: ") + image.message);
    }
    image.format = PNG_FORMAT_GRAY;
    Grey out{int(image.width), int(image.height), std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, out.Pixels.data(), 0, nullptr)) {
        throw std::runtime_error(std::string("libpng: ") + image.message);
    }
    return out;
}

// Single quotes keep the shell from splitting at spaces or expanding $. The text itself must
// contain no single quote.
std::string Quoted(const std::string& text) {
    return "'" + text + "'";
}

// The parameter is the resolution in dpi. The clock is fixed because the date is part of the Data
// Matrix text expected below. A missing renderer is a fatal failure in SetUp, which skips the test
// body, while TearDown still releases the clock.
class ZplRendererTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        PrintClock::FixForTesting(PrintMoment::Of(2026, 3, 14, 9, 30, 0, 180));
        // scripts/install-deps puts the renderer there.
        ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(DADUZ_ZPL_RENDERER_DIR) /
                                            "node_modules/zpl-renderer-js/package.json"))
            << "zpl-renderer-js is missing: run scripts/install-deps";
    }
    void TearDown() override { PrintClock::FixForTesting(std::nullopt); }
};

TEST_P(ZplRendererTest, SampleLabelDecodesFromTheRenderersPicture) {
    const int dpi = GetParam();
    JsonValue doc = test::ReadLabel("sample-label.qx");
    // The counter's 42 comes back as 000042 at the end of the Data Matrix text, and the fixed
    // date, 14 March 2026, as 260314 before it.
    Scene scene =
        SceneBuilder([](const JsonValue&) { return int64_t{42}; }).Build(doc, &test::Shaper());
    DaduzPrinterProfile profile = test::Example(PrinterLanguage::Zpl);
    profile.Dpi = dpi;
    const MonoRaster raster = DaduzPrinterJob::Raster(scene, profile);
    const auto job = DaduzPrinterJob::ZplRaster(profile, raster, 1);

    const auto folder = std::filesystem::path(DADUZ_BUILD_DIR) / "print-zpl-renderer";
    std::filesystem::create_directories(folder);
    const auto zpl = folder / ("sample-" + std::to_string(dpi) + ".zpl");
    const auto png = folder / ("sample-" + std::to_string(dpi) + ".png");
    // A picture left by an earlier run must not be taken for this one's. The resolution in the
    // file names keeps the two instances apart.
    std::filesystem::remove(png);
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the renderer opens it.
    std::ofstream(zpl, std::ios::binary)
        .write(reinterpret_cast<const char*>(job.data()), std::streamsize(job.size()));
    // Dots per millimetre as the renderer takes them: 8 for 203 dpi, 12 for 300.
    const int dpmm = dpi == 203 ? 8 : 12;
    const std::string command = "NODE_PATH=" + Quoted(DADUZ_ZPL_RENDERER_DIR "/node_modules") +
                                " node " + Quoted(DADUZ_ZPL_RENDER_SCRIPT) + " " +
                                Quoted(zpl.string()) + " 58 40 " + std::to_string(dpmm) + " " +
                                Quoted(png.string()) + " 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const Grey picture = ReadPng(png);
    // Only a lower bound is asked for: 58 mm at 12 dots a millimetre are 696 dots, against about
    // 685 at 300 dpi.
    ASSERT_GE(picture.Width, profile.WidthDots() - 2);
    ASSERT_GE(picture.Height, profile.HeightDots() - 2);

    // At its 8 dots a millimetre the renderer draws the ^GFA picture as our raster, dot for
    // dot; at 12 its picture is not the 300 dpi grid, and only the symbols are compared.
    if (dpi == 203) {
        int differing = 0;
        for (int y = 0; y < raster.Height(); ++y) {
            for (int x = 0; x < raster.Width(); ++x) {
                // Rows are stepped by the picture's own width, which may differ from the raster's.
                // Grey below 128 counts as black.
                const bool black = picture.Pixels[size_t(y) * picture.Width + x] < 128;
                differing += raster.Black(x, y) != black;
            }
        }
        EXPECT_EQ(differing, 0);
    }

    // Each symbol is sought in its element's box with 2 mm added on every side: the origin moves
    // back by 2 and the size grows by 4. An element at 10 mm starts at int(8 * 7.99) = 63 dots at
    // 203 dpi. The window is then clamped to the picture, so an element near an edge is never read
    // outside it.
    const double dots = dpi / 25.4;
    const struct {
        ZXing::BarcodeFormat format;
        const char* text;
        size_t element;
    } symbols[] = {
        {ZXing::BarcodeFormat::DataMatrix, "01046012345678931126031421000042", 3},
        {ZXing::BarcodeFormat::Code128, "ART-58040-17", 4},
    };
    for (const auto& s : symbols) {
        const JsonValue& e = test::At(doc, s.element);
        const auto at = [&](const char* key, double grow) {
            return int((ValueRules::N(e, key) + grow) * dots);
        };
        const int x = std::max(at("xMM", -2), 0);
        const int y = std::max(at("yMM", -2), 0);
        const int w = std::min(at("widthMM", 4), picture.Width - x);
        const int h = std::min(at("heightMM", 4), picture.Height - y);
        EXPECT_EQ(test::Decode(picture.Pixels, picture.Width, x, y, w, h, s.format),
                  std::vector<std::string>{s.text})
            << dpi << " dpi: " << png;
    }
}

// A further resolution needs its own dots per millimetre in the test, where anything but 203 is
// taken as 12.
INSTANTIATE_TEST_SUITE_P(Dpi, ZplRendererTest, ::testing::Values(203, 300));

}  // namespace
}  // namespace daduz
