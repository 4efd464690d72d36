// 1-bit rasters: caps, padding, thresholding, screening of tints, cropping.
#include <gtest/gtest.h>

#include "print/jobs/MonoRaster.h"
#include "print/PrintTestSupport.h"

namespace daduz {
namespace {

using test::ErrorOf;

// A uniform BGRA field of one colour.
std::vector<uint8_t> Field(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        px[i] = b;
        px[i + 1] = g;
        px[i + 2] = r;
        px[i + 3] = a;
    }
    return px;
}

TEST(MonoRasterTest, CapsAndLengthAreChecked) {
    const std::vector<uint8_t> one(1);
    EXPECT_EQ(ErrorOf([&] { MonoRaster(0, 1, one); }), "RASTER_CAP: ");
    EXPECT_EQ(ErrorOf([&] { MonoRaster(1, 0, one); }), "RASTER_CAP: ");
    EXPECT_EQ(ErrorOf([&] { MonoRaster(-8, -1, one); }), "RASTER_CAP: ");
    EXPECT_EQ(ErrorOf([&] { MonoRaster(20001, 1, std::vector<uint8_t>(2501)); }), "RASTER_CAP: ");
    EXPECT_EQ(ErrorOf([&] { MonoRaster(1, 100001, std::vector<uint8_t>(100001)); }),
              "RASTER_CAP: ");
    EXPECT_EQ(ErrorOf([&] { MonoRaster(9, 1, one); }), "RASTER_CAP: ");
    EXPECT_EQ(ErrorOf([&] { MonoRaster(8, 1, std::vector<uint8_t>(2)); }), "RASTER_CAP: ");
    EXPECT_EQ(ErrorOf([&] { MonoRaster(20000, 1, std::vector<uint8_t>(2500)); }), "no error");
    EXPECT_EQ(ErrorOf([&] { MonoRaster(1, 100000, std::vector<uint8_t>(100000)); }), "no error");
}

TEST(MonoRasterTest, ConstructorCopiesAndClearsThePadding) {
    std::vector<uint8_t> bits = {0xFF, 0xFF, 0xFF, 0xFF};
    const MonoRaster r(10, 2, bits);
    bits[0] = 0;
    EXPECT_EQ(r.BytesPerRow(), 2);
    EXPECT_EQ(std::vector<uint8_t>(r.Bits().begin(), r.Bits().end()),
              (std::vector<uint8_t>{0xFF, 0xC0, 0xFF, 0xC0}));
    EXPECT_TRUE(r.Black(0, 0));
    EXPECT_TRUE(r.Black(9, 1));
    EXPECT_THROW(r.Black(10, 0), std::out_of_range);
    EXPECT_THROW(r.Black(0, -1), std::out_of_range);
}

TEST(MonoRasterTest, ThresholdOnIntegerLuminance) {
    // (299 × 128 + 587 × 128 + 114 × 127) / 1000 = 127.886 → 127 < 128: black.
    struct {
        uint8_t r, g, b;
        int threshold;
        bool black;
    } const cases[] = {
        {128, 128, 127, 128, true},  {128, 128, 128, 128, false}, {0, 0, 0, 128, true},
        {255, 255, 255, 128, false}, {255, 0, 0, 128, true},      {0, 255, 0, 128, false},
        {0, 0, 0, 0, false},         {254, 254, 254, 255, true},  {255, 255, 255, 255, false},
    };
    for (const auto& c : cases) {
        const auto px = Field(3, 2, c.r, c.g, c.b);
        const MonoRaster r = MonoRaster::FromBgra(px, 3, 2, 12, c.threshold, nullptr);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                EXPECT_EQ(r.Black(x, y), c.black)
                    << int(c.r) << "," << int(c.g) << "," << int(c.b) << " at " << c.threshold;
            }
        }
    }
    // Alpha is ignored: the pixels are composed on white already.
    const auto clear = Field(2, 1, 0, 0, 0, 0);
    EXPECT_TRUE(MonoRaster::FromBgra(clear, 2, 1, 8, 128, nullptr).Black(1, 0));
}

