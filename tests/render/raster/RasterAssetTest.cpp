/*
 * Checks that RasterAsset decodes PNG and JPEG files to exact premultiplied pixels, and that its
 * refusals, budget charges, bounds, transforms, hashes and reference counts follow fixed rules.
 * Expected colours are written as straight RGBA and pass through Premultiplied, or come from a
 * Netpbm reference, before they are compared with PixelAt. Most tests get their asset from
 * DecodeFixture, which uses a throwaway budget; tests about charges build their own accounting and
 * read its total afterwards. The last two tests check PixelBounds against a plain scan, and pixels
 * kept by the encoder against a real decode of the same file.
 */
#include "render/raster/RasterAsset.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/ImageFixtures.h"
#include "core/base/Errors.h"
#include "core/base/ObjectDisposedError.h"
#include "core/json/ValueRules.h"
#include "render/budget/OperationBudget.h"
#include "render/raster/CheckedPicture.h"
#include "render/raster/ImageEncoder.h"
#include "render/raster/PixelBounds.h"

using namespace daduz;
using fixtures::FixtureElement;
using fixtures::ImageBytes;
using fixtures::ImageElement;
using fixtures::Outcome;

namespace {

// Straight 8-bit channels held in 32-bit unsigned fields, so that shifting alpha by 24 and
// multiplying a channel by alpha cannot overflow a signed int.
struct Rgba {
    uint32_t r, g, b, a;
};

// The premultiplied word a picture of straight colour `c` must decode to.
uint32_t Premultiplied(Rgba c) {
    // Rounds to nearest: {200, 100, 50, 128} gives 100.39, 50.2 and 25.1, so the word is
    // 0x80643219. With alpha 0 the whole word is 0, whatever colour the file stores there.
    auto mul = [&](uint32_t v) { return static_cast<uint32_t>(std::lround(v * c.a / 255.0)); };
    return c.a << 24 | mul(c.r) << 16 | mul(c.g) << 8 | mul(c.b);
}

// The budget ends with this call while the asset lives on. The caller receives it with a reference
// count of 1.
std::shared_ptr<RasterAsset> DecodeFixture(const std::string& name) {
    OperationBudget budget;
    return RasterAsset::Decode(FixtureElement(name), budget);
}

// The expected list runs row by row from the top. The height is not passed but checked through the
// list's length, so a list that is too short or too long fails before any pixel is read.
void ExpectPixels(const RasterAsset& asset, int32_t width, const std::vector<Rgba>& expected,
                  const std::string& what) {
    // A failed ASSERT leaves only this helper, not the calling test, so the later pictures of that
    // test are still compared.
    ASSERT_EQ(asset.Width(), width) << what;
    ASSERT_EQ(size_t(asset.Width()) * asset.Height(), expected.size()) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        // With width 4, entry 6 is the pixel at (2, 1).
        EXPECT_EQ(asset.PixelAt(int32_t(i % width), int32_t(i / width)), Premultiplied(expected[i]))
            << what << " pixel " << i;
    }
}

// Binary PPM/PGM as written by djpeg: the reference decode of a JPEG fixture.
struct Reference {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;  // opaque 0xFFRRGGBB
    // Row-major lookup without a range check: x and y must lie inside the picture.
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * width + x]; }
};

// Parses the text header through a stream, then takes the samples straight from the byte vector,
// where they are unsigned. Reading them from the string could sign-extend values above 127.
Reference ReadNetpbm(const std::string& name) {
    const std::vector<uint8_t> bytes = ImageBytes(name);
    std::string text(bytes.begin(), bytes.end());
    std::istringstream in(text);
    std::string magic;
    int maxval = 0;
    Reference ref;
    in >> magic >> ref.width >> ref.height >> maxval;
    // Exactly one whitespace byte separates the header from the samples. Skipping whitespace in
    // general would also swallow leading samples that happen to equal a space or a newline.
    in.get();
    const bool grey = magic == "P5";
    // The stream now stands on the first sample, so its position is also the index into the byte
    // vector.
    size_t pos = static_cast<size_t>(in.tellg());
    for (int32_t i = 0; i < ref.width * ref.height; ++i) {
        uint32_t r, g, b;
        // P5 stores one byte per pixel, which is spread over the three channels; otherwise three
        // bytes are read in the order red, green, blue.
        if (grey) {
            r = g = b = bytes[pos++];
        } else {
            r = bytes[pos++];
            g = bytes[pos++];
            b = bytes[pos++];
        }
        // The alpha of 0xFF lets the word be compared directly with PixelAt, since premultiplying
        // an opaque colour changes nothing.
        ref.pixels.push_back(0xFF000000u | r << 16 | g << 8 | b);
    }
    return ref;
}

