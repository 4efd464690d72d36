#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <filesystem>

#include "render/TextTestSupport.h"
#include "render/raster/Bitmap.h"
#include "render/raster/Canvas.h"
#include "render/raster/ImageEncoder.h"

namespace daduz {
namespace {

// Set DADUZ_UPDATE_GOLDEN=1 to write the pictures anew after a deliberate change.
const char* kGolden = DADUZ_TEST_DATA "/text/label-text.png";

std::vector<uint8_t> Grey(const Bitmap& bmp) {
    std::vector<uint8_t> grey(static_cast<size_t>(bmp.Width()) * bmp.Height());
    for (int32_t y = 0; y < bmp.Height(); ++y) {
        for (int32_t x = 0; x < bmp.Width(); ++x) {
            grey[static_cast<size_t>(y) * bmp.Width() + x] = bmp.PixelAt(x, y) & 0xFF;
        }
    }
    return grey;
}

TEST(TextRenderingTest, LabelTextMatchesTheGoldenPicture) {
    auto engine = test::MakeEngine(test::DejaVuFonts());
    const JsonValue element = test::Element(
        R"({"horizontalAlignment":"center","underline":true,"kerningPt":0.3,"lineSpacing":1})");
    const auto layout =
        engine->Layout("t", test::U("Молоко 3,2% 930 мл\nOffice fiffy\n中文标签 カタカナ"), 100000,
                       nullptr, &element, 4, 4, 152, 52, 11);
    const float scale = 4;
    Bitmap bmp(640, 240, true);
    bmp.Clear(0xFFFFFFFF);
    {
        Canvas canvas(bmp);
        canvas.Scale(scale, scale);
        for (const auto& p : layout->Paths) {
            canvas.DrawPath(p.Parse(), Paint{});
        }
        canvas.Flush();
    }
    if (std::getenv("DADUZ_UPDATE_GOLDEN") != nullptr) {
        const auto png = ImageEncoder::Png(bmp.View(), true);
        FILE* f = std::fopen(kGolden, "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(png.data(), 1, png.size(), f);
        std::fclose(f);
        GTEST_SKIP() << "golden picture written";
    }
    // Read the golden picture with libpng itself.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_file(&image, kGolden)) << image.message;
    image.format = PNG_FORMAT_GRAY;
    ASSERT_EQ(image.width, 640u);
    ASSERT_EQ(image.height, 240u);
    std::vector<uint8_t> golden(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, golden.data(), 0, nullptr));
    const auto ours = Grey(bmp);
    // Antialiasing may differ by a level here and there; shapes may not.
    size_t far = 0, inked = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        far += std::abs(int(ours[i]) - int(golden[i])) > 64;
        inked += golden[i] < 128;
    }
    EXPECT_GT(inked, 2000u);
    EXPECT_LT(far, ours.size() / 500) << far << " pixels differ";
}

}  // namespace
}  // namespace daduz
