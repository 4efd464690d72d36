// Built labels as TSPL and ZPL jobs, read back the way a printer would: the BITMAP and
// ^GFA payloads parsed into PBM pictures and their barcodes decoded by zxing-cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/culture/PrintClock.h"
#include "core/json/ValueRules.h"
#include "print/jobs/DaduzPrinterJob.h"
#include "print/PrintTestSupport.h"
#include "render/SceneBuildSupport.h"

namespace daduz {
namespace {

using ZXing::BarcodeFormat;

// A marking code as the marking system issues it: GTIN, serial, key id and signature.
constexpr const char* kMarkingValue =
    "(01)04601234567893(21)5Abc1234567xy(91)EE06(92)"
    "dGhpcyBpcyBub3QgYSByZWFsIHNpZ25hdHVyZQ0KAAB=";
// What the decoder returns for kMarkingValue: the brackets are gone and a 0x1D separator ends
// fields 21 and 91, whose length varies. Field 01 has a fixed length and the last field ends the
// symbol, so neither needs one. The literal is split after each \x1D because a hex escape would
// swallow the digits that follow.
constexpr const char* kMarkingRead =
    "0104601234567893215Abc1234567xy\x1D"
    "91EE06\x1D"
    "92dGhpcyBpcyBub3QgYSByZWFsIHNpZ25hdHVyZQ0KAAB=";

// The parameter is the resolution in dpi, so each test runs once for every value in the suite at
// the end.
class JobReadBackTest : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        // The sample's DataMatrix carries the date 260314; with a running clock its expected text
        // would be right on one day only.
        PrintClock::FixForTesting(PrintMoment::Of(2026, 3, 14, 9, 30, 0, 180));
    }
    // The clock is shared beyond this fixture, so it is released for the tests that follow.
    void TearDown() override { PrintClock::FixForTesting(std::nullopt); }

    static Scene Build(const JsonValue& document) {
        // The callback answers 42 on every call, which keeps built values the same from run to
        // run.
        return SceneBuilder([](const JsonValue&) { return int64_t{42}; })
            .Build(document, &test::Shaper());
    }

    // The label as both jobs, each parsed back and decoded; the PBMs are kept beside the
    // test's output for a look.
    struct Symbol {
        BarcodeFormat format;
        std::string text;
        // Points into the caller's document, which must outlive the check and gain no elements
        // meanwhile.
        const JsonValue* element;  // read within its frame and 3 mm around it
    };

    static void ExpectSymbols(const Scene& scene, double widthMm, double heightMm, int dpi,
                              const std::vector<Symbol>& symbols, const std::string& name) {
        DaduzPrinterProfile tspl = test::Example();
        tspl.Dpi = dpi;
        tspl.DaduzWidthMm = widthMm;
        tspl.DaduzHeightMm = heightMm;
        // One raster feeds all three jobs, as the profiles differ only in language and bit
        // polarity. ParseTspl gets the same polarity as the profile, or its picture would come
        // back inverted.
        const MonoRaster raster = DaduzPrinterJob::Raster(scene, tspl);
        EXPECT_EQ(raster.Width(), tspl.WidthDots());
        EXPECT_EQ(raster.Height(), tspl.HeightDots());
        DaduzPrinterProfile zpl = tspl;
        zpl.Language = PrinterLanguage::Zpl;
        DaduzPrinterProfile oneIsBlack = tspl;
        oneIsBlack.TsplBitmapOneIsBlack = true;
        const std::pair<const char*, test::Picture> pictures[] = {
            {"tspl", test::ParseTspl(DaduzPrinterJob::Tspl(tspl, raster, 1, true), false)},
            {"tspl-one", test::ParseTspl(DaduzPrinterJob::Tspl(oneIsBlack, raster, 1, true), true)},
            {"zpl", test::ParseZpl(DaduzPrinterJob::ZplRaster(zpl, raster, 1))},
        };
        const auto folder = std::filesystem::path(DADUZ_BUILD_DIR) / "print-readback";
        // An output stream does not create folders, and this call accepts one that already exists.
        std::filesystem::create_directories(folder);
        for (const auto& [language, picture] : pictures) {
            const std::string pbm = test::Pbm(picture);
            const auto file = folder / (name + "-" + std::to_string(dpi) + "-" + language + ".pbm");
            std::ofstream(file, std::ios::binary).write(pbm.data(), std::streamsize(pbm.size()));
            int w = 0, h = 0;
            const int margin = 40;
            const auto grey = test::GreyOfPbm(pbm, margin, w, h);
            const double dots = dpi / 25.4;
            for (const auto& s : symbols) {
                // Turns millimetres into dots, rounding down for positive values. At 203 dpi an
                // element at x 3 mm and 34 mm wide starts at (3 - 3) mm, so 0 + 40 margin = 40,
                // and spans 34 + 6 = 40 mm, or 319 dots.
                const auto at = [&](const char* key, double grow) {
                    return int((ValueRules::N(*s.element, key) + grow) * dots);
                };
                const int x = std::max(at("xMM", -3) + margin, 0);
                const int y = std::max(at("yMM", -3) + margin, 0);
                // Clipped so that the window does not run past the picture's edge.
                const int cw = std::min(at("widthMM", 6), w - x);
                const int ch = std::min(at("heightMM", 6), h - y);
                const auto found = test::Decode(grey, w, x, y, cw, ch, s.format);
                // Comparing whole lists fails on a missed symbol and also on a second one of the
                // same format in the window.
                EXPECT_EQ(found, std::vector<std::string>{s.text})
                    << name << " " << language << " at " << dpi << " dpi: " << file;
            }
        }
    }
};