// Compares without tolerance. Mismatches are counted and reported once per picture, because a
// wrong decode would otherwise print a failure for nearly every pixel.
void ExpectSame(const RasterAsset& asset, const Reference& ref, const std::string& what) {
    ASSERT_EQ(asset.Width(), ref.width) << what;
    ASSERT_EQ(asset.Height(), ref.height) << what;
    int mismatches = 0;
    for (int32_t y = 0; y < ref.height; ++y) {
        for (int32_t x = 0; x < ref.width; ++x) {
            mismatches += asset.PixelAt(x, y) != ref.At(x, y);
        }
    }
    EXPECT_EQ(mismatches, 0) << what;
}

// The 4 × 3 pixels of rgba.png, row by row, also used by the orientation and transform tests. The
// low alphas matter: {255, 128, 0, 3} becomes 0x03030200, while {10, 20, 30, 2} rounds to
// 0x02000000 and loses its colour.
const std::vector<Rgba> kRgba = {
    {255, 0, 0, 255},    {0, 255, 0, 255},  {0, 0, 255, 255}, {255, 255, 255, 255},
    {200, 100, 50, 128}, {10, 20, 30, 2},   {0, 0, 0, 0},     {255, 128, 0, 3},
    {1, 2, 3, 1},        {90, 80, 70, 254}, {0, 0, 0, 0},     {128, 128, 128, 200},
};

TEST(RasterAsset, DecodesPngKindsExactly) {
    ExpectPixels(*DecodeFixture("rgba.png"), 4, kRgba, "rgba");
    // 16-bit samples keep their high byte.
    ExpectPixels(*DecodeFixture("rgba16.png"), 2,
                 {{0x12, 0xAB, 0x00, 0xFF},
                  {0xFF, 0x80, 0x7F, 0x80},
                  {0x00, 0xFF, 0x55, 0x00},
                  {0xC0, 0x3F, 0x00, 0xFF}},
                 "rgba16");
    // The two clear entries must come out as the word 0, which shows that the palette's
    // transparency is applied.
    ExpectPixels(*DecodeFixture("palette.png"), 4,
                 {{255, 0, 0, 255},
                  {0, 0, 255, 255},
                  {0, 0, 0, 0},
                  {255, 0, 0, 255},
                  {0, 255, 0, 255},
                  {0, 0, 0, 0},
                  {0, 0, 255, 255},
                  {0, 255, 0, 255}},
                 "palette with tRNS");
    ExpectPixels(*DecodeFixture("grey.png"), 4,
                 {{0, 0, 0, 255}, {85, 85, 85, 255}, {170, 170, 170, 255}, {255, 255, 255, 255}},
                 "grey");
    ExpectPixels(*DecodeFixture("grey-alpha.png"), 3,
                 {{0, 0, 0, 255}, {128, 128, 128, 64}, {255, 255, 255, 0}}, "grey with alpha");
    // Adam7 interlacing decodes to the same pixels as the plain file.
    std::vector<Rgba> gradient;
    // Alpha falls only from 255 to 231, so no pixel hides its colour. The blue product can pass
    // 255 and wraps: at (8, 6) it is 336 % 256 = 80, which gives {224, 216, 80, 231}.
    for (uint32_t y = 0; y < 7; ++y) {
        for (uint32_t x = 0; x < 9; ++x) {
            gradient.push_back({x * 28, y * 36, (x * y * 7) % 256, 255 - x * 3});
        }
    }
    ExpectPixels(*DecodeFixture("gradient.png"), 9, gradient, "gradient");
    ExpectPixels(*DecodeFixture("gradient-interlaced.png"), 9, gradient, "interlaced");
}

