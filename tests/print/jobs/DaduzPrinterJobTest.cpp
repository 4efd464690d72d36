// TSPL and ZPL jobs: the worked example byte for byte, golden jobs for a table of
// profiles, refusals without bytes, millimetre numbers, tints and the label raster.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "core/base/FileBytes.h"
#include "print/jobs/DaduzPrinterJob.h"
#include "print/PrintTestSupport.h"
#include "render/SceneFixtures.h"

namespace daduz {
namespace {

using test::ErrorOf;
using test::Text;

constexpr double kPt = 72.0 / 25.4;

// A raster of the profile's full size with a pattern that tells rows and bytes apart.
MonoRaster Pattern(int width, int height) {
    const int row = (width + 7) / 8;
    std::vector<uint8_t> bits(size_t(row) * height);
    for (size_t i = 0; i < bits.size(); ++i) {
        bits[i] = uint8_t(i * 37 + i / size_t(row));
    }
    return MonoRaster(width, height, bits);
}

std::string Inverted(std::span<const uint8_t> bits) {
    std::string out;
    for (uint8_t b : bits) {
        out += char(~b);
    }
    return out;
}

std::string Hex(std::span<const uint8_t> bits, size_t from, size_t count) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (size_t i = from; i < from + count; ++i) {
        out += digits[bits[i] >> 4];
        out += digits[bits[i] & 15];
    }
    return out;
}

TEST(DaduzPrinterJobTest, WorkedExampleInTspl) {
    const DaduzPrinterProfile profile = test::Example();
    ASSERT_EQ(profile.WidthDots(), 464);
    ASSERT_EQ(profile.HeightDots(), 320);
    const MonoRaster raster = Pattern(464, 320);
    ASSERT_EQ(raster.Bits().size(), 18560u);
    const std::string expected = std::string(
                                     "SIZE 58 mm,40 mm\r\n"
                                     "GAP 2 mm,0 mm\r\n"
                                     "DIRECTION 1\r\n"
                                     "REFERENCE 0,0\r\n"
                                     "DENSITY 8\r\n"
                                     "SPEED 4\r\n"
                                     "CLS\r\n"
                                     "BITMAP 0,0,58,320,0,") +
                                 Inverted(raster.Bits()) + "\r\nPRINT 1,3\r\n";
    EXPECT_EQ(Text(DaduzPrinterJob::Tspl(profile, raster, 3, true)), expected);
    // Without set-up the job starts at CLS.
    EXPECT_EQ(Text(DaduzPrinterJob::Tspl(profile, raster, 3, false)),
              expected.substr(expected.find("CLS\r\n")));
    // With 1 = black the bytes go unchanged.
    DaduzPrinterProfile oneIsBlack = profile;
    oneIsBlack.TsplBitmapOneIsBlack = true;
    const auto job = DaduzPrinterJob::Tspl(oneIsBlack, raster, 1, false);
    const std::string head = "CLS\r\nBITMAP 0,0,58,320,0,";
    EXPECT_EQ(Text(job),
              head + std::string(raster.Bits().begin(), raster.Bits().end()) + "\r\nPRINT 1,1\r\n");
}

TEST(DaduzPrinterJobTest, WorkedExampleInZpl) {
    const DaduzPrinterProfile profile = test::Example(PrinterLanguage::Zpl);
    const MonoRaster raster = Pattern(464, 320);
    std::string expected =
        "^XA\r\n^MNY\r\n^PW464\r\n^LL320\r\n^LH0,0\r\n~SD16\r\n^PR4\r\n^POI\r\n"
        "^FO0,0^GFA,18560,18560,58,";
    for (size_t y = 0; y < 320; ++y) {
        expected += "\r\n" + Hex(raster.Bits(), y * 58, 58);
    }
    expected += "^FS\r\n^PQ3\r\n^XZ\r\n";
    const std::string job = Text(DaduzPrinterJob::ZplRaster(profile, raster, 3));
    EXPECT_EQ(job.size(), expected.size());
    EXPECT_EQ(job, expected);
    EXPECT_EQ(job.size() - job.find("^GFA"), 20 + 320 * (2 + 116) + 16);
}

// One row of the golden table; the jobs are tests/data/print/<name>.tspl and .zpl.
struct GoldenCase {
    const char* name;
    MediaSensing media;
    int density;
    int direction;
    int dpi;
    bool oneIsBlack;
    double widthMm, heightMm, gapMm, offsetMm;
    int shiftX, shiftY, speed, copies;
};

const GoldenCase kGolden[] = {
    {"gap-d0-dir0-203", MediaSensing::Gap, 0, 0, 203, false, 10, 5, 2, 0, 0, 0, 1, 1},
    {"gap-d15-dir1-600-one", MediaSensing::Gap, 15, 1, 600, true, 12.5, 6.25, 2.5, 0.75, 400, 3, 12,
     9999},
    {"bline-d8-dir1-300-one", MediaSensing::BlackMark, 8, 1, 300, true, 10.25, 5, 3, 1.125, 8, 0, 6,
     2},
    {"bline-d0-dir0-203", MediaSensing::BlackMark, 0, 0, 203, false, 14, 7.333, 25.4, 25.4, 0, 400,
     4, 12},
    {"continuous-d15-dir0-600", MediaSensing::Continuous, 15, 0, 600, false, 10, 5, 0, 0, 1, 1, 2,
     1},
    {"continuous-d8-dir1-300-one", MediaSensing::Continuous, 8, 1, 300, true, 11.1111, 5.5, 0, 0, 0,
     0, 3, 100},
    {"setting-d3-dir1-203-one", MediaSensing::PrinterSetting, 3, 1, 203, true, 10, 5, 0, 0, 20, 20,
     5, 5},
    {"setting-d12-dir0-300", MediaSensing::PrinterSetting, 12, 0, 300, false, 16, 8.8, 0, 0, 0, 0,
     8, 7},
};

DaduzPrinterProfile ProfileOf(const GoldenCase& c, PrinterLanguage language) {
    DaduzPrinterProfile p;
    p.Id = c.name;
    p.Revision = 4;
    p.Language = language;
    p.Dpi = c.dpi;
    p.DaduzWidthMm = c.widthMm;
    p.DaduzHeightMm = c.heightMm;
    p.Media = c.media;
    p.GapMm = c.gapMm;
    p.GapOffsetMm = c.offsetMm;
    p.Density = c.density;
    p.SpeedIps = c.speed;
    p.Direction = c.direction;
    p.ShiftXDots = c.shiftX;
    p.ShiftYDots = c.shiftY;
    p.TsplBitmapOneIsBlack = c.oneIsBlack;
    return p;
}

// Set DADUZ_UPDATE_GOLDEN=1 to write the jobs anew after a deliberate change.
void CheckGolden(const std::string& file, const std::vector<uint8_t>& job) {
    const auto path = std::filesystem::path(DADUZ_TEST_DATA) / "print" / file;
    if (std::getenv("DADUZ_UPDATE_GOLDEN") != nullptr) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(job.data()), std::streamsize(job.size()));
        return;
    }
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_EQ(FileBytes::ReadAll(path, 1 << 20), Text(job)) << file;
}

