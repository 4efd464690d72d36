/*
 * Checks a scene's export to PNG, JPEG and SVG, and the patching of a print density into finished
 * image bytes. Most tests build a small scene, export it to a byte vector and then compare fixed
 * offsets, decoded pixels or the exact text. Where outside agreement matters, the bytes go to a
 * temporary folder and a command line tool reads them, so pngcheck, file, xmllint and rsvg-convert
 * must be on the path. One test also needs the sample PNG under DADUZ_TEST_DATA.
 */
#include "render/draw/SceneExport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>

#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/json/ValueRules.h"
#include "render/SceneFixtures.h"

namespace daduz {
namespace {

// Points in a millimetre, 72 / 25.4. A 58 mm width is therefore 164.409 points, which the expected
// pixel sizes below build on.
constexpr double kMm = 2.834645669291339;

// A file in a private temporary folder, removed with the fixture.
class TempFiles {
  public:
    TempFiles() {
        // A writable array, because mkdtemp replaces the X characters in place; a pointer to the
        // literal would not do.
        char tmpl[] = "/tmp/daduz-export-XXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    ~TempFiles() { scenes::Run("rm -rf '" + dir_ + "'"); }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = dir_ + "/" + name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // a tool started with the returned path sees the whole file.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    const std::string& Dir() const { return dir_; }

  private:
    std::string dir_;
};

// The common 58 x 40 mm scene: a black box over points 10..40 by 10..30 and a green outline ring.
// The ring's arc ends 0.01 below its start because SVG drops an arc whose two ends coincide; Z
// closes the gap.
Scene Label() {
    return scenes::Builder(58 * kMm, 40 * kMm, "d")
        .Paths({scenes::Fill("box", "M10 10H40V30H10Z"),
                {"ring", "ellipse", "M100 60A20 20 0 1 1 100 60.01Z", 3, "#ff00ff00", false}})
        .Order({"box", "ring"})
        .Make();
}

// Turns a refusal into text that a test can compare whole, the trailing colon and space included.
// An exception of another type passes through and fails the test.
template <class F>
std::string Outcome(F&& f) {
    try {
        f();
    } catch (const PraloError& e) {
        return e.what();
    }
    return "ok";
}

// Lists the chunk types in file order, starting after the 8-byte signature. A chunk is a 4-byte
// big-endian length, a 4-byte type, the data and a 4-byte CRC, hence the step of 12 + len. CRCs
// are not looked at here; pngcheck does that.
std::vector<std::string> Chunks(const std::vector<uint8_t>& png) {
    std::vector<std::string> names;
    for (size_t pos = 8; pos + 12 <= png.size();) {
        const uint32_t len = uint32_t(png[pos]) << 24 | uint32_t(png[pos + 1]) << 16 |
                             uint32_t(png[pos + 2]) << 8 | png[pos + 3];
        names.emplace_back(reinterpret_cast<const char*>(&png[pos + 4]), 4);
        pos += 12 + len;
    }
    return names;
}

TEST(SceneExport, Crc32) {
    const uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(SceneExport::Crc32(abc, 3), 0x352441C2u);
    EXPECT_EQ(SceneExport::Crc32(abc, 0), 0u);
}

TEST(SceneExport, ResolutionOutsideTheRangeIsRefusedBeforeDrawing) {
    Scene s = Label();
    for (bool jpeg : {false, true}) {
        EXPECT_EQ(Outcome([&] { SceneExport::Raster(s, 0, jpeg); }), "DPI_RANGE: ");
        EXPECT_EQ(Outcome([&] { SceneExport::Raster(s, 2401, jpeg); }), "DPI_RANGE: ");
    }
    // Here the resolution itself is accepted and the size is refused: 3000 / 25.4 × 600 gives
    // about 70867 pixels a side, some five billion in all.
    Scene huge = scenes::Builder(3000 * kMm, 3000 * kMm).Make();
    EXPECT_EQ(Outcome([&] { SceneExport::Raster(huge, 600, false); }), "RASTER_CAP: ");
}

TEST(SceneExport, PngCarriesOneDensityRightAfterTheHeaderAndKeepsAlpha) {
    TempFiles tmp;
    const auto png = SceneExport::Raster(Label(), 300, false);
    const auto names = Chunks(png);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[0], "IHDR");
    // The density has to come before the image data to be valid PNG, and directly after the header
    // is where the patch puts it.
    EXPECT_EQ(names[1], "pHYs");
    EXPECT_EQ(std::count(names.begin(), names.end(), "pHYs"), 1);
    const std::string report = scenes::Run("pngcheck -v '" + tmp.Write("a.png", png) + "' 2>&1");
    // PNG stores whole pixels per metre: 300 / 0.0254 = 11811.02, kept as 11811.
    EXPECT_NE(report.find("11811x11811 pixels/meter (300 dpi)"), std::string::npos) << report;
    EXPECT_NE(report.find("No errors detected"), std::string::npos) << report;
    EXPECT_NE(report.find("RGB+alpha"), std::string::npos) << report;