TEST(RasterAsset, DecodesJpegLikeTheReferenceDecoder) {
    ExpectSame(*DecodeFixture("photo.jpg"), ReadNetpbm("photo.ppm"), "baseline 4:2:0");
    ExpectSame(*DecodeFixture("photo-progressive.jpg"), ReadNetpbm("photo-progressive.ppm"),
               "progressive");
    ExpectSame(*DecodeFixture("grey.jpg"), ReadNetpbm("grey.pgm"), "greyscale");
    // Arithmetic coding replaces only the lossless entropy stage, so this file must match the
    // baseline picture's reference. The progressive file has a reference of its own.
    ExpectSame(*DecodeFixture("photo-arith.jpg"), ReadNetpbm("photo.ppm"), "arithmetic coding");
}

// The picture holds four blocks, each 16 pixels wide: red, green, blue and white. Wrong handling
// of the ink values would turn them into other colours, far outside the tolerance.
TEST(RasterAsset, DecodesAdobeCmykJpeg) {
    const auto asset = DecodeFixture("cmyk.jpg");
    ASSERT_EQ(asset->Width(), 64);
    const uint32_t expected[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    for (int block = 0; block < 4; ++block) {
        // Samples the middle of each block, at x = 8, 24, 40 and 56, away from the edges where
        // JPEG mixes neighbouring colours.
        const uint32_t p = asset->PixelAt(block * 16 + 8, 8);
        for (int shift : {16, 8, 0}) {
            const int got = int(p >> shift & 0xFF);
            const int want = int(expected[block] >> shift & 0xFF);
            // Lossy coding and the CMYK conversion shift the channels a little, hence the margin
            // of 12. Alpha has no such excuse and must be exact.
            EXPECT_NEAR(got, want, 12) << "block " << block << " shift " << shift;
        }
        EXPECT_EQ(p >> 24, 0xFFu);
    }
}

// Where the stored pixel (x, y) of a w × h picture lands upright, per EXIF orientation.
std::pair<int32_t, int32_t> Upright(int orientation, int32_t x, int32_t y, int32_t w, int32_t h) {
    switch (orientation) {
        case 2:
            return {w - 1 - x, y};
        case 3:
            return {w - 1 - x, h - 1 - y};
        case 4:
            return {x, h - 1 - y};
        // From 5 to 8 the axes swap, so the upright picture is h wide and w high. For 6 with h =
        // 30, the stored (0, 29) lands at (0, 0) and the stored (0, 0) at (29, 0).
        case 5:
            return {y, x};
        case 6:
            return {h - 1 - y, x};
        case 7:
            return {h - 1 - y, w - 1 - x};
        case 8:
            return {y, w - 1 - x};
        default:
            return {x, y};
    }
}

TEST(RasterAsset, AppliesEveryExifOrientation) {
    const Reference stored = ReadNetpbm("photo.ppm");  // 40 x 30
    for (int n = 1; n <= 8; ++n) {
        const auto asset = DecodeFixture("orient-" + std::to_string(n) + ".jpg");
        const bool swapped = n >= 5;
        ASSERT_EQ(asset->Width(), swapped ? 30 : 40) << n;
        ASSERT_EQ(asset->Height(), swapped ? 40 : 30) << n;
        int mismatches = 0;
        for (int32_t y = 0; y < stored.height; ++y) {
            for (int32_t x = 0; x < stored.width; ++x) {
                // The map runs from stored to upright, and different stored pixels land on
                // different upright ones. Walking the stored picture therefore covers the whole
                // upright one.
                const auto [ux, uy] = Upright(n, x, y, stored.width, stored.height);
                mismatches += asset->PixelAt(ux, uy) != stored.At(x, y);
            }
        }
        EXPECT_EQ(mismatches, 0) << "orientation " << n;
    }
    // Right-top: the first upright column is the stored last row.
    const auto six = DecodeFixture("orient-6.jpg");
    // States the turn without help from Upright, so a mistake in that table cannot hide the same
    // mistake in the decoder.
    for (int32_t y = 0; y < 40; ++y) {
        EXPECT_EQ(six->PixelAt(0, y), stored.At(y, 29));
    }
    // A PNG's eXIf chunk turns it the same way.
    const auto png = DecodeFixture("orient-6.png");
    ASSERT_EQ(png->Width(), 3);
    ASSERT_EQ(png->Height(), 4);
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            const auto [ux, uy] = Upright(6, x, y, 4, 3);
            EXPECT_EQ(png->PixelAt(ux, uy), Premultiplied(kRgba[size_t(y) * 4 + x]));
        }
    }
}

