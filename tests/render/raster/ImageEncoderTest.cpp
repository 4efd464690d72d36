#include "render/raster/ImageEncoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "render/raster/Bitmap.h"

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

}  // namespace
}  // namespace daduz