    const auto image = scenes::ReadPng(png);
    EXPECT_EQ(image.Width, 686);  // ⌈164.409 × 300 / 72⌉
    EXPECT_EQ(image.Height, 473);
    EXPECT_EQ(image.At(2, 2) >> 24, 0u);  // nothing drawn: transparent
    // At 300 dpi this pixel lies at 24 by 19.2 points, inside the black box.
    EXPECT_EQ(image.At(100, 80), 0xFF000000u);

    // The chunk added is exactly 21 bytes with a correct CRC.
    const auto plain = ImageEncoder::Png(Bitmap(3, 3, false).View(), false);
    const auto patched = SceneExport::WithDensity(plain, 300, false);
    ASSERT_EQ(patched.size(), plain.size() + 21);
    // Signature and header take 8 + 25 = 33 bytes, so the new chunk has its length at 33, type at
    // 37, nine data bytes at 41 and CRC at 50. The CRC covers type and data, 13 bytes, but not the
    // length.
    EXPECT_EQ(SceneExport::Crc32(std::span(patched).subspan(37, 13), 13),
              uint32_t(patched[50]) << 24 | uint32_t(patched[51]) << 16 |
                  uint32_t(patched[52]) << 8 | patched[53]);
}

TEST(SceneExport, AnExistingDensityIsReplacedNotDoubled) {
    TempFiles tmp;
    const std::string text = FileBytes::ReadAll(
        std::string(DADUZ_TEST_DATA) + "/render/imagemagick-150dpi.png", 1 << 20);
    const std::vector<uint8_t> made(text.begin(), text.end());
    const auto before = Chunks(made);
    ASSERT_EQ(std::count(before.begin(), before.end(), "pHYs"), 1);
    // Makes sure the sample is a real case: the old chunk must be taken out and a new one put in
    // front, so overwriting it in place would not pass.
    ASSERT_NE(before[1], "pHYs");  // ImageMagick puts it later
    const auto patched = SceneExport::WithDensity(made, 600, false);
    const auto names = Chunks(patched);
    EXPECT_EQ(std::count(names.begin(), names.end(), "pHYs"), 1);
    EXPECT_EQ(names[1], "pHYs");
    EXPECT_EQ(patched.size(), made.size());  // one chunk out, one of the same size in
    const std::string report =
        scenes::Run("pngcheck -v '" + tmp.Write("im.png", patched) + "' 2>&1");
    EXPECT_NE(report.find("23622x23622 pixels/meter (600 dpi)"), std::string::npos) << report;
    EXPECT_NE(report.find("No errors detected"), std::string::npos) << report;
    // Our own output patched again keeps one chunk too.
    const auto twice = SceneExport::WithDensity(SceneExport::Raster(Label(), 72, false), 96, false);
    const auto n2 = Chunks(twice);
    EXPECT_EQ(std::count(n2.begin(), n2.end(), "pHYs"), 1);
}

TEST(SceneExport, UnrecognisedFilesComeBackUnchanged) {
    const std::vector<uint8_t> shortFile(32, 0);
    EXPECT_EQ(SceneExport::WithDensity(shortFile, 300, false), shortFile);
    EXPECT_EQ(SceneExport::WithDensity(shortFile, 300, true), shortFile);
    auto jpeg = SceneExport::Raster(Label(), 72, true);
    jpeg[3] = 0xE1;  // not a JFIF APP0 right after the start marker
    EXPECT_EQ(SceneExport::WithDensity(jpeg, 300, true), jpeg);
    // With the JFIF marker restored the file is recognised again, so only the density, above
    // 65535, can be why nothing changes.
    jpeg[3] = 0xE0;
    EXPECT_EQ(SceneExport::WithDensity(jpeg, 70000, true), jpeg);  // beyond 16 bits
}

TEST(SceneExport, DensityOfAMalformedPngWithAShortHeaderChunk) {
    // A header chunk of no data, then a density chunk and the end chunk: taking the old
    // density out would leave less than the 33 bytes after which the new one goes.
    const std::vector<uint8_t> png = {
        0x89, 'P', 'N', 'G', 13, 10, 26, 10,                                  //
        0, 0, 0, 0, 'I', 'H', 'D', 'R', 0, 0, 0, 0,                           //
        0, 0, 0, 9, 'p', 'H', 'Y', 's', 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0,  //
        0, 0, 0, 0, 'I', 'E', 'N', 'D', 0, 0, 0, 0};
    const auto patched = SceneExport::WithDensity(png, 300, false);
    // The input has 8 + 12 + 21 + 12 = 53 bytes; without its density chunk 32 would be left. So
    // the old chunk stays and the result is 74 bytes.
    ASSERT_EQ(patched.size(), png.size() + 21);
    // The insertion point stays at offset 33 even though this falls inside the old density chunk,
    // which spans 20 to 40. Its two halves end up on either side of the new one.
    EXPECT_TRUE(std::equal(png.begin(), png.begin() + 33, patched.begin()));
    EXPECT_EQ(std::string(patched.begin() + 37, patched.begin() + 41), "pHYs");
    EXPECT_TRUE(std::equal(png.begin() + 33, png.end(), patched.begin() + 54));
}

TEST(SceneExport, JpegRecordsItsDensityInJfifAndLiesOnWhite) {
    TempFiles tmp;
    const auto jpeg = SceneExport::Raster(Label(), 203, true);
    ASSERT_GT(jpeg.size(), 20u);
    // In a JFIF header byte 13 is the unit, 1 meaning dots per inch, followed by the horizontal
    // and vertical densities as big-endian 16-bit numbers.
    EXPECT_EQ(jpeg[13], 1);
    EXPECT_EQ(jpeg[14] << 8 | jpeg[15], 203);
    EXPECT_EQ(jpeg[16] << 8 | jpeg[17], 203);
    const std::string report = scenes::Run("file -b '" + tmp.Write("a.jpg", jpeg) + "'");
    EXPECT_NE(report.find("JFIF standard"), std::string::npos) << report;
    EXPECT_NE(report.find("resolution (DPI), density 203x203"), std::string::npos) << report;
    // 164.409 × 203 / 72 = 463.5 and 113.386 × 203 / 72 = 319.7, both rounded up.
    EXPECT_NE(report.find("464x320"), std::string::npos) << report;

    JsonValue e = JsonValue::MakeObject();
    e.Set("imageBase64", JsonValue::String(Base64::Encode(jpeg)));
    e.Set("imageMime", JsonValue::String("image/jpeg"));
    OperationBudget budget;
    auto decoded = RasterAsset::Decode(e, budget);
    const uint32_t corner = decoded->PixelAt(3, 3);
    // JPEG is lossy, so white and black are tested with a margin. Pixel 3,3 is about one point
    // from the corner, outside both shapes; 70,55 is at 24.8 by 19.5 points, in the box.
    EXPECT_GE(corner & 0xFF, 250u);  // white where nothing is drawn
    EXPECT_EQ(corner >> 24, 0xFFu);
    EXPECT_LE(decoded->PixelAt(70, 55) & 0xFF, 10u);
    decoded->Dispose();
}

// Pins the output byte for byte. The colour #80ff0000 is split into #FF0000 and an opacity of 128
// / 255 = 0.501960784, a stroke without a colour becomes opaque black, quotes and ampersands in
// path data are escaped, and an ordered id with no element adds nothing.
TEST(SceneExport, SvgTextForm) {
    Scene s = scenes::Builder(164.40944881889766, 113.38582677165356)
                  .Paths({scenes::Fill("a", "M0 0H10V10H0Z", "#80ff0000"),
                          {"b", "line", "M0 0L5 5\"&", 0.1f, std::nullopt, true}})
                  .Order({"a", "b", "missing"})
                  .Make();
    const auto bytes = SceneExport::SVG(s);
    const std::string svg(bytes.begin(), bytes.end());
    EXPECT_EQ(
        svg,
        "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
        "width=\"58mm\" height=\"40mm\" viewBox=\"0 0 164.409448819 113.385826772\">"
        "<defs><clipPath id=\"paper\"><rect width=\"164.409448819\" height=\"113.385826772\"/>"
        "</clipPath></defs><g clip-path=\"url(#paper)\">"
        "<path d=\"M0 0H10V10H0Z\" fill-rule=\"nonzero\" fill=\"#FF0000\" "
        "fill-opacity=\"0.501960784\"/>"
        "<path d=\"M0 0L5 5&quot;&amp;\" fill-rule=\"evenodd\" fill=\"none\" stroke=\"#000000\" "
        "stroke-width=\"0.100000001\" stroke-opacity=\"1\"/></g></svg>");
}

// Numbers have at most nine decimals, no trailing zeros, no exponent and no minus sign on zero.
// The tie cases are powers of two, exact in binary, so they show the rounding rule itself; 1e21 is
// beyond 64-bit integers.
TEST(SceneExport, SvgNumberForm) {
    struct Case {
        double v;
        const char* want;
    } cases[] = {{0, "0"},
                 {-0.0, "0"},
                 {58.00000000000001, "58"},
                 {0.1f, "0.100000001"},
                 {-2.5, "-2.5"},
                 {1234567.125, "1234567.125"},
                 {1e-10, "0"},
                 {0.0009765625, "0.000976563"},  // a tie rounds away from zero
                 {-0.0009765625, "-0.000976563"},
                 {1e21, "1000000000000000000000"}};
    for (const auto& c : cases) {
        std::string s;
        SceneExport::Number(c.v, s);
        EXPECT_EQ(s, c.want) << c.v;
    }
}

TEST(SceneExport, SvgImagesWithClipsAndMirror) {
    auto asset = scenes::SolidAsset(2, 2, 0xFF0000FF);
    SceneImage img;
    img.ElementId = "pic";
    img.Asset = asset;
    img.X = 10, img.Y = 20, img.W = 30, img.H = 40;
    img.MirrorX = true;
    img.ClipSvg = "M0 0H50V50H0Z";
    SceneImage second = img;
    // The copies share the first image's asset, so each takes its own Retain before it goes into
    // the scene.
    second.Asset = asset->Retain();
    second.MirrorX = false;
    SceneImage hidden = img;
    hidden.Asset = asset->Retain();
    hidden.Hidden = true;
    Scene s =
        scenes::Builder(100, 100).Image(img).Image(second).Image(hidden).Order({"pic"}).Make();

    // The mirror turns about the picture's centre, 10 + 30 / 2 = 25 and 20 + 40 / 2 = 40, so the
    // left edge at 10 lands on 40. The leading space lets the text follow the rotate term
    // directly.
    EXPECT_EQ(SceneExport::Flip(img), " translate(25 40) scale(-1 1) translate(-25 -40)");
    EXPECT_EQ(SceneExport::Flip(second), "");
    const auto bytes = SceneExport::SVG(s);
    const std::string svg(bytes.begin(), bytes.end());
    const std::string clipId = "clip-" + ValueRules::Hash("pic");
    EXPECT_NE(
        svg.find("transform=\"rotate(0 25 40) translate(25 40) scale(-1 1) translate(-25 -40)\""),
        std::string::npos);
    // Two clipped images of one element: two definitions with the same id.
    size_t defs = 0;
    for (size_t at = svg.find("<clipPath id=\"" + clipId + "\">"); at != std::string::npos;
         at = svg.find("<clipPath id=\"" + clipId + "\">", at + 1)) {
        ++defs;
    }
    EXPECT_EQ(defs, 2u);
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), 0);
    size_t images = 0;
    for (size_t at = svg.find("<image "); at != std::string::npos;
         at = svg.find("<image ", at + 1)) {
        ++images;
    }
    EXPECT_EQ(images, 2u);  // the hidden one is left out
    // The base64 form of the first bytes of the PNG signature, so the picture is embedded as PNG.
    EXPECT_NE(svg.find("xlink:href=\"data:image/png;base64,iVBOR"), std::string::npos);
}