TEST(RasterAsset, IncompleteFilesFail) {
    const std::vector<uint8_t> png = ImageBytes("rgba.png");  // IDAT 111..175, IEND 176..187
    const std::vector<uint8_t> jpeg = ImageBytes("photo.jpg");
    const std::vector<uint8_t> progressive = ImageBytes("photo-progressive.jpg");
    const std::vector<uint8_t> arith = ImageBytes("photo-arith.jpg");
    // Returns a shortened copy and leaves the source whole for the next case. The drop must not
    // exceed the file's size.
    auto cut = [](const std::vector<uint8_t>& b, size_t drop) {
        return std::vector<uint8_t>(b.begin(), b.end() - drop);
    };
    std::vector<uint8_t> badIdatCrc = png;
    // The file has 188 bytes, so this is byte 175, the last byte of the IDAT checksum. The pixel
    // data itself stays intact.
    badIdatCrc[png.size() - 13] ^= 1;
    std::vector<uint8_t> badDeflate = png;
    // IDAT data starts at 119, after the chunk's length and type. Two bytes of zlib header follow,
    // so 121 is the first byte of the deflate stream.
    badDeflate[121] ^= 0x55;
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* mime;
        // The exact text expected from Outcome: "ok" when the decode succeeds, otherwise the error
        // code followed by a colon and a space.
        const char* outcome;
    } cases[] = {
        {"png without IEND", cut(png, 12), "image/png", "ok"},
        {"png cut inside IDAT", cut(png, 20), "image/png", "IMAGE_FORMAT: "},
        {"png cut after IDAT's header", cut(png, png.size() - 119), "image/png", "IMAGE_FORMAT: "},
        {"png IDAT CRC", badIdatCrc, "image/png", "IMAGE_FORMAT: "},
        {"png broken deflate data", badDeflate, "image/png", "IMAGE_FORMAT: "},
        {"jpeg without EOI", cut(jpeg, 2), "image/jpeg", "ok"},
        {"jpeg cut in the last rows", cut(jpeg, 40), "image/jpeg", "IMAGE_FORMAT: "},
        {"jpeg cut halfway", cut(jpeg, jpeg.size() / 2), "image/jpeg", "IMAGE_FORMAT: "},
        {"progressive cut in its last scan", cut(progressive, 10), "image/jpeg", "IMAGE_FORMAT: "},
        // Arithmetic decoding runs on silently past the end: no way to tell what was lost.
        {"arithmetic without EOI", cut(arith, 2), "image/jpeg", "IMAGE_FORMAT: "},
        {"arithmetic cut halfway", cut(arith, arith.size() / 2), "image/jpeg", "IMAGE_FORMAT: "},
        // With several scans a missing end cannot be told from a missing scan.
        {"progressive without EOI", cut(progressive, 2), "image/jpeg", "IMAGE_FORMAT: "},
    };
    for (const auto& c : cases) {
        // A fresh budget per case keeps the charges of earlier decodes from affecting later ones.
        OperationBudget budget;
        EXPECT_EQ(Outcome([&] { RasterAsset::Decode(ImageElement(c.bytes, c.mime), budget); }),
                  c.outcome)
            << c.what;
    }
}