TEST_P(JobReadBackTest, SampleLabel) {
    JsonValue doc = test::ReadLabel("sample-label.qx");
    Scene scene = Build(doc);
    ASSERT_EQ(scene.Codes().size(), 2u);
    ASSERT_EQ(scene.Codes()[0].Payload(), "[01]04601234567893[11]260314[21]000042");
    ASSERT_EQ(scene.Codes()[1].Payload(), "ART-58040-17");
    ExpectSymbols(
        scene, 58, 40, GetParam(),
        {{BarcodeFormat::DataMatrix, "01046012345678931126031421000042", &test::At(doc, 3)},
         {BarcodeFormat::Code128, "ART-58040-17", &test::At(doc, 4)}},
        "sample");
}

// The sample label grown by 22 mm: its Code 128 moved down, an EAN-13 in its place and a
// marking code of 0.25 mm modules instead of its DataMatrix.
JsonValue MarkingLabel(double& modules) {
    JsonValue doc = test::ReadLabel("sample-label.qx");
    doc.Find("daduz")->Set("heightMM", JsonValue::Number(62));
    JsonValue& frame = test::At(doc, 0);
    frame.Set("heightMM", JsonValue::Number(60));
    JsonValue& matrix = test::At(doc, 3);
    matrix.Set("barcodeValue", JsonValue::String(kMarkingValue));
    // A copy, taken before the original moves down, so the new element inherits the remaining
    // properties of the Code 128.
    JsonValue ean = test::At(doc, 4);
    ean.Set("id", JsonValue::String("0f4e3c1a-5a1e-4c2b-9a53-2a1f0c6d7e81"));
    ean.Set("kind", JsonValue::String("ean13"));
    ean.Set("barcodeValue", JsonValue::String("4601234567893"));
    ean.Set("xMM", JsonValue::Number(3));
    ean.Set("yMM", JsonValue::Number(21));
    ean.Set("widthMM", JsonValue::Number(34));
    ean.Set("heightMM", JsonValue::Number(18));
    test::At(doc, 4).Set("yMM", JsonValue::Number(42));
    // Pushed last, it becomes element 5 and the third code, and the test relies on both.
    // References into the elements may not survive a push, so the code below looks them up again.
    test::Elements(doc).Push(std::move(ean));
    // The symbol's size in modules, then its frame at 0.25 mm a module.
    {
        // The module count depends on the encoded value, so the label is composed once just to
        // learn it. 26 modules would give a frame of 6.5 mm.
        Scene probe = test::Compose(doc);
        const auto& code = probe.Codes().at(0);
        modules = code.EngineWidth() / 2;
    }
    test::At(doc, 3).Set("widthMM", JsonValue::Number(modules * 0.25));
    test::At(doc, 3).Set("heightMM", JsonValue::Number(modules * 0.25));
    return doc;
}

TEST_P(JobReadBackTest, MarkingCodeEanAndCode128) {
    double modules = 0;
    JsonValue doc = MarkingLabel(modules);
    EXPECT_GE(modules, 26);
    Scene scene = Build(doc);
    ASSERT_EQ(scene.Codes().size(), 3u);
    EXPECT_EQ(scene.Codes()[2].Payload(), "4601234567893");
    ExpectSymbols(scene, 58, 62, GetParam(),
                  {{BarcodeFormat::DataMatrix, kMarkingRead, &test::At(doc, 3)},
                   {BarcodeFormat::EAN13, "4601234567893", &test::At(doc, 5)},
                   {BarcodeFormat::Code128, "ART-58040-17", &test::At(doc, 4)}},
                  "marking");
}

INSTANTIATE_TEST_SUITE_P(Dpi, JobReadBackTest, ::testing::Values(203, 300));

}  // namespace
}  // namespace daduz
