#include <gtest/gtest.h>
#include <png.h>

#include <array>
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

// An 8-bit grey picture, 0 black.
struct Grey8 {
    int32_t Width = 0;
    int32_t Height = 0;
    std::vector<uint8_t> Pixels;
    uint8_t At(int32_t x, int32_t y) const {
        return x < 0 || y < 0 || x >= Width || y >= Height ? 255 : Pixels[size_t(y) * Width + x];
    }
};

Grey8 ReadGrey(const std::string& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_file(&image, file.c_str())) << image.message;
    image.format = PNG_FORMAT_GRAY;
    Grey8 grey{int32_t(image.width), int32_t(image.height),
               std::vector<uint8_t>(PNG_IMAGE_SIZE(image))};
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, grey.Pixels.data(), 0, nullptr));
    return grey;
}

// The box of the pixels darker than half, as left, top, right, bottom (exclusive).
std::array<int32_t, 4> InkBox(const Grey8& g) {
    std::array<int32_t, 4> box{g.Width, g.Height, 0, 0};
    for (int32_t y = 0; y < g.Height; ++y) {
        for (int32_t x = 0; x < g.Width; ++x) {
            if (g.At(x, y) < 128) {
                box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x + 1),
                       std::max(box[3], y + 1)};
            }
        }
    }
    return box;
}

// Each line of the golden picture's text, in its font and size, set by our engine and by
// HarfBuzz's own viewer (hb-view, which shapes and draws with no code of ours): the inked
// boxes agree to two pixels, and laid over each other hardly any ink of one lies more than
// a pixel from ink of the other.
TEST(TextRenderingTest, LabelTextLinesMatchAnIndependentRendering) {
    auto engine = test::MakeEngine(test::DejaVuFonts());
    const JsonValue element =
        test::Element(R"({"horizontalAlignment":"left","verticalAlignment":"top","wraps":false})");
    const std::filesystem::path resources = test::ResourcesDir();
    struct Line {
        const char* text;
        const char* font;
    } lines[] = {
        {"Молоко 3,2% 930 мл", "Inter-Regular.ttf"},
        {"Office fiffy", "Inter-Regular.ttf"},
        // Apart: the space between them comes from the label's first font (Inter has it), as
        // every character that font has does; hb-view would take the CJK font's own.
        {"中文标签", "NotoSansCJKsc-Regular.otf"},
        {"カタカナ", "NotoSansCJKsc-Regular.otf"},
    };
    const float scale = 4;
    const int size = 11;
    char folder[] = "/tmp/daduz-hb-view-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    for (const Line& line : lines) {
        const auto layout = engine->Layout("t", test::U(line.text), 100000, nullptr, &element, 0, 0,
                                           240, 30, static_cast<float>(size));
        Bitmap bmp(int32_t(240 * scale), int32_t(30 * scale), true);
        bmp.Clear(0xFFFFFFFF);
        {
            Canvas canvas(bmp);
            canvas.Scale(scale, scale);
            for (const auto& p : layout->Paths) {
                canvas.DrawPath(p.Parse(), Paint{});
            }
            canvas.Flush();
        }
        const Grey8 ours{bmp.Width(), bmp.Height(), Grey(bmp)};
        const std::string file = std::string(folder) + "/line.png";
        test::Run("hb-view --font-file='" + (resources / line.font).string() +
                  "' --font-size=" + std::to_string(int(size * scale)) +
                  " --margin=0 --output-format=png --output-file='" + file + "' --text='" +
                  line.text + "'");
        const Grey8 theirs = ReadGrey(file);
        const auto a = InkBox(ours);
        const auto b = InkBox(theirs);
        const int32_t width = a[2] - a[0];
        const int32_t height = a[3] - a[1];
        EXPECT_NEAR(width, b[2] - b[0], 2) << line.text;
        EXPECT_NEAR(height, b[3] - b[1], 2) << line.text;
        // Ink on one side with none on the other within a pixel: hinting and rounding move
        // edges by less than that, a wrong glyph, font or size by more.
        const auto dark = [](const Grey8& g, int32_t x, int32_t y) {
            for (int32_t dy = -1; dy <= 1; ++dy) {
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    if (g.At(x + dx, y + dy) < 128) {
                        return true;
                    }
                }
            }
            return false;
        };
        size_t inked = 0, far = 0;
        for (int32_t y = -2; y < height + 2; ++y) {
            for (int32_t x = -2; x < width + 2; ++x) {
                const bool u = ours.At(a[0] + x, a[1] + y) < 128;
                const bool v = theirs.At(b[0] + x, b[1] + y) < 128;
                inked += u || v;
                far += (u && !dark(theirs, b[0] + x, b[1] + y)) ||
                       (v && !dark(ours, a[0] + x, a[1] + y));
            }
        }
        EXPECT_GT(inked, 1000u) << line.text;
        EXPECT_LT(double(far) / double(inked), 0.02) << line.text << ": " << far << " of " << inked;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace daduz