TEST(RasterAsset, GateFailuresComeFirst) {
    OperationBudget budget;
    EXPECT_EQ(Outcome([&] { RasterAsset::Decode(FixtureElement("anim-2frames.png"), budget); }),
              "IMAGE_LIMIT: ");
    // One row more than the 4096 × 1024 picture that ChargesBeforeItAllocates decodes
    // successfully.
    EXPECT_EQ(Outcome([&] { RasterAsset::Decode(FixtureElement("limit-4096x1025.png"), budget); }),
              "IMAGE_LIMIT: ");
    EXPECT_EQ(Outcome([&] {
                  RasterAsset::Decode(ImageElement(ImageBytes("rgba.png"), "image/jpeg"), budget);
              }),
              "IMAGE_FORMAT: ");
    // Nothing is charged for a picture the gate refuses.
    EXPECT_EQ(budget.Accounting().Total(), 0);
    // Checking the header needs no budget and hands back the file's bytes as they were before
    // Base64.
    EXPECT_EQ(RasterAsset::ValidateHeader(FixtureElement("rgba.png")), ImageBytes("rgba.png"));
}

TEST(RasterAsset, ChargesBeforeItAllocates) {
    const std::vector<uint8_t> file = ImageBytes("limit-4096x1024.png");
    // A decode is charged in two steps: three times the file's size, then 12 bytes per pixel, here
    // 48 MiB. Only 4 bytes per pixel, 16 MiB, remain as decoded pixels.
    const int64_t fileCharge = 3 * int64_t(file.size());
    const int64_t pixelCharge = 4096LL * 1024 * 12;
    {
        OperationAccounting accounting;
        OperationBudget budget(accounting);
        const auto asset = RasterAsset::Decode(ImageElement(file, "image/png"), budget);
        EXPECT_EQ(accounting.Total(), fileCharge + pixelCharge);
        EXPECT_EQ(asset->Width(), 4096);
        EXPECT_EQ(asset->Height(), 1024);
        EXPECT_EQ(asset->DecodedBytes(), 16LL << 20);
        EXPECT_EQ(asset->PixelAt(4095, 1023), 0xFF336699u);
        asset->Transform(true, false, budget);
        // The transform adds twice the decoded size, 32 MiB, to the same total.
        EXPECT_EQ(accounting.Total(), fileCharge + pixelCharge + 2 * (16LL << 20));
    }
    {
        // Room for the file charge but not the pixels: it fails and keeps the first charge.
        OperationAccounting accounting;
        // Leaves fileCharge + pixelCharge - 1 bytes free, so the file charge fits and the pixel
        // charge misses by a single byte.
        accounting.Reserve(OperationAccounting::kCap - fileCharge - pixelCharge + 1);
        const int64_t before = accounting.Total();
        OperationBudget budget(accounting);
        EXPECT_EQ(Outcome([&] { RasterAsset::Decode(ImageElement(file, "image/png"), budget); }),
                  "OPERATION_STAGING_CAP: ");
        EXPECT_EQ(accounting.Total(), before + fileCharge);
    }
}

TEST(RasterAsset, Bounds) {
    using Box = RasterAsset::Box;
    struct Case {
        const char* file;
        // The alpha box runs along pixel edges and ends one past the last visible pixel; the
        // centre box joins pixel centres. Columns 10 to 29 thus give 10 to 30 and 10.5 to 29.5.
        // With no pixel to count, the alpha box is all zero and the centre box shrinks to a point.
        Box alpha, centre;
    } cases[] = {
        {"transparent.png", {0, 0, 0, 0}, {2, 1.5f, 2, 1.5f}},
        // The only visible pixel has alpha 2: a one-pixel alpha box, no centre box.
        {"alpha2.png", {2, 1, 3, 2}, {2, 1.5f, 2, 1.5f}},
        // Alpha 1 and 2 widen the alpha box only; alpha 3 counts for both.
        {"rgba.png", {0, 0, 4, 3}, {0.5f, 0.5f, 3.5f, 2.5f}},
        {"band-100x5.png", {10, 0, 30, 5}, {10.5f, 0.5f, 29.5f, 4.5f}},
        {"orient-6.png", {0, 0, 3, 4}, {0.5f, 0.5f, 2.5f, 3.5f}},
    };
    for (const auto& c : cases) {
        const auto asset = DecodeFixture(c.file);
        EXPECT_EQ(asset->AlphaBounds(), c.alpha) << c.file;
        EXPECT_EQ(asset->CentreBounds(), c.centre) << c.file;
    }
}

