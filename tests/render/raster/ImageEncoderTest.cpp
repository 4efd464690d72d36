#include "render/raster/ImageEncoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/ImageFixtures.h"
#include "render/budget/OperationBudget.h"
#include "render/raster/Bitmap.h"
#include "render/raster/RasterAsset.h"

namespace daduz {
namespace {

TEST(ImageEncoderTest, CappedPngStopsOnlyPastTheLimit) {
    Bitmap bmp(64, 48, false);
    uint32_t seed = 12345;
    for (int32_t y = 0; y < bmp.Height(); ++y) {
        for (int32_t x = 0; x < bmp.Width(); ++x) {
            seed = seed * 1103515245u + 12345u;
            uint8_t* p = bmp.Pixels() + y * bmp.Stride() + x * 4;
            const uint8_t a = static_cast<uint8_t>(seed >> 24);
            p[0] = static_cast<uint8_t>(a / 2);
            p[1] = static_cast<uint8_t>(a / 3);
            p[2] = a;
            p[3] = a;
        }
    }
    const ImageEncoder::PngSettings open{3, true};
    const auto whole = ImageEncoder::Png(bmp.View(), false, open);
    ASSERT_TRUE(whole.has_value());
    EXPECT_NE(*whole, ImageEncoder::Png(bmp.View(), false));  // the settings change the file

    auto capped = open;
    capped.Limit = whole->size();
    const auto atLimit = ImageEncoder::Png(bmp.View(), false, capped);
    ASSERT_TRUE(atLimit.has_value());
    EXPECT_EQ(*atLimit, *whole);
    capped.Limit = whole->size() - 1;
    EXPECT_FALSE(ImageEncoder::Png(bmp.View(), false, capped).has_value());
    capped.Limit = 0;
    EXPECT_FALSE(ImageEncoder::Png(bmp.View(), false, capped).has_value());
}

// Pictures as a drawn page holds them: premultiplied, every alpha from clear to opaque,
// clear margins wider than a scan block around the content; and a few colours above their
// alpha (the file clamps them), which a valid premultiplied pixel never has.
std::unique_ptr<uint32_t[]> DrawnPixels(int32_t width, int32_t height, uint32_t seed,
                                        int32_t margin) {
    auto pixels = std::make_unique<uint32_t[]>(static_cast<size_t>(width) * height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            seed = seed * 1103515245u + 12345u;
            if (x < margin || x >= width - margin || y < margin / 4) {
                continue;
            }
            const uint32_t a = (seed >> 16) % 4 == 0 ? 255 : (seed >> 8) & 0xFF;
            const bool over = (seed >> 24) % 5 == 0;
            const uint32_t r = over ? (seed >> 3) & 0xFF : a == 0 ? 0 : (seed >> 3) % (a + 1);
            const uint32_t g = a == 0 ? 0 : (seed >> 11) % (a + 1);
            const uint32_t b = a == 0 ? 0 : (seed >> 19) % (a + 1);
            pixels[size_t(y) * width + x] = a << 24 | r << 16 | g << 8 | b;
        }
    }
    return pixels;
}

// The file kept with its pixels is the very file Png writes for them, and the pixels are
// what a complete decode of that file gives back (partly clear colours rounded as stored),
// with the boxes a decode finds.
TEST(ImageEncoderTest, APngKeptWithItsPixelsIsTheSameFileAndItsDecode) {
    struct Case {
        const char* what;
        int32_t width, height, margin;
    } cases[] = {
        {"every alpha, no margin", 64, 48, 0},
        {"clear margins past a block", 83, 20, 21},
        {"narrower than a block", 5, 7, 1},
        {"all clear", 40, 3, 20},
    };
    const ImageEncoder::PngSettings settings{3, true};
    for (const Case& c : cases) {
        auto pixels = DrawnPixels(c.width, c.height, 99, c.margin);
        const std::vector<uint32_t> drawn(pixels.get(), pixels.get() + c.width * c.height);
        const ImageView view{reinterpret_cast<const uint8_t*>(drawn.data()), c.width, c.height,
                             c.width * 4};
        const std::optional<std::vector<uint8_t>> plain = ImageEncoder::Png(view, false, settings);
        const std::optional<EncodedPng> kept =
            ImageEncoder::PngWithDecode(std::move(pixels), c.width, c.height, settings);
        ASSERT_TRUE(plain && kept) << c.what;
        EXPECT_EQ(*kept->File(), *plain) << c.what;

        OperationBudget budget;
        const auto decoded =
            RasterAsset::Decode(fixtures::ImageElement(*kept->File(), "image/png"), budget);
        ASSERT_EQ(decoded->Width(), kept->Width()) << c.what;
        ASSERT_EQ(decoded->Height(), kept->Height()) << c.what;
        int differ = 0;
        for (int32_t i = 0; i < c.width * c.height; ++i) {
            differ += decoded->Pixels()[i] != kept->Pixels()[i];
        }
        EXPECT_EQ(differ, 0) << c.what;
        EXPECT_EQ(kept->AlphaBounds(), decoded->AlphaBounds()) << c.what;
        EXPECT_EQ(kept->CentreBounds(), decoded->CentreBounds()) << c.what;
    }
    // The cap holds as for Png.
    auto capped = settings;
    capped.Limit = 10;
    EXPECT_FALSE(ImageEncoder::PngWithDecode(DrawnPixels(8, 8, 1, 0), 8, 8, capped));
}

}  // namespace
}  // namespace daduz