TEST(MonoRasterTest, GreyTintPrintsTheFourByFourPattern) {
    const TintSet tints = {0x808080};
    const auto px = Field(8, 8, 128, 128, 128);
    const MonoRaster r = MonoRaster::FromBgra(px, 8, 8, 32, 128, &tints);
    // Black where the matrix value is 8..15 (thresholds 136..248 above luminance 128).
    const int matrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    int black = 0;
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(r.Black(x, y), matrix[y % 4][x % 4] >= 8) << x << "," << y;
            black += r.Black(x, y);
        }
    }
    EXPECT_EQ(black, 32);
    // Without the tint the same grey is thresholded and prints white.
    const MonoRaster plain = MonoRaster::FromBgra(px, 8, 8, 32, 128, nullptr);
    const TintSet none;
    EXPECT_EQ(plain, MonoRaster::FromBgra(px, 8, 8, 32, 128, &none));
    EXPECT_FALSE(plain.Black(1, 0));
}

TEST(MonoRasterTest, ScreeningGoesByColourWithinOneLevel) {
    const TintSet tints = {0x7F7F7F};
    EXPECT_TRUE(MonoRaster::Screened(tints, 127, 127, 127));
    EXPECT_TRUE(MonoRaster::Screened(tints, 128, 126, 128));
    EXPECT_FALSE(MonoRaster::Screened(tints, 129, 127, 127));
    EXPECT_FALSE(MonoRaster::Screened(tints, 127, 127, 125));
    EXPECT_FALSE(MonoRaster::Screened({}, 127, 127, 127));
    // A pixel one level off is screened; two levels off it is thresholded (white here).
    const auto near = Field(4, 4, 128, 128, 128);
    const auto far = Field(4, 4, 129, 129, 129);
    EXPECT_TRUE(MonoRaster::FromBgra(near, 4, 4, 16, 128, &tints).Black(0, 3));
    EXPECT_FALSE(MonoRaster::FromBgra(far, 4, 4, 16, 128, &tints).Black(0, 3));
}

// Runs of white beside dark, grey and near-white pixels, whole and partial bytes, the whole
// raster and one box of it: each bit is the luminance test of its own pixel, and a box
// leaves the bytes outside its columns as they were.
TEST(MonoRasterTest, EachBitIsItsPixelAcrossRunsAndBoxes) {
    const int w = 21, h = 3;
    auto px = Field(w, h, 255, 255, 255);
    const auto set = [&](int x, int y, uint8_t v) {
        uint8_t* p = px.data() + (size_t(y) * w + x) * 4;
        p[0] = p[1] = p[2] = v;
    };
    set(0, 0, 0);
    set(7, 0, 127);
    set(8, 0, 128);
    set(9, 0, 254);
    set(20, 0, 0);
    set(13, 1, 10);
    // Colours whose channels weigh differently, and the two sides of the threshold.
    const auto colour = [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = px.data() + (size_t(y) * w + x) * 4;
        p[0] = b;
        p[1] = g;
        p[2] = r;
    };
    colour(2, 1, 255, 0, 0);
    colour(3, 1, 0, 255, 0);
    colour(4, 1, 0, 0, 255);
    colour(5, 1, 128, 128, 127);
    colour(6, 1, 128, 128, 128);
    colour(1, 1, 0, 200, 0);
    colour(0, 1, 255, 100, 0);  // 134.9: white
    colour(7, 1, 0, 100, 255);  // 87.8: black
    for (int x = 16; x < w; ++x) {
        set(x, 2, 100);
    }
    px[(size_t(2) * w + 3) * 4 + 3] = 0;  // white but for alpha: still white
    const auto expected = [&](int x, int y) {
        const uint8_t* p = px.data() + (size_t(y) * w + x) * 4;
        return (299 * p[2] + 587 * p[1] + 114 * p[0]) / 1000 < 128;
    };
    const MonoRaster all = MonoRaster::FromBgra(px, w, h, w * 4, 128, nullptr);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            EXPECT_EQ(all.Black(x, y), expected(x, y)) << x << "," << y;
        }
    }
    // Columns 9..14 of row 1 cover bytes 1; bytes 0 and 2 keep their marker bits.
    std::vector<uint8_t> bits(size_t(3) * h, 0xA5);
    MonoRaster::ThresholdInto(px, w, w * 4, 128, nullptr, 9, 1, 15, 2, bits);
    EXPECT_EQ(bits, (std::vector<uint8_t>{0xA5, 0xA5, 0xA5, 0xA5, 0x04, 0xA5, 0xA5, 0xA5, 0xA5}));
}