TEST(RasterAsset, TransformMirrorsAndInverts) {
    OperationBudget budget;
    const auto band = DecodeFixture("band-100x5.png");
    const auto mirrored = band->Transform(true, false, budget);
    // Column x moves to 99 - x, so the band's columns 10 to 29 become 70 to 89. Column 69 mirrors
    // column 30, which is clear.
    EXPECT_EQ(mirrored->AlphaBounds(), (RasterAsset::Box{70, 0, 90, 5}));
    EXPECT_EQ(mirrored->CentreBounds(), (RasterAsset::Box{70.5f, 0.5f, 89.5f, 4.5f}));
    EXPECT_EQ(mirrored->PixelAt(70, 0), band->PixelAt(29, 0));
    EXPECT_EQ(mirrored->PixelAt(69, 0), 0u);

    const auto rgba = DecodeFixture("rgba.png");
    const auto both = rgba->Transform(true, true, budget);
    EXPECT_EQ(both->AlphaBounds(), rgba->AlphaBounds());
    for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 4; ++x) {
            // The expected pixel comes from the mirrored column 3 - x. Inverting applies to the
            // straight colour: {200, 100, 50, 128} becomes {55, 155, 205, 128}, premultiplied to
            // 28, 78 and 103. Inverting the premultiplied word against 255 instead of alpha would
            // give channels larger than alpha.
            const Rgba c = kRgba[size_t(y) * 4 + (3 - x)];
            // Straight colour 1 − c over the same alpha.
            EXPECT_EQ(both->PixelAt(x, y), Premultiplied({255 - c.r, 255 - c.g, 255 - c.b, c.a}))
                << x << "," << y;
        }
    }
    const auto inverted = rgba->Transform(false, true, budget);
    EXPECT_EQ(inverted->PixelAt(0, 0), 0xFF00FFFFu);
    // A clear pixel stays 0; inverting must not turn its black into white.
    EXPECT_EQ(inverted->PixelAt(2, 1), 0u);

    // The hash derives from the receiver's and changes with every transform.
    EXPECT_EQ(rgba->Hash(), ValueRules::Hash(std::string((const char*)ImageBytes("rgba.png").data(),
                                                         ImageBytes("rgba.png").size())));
    // The suffix names the mirror switch first and the invert switch second, spelled with a
    // capital letter. Changing the order or the spelling would change the hashes.
    EXPECT_EQ(both->Hash(), ValueRules::Hash(rgba->Hash() + "TrueTrue"));
    EXPECT_EQ(inverted->Hash(), ValueRules::Hash(rgba->Hash() + "FalseTrue"));
    const auto plain = rgba->Transform(false, false, budget);
    // Even a transform with both switches off gets a new hash: it records the steps taken, not the
    // resulting picture.
    EXPECT_EQ(plain->Hash(), ValueRules::Hash(rgba->Hash() + "FalseFalse"));
    const auto twice = both->Transform(true, true, budget);
    EXPECT_EQ(twice->Hash(), ValueRules::Hash(both->Hash() + "TrueTrue"));
    EXPECT_EQ(twice->PixelAt(1, 2), rgba->PixelAt(1, 2));  // mirror and invert undo themselves
    // A transform takes no lasting reference on its source, so both are disposed independently.
    EXPECT_EQ(rgba->ReferenceCount(), 1);
    EXPECT_EQ(both->ReferenceCount(), 1);
}

