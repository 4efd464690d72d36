/*
 * Checks the printer's test label from its smallest piece to the finished job. RectPath is
 * compared with literal path text first, and the layout tests then use it to state where the
 * frame, corner square, ticks and code must stand. Sizes go in as millimetres and come out as
 * points. The last tests go through the profile instead: its job bytes are parsed back into a
 * picture and the code in it is decoded, and a bad profile must be refused.
 */
#include "print/jobs/PrinterTestDaduz.h"

#include <gtest/gtest.h>


#include "print/PrintTestSupport.h"
#include "barcode/Zint.h"
#include "print/jobs/DaduzPrinterJob.h"

namespace daduz {
namespace {

// What the decoder must return, with the GS1 group separator 0x1D as a real character. The literal
// is split after \x1D because a hex escape takes every hex digit that follows, and "93Ab1c" would
// be swallowed by it.
constexpr const char* kRead = "010460000000000821ABC123\x1D" "93Ab1c";

// Keeps the order of the paths and any repeated id, so comparing the result with a list checks
// presence, order and count at once.
std::vector<std::string> Ids(const Scene& scene) {
    std::vector<std::string> ids;
    for (const ScenePath& p : scene.Paths()) {
        ids.push_back(p.ElementId);
    }
    return ids;
}

// Gives the first path with this id, or null if the scene has none. The pointer leads into the
// scene, so it may be followed only while that scene lives.
const ScenePath* Path(const Scene& scene, const std::string& id) {
    for (const ScenePath& p : scene.Paths()) {
        if (p.ElementId == id) {
            return &p;
        }
    }
    return nullptr;
}

// A millimetre is 72/25.4 points. 1.5 mm is 4.25197, written 4.252 with the trailing zero dropped,
// and 10 mm is 28.34646, written 28.3465. The path moves to the top left corner and goes right,
// down and back left by relative steps, and Z draws the left side.
TEST(PrinterTestDaduzTest, RectanglesAreWrittenInPointsWithInvariantNumbers) {
    EXPECT_EQ(PrinterTestDaduz::RectPath(1.5, 1.5, 10, 0.5), "M4.252 4.252h28.3465v1.4173h-28.3465Z");
    EXPECT_EQ(PrinterTestDaduz::RectPath(0, 0, 1, 1), "M0 0h2.8346v2.8346h-2.8346Z");
}

// The expected corner squares agree with a quarter of the height kept between 2 and 5 mm: 10 / 4 =
// 2.5, while 6 / 4 = 1.5 is raised to 2 and 40 / 4 = 10 is cut to 5. The width of 17 mm does not
// shrink the square.
TEST(PrinterTestDaduzTest, PartsFollowTheLabelSize) {
    struct Case {
        double w, h;
        std::vector<std::string> ids;
        double corner;
    } cases[] = {
        {30, 20, {"frame", "corner", "ticks", "dm"}, 5},
        {58, 10, {"frame", "corner"}, 2.5},   // too low for ticks and the code
        {17, 40, {"frame", "corner"}, 5},     // too narrow for ticks; the code leaves no room
        {58, 40, {"frame", "corner", "ticks", "dm"}, 5},
        {20, 6, {"frame", "corner"}, 2},      // the corner square never goes under 2 mm
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Scene scene = PrinterTestDaduz::Scene(c.w, c.h);
        EXPECT_EQ(Ids(scene), c.ids);
        // Order() is a pointer and may be null, so the fatal check has to come before it is
        // followed. The drawing order must equal the order of the paths.
        ASSERT_NE(scene.Order(), nullptr);
        EXPECT_EQ(*scene.Order(), c.ids);
        EXPECT_NEAR(scene.WidthPt(), c.w * 72 / 25.4, 1e-9);
        EXPECT_NEAR(scene.HeightPt(), c.h * 72 / 25.4, 1e-9);
        EXPECT_TRUE(scene.Glyphs().empty());
        EXPECT_TRUE(scene.Codes().empty());
        EXPECT_EQ(Path(scene, "corner")->Svg.Text(), PrinterTestDaduz::RectPath(3, 3, c.corner, c.corner));
        for (const ScenePath& p : scene.Paths()) {
            EXPECT_EQ(p.Color, "#ff000000");
            EXPECT_EQ(p.StrokeWidth, 0);
            // The bars of the frame overlap at its corners. Under the even-odd rule those overlaps
            // would turn white; filled by winding they stay black.
            EXPECT_FALSE(p.EvenOdd);
            EXPECT_EQ(p.Kind, p.ElementId == "dm" ? "barcode" : "rect");
        }
    }
    // On 30 x 20 mm the frame keeps 1.5 mm from each edge: its bars are 30 - 3 = 27 and 20 - 3 =
    // 17 mm long, the lower one starts at 20 - 1.5 - 0.5 = 18 and the right one at 30 - 1.5 - 0.5
    // = 28.
    Scene label = PrinterTestDaduz::Scene(30, 20);
    EXPECT_EQ(Path(label, "frame")->Svg.Text(),
              PrinterTestDaduz::RectPath(1.5, 1.5, 27, 0.5) + PrinterTestDaduz::RectPath(1.5, 18, 27, 0.5) +
                  PrinterTestDaduz::RectPath(1.5, 1.5, 0.5, 17) + PrinterTestDaduz::RectPath(28, 1.5, 0.5, 17));
    // Eleven ticks, long ones at 0, 5 and 10 mm, standing on the line 3 mm above the bottom.
    EXPECT_EQ(Path(label, "ticks")->Svg.Text().rfind(PrinterTestDaduz::RectPath(3, 13, 0.25, 4), 0), 0u);
    // The short tick at 1 mm starts at 15 and is 2 mm high, the long ones start at 13 and are 4 mm
    // high, so all end at 17. The tick for 10 mm stands at 3 + 10 = 13.
    EXPECT_NE(Path(label, "ticks")->Svg.Text().find(PrinterTestDaduz::RectPath(4, 15, 0.25, 2)), std::string::npos);
    EXPECT_NE(Path(label, "ticks")->Svg.Text().find(PrinterTestDaduz::RectPath(13, 13, 0.25, 4)), std::string::npos);
}

// The code is there only while its side fits the height less 6 mm and the width beside the
// corner square and 10 mm, and then stands 3 mm from the right edge, centred vertically.
TEST(PrinterTestDaduzTest, TheCodeAppearsExactlyWhenItFits) {
    const BarcodeRecord code = Zint::Encode("gs1DataMatrix", PrinterTestDaduz::kGs1, true, 0.5, 1000, 1000);
    // One engine unit is drawn 0.25 mm wide, so the side follows from the encoder's own result and
    // the limits below move with it.
    const double side = code.EngineWidth() * 0.25;
    ASSERT_GT(side, 5);
    // One dimension is kept ample while the other is tried at its limit and 0.01 mm under it. At
    // 40 mm high the corner square is 5 mm, hence 5 + 10 = 15 mm beside the code. These scenes are
    // temporaries, so the returned pointers are only tested for null.
    EXPECT_TRUE(Path(PrinterTestDaduz::Scene(100, 6 + side), "dm"));
    EXPECT_FALSE(Path(PrinterTestDaduz::Scene(100, 6 + side - 0.01), "dm"));
    EXPECT_TRUE(Path(PrinterTestDaduz::Scene(15 + side, 40), "dm"));
    EXPECT_FALSE(Path(PrinterTestDaduz::Scene(15 + side - 0.01, 40), "dm"));

    const Scene scene = PrinterTestDaduz::Scene(58, 40);
    const ScenePath* dm = Path(scene, "dm");
    ASSERT_NE(dm, nullptr);
    const VectorRect& first = code.Rects().front();
    const double x0 = 58 - 3 - side;
    const double y0 = (40 - side) / 2;
    // Only the start of the path is compared: the code's first rectangle, scaled to millimetres
    // and shifted to the expected top left corner, fixes both place and scale.
    EXPECT_EQ(dm->Svg.Text().rfind(PrinterTestDaduz::RectPath(x0 + 0.25 * first.X, y0 + 0.25 * first.Y,
                                                              0.25 * first.W, 0.25 * first.H),
                                   0),
              0u);
}

// Drawn at 203 dpi and encoded as TSPL and ZPL, the code reads back with zxing-cpp.
TEST(PrinterTestDaduzTest, TheJobsCarryAReadableCode) {
    for (PrinterLanguage language : {PrinterLanguage::Tspl, PrinterLanguage::Zpl}) {
        DaduzPrinterProfile profile = test::Example(language);
        const std::vector<uint8_t> job = PrinterTestDaduz::Commands(profile);
        const test::Picture picture = language == PrinterLanguage::Tspl
                                          ? test::ParseTspl(job, profile.TsplBitmapOneIsBlack)
                                          : test::ParseZpl(job);
        // Rows are padded to whole bytes: 461 dots would need 8 - 5 = 3 more. The outer remainder
        // turns 8 into 0 when the width already divides by 8, as 464 does.
        EXPECT_EQ(picture.Width, profile.WidthDots() + (8 - profile.WidthDots() % 8) % 8);
        int w = 0;
        int h = 0;
        const auto grey = test::GreyOfPbm(test::Pbm(picture), 16, w, h);
        EXPECT_EQ(test::Decode(grey, w, 0, 0, w, h, ZXing::BarcodeFormat::DataMatrix),
                  std::vector<std::string>{kRead});
        const std::string text = test::Text(job);
        if (language == PrinterLanguage::Tspl) {
            EXPECT_EQ(text.rfind("SIZE 58 mm,40 mm\r\n", 0), 0u) << text.substr(0, 40);
            EXPECT_NE(text.find("PRINT 1,1\r\n"), std::string::npos);
        } else {
            EXPECT_NE(text.find("^PQ1"), std::string::npos);
        }
    }
    // The frame's corner dot is black, the label's own corner white.
    const MonoRaster raster = PrinterTestDaduz::Raster(test::Example());
    // Dot 14 at 203 dpi lies about 1.8 mm in, where two bars of the frame overlap between 1.5 and
    // 2 mm. Dot 2 lies in the margin outside the frame.
    EXPECT_TRUE(raster.Black(14, 14));
    EXPECT_FALSE(raster.Black(2, 2));
}

TEST(PrinterTestDaduzTest, AnInvalidProfileIsRefusedBeforeDrawing) {
    DaduzPrinterProfile profile = test::Example();
    // NaN compares false with every limit, so a check that only looks for values too small or too
    // large would let it through.
    profile.DaduzWidthMm = std::nan("");
    EXPECT_EQ(test::ErrorOf([&] { PrinterTestDaduz::Raster(profile); }), "PRINTER_PROFILE: size");
    // The profile is made anew so that the id is its only wrong field and the message can come
    // from nothing else.
    profile = test::Example();
    profile.Id.clear();
    EXPECT_EQ(test::ErrorOf([&] { PrinterTestDaduz::Commands(profile); }), "PRINTER_PROFILE: id");
}

}  // namespace
}  // namespace daduz