TEST(DaduzPrinterJobTest, GoldenJobsForTheProfileTable) {
    for (const auto& c : kGolden) {
        const DaduzPrinterProfile tspl = ProfileOf(c, PrinterLanguage::Tspl);
        const MonoRaster raster = Pattern(tspl.WidthDots(), tspl.HeightDots());
        CheckGolden(std::string(c.name) + ".tspl",
                    DaduzPrinterJob::Tspl(tspl, raster, c.copies, true));
        // ZPL takes at most the cap of TSPL's copies here, so the files stay comparable.
        CheckGolden(
            std::string(c.name) + ".zpl",
            DaduzPrinterJob::ZplRaster(ProfileOf(c, PrinterLanguage::Zpl), raster, c.copies));
    }
}

TEST(DaduzPrinterJobTest, MediaAndDensityCommands) {
    DaduzPrinterProfile p = test::Example();
    const MonoRaster raster = Pattern(8, 1);
    const auto tspl = [&] { return Text(DaduzPrinterJob::Tspl(p, raster, 1, true)); };
    const auto zpl = [&] {
        DaduzPrinterProfile z = p;
        z.Language = PrinterLanguage::Zpl;
        return Text(DaduzPrinterJob::ZplRaster(z, raster, 1));
    };
    p.Media = MediaSensing::PrinterSetting;
    p.GapMm = 0;
    EXPECT_EQ(tspl().substr(0, 31), "SIZE 58 mm,40 mm\r\nDIRECTION 1\r\n");
    EXPECT_EQ(zpl().find("^MN"), std::string::npos);
    p.Media = MediaSensing::Continuous;
    EXPECT_NE(tspl().find("\r\nGAP 0,0\r\n"), std::string::npos);
    EXPECT_NE(zpl().find("\r\n^MNN\r\n"), std::string::npos);
    p.Media = MediaSensing::BlackMark;
    p.GapMm = 3.5;
    p.GapOffsetMm = 1.25;
    EXPECT_NE(tspl().find("\r\nBLINE 3.5 mm,1.25 mm\r\n"), std::string::npos);
    EXPECT_NE(zpl().find("\r\n^MNM\r\n"), std::string::npos);
    p.Density = 15;
    EXPECT_NE(zpl().find("\r\n~SD30\r\n"), std::string::npos);
    p.Density = 0;
    EXPECT_NE(zpl().find("\r\n~SD00\r\n"), std::string::npos);
    p.Density = 4;
    EXPECT_NE(zpl().find("\r\n~SD08\r\n"), std::string::npos);
    p.Direction = 0;
    EXPECT_NE(zpl().find("\r\n^PON\r\n"), std::string::npos);
    std::vector<std::string> lines;
    DaduzPrinterJob::Setup(p, [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(lines,
              (std::vector<std::string>{"SIZE 58 mm,40 mm", "BLINE 3.5 mm,1.25 mm", "DIRECTION 0",
                                        "REFERENCE 0,0", "DENSITY 4", "SPEED 4"}));
}

TEST(DaduzPrinterJobTest, RefusalsCarryTheirCodeAndNoBytes) {
    const MonoRaster raster = Pattern(464, 320);
    const DaduzPrinterProfile tspl = test::Example();
    const DaduzPrinterProfile zpl = test::Example(PrinterLanguage::Zpl);
    DaduzPrinterProfile badSize = tspl;
    badSize.DaduzWidthMm = std::numeric_limits<double>::quiet_NaN();
    const auto tsplJob = [&](const DaduzPrinterProfile& p, const MonoRaster& r, int copies) {
        return ErrorOf([&] { DaduzPrinterJob::Tspl(p, r, copies, true); });
    };
    const auto zplJob = [&](const DaduzPrinterProfile& p, const MonoRaster& r, int copies) {
        return ErrorOf([&] { DaduzPrinterJob::ZplRaster(p, r, copies); });
    };
    EXPECT_EQ(tsplJob(tspl, raster, 0), "PRINT_COPIES: ");
    EXPECT_EQ(tsplJob(tspl, raster, 10000), "PRINT_COPIES: ");
    EXPECT_EQ(tsplJob(tspl, raster, -1), "PRINT_COPIES: ");
    EXPECT_EQ(tsplJob(tspl, raster, 9999), "no error");
    EXPECT_EQ(zplJob(zpl, raster, 0), "PRINT_COPIES: ");
    EXPECT_EQ(zplJob(zpl, raster, 100000000), "PRINT_COPIES: ");
    EXPECT_EQ(zplJob(zpl, raster, 99999999), "no error");
    EXPECT_EQ(tsplJob(zpl, raster, 1), "PRINTER_PROFILE: language");
    EXPECT_EQ(zplJob(tspl, raster, 1), "PRINTER_PROFILE: language");
    // Validation comes first, then the language, the copies and the size.
    DaduzPrinterProfile badZpl = badSize;
    badZpl.Language = PrinterLanguage::Zpl;
    EXPECT_EQ(tsplJob(badSize, raster, 0), "PRINTER_PROFILE: size");
    EXPECT_EQ(zplJob(badZpl, raster, 0), "PRINTER_PROFILE: size");
    EXPECT_EQ(tsplJob(zpl, raster, 0), "PRINTER_PROFILE: language");
    EXPECT_EQ(tsplJob(tspl, Pattern(465, 320), 0), "PRINT_COPIES: ");
    EXPECT_EQ(tsplJob(tspl, Pattern(465, 320), 1), "RASTER_CAP: image larger than label");
    EXPECT_EQ(tsplJob(tspl, Pattern(464, 321), 1), "RASTER_CAP: image larger than label");
    EXPECT_EQ(zplJob(zpl, Pattern(464, 321), 1), "RASTER_CAP: image larger than label");
    // A smaller raster is sent at its size.
    EXPECT_EQ(Text(DaduzPrinterJob::Tspl(tspl, Pattern(100, 50), 1, false)).substr(5, 19),
              "BITMAP 0,0,13,50,0,");
}

TEST(DaduzPrinterJobTest, MillimetresAsInvariantNumbers) {
    struct {
        double value;
        const char* text;
    } const cases[] = {
        {58, "58"},         {2.5, "2.5"},     {1.23456, "1.235"}, {0, "0"},
        {25.4, "25.4"},     {0.0004, "0"},    {0.0005, "0.001"},  {1.0005, "1.001"},
        {999.9996, "1000"}, {7.333, "7.333"}, {10.1, "10.1"},     {0.1 + 0.2, "0.3"},
        {1000, "1000"},     {-2.5, "-2.5"},   {-0.0001, "0"},     {123456789.0625, "123456789.063"},
        {1e-20, "0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DaduzPrinterJob::N(c.value), c.text) << c.value;
    }
    EXPECT_THROW(DaduzPrinterJob::N(std::numeric_limits<double>::quiet_NaN()),
                 std::invalid_argument);
}

daduz::Scene SceneOf(double widthMm, double heightMm, std::vector<ScenePath> paths = {}) {
    return scenes::Builder(widthMm * kPt, heightMm * kPt).Paths(std::move(paths)).Make();
}

ScenePath FillOf(std::string kind, std::optional<std::string> color, float stroke = 0) {
    return {"e", std::move(kind), "M0 0L10 0L10 10L0 10Z", stroke, std::move(color), false};
}

TEST(DaduzPrinterJobTest, TintsOfFlatFills) {
    Scene scene = SceneOf(
        58, 40,
        {FillOf("rectangle", "#ff808080"), FillOf("oval", "#80000000"),
         FillOf("daduzFill", "#ff101010"), FillOf("paper", "#FFF4F4F4"),
         FillOf("rectangle", "#ff000000"), FillOf("rectangle", "#ffffffff"),
         FillOf("rectangle", "#ff404040", 0.5f), FillOf("text", "#ff606060"),
         FillOf("rectangle", std::nullopt), FillOf("rectangle", "#f0f0f0"),
         FillOf("oval", "# ff40404"), FillOf("oval", "# 0102030"), FillOf("line", "#ff505050")});
    // Black at alpha 0x80 composites to 127 on white; 0x101010 has luminance 16 and
    // 0xF4F4F4 244, both at the limits; blanks may stand around the digits (0x0FF40404
    // composites to 254, 240, 240); opaque black and white, transparent fills, strokes,
    // texts, lines, absent and short colours are left out.
    EXPECT_EQ(DaduzPrinterJob::Tints(scene),
              (TintSet{0x808080, 0x7F7F7F, 0x101010, 0xF4F4F4, 0xFEF0F0}));
    Scene bad = SceneOf(58, 40, {FillOf("rectangle", "#ff80808g")});
    EXPECT_THROW(DaduzPrinterJob::Tints(bad), InvalidDataError);
    Scene edges = SceneOf(58, 40, {FillOf("oval", "#ff0f0f0f"), FillOf("oval", "#fff5f5f5")});
    EXPECT_TRUE(DaduzPrinterJob::Tints(edges).empty());
}

TEST(DaduzPrinterJobTest, RasterOfAGreyFieldIsScreened) {
    // A label of opaque grey 128 from edge to edge prints the 4 × 4 pattern everywhere.
    Scene scene =
        scenes::Builder(10 * kPt, 5 * kPt)
            .Paths({{"e", "rectangle", "M0 0L100 0L100 100L0 100Z", 0, "#ff808080", false}})
            .Make();
    DaduzPrinterProfile p = test::Example();
    p.DaduzWidthMm = 10;
    p.DaduzHeightMm = 5;
    const MonoRaster r = DaduzPrinterJob::Raster(scene, p);
    EXPECT_EQ(r.Width(), 80);
    EXPECT_EQ(r.Height(), 40);
    const int matrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    int wrong = 0;
    for (int y = 0; y < r.Height(); ++y) {
        for (int x = 0; x < r.Width(); ++x) {
            wrong += r.Black(x, y) != (matrix[y % 4][x % 4] >= 8);
        }
    }
    EXPECT_EQ(wrong, 0);
    // Black at alpha 0x80 is screened too; near-black and near-white are thresholded.
    struct {
        const char* color;
        int black;  // of 80 × 40
    } const fields[] = {{"#80000000", 1600}, {"#ff0a0a0a", 3200}, {"#fff8f8f8", 0}};
    for (const auto& f : fields) {
        Scene s = scenes::Builder(10 * kPt, 5 * kPt)
                      .Paths({{"e", "oval", "M0 0L100 0L100 100L0 100Z", 0, f.color, false}})
                      .Make();
        const MonoRaster m = DaduzPrinterJob::Raster(s, p);
        int black = 0;
        for (int y = 0; y < m.Height(); ++y) {
            for (int x = 0; x < m.Width(); ++x) {
                black += m.Black(x, y);
            }
        }
        EXPECT_EQ(black, f.black) << f.color;
    }
}

TEST(DaduzPrinterJobTest, RasterSizeAgainstTheProfile) {
    DaduzPrinterProfile p = test::Example();
    p.Dpi = 600;  // 1370 × 945 dots
    ASSERT_EQ(p.WidthDots(), 1370);
    ASSERT_EQ(p.HeightDots(), 945);
    struct {
        double widthMm, heightMm;
        const char* error;
        int width, height;
    } const cases[] = {
        {58, 40, "no error", 1370, 945},
        // 1372 and 1373 dots wide: two more are trimmed, three more are refused.
        {58.06, 40, "no error", 1370, 945},
        {58.1, 40, "RASTER_CAP: daduz raster larger than the profile", 0, 0},
        {58, 40.08, "no error", 1370, 945},
        {58, 40.1, "RASTER_CAP: daduz raster larger than the profile", 0, 0},
        // A smaller picture stays at its size.
        {57.6, 39.7, "no error", 1361, 938},
        {58.6, 40, "PRINTER_PROFILE: daduz size differs from the profile", 0, 0},
        {57.4, 40, "PRINTER_PROFILE: daduz size differs from the profile", 0, 0},
        {58, 40.6, "PRINTER_PROFILE: daduz size differs from the profile", 0, 0},
        {58, 39.4, "PRINTER_PROFILE: daduz size differs from the profile", 0, 0},
        {std::numeric_limits<double>::quiet_NaN(), 40,
         "PRINTER_PROFILE: daduz size differs from the profile", 0, 0},
    };
    for (const auto& c : cases) {
        Scene scene = SceneOf(c.widthMm, c.heightMm);
        std::optional<MonoRaster> r;
        EXPECT_EQ(ErrorOf([&] { r = DaduzPrinterJob::Raster(scene, p); }), c.error)
            << c.widthMm << " × " << c.heightMm;
        if (r) {
            EXPECT_EQ(r->Width(), c.width) << c.widthMm;
            EXPECT_EQ(r->Height(), c.height) << c.heightMm;
        }
    }
    DaduzPrinterProfile bad = p;
    bad.SpeedIps = 0;
    Scene scene = SceneOf(58, 40);
    EXPECT_EQ(ErrorOf([&] { DaduzPrinterJob::Raster(scene, bad); }), "PRINTER_PROFILE: speed");
}

}  // namespace
}  // namespace daduz