// The reference count governs the pixels, while the shared_ptr keeps the object itself alive. That
// is why a released asset can still be called here and answers with an error.
TEST(RasterAsset, RetainAndDispose) {
    const auto asset = DecodeFixture("rgba.png");
    EXPECT_EQ(asset->ReferenceCount(), 1);
    EXPECT_EQ(asset->Retain(), asset);
    EXPECT_EQ(asset->ReferenceCount(), 2);
    // Drops the count from 2 to 1, so the pixels must still be there; the next call reaches 0 and
    // releases them.
    asset->Dispose();
    EXPECT_NE(asset->Pixels(), nullptr);
    asset->Dispose();
    EXPECT_TRUE(asset->IsReleased());
    try {
        asset->Retain();
        FAIL() << "retained a released asset";
    } catch (const ObjectDisposedError& e) {
        EXPECT_EQ(e.ObjectName(), "RasterAsset");
    }
    // A refused Retain must leave the count at 0 and not bring the asset back to life.
    EXPECT_EQ(asset->ReferenceCount(), 0);
    EXPECT_THROW(asset->Pixels(), ObjectDisposedError);
    OperationBudget budget;
    EXPECT_THROW(asset->Transform(true, false, budget), ObjectDisposedError);
    asset->Dispose();
    // A surplus Dispose does not throw, but the count goes below zero and shows the imbalance.
    EXPECT_EQ(asset->ReferenceCount(), -1);
}

TEST(RasterAsset, CountsStayExactAcrossThreads) {
    const auto asset = DecodeFixture("rgba.png");
    constexpr int kThreads = 8;
    constexpr int kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                // The handle held by the test keeps the count at 1 or more throughout, so none of
                // the 160,000 pairs may release the pixels.
                asset->Retain();
                asset->Dispose();
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(asset->ReferenceCount(), 1);
    EXPECT_NE(asset->Pixels(), nullptr);
    // Handles released on several threads at once free the pixels exactly once, last.
    for (int i = 0; i < kThreads - 1; ++i) {
        asset->Retain();
    }
    // The threads were joined above; destroying one that is still joinable would end the program.
    threads.clear();
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] { asset->Dispose(); });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(asset->ReferenceCount(), 0);
    EXPECT_THROW(asset->Pixels(), ObjectDisposedError);
}

}  // namespace

// The row scan skips clear blocks: lone pixels at every place around a block's edges, of
// each alpha, give the boxes a pixel-by-pixel scan gives.
TEST(RasterAsset, BoundsFindLonePixelsAroundBlockEdges) {
    using Box = RasterAsset::Box;
    auto scan = [](const std::vector<uint32_t>& pixels, int32_t width, int32_t height,
                   uint32_t alpha) {
        // Starts from an inside-out box that the first hit replaces. The right and bottom values
        // are inclusive, which is why the checks below add 1 for the alpha box.
        int32_t x0 = width, y0 = height, x1 = -1, y1 = -1;
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) {
                if (pixels[size_t(y) * width + x] >> 24 >= alpha) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y);
                    x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
            }
        }
        return std::array<int32_t, 4>{x0, y0, x1, y1};
    };
    // The widths lie at multiples of 16 or one beside them, besides the single column, so rows are
    // tried with and without a remainder.
    for (const int32_t width : {1, 15, 16, 17, 33, 48}) {
        for (int32_t x = 0; x < width; ++x) {
            // Alpha 1 and 2 count for the alpha box only, and 3 is the first to count for both.
            // 255 sets the word's top bit, which a signed comparison would take for a negative
            // number.
            for (const uint32_t alpha : {1u, 2u, 3u, 255u}) {
                std::vector<uint32_t> pixels(size_t(width) * 3, 0);
                pixels[size_t(1) * width + x] = alpha << 24;
                // This pixel keeps the centre box from ever being empty. For width 17, x = 16 and
                // alpha 1, the pixels sit at (16, 1) and (0, 2): the alpha box is {0, 1, 17, 3},
                // and the centre box is the point (0.5, 2.5).
                pixels[size_t(2) * width + (width - 1 - x) / 2] = 3u << 24;
                const PixelBounds bounds = PixelBounds::Of(pixels.data(), width, 3);
                const auto a = scan(pixels, width, 3, 1);
                const auto c = scan(pixels, width, 3, 3);
                const std::string what = std::to_string(width) + " at " + std::to_string(x) +
                                         " alpha " + std::to_string(alpha);
                EXPECT_EQ(bounds.Alpha(),
                          (Box{float(a[0]), float(a[1]), float(a[2] + 1), float(a[3] + 1)}))
                    << what;
                EXPECT_EQ(bounds.Centre(),
                          (Box{c[0] + 0.5f, c[1] + 0.5f, c[2] + 0.5f, c[3] + 0.5f}))
                    << what;
            }
        }
    }
}

