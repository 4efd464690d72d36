/*
 * Checks how a finished scene becomes pixels, along two paths: encoded pictures from SceneDrawing
 * and BGRA pages or bands for printing from DibRaster. Small scenes are built from SVG outlines
 * with known coordinates, drawn, and then read back at chosen pixels, mostly well inside or
 * outside an edge. Other tests cover the arithmetic before drawing, such as sizes, limits and the
 * split into bands, where a refusal is compared by its error code. The last tests cover element
 * order, clipping, image references and the canvas state after a failure.
 */
#include "render/draw/SceneDrawing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/base/Errors.h"
#include "render/SceneFixtures.h"
#include "render/draw/DibRaster.h"
#include "render/draw/PraloRender.h"
#include "render/scene/DigestRows.h"

namespace daduz {
namespace {

constexpr double kMm = 2.834645669291339;

// Turns an error into its text, so that tables can hold the expected code beside the input. Only
// PraloError is caught; another kind of exception leaves the function and fails the test.
template <class F>
std::string Outcome(F&& f) {
    try {
        f();
    } catch (const PraloError& e) {
        return e.what();
    }
    return "ok";
}

TEST(SceneDrawing, RasterSizeAndCaps) {
    using S = SceneDrawing::PixelSize;
    // 100 pt at 2400 dpi is 3333.3 pixels, and sizes round up. This also shows that 2400 itself is
    // still allowed.
    EXPECT_EQ(SceneDrawing::RasterSize(100, 100, 2400, 2400), (S{3334, 3334}));
    // Rounding up gives 73 for 72.1 and keeps a sliver of 0.1 pt at one pixel instead of none.
    EXPECT_EQ(SceneDrawing::RasterSize(72.1, 0.1, 72, 72), (S{73, 1}));
    // The cap is on the area and not on a side: 36,000,000 by 1 passes, while 6000 by 6001 is
    // refused for one row too many.
    struct Case {
        double w, h, dx, dy;
        const char* outcome;
    } cases[] = {
        {72, 72, 0, 72, "DPI_RANGE: "},
        {72, 72, 2400.5, 72, "DPI_RANGE: "},
        {72, 72, 72, std::numeric_limits<double>::quiet_NaN(), "DPI_RANGE: "},
        {72, 72, -1, 72, "DPI_RANGE: "},
        {72, 72, std::numeric_limits<double>::infinity(), 72, "DPI_RANGE: "},
        {6000, 6000, 72, 72, "ok"},  // exactly 36,000,000 pixels
        {6000, 6001, 72, 72, "RASTER_CAP: "},
        {1e5, 1e5, 2400, 2400, "RASTER_CAP: "},  // refused long before any allocation
        {36'000'000, 1, 72, 72, "ok"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Outcome([&] { SceneDrawing::RasterSize(c.w, c.h, c.dx, c.dy); }), c.outcome)
            << c.w << "x" << c.h << " @ " << c.dx << "," << c.dy;
    }
    // About 3.3e13 pixels wide, far beyond a 32-bit size. This is a standard exception and not one
    // of the coded refusals.
    EXPECT_THROW(SceneDrawing::RasterSize(1e12, 1, 2400, 2400), std::overflow_error);
}

TEST(SceneDrawing, PreviewResolutionA4GuardAndPageDigest) {
    Scene wide = scenes::Builder(144, 72, "abc").Make();
    // The scene is 2 inches wide, so 144 pixels across need 72 dpi and 72 pixels need 36. A
    // request for 1000 would need 500 but is held at 72.
    EXPECT_EQ(SceneDrawing::PreviewDpi(wide, 144), 72);
    EXPECT_EQ(SceneDrawing::PreviewDpi(wide, 72), 36);
    EXPECT_EQ(SceneDrawing::PreviewDpi(wide, 1000), 72);
    EXPECT_EQ(Outcome([] { SceneDrawing::PreviewDpi(scenes::Builder(0, 72).Make(), 10); }),
              "RASTER_DIMENSIONS: ");

    // 200 by 287 mm is A4 less a margin of 10 mm on every side. That size still fits exactly, and
    // 0.01 mm more in either direction is refused.
    EXPECT_EQ(Outcome([] { SceneDrawing::GuardA4(scenes::Builder(200 * kMm, 287 * kMm).Make()); }),
              "ok");
    EXPECT_EQ(Outcome([] { SceneDrawing::GuardA4(scenes::Builder(200.01 * kMm, 10).Make()); }),
              "A4_NONFIT: ");
    EXPECT_EQ(Outcome([] { SceneDrawing::GuardA4(scenes::Builder(10, 287.01 * kMm).Make()); }),
              "A4_NONFIT: ");

    // A scene printed as it is keeps its own digest. Placed on an A4 page it gets another, so the
    // two outputs can be told apart.
    EXPECT_EQ(SceneDrawing::PageDigest(wide, false), "abc");
    EXPECT_EQ(SceneDrawing::PageDigest(wide, true), A4PageBody::OnA4("abc").Digest());
}

TEST(DibRaster, PrintPixelsAndBands) {
    auto bands = [](int32_t w, int32_t h) {
        std::vector<DibRaster::Band> out;
        for (DibRaster::Band b : DibRaster::PrintBands(w, h)) {
            out.push_back(b);
        }
        return out;
    };
    using B = std::vector<DibRaster::Band>;
    // A band has at most 512 rows and at most 4,000,000 pixels. A width of 1000 meets the row
    // limit first, a width of 10,000 allows 400 rows, and a width of 4,000,000 allows a single
    // row.
    EXPECT_EQ(bands(1000, 1300), (B{{0, 512}, {512, 512}, {1024, 276}}));
    EXPECT_EQ(bands(4'000'000, 3), (B{{0, 1}, {1, 1}, {2, 1}}));
    EXPECT_EQ(bands(10'000, 1000), (B{{0, 400}, {400, 400}, {800, 200}}));
    auto seq = DibRaster::PrintBands(5'000'000, 10);  // made lazily: fails when walked
    EXPECT_EQ(Outcome([&] { (void)seq.begin(); }), "RASTER_CAP: ");
    EXPECT_EQ(Outcome([&] { bands(100, 0); }), "RASTER_CAP: ");
    EXPECT_EQ(Outcome([&] { bands(0, 10); }), "RASTER_CAP: ");
    // The tallest page: the walk ends on its last row instead of stepping past the range.
    int64_t count = 0;
    DibRaster::Band last;
    // INT32_MAX is 4,194,303 bands of 512 rows and one of 511. Adding 512 to the start of that
    // last band would overflow a 32-bit row number, so the walk has to stop without taking that
    // step.
    for (DibRaster::Band b : DibRaster::PrintBands(1, INT32_MAX)) {
        ++count;
        last = b;
    }
    EXPECT_EQ(count, 4'194'304);
    EXPECT_EQ(last, (DibRaster::Band{INT32_MAX - 511, 511}));
    // A second walk starts again at row 0.
    auto again = DibRaster::PrintBands(1000, 1300);
    EXPECT_EQ((*again.begin()).First, 0);
    EXPECT_EQ((*again.begin()).First, 0);

    // 50 mm at 203 dpi is 399.6 pixels and 30 mm is 239.8, both rounded up.
    EXPECT_EQ(DibRaster::PrintPixels(50 * kMm, 30 * kMm, 203, 203),
              (SceneDrawing::PixelSize{400, 240}));
    EXPECT_EQ(Outcome([] { DibRaster::PrintPixels(0, 10, 203, 203); }), "DPI_RANGE: ");
    EXPECT_EQ(Outcome([] { DibRaster::PrintPixels(10, 10, 2401, 203); }), "DPI_RANGE: ");
    // A single row wider than 4,000,000 pixels cannot fit any band, so the size is refused before
    // bands are made.
    EXPECT_EQ(Outcome([] { DibRaster::PrintPixels(4'000'001 * 72.0 / 203 + 1, 10, 203, 203); }),
              "RASTER_CAP: ");
    // No total cap for print sizes: a page far above 36 Mpx is fine for bands.
    EXPECT_EQ(DibRaster::PrintPixels(100 * kMm, 3000 * kMm, 600, 600).Height, 70867);
}

// A page of 50 by 30 mm with white paper, a black box and a stroked red ring. The box edges lie at
// fractions such as 10.3 pt, so they cover pixels partly and the band test compares blended pixels
// too.
Scene LabelScene() {
    return scenes::Builder(50 * kMm, 30 * kMm, "label-digest")
        .Paths({scenes::Fill("$paper", "M0 0H141.73228V85.03937H0Z", "#ffffffff", "paper"),
                scenes::Fill("box", "M10.3 10.3H60.7V40.1H10.3Z"),
                {"ring", "ellipse", "M100 40A20 20 0 1 1 100 40.01Z", 2.5f, "#ffff0000", false}})
        .Order({"$paper", "box", "ring"})
        .Make();
}

// Joins the bytes by hand, so the result does not depend on the byte order of the machine. Each
// byte is widened before the shift to keep the top one from running into a sign bit.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

TEST(DibRaster, WholePageRecordAndHeader) {
    Scene scene = LabelScene();
    const DibRaster::Record r = DibRaster::Bgra(scene, false, 203, 203);
    EXPECT_EQ(r.Width, 400);
    EXPECT_EQ(r.Height, 240);
    EXPECT_EQ(r.Stride, 1600);
    EXPECT_TRUE(r.TopDown);
    EXPECT_EQ(r.PixelFormat, "BGRA8 opaque white");
    EXPECT_EQ(r.SceneHash, "label-digest");
    ASSERT_EQ(r.Bytes->size(), 1600u * 240);
    const auto& h = *r.BitmapInfo;
    // The standard 40-byte Windows bitmap header, read by offset: size, width, height, planes and
    // bits per pixel, compression, image size, two resolutions and two colour counts.
    ASSERT_EQ(h.size(), 40u);
    EXPECT_EQ(Le32(h, 0), 40u);
    EXPECT_EQ(Le32(h, 4), 400u);
    // A negative height marks rows stored from the top down, which must agree with TopDown.
    EXPECT_EQ(int32_t(Le32(h, 8)), -240);
    EXPECT_EQ(h[12] | h[13] << 8, 1);
    EXPECT_EQ(h[14] | h[15] << 8, 32);
    EXPECT_EQ(Le32(h, 16), 0u);
    EXPECT_EQ(Le32(h, 20), 1600u * 240);
    // Pixels per metre: 203 / 0.0254 is 7992.1.
    EXPECT_EQ(Le32(h, 24), 7992u);
    EXPECT_EQ(Le32(h, 28), 7992u);
    EXPECT_EQ(Le32(h, 32), 0u);
    EXPECT_EQ(Le32(h, 36), 0u);
    bool opaque = true;
    // The fourth byte of each BGRA pixel is alpha. The page is drawn on white, so none may stay
    // transparent.
    for (size_t i = 3; i < r.Bytes->size(); i += 4) {
        opaque &= (*r.Bytes)[i] == 255;
    }
    EXPECT_TRUE(opaque);
    // Bytes in BGRA order read as a little-endian number give 0xAARRGGBB, so the expected colours
    // can be written that way.
    auto px = [&](int x, int y) { return Le32(*r.Bytes, size_t(y) * 1600 + size_t(x) * 4); };
    EXPECT_EQ(px(100, 60), 0xFF000000u);  // inside the box
    EXPECT_EQ(px(5, 5), 0xFFFFFFFFu);     // paper
    EXPECT_EQ(px(399, 239), 0xFFFFFFFFu);
    // The red ring is stroked, not filled.
    EXPECT_EQ(px(int(80 * 203 / 72.0), int(40 * 203 / 72.0)), 0xFFFFFFFFu);

    const DibRaster::Record a4 = DibRaster::Bgra(scene, true, 72, 72);
    // A4 is 595.28 by 841.89 pt, rounded up at one pixel a point.
    EXPECT_EQ(a4.Width, 596);
    EXPECT_EQ(a4.Height, 842);
    EXPECT_EQ(a4.SceneHash, A4PageBody::OnA4("label-digest").Digest());
    auto a4px = [&](int x, int y) {
        return Le32(*a4.Bytes, size_t(y) * a4.Stride + size_t(x) * 4);
    };
    // The margin is 28.35 pt, so the box now starts at about 38.6. Pixel 58 is inside it, and
    // pixel 36 in the next check is still paper.
    EXPECT_EQ(a4px(28 + 30, 28 + 20), 0xFF000000u);  // the box, moved by the 10 mm margin
    EXPECT_EQ(a4px(28 + 8, 28 + 20), 0xFFFFFFFFu);
}

// Printing in bands must leave no trace at the joins, so every byte of a band has to equal the
// same rows of the page drawn at once, blended edges included.
TEST(DibRaster, BandsMatchTheWholePageRowForRow) {
    Scene scene = LabelScene();
    const auto page = DibRaster::Bgra(scene, false, 300, 300);
    const int32_t height = page.Height;
    int32_t covered = 0;
    // From the top (no margin above), inside, and ending on the last row (none below).
    for (int32_t first : {0, 7, 100, height - 40, height - 33}) {
        const int32_t count = std::min(33, height - first);
        const auto band = PraloRender::BgraBand(scene, first, count, 300, 300);
        EXPECT_EQ(band.Width, page.Width);
        EXPECT_EQ(band.Height, count);
        EXPECT_EQ(band.SceneHash, "label-digest");
        // The header describes the band as a bitmap of its own: its height and image size count
        // the band's rows and not the page's.
        EXPECT_EQ(int32_t(Le32(*band.BitmapInfo, 8)), -count);
        EXPECT_EQ(Le32(*band.BitmapInfo, 20), uint32_t(band.Stride * count));
        ASSERT_EQ(band.Bytes->size(), size_t(band.Stride) * count);
        EXPECT_EQ(std::memcmp(band.Bytes->data(), page.Bytes->data() + size_t(first) * page.Stride,
                              band.Bytes->size()),
                  0)
            << "band at " << first;
        covered += count;
        // The copy shares the same byte buffer and so is equal. Giving it a new buffer with the
        // same contents makes it differ.
        PraloRender::Dib copy = band;
        EXPECT_EQ(copy, band);
        copy.Bytes = std::make_shared<const std::vector<uint8_t>>(*band.Bytes);
        EXPECT_NE(copy, band);  // byte arrays compare by identity
    }
    EXPECT_GT(covered, 0);
    EXPECT_EQ(Outcome([&] { DibRaster::BgraBand(scene, -1, 10, 300, 300); }), "RASTER_CAP: ");
    EXPECT_EQ(Outcome([&] { DibRaster::BgraBand(scene, 0, 0, 300, 300); }), "RASTER_CAP: ");
    // Starting five rows before the end and asking for six runs one row past the page. It is
    // refused and not shortened.
    EXPECT_EQ(Outcome([&] { DibRaster::BgraBand(scene, height - 5, 6, 300, 300); }),
              "RASTER_CAP: ");
    // count × width over 4,000,000 pixels
    Scene wide = scenes::Builder(2'000'000 * 72.0 / 600, 10).Make();
    EXPECT_EQ(Outcome([&] { DibRaster::BgraBand(wide, 0, 3, 600, 600); }), "RASTER_CAP: ");
    // At 72 dpi a point is a pixel and the page has 50 rows, so the 41 rows exist and just the
    // pixel count is over the limit.
    Scene justOver = scenes::Builder(97'561, 50).Make();  // 41 rows of it: 4,000,001 pixels
    EXPECT_EQ(Outcome([&] { DibRaster::BgraBand(justOver, 0, 41, 72, 72); }), "RASTER_CAP: ");
}

TEST(DibRaster, RastersWiderThanOneSurfaceAreTiled) {
    // 70,000 pixels at 600 dpi: three cairo tiles side by side.
    const double w = 70'000 * 72.0 / 600;
    // A tile holds at most 32,767 pixels across, so the first seam lies here. The 70,000 pixels
    // take two full tiles and a third of 4466.
    const double tileEdge = 32'767 * 72.0 / 600;
    // At 600 dpi 1.2 pt is 10 pixels. The outer strips therefore cover 10 pixels each, and the
    // middle one covers 20, half of them on either side of the seam.
    Scene scene =
        scenes::Builder(w, 6)
            .Paths(
                {scenes::Fill("left", "M0 0H1.2V6H0Z"),
                 scenes::Fill("seam", "M" + std::to_string(tileEdge - 1.2) + " 0h2.4V6h-2.4Z"),
                 scenes::Fill("right", "M" + std::to_string(w - 1.2) + " 0H" + std::to_string(w) +
                                           "V6H" + std::to_string(w - 1.2) + "Z")})
            .Make();
    const auto r = DibRaster::Bgra(scene, false, 600, 600);
    ASSERT_EQ(r.Width, 70'000);
    // A picture and a label outline that straddle the seam are drawn on both tiles.
    SceneImage pic;
    pic.ElementId = "pic";
    pic.Asset = scenes::SolidAsset(2, 1, 0xFFFF0000);
    // The picture reaches 50 pixels to each side of the seam, from 32,717 to 32,817. The outline
    // ends 25 pixels past the seam, at 32,792, and halfway down the 50 rows.
    pic.X = float(tileEdge - 6), pic.Y = 0, pic.W = 12, pic.H = 6;
    Scene withPicture = scenes::Builder(w, 6)
                            .Image(pic)
                            .Order({"pic"})
                            .Clip("M0 0H" + std::to_string(tileEdge + 3) + "V3H0Z")
                            .Make();
    const auto rp = DibRaster::Bgra(withPicture, false, 600, 600);
    auto ppx = [&](int x, int y) { return Le32(*rp.Bytes, size_t(y) * rp.Stride + size_t(x) * 4); };
    EXPECT_EQ(ppx(32'720, 10), 0xFFFF0000u);
    EXPECT_EQ(ppx(32'790, 10), 0xFFFF0000u);
    EXPECT_EQ(ppx(32'820, 10), 0xFFFFFFFFu);  // beyond the outline
    EXPECT_EQ(ppx(32'790, 40), 0xFFFFFFFFu);
    ASSERT_EQ(r.Height, 50);
    auto px = [&](int x, int y) { return Le32(*r.Bytes, size_t(y) * r.Stride + size_t(x) * 4); };
    for (int y : {0, 25, 49}) {
        // The samples stay a pixel away from the inner edges, 9 and 11 around the edge at 10, so
        // that rounding there cannot upset them.
        EXPECT_EQ(px(0, y), 0xFF000000u);
        EXPECT_EQ(px(9, y), 0xFF000000u);
        EXPECT_EQ(px(11, y), 0xFFFFFFFFu);
        EXPECT_EQ(px(69'999, y), 0xFF000000u);
        EXPECT_EQ(px(69'990, y), 0xFF000000u);
        EXPECT_EQ(px(69'988, y), 0xFFFFFFFFu);
        // The last column of the first tile and the first column of the second. A gap or a shift
        // between tiles would show here as a light pixel.
        EXPECT_EQ(px(32'766, y), 0xFF000000u);  // both sides of the tile seam
        EXPECT_EQ(px(32'767, y), 0xFF000000u);
        EXPECT_EQ(px(32'758, y), 0xFF000000u);
        EXPECT_EQ(px(32'775, y), 0xFF000000u);
        EXPECT_EQ(px(35'000, y), 0xFFFFFFFFu);
    }
}

TEST(DibRaster, FourMillionPixelBandRow) {
    // The widest page a band can carry: one row of it is exactly the 4,000,000 pixel limit.
    const double w = 4'000'000 * 72.0 / 203;
    Scene scene =
        scenes::Builder(w, 1)
            .Paths({scenes::Fill("a", "M0 0H0.5V1H0Z"),
                    scenes::Fill("b", "M" + std::to_string(w - 0.5) + " 0H" + std::to_string(w) +
                                          "V1H" + std::to_string(w - 0.5) + "Z")})
            .Make();
    const auto band = DibRaster::BgraBand(scene, 0, 1, 203, 203);
    ASSERT_EQ(band.Width, 4'000'000);
    auto px = [&](size_t x) { return Le32(*band.Bytes, x * 4); };
    // Each strip is 0.5 pt, about 1.4 pixels, so only the outermost pixel at either end is sure to
    // be fully black.
    EXPECT_EQ(px(0), 0xFF000000u);
    EXPECT_EQ(px(3'999'999), 0xFF000000u);
    EXPECT_EQ(px(2'000'000), 0xFFFFFFFFu);
}

TEST(SceneDrawing, LimitedDatabarBarsAreSharpInPicturesOnly) {
    // Both paths have edges at half pixels, 2.5 and 12.5 at 72 dpi. They differ in kind, and the
    // kind decides whether a picture softens the edge.
    Scene scene =
        scenes::Builder(20, 10)
            .Paths({scenes::Fill("bars", "M2.5 0H7.25V10H2.5Z", std::nullopt, "dbarLimited"),
                    scenes::Fill("other", "M12.5 0H17.25V10H12.5Z")})
            .Make();
    const auto picture = scenes::ReadPng(SceneDrawing::Raster(scene, false, false, 72, 72));
    const auto print = DibRaster::Bgra(scene, false, 72, 72);
    auto printGrey = [&](int x) { return (*print.Bytes)[size_t(5) * print.Stride + x * 4]; };
    auto picGrey = [&](int x) { return picture.At(x, 5) & 0xFF; };
    EXPECT_TRUE(picGrey(2) == 0 || picGrey(2) == 255);  // edge at 2.5: all or nothing
    EXPECT_TRUE(picGrey(7) == 0 || picGrey(7) == 255);
    // Pixel 2 is half covered, so antialiasing gives a middle grey. The wide range allows for
    // differences in rounding.
    EXPECT_GT(printGrey(2), 64);  // antialiased in print
    EXPECT_LT(printGrey(2), 192);
    EXPECT_GT(picGrey(12), 64);  // other kinds: always antialiased
    EXPECT_LT(picGrey(12), 192);
}

TEST(SceneDrawing, PicturesRotateMirrorClipAndHide) {
    // Left half red, right half blue.
    Bitmap bmp(4, 2, false);
    bmp.Clear(0xFFFF0000);
    for (int y = 0; y < 2; ++y) {
        for (int x = 2; x < 4; ++x) {
            // Bytes are in the order blue, green, red, alpha, so this is opaque blue.
            uint8_t* p = bmp.Pixels() + y * bmp.Stride() + x * 4;
            p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
        }
    }
    JsonValue e = JsonValue::MakeObject();
    e.Set("imageBase64", JsonValue::String(Base64::Encode(ImageEncoder::Png(bmp.View(), false))));
    e.Set("imageMime", JsonValue::String("image/png"));
    OperationBudget budget;
    auto asset = RasterAsset::Decode(e, budget);
    // Each scene takes its own reference through Retain and must give it back when it goes. The
    // count at the end of the test depends on that.
    auto place = [&](bool mirror, float angle, bool hidden, std::optional<std::string> clip) {
        SceneImage img;
        img.ElementId = "pic";
        img.Asset = asset->Retain();
        // The picture covers x 10 to 50 and y 10 to 30. The samples at x = 15 and x = 45 therefore
        // fall in its left and right halves.
        img.X = 10, img.Y = 10, img.W = 40, img.H = 20, img.Angle = angle;
        img.Hidden = hidden;
        img.MirrorX = mirror;
        img.ClipSvg = std::move(clip);
        return scenes::Builder(60, 40)
            .Image(img)
            .Paths({scenes::Fill("pic", "M0 0H2V2H0Z")})
            .Make();
    };
    // The transparent form, so places where nothing was drawn can be told by an alpha of 0.
    auto rgba = [](const Scene& s) {
        return scenes::ReadPng(SceneDrawing::Raster(s, false, true, 72, 72));
    };
    {
        auto plain = rgba(place(false, 0, false, {}));
        EXPECT_EQ(plain.At(15, 20), 0xFFFF0000u);
        EXPECT_EQ(plain.At(45, 20), 0xFF0000FFu);
        EXPECT_EQ(plain.At(55, 20) >> 24, 0u);   // transparent outside
        EXPECT_EQ(plain.At(1, 1), 0xFF000000u);  // the element's path is drawn too
    }
    {
        auto mirrored = rgba(place(true, 0, false, {}));
        EXPECT_EQ(mirrored.At(15, 20), 0xFF0000FFu);
        EXPECT_EQ(mirrored.At(45, 20), 0xFFFF0000u);
    }
    {
        // A half turn goes about the picture's centre, so it stays in place and its halves swap.
        // Turning about a corner would move it off the samples.
        auto turned = rgba(place(false, 180, false, {}));
        EXPECT_EQ(turned.At(15, 20), 0xFF0000FFu);
        EXPECT_EQ(turned.At(45, 20), 0xFFFF0000u);
    }
    {
        // The clip is given in page coordinates and leaves the leftmost quarter of the picture, x
        // 10 to 20.
        auto clipped = rgba(place(false, 0, false, "M10 10H20V30H10Z"));
        EXPECT_EQ(clipped.At(15, 20), 0xFFFF0000u);
        EXPECT_EQ(clipped.At(25, 20) >> 24, 0u);
    }
    {
        auto hidden = rgba(place(false, 0, true, {}));
        EXPECT_EQ(hidden.At(15, 20) >> 24, 0u);
        EXPECT_EQ(hidden.At(1, 1), 0xFF000000u);  // paths of the same element still drawn
    }
    // Gives back the test's own reference. The scenes were temporaries and have already released
    // theirs, so the asset must now be free.
    asset->Dispose();
    EXPECT_TRUE(asset->IsReleased());  // every scene gave its reference back
}

TEST(SceneDrawing, OrderClipAndBadOutlines) {
    // Without an order, elements draw in first appearance of their paths.
    Scene noOrder = scenes::Builder(20, 20)
                        .Paths({scenes::Fill("a", "M0 0H20V20H0Z", "#ff00ff00"),
                                scenes::Fill("b", "M5 5H15V15H5Z", "#ffff0000"),
                                scenes::Fill("a", "M8 8H12V12H8Z", "#ff0000ff")})
                        .Make();
    // At (10, 10) all three paths overlap. Drawn strictly in list order the last one, blue, would
    // win, but both paths of the first element come before the red one.
    auto px = scenes::ReadPng(SceneDrawing::Raster(noOrder, false, false, 72, 72));
    EXPECT_EQ(px.At(10, 10), 0xFFFF0000u);  // all of a first, then b on top
    EXPECT_EQ(px.At(2, 2), 0xFF00FF00u);

    Scene ordered = scenes::Builder(20, 20)
                        .Paths(noOrder.Paths())
                        .Order({"b", "a"})
                        .Clip("M0 0H10V20H0Z")
                        .Make();
    // The order is reversed, so the green square covers the red one at (6, 6) and its blue
    // companion shows at (9, 9). The outline cuts everything beyond x = 10.
    auto px2 = scenes::ReadPng(SceneDrawing::Raster(ordered, false, true, 72, 72));
    EXPECT_EQ(px2.At(9, 9), 0xFF0000FFu);
    EXPECT_EQ(px2.At(6, 6), 0xFF00FF00u);
    EXPECT_EQ(px2.At(15, 15) >> 24, 0u);  // outside the label outline

    // The curve command has no coordinates. Building the scene accepts it, and the error comes
    // when it is drawn.
    Scene bad = scenes::Builder(20, 20).Paths({scenes::Fill("x", "M0 0 Q")}).Make();
    EXPECT_THROW(SceneDrawing::Raster(bad, false, false, 72, 72), InvalidDataError);
    // The caller's canvas comes back with its own state: nothing clipped, no transform.
    Bitmap bmp(30, 30, false);
    bmp.Clear(0);
    Canvas canvas(bmp);
    // Gives the canvas a state of its own, so the test can tell a matrix that was put back from
    // one that was merely reset.
    canvas.Translate(1, 2);
    EXPECT_THROW(SceneDrawing::Draw(canvas, bad, false), InvalidDataError);
    EXPECT_EQ(canvas.Matrix(), Affine::Translate(1, 2));
    canvas.SetMatrix({});
    canvas.DrawPath(*VectorPath::FromSvg("M25 25H30V30H25Z"), Paint{});
    canvas.Flush();
    EXPECT_EQ(bmp.PixelAt(27, 27), 0xFF000000u);  // outside the failed scene's 20 × 20 clip
    // Nothing may be left on the stack of saved states: Draw has to undo its own saves even when
    // it throws midway, so one more Restore is an error.
    EXPECT_THROW(canvas.Restore(), std::logic_error);
}

}  // namespace
}  // namespace daduz