TEST(MonoRasterTest, StrideAndLengthOfTheSource) {
    // Rows of 3 pixels with 4 bytes of slack after each; the slack is never read.
    std::vector<uint8_t> px(2 * 16, 0xFF);
    px[16 + 4 * 2] = px[16 + 4 * 2 + 1] = px[16 + 4 * 2 + 2] = 0;  // (2, 1) black
    px[12] = px[13] = px[14] = 0;                                  // slack of row 0
    const MonoRaster r = MonoRaster::FromBgra(px, 3, 2, 16, 128, nullptr);
    EXPECT_FALSE(r.Black(0, 1));
    EXPECT_TRUE(r.Black(2, 1));
    EXPECT_FALSE(r.Black(2, 0));
    EXPECT_EQ(ErrorOf([&] { MonoRaster::FromBgra(px, 3, 2, 11, 128, nullptr); }), "RASTER_CAP: ");
    EXPECT_EQ(ErrorOf([&] { MonoRaster::FromBgra(px, 3, 3, 16, 128, nullptr); }), "RASTER_CAP: ");
    EXPECT_EQ(ErrorOf([&] { MonoRaster::FromBgra(px, 3, 2, -16, 128, nullptr); }), "RASTER_CAP: ");
    EXPECT_EQ(ErrorOf([&] { MonoRaster::FromBgra(px, 0, 2, 16, 128, nullptr); }), "RASTER_CAP: ");
    // Sizes whose products pass 32 bits are refused before anything is allocated.
    EXPECT_EQ(ErrorOf([&] { MonoRaster::FromBgra(px, 20000, 100000, 80000, 128, nullptr); }),
              "RASTER_CAP: ");
    EXPECT_EQ(ErrorOf([&] { MonoRaster::FromBgra(px, 3, 100000, INT32_MAX, 128, nullptr); }),
              "RASTER_CAP: ");
    EXPECT_THROW(MonoRaster::FromBgra(px, 3, 2, 16, 256, nullptr), std::invalid_argument);
    EXPECT_THROW(MonoRaster::FromBgra(px, 3, 2, 16, -1, nullptr), std::invalid_argument);
}

TEST(MonoRasterTest, CropKeepsTheTopLeftAndClearsTheNewPadding) {
    const std::vector<uint8_t> bits(4 * 3, 0xFF);
    const MonoRaster r(32, 3, bits);
    const MonoRaster same = r.Crop(32, 3);
    EXPECT_EQ(same.Bits().data(), r.Bits().data()) << "the same bits";
    const MonoRaster c = r.Crop(10, 2);
    EXPECT_EQ(c.Width(), 10);
    EXPECT_EQ(c.Height(), 2);
    EXPECT_EQ(std::vector<uint8_t>(c.Bits().begin(), c.Bits().end()),
              (std::vector<uint8_t>{0xFF, 0xC0, 0xFF, 0xC0}));
    for (auto [w, h] : {std::pair{0, 1}, {1, 0}, {33, 1}, {1, 4}, {-1, -1}}) {
        EXPECT_EQ(ErrorOf([&] { r.Crop(w, h); }), "RASTER_CAP: ") << w << "×" << h;
    }
}

}  // namespace
}  // namespace daduz