// Pixels the encoder kept stand for the decode of their own file only: that file gives the
// kept pixels with the charges, hash and gate of a decode; the same file cut short, or
// another file, is decoded (and a cut one refused); a size the gate refuses stays refused.
TEST(RasterAsset, KeptPixelsStandOnlyForTheirOwnFile) {
    auto drawn = std::make_unique<uint32_t[]>(40 * 20);
    for (int32_t i = 0; i < 40 * 20; ++i) {
        const uint32_t a = i % 7 == 0 ? 0 : (i * 37) % 256;
        // The colours are fractions of alpha, so no channel exceeds it and the word is valid
        // premultiplied. Pixel 1 has alpha 37 and becomes 0x25120C07.
        drawn[i] = a << 24 | (a / 2) << 16 | (a / 3) << 8 | (a / 5);
    }
    // The encoder takes over the buffer, so from here on its pixels are reached only through the
    // kept result.
    const EncodedPng kept = *ImageEncoder::PngWithDecode(std::move(drawn), 40, 20, {3, true});
    const std::vector<uint8_t>& file = *kept.File();

    OperationAccounting decoding;
    OperationBudget decodeBudget(decoding);
    const auto decoded = RasterAsset::Decode(ImageElement(file, "image/png"), decodeBudget);
    OperationAccounting keeping;
    OperationBudget keepBudget(keeping);
    const auto own = RasterAsset::Decode(ImageElement(file, "image/png"), kept, keepBudget);
    // Equal addresses prove that the kept buffer itself is used, neither decoded again nor copied.
    // The charge still equals that of a real decode.
    EXPECT_EQ(own->Pixels(), kept.Pixels().get());
    EXPECT_EQ(keeping.Total(), decoding.Total());
    EXPECT_EQ(own->Hash(), decoded->Hash());
    EXPECT_EQ(own->AlphaBounds(), decoded->AlphaBounds());
    EXPECT_EQ(own->CentreBounds(), decoded->CentreBounds());

    // Removes the 12 bytes of IEND and 8 more before it, so the loss reaches beyond the end marker
    // that a decode can do without.
    std::vector<uint8_t> cut(file.begin(), file.end() - 20);
    EXPECT_EQ(
        Outcome([&] { RasterAsset::Decode(ImageElement(cut, "image/png"), kept, keepBudget); }),
        "IMAGE_FORMAT: ");
    // A clear picture of the same size, so the dimensions alone cannot tell the two files apart.
    const EncodedPng other =
        *ImageEncoder::PngWithDecode(std::make_unique<uint32_t[]>(40 * 20), 40, 20, {3, true});
    const auto decodedOther =
        RasterAsset::Decode(ImageElement(*other.File(), "image/png"), kept, keepBudget);
    EXPECT_NE(decodedOther->Pixels(), kept.Pixels().get());
    // The kept picture has alpha 161 at this place, so a 0 can only come from decoding the other
    // file.
    EXPECT_EQ(decodedOther->PixelAt(5, 5), 0u);
    EXPECT_EQ(
        Outcome([&] { RasterAsset::Decode(ImageElement(file, "image/jpeg"), kept, keepBudget); }),
        "IMAGE_FORMAT: ");

    // Only 4097 pixels in all, far fewer than the 4096 × 1024 picture that passes, so the refusal
    // comes from the width and not from the area.
    const EncodedPng wide =
        *ImageEncoder::PngWithDecode(std::make_unique<uint32_t[]>(4097), 4097, 1, {3, true});
    EXPECT_EQ(Outcome([&] { CheckedPicture::Check(wide, keepBudget); }), "IMAGE_LIMIT: ");
}
