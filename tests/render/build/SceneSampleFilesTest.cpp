// The sample label as the example program writes it: PNG and SVG files, checked by
// pngcheck and by rsvg-convert, whose rendering zxing reads back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "core/base/Base64.h"
#include "core/culture/PrintClock.h"
#include "core/document/DocumentFields.h"
#include "render/SceneBuildSupport.h"
#include "render/budget/OperationBudget.h"
#include "render/draw/SceneExport.h"
#include "render/raster/RasterAsset.h"

namespace daduz {
namespace {

// The stream is a temporary, so the file is flushed and closed when the statement ends. The tools
// started afterwards depend on that to read whole files.
void Write(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

TEST(SceneSampleFiles, PngAndSvgOfTheNumberedSampleRead) {
    // The clock must be fixed before Build, since the expected Data Matrix text holds the day. It
    // is released right after, so that later tests in the process see the real time.
    PrintClock::FixForTesting(PrintMoment::Of(2026, 3, 14, 9, 30, 0, 180));
    const JsonValue doc = test::ReadLabel("sample-label.qx");
    Scene scene =
        SceneBuilder([](const JsonValue&) { return int64_t{7}; }).Build(doc, &test::Shaper());
    PrintClock::FixForTesting(std::nullopt);

    // The process id keeps test runs going on at the same time out of each other's files.
    const auto dir =
        std::filesystem::temp_directory_path() / ("daduz-sample-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    Write(dir / "label.png", SceneExport::Raster(scene, 300, false));
    Write(dir / "label.svg", SceneExport::SVG(scene));
    EXPECT_EQ(std::system(("pngcheck -q " + (dir / "label.png").string()).c_str()), 0);
    // An assertion, because the rest of the test reads the picture this command writes.
    ASSERT_EQ(std::system(("rsvg-convert --dpi-x 300 --dpi-y 300 -b white -o " +
                           (dir / "rsvg.png").string() + " " + (dir / "label.svg").string())
                              .c_str()),
              0);
    // Decode rsvg's picture with our own decoder and read its symbols.
    JsonValue picture = JsonValue::MakeObject();
    picture.Set("imageBase64", JsonValue::String(Base64::Encode(test::Bytes(dir / "rsvg.png"))));
    picture.Set("imageMime", JsonValue::String("image/png"));
    OperationBudget budget;
    auto asset = RasterAsset::Decode(picture, budget);
    Bitmap bitmap(asset->Width(), asset->Height(), true);
    // Copies the whole buffer at once, which needs both sides to have the same size and row
    // layout. The asset can be disposed of once its pixels are here.
    std::memcpy(bitmap.Pixels(), asset->Pixels(), size_t(bitmap.ByteCount()));
    asset->Dispose();
    // Pixels per millimetre at the 300 dpi given to rsvg-convert, about 11.81, so 38 mm becomes
    // pixel 448. Each read looks at one part of the label, so it finds its own symbol.
    const double mm = 300 / 25.4;
    // The text ends in 21 and 000007: the counter callback answered 7 and the label pads it to six
    // digits. The six digits after 11 are the day the clock was fixed to.
    EXPECT_EQ(test::ReadIn(bitmap, ZXing::BarcodeFormat::DataMatrix, int(38 * mm), int(1 * mm),
                           int(19 * mm), int(19 * mm)),
              "01046012345678931126031421000007");
    EXPECT_EQ(test::ReadIn(bitmap, ZXing::BarcodeFormat::Code128, 0, int(19 * mm), bitmap.Width(),
                           int(20 * mm)),
              "ART-58040-17");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace daduz