TEST(SceneExport, SvgIsWellFormedAndRendersLikeTheRaster) {
    TempFiles tmp;
    auto asset = scenes::SolidAsset(4, 4, 0xFF0000FF);
    SceneImage img;
    img.ElementId = "pic";
    img.Asset = asset;
    img.X = 120, img.Y = 10, img.W = 30, img.H = 30, img.Angle = 45;
    Scene s =
        scenes::Builder(58 * kMm, 40 * kMm)
            .Paths({scenes::Fill("box", "M10 10H40V30H10Z", "#ffff0000"),
                    {"ring", "ellipse", "M100 60A20 20 0 1 1 100 60.01Z", 3, "#ff00ff00", false}})
            .Image(img)
            .Order({"box", "ring", "pic"})
            .Clip("M0 0H160V110H0Z")
            .Make();
    const std::string path = tmp.Write("a.svg", SceneExport::SVG(s));
    // xmllint prints nothing for well-formed input, so the exit status is the entire output and
    // any message breaks the match.
    EXPECT_EQ(scenes::Run("xmllint --noout '" + path + "' 2>&1; echo $?"), "0\n");
    const std::string out = tmp.Dir() + "/a.png";
    // At 164 by 113 pixels one pixel is nearly one point, which makes the picture comparable with
    // the 72 dpi raster.
    scenes::Run("rsvg-convert -w 164 -h 113 -o '" + out + "' '" + path + "'");
    const std::string text = FileBytes::ReadAll(out, 1 << 24);
    const auto svgPixels = scenes::ReadPng({text.begin(), text.end()});
    const auto ours = scenes::ReadPng(SceneExport::Raster(s, 72, false));
    ASSERT_EQ(svgPixels.Width, ours.Width - 1);  // ⌈164.41⌉ = 165 in the raster
    int differing = 0;
    for (int y = 0; y < svgPixels.Height; ++y) {
        for (int x = 0; x < svgPixels.Width; ++x) {
            const uint32_t a = svgPixels.At(x, y), b = ours.At(x, y);
            // Compared premultiplied: a faint edge pixel's colour hardly counts.
            int d = std::abs(int(a >> 24) - int(b >> 24));
            for (int shift = 0; shift < 24; shift += 8) {
                // Scaling by alpha weighs a colour by how much it shows: full red at alpha 16
                // against an empty pixel differs by 16, well under the limit of 96.
                const int ca = int((a >> shift) & 0xFF) * int(a >> 24) / 255;
                const int cb = int((b >> shift) & 0xFF) * int(b >> 24) / 255;
                d = std::max(d, std::abs(ca - cb));
            }
            differing += d > 96;
        }
    }
    // Only antialiased edges may differ.
    EXPECT_LT(differing, 60);
    EXPECT_EQ(svgPixels.At(25, 20), 0xFFFF0000u);
    // Turning about the centre leaves it fixed at 120 + 15 = 135 and 10 + 15 = 25, so this pixel
    // is blue at any angle.
    EXPECT_EQ(svgPixels.At(135, 25), 0xFF0000FFu);  // the turned picture's centre
}

}  // namespace
}  // namespace daduz
