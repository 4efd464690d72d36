/*
 * Checks the shipped icon set on several levels: the name list is in order, each theme folder
 * holds exactly those names, xmllint accepts the files, and the compiled outlines match what
 * rsvg-convert draws. The tests share no state; each walks the icon folder or the name list
 * afresh, gets artwork through VectorIcons and paints it into a Bitmap. Wherever a Canvas is used
 * it lives in an inner block that closes before the pixels are read or encoded. Two tests reach
 * into the build folder: one leaves a contact sheet there when it is writable, the other reads the
 * window icon from it.
 */
#include "ui/model/icons/InterfaceIconNames.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "render/raster/Bitmap.h"
#include "render/raster/Canvas.h"
#include "render/raster/ImageEncoder.h"
#include "render/raster/RasterCodec.h"
#include "ui/model/icons/IconTestSupport.h"
#include "ui/model/icons/VectorIcons.h"

namespace daduz {
namespace {

using testing::ReadFile;
using testing::TempFolder;
namespace fs = std::filesystem;

// The name is copied into a std::string so that ".svg" can be appended: ("light", "import") gives
// light/import.svg below the icon folder.
fs::path IconFile(std::string_view theme, std::string_view name) {
    return VectorIcons::Folder() / std::string(theme) / (std::string(name) + ".svg");
}

// Walks into both theme folders and takes regular files of any extension, so a stray file among
// the icons reaches the tests that use this list as well.
std::vector<fs::path> EveryFile() {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(VectorIcons::Folder())) {
        if (e.is_regular_file()) {
            files.push_back(e.path());
        }
    }
    // Directory iteration promises no order; sorting makes the order of the files, and so of the
    // failures, repeatable.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(InterfaceIconSet, NamesAreValidSortedAndIncludeTheStartUpSix) {
    const auto all = InterfaceIconNames::All();
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    // Equal names in a sorted list stand side by side, so finding no equal neighbours proves there
    // are no duplicates at all.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    for (std::string_view name : all) {
        EXPECT_TRUE(InterfaceIconNames::IsValid(name)) << name;
    }
    for (std::string_view name : InterfaceIconNames::kStartup) {
        // The binary search is only meaningful because the order was checked above.
        EXPECT_TRUE(std::binary_search(all.begin(), all.end(), name)) << name;
    }
}

TEST(InterfaceIconSet, BothThemesHoldEveryNameAndNothingElse) {
    const auto all = InterfaceIconNames::All();
    // Comparing whole sets catches a missing file and a surplus one with a single expectation.
    const std::set<std::string> expected(all.begin(), all.end());
    for (std::string_view theme : InterfaceIconNames::kThemes) {
        SCOPED_TRACE(theme);
        std::set<std::string> found;
        // This iterator does not descend, so a subfolder turns up as an entry itself and fails the
        // extension check.
        for (const auto& e : fs::directory_iterator(VectorIcons::Folder() / std::string(theme))) {
            EXPECT_EQ(e.path().extension(), ".svg") << e.path();
            found.insert(e.path().stem().string());
        }
        EXPECT_EQ(found, expected);
        for (std::string_view name : all) {
            SCOPED_TRACE(name);
            const auto art = VectorIcons::Compile(ReadFile(IconFile(theme, name)));
            EXPECT_FALSE(art.IsEmpty());
            EXPECT_EQ(art.ViewBox, "0 0 24 24");
        }
    }
}

TEST(InterfaceIconSet, XmllintAcceptsEveryFile) {
    std::vector<std::string> args = {"--noout", "--nonet"};
    for (const auto& f : EveryFile()) {
        args.push_back(f.string());
    }
    // The list starts with two options, so more than two entries means at least one file was
    // found; an empty folder must not pass.
    ASSERT_GT(args.size(), 2u);
    EXPECT_EQ(testing::Run("/usr/bin/xmllint", args), 0);
}

// Straight (not premultiplied) channels of a premultiplied 0xAARRGGBB pixel.
std::array<int, 4> Channels(uint32_t p) {
    // Undoes the premultiplication: 0x80400000 has alpha 128 and red 64, which gives 64 * 255 /
    // 128 = 127. A pixel of alpha 0 carries no colour and would divide by zero, so its channels
    // are 0.
    const int a = int(p >> 24);
    auto un = [&](int shift) { return a == 0 ? 0 : int(((p >> shift) & 0xFF) * 255 / a); };
    return {a, un(16), un(8), un(0)};
}

// Our outlines of every shipped file, in the file's own colours at four times its size,
// beside librsvg's rendering of the same file.
TEST(InterfaceIconSet, OutlinesAgreeWithAnIndependentRenderer) {
    // Four times the 24 units of the view box. The "96" strings handed to rsvg-convert have to
    // change together with this number, since the decoder is told to expect kSize by kSize.
    constexpr int kSize = 96;
    TempFolder temp;
    const fs::path png = temp.Path() / "rsvg.png";
    for (const auto& file : EveryFile()) {
        SCOPED_TRACE(file.string());
        ASSERT_EQ(testing::Run("/usr/bin/rsvg-convert",
                               {"-w", "96", "-h", "96", "-o", png.string(), file.string()}),
                  0);
        const std::string bytes = ReadFile(png);
        std::vector<uint32_t> theirs(kSize * kSize);
        ASSERT_TRUE(
            RasterCodec::DecodePng({reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()},
                                   kSize, kSize, theirs.data()));
        const auto art = VectorIcons::Compile(ReadFile(file));
        VectorIconDrawing drawing;
        drawing.Transform = IconMatrix::Scale(kSize / 24.0, kSize / 24.0);
        for (const auto& part : art.Parts) {
            // The fill holds a pointer into art, so art has to outlive the drawing.
            drawing.Fills.push_back({&part.Geometry(), part.Color(), 1});
        }
        Bitmap ours(kSize, kSize, false);
        ours.Clear(0);
        {
            Canvas canvas(ours);
            testing::PaintDrawing(canvas, drawing);
        }
        // At most 96 * 96 / 500 = 18 pixels of the 9,216 may count as far apart.
        int far = 0;
        double alphaSum = 0;
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const auto a = Channels(ours.PixelAt(x, y));
                const auto b = Channels(theirs[size_t(y) * kSize + x]);
                alphaSum += std::abs(a[0] - b[0]);
                int worst = std::abs(a[0] - b[0]);
                // Colours are compared only where both pixels are nearly opaque. At low alpha,
                // dividing by it blows up rounding: at alpha 2, one step in a channel becomes 127.
                if (a[0] > 200 && b[0] > 200) {
                    for (int c = 1; c < 4; ++c) {
                        worst = std::max(worst, std::abs(a[c] - b[c]));
                    }
                }
                far += worst > 64 ? 1 : 0;
            }
        }
        // Edges may differ by antialiasing and curve flattening, not whole strokes.
        EXPECT_LE(far, kSize * kSize / 500) << "pixels far apart";
        // The mean notices a slight difference spread over the whole picture, which no single
        // pixel would push past the threshold of 64.
        EXPECT_LE(alphaSum / (kSize * kSize), 1.5) << "mean alpha difference";
    }
}

// Every icon leaves ink at the sizes buttons use, drawn as the buttons draw it.
TEST(InterfaceIconSet, NoIconIsBlankInEitherTheme) {
    for (std::string_view theme : InterfaceIconNames::kThemes) {
        for (std::string_view name : InterfaceIconNames::All()) {
            SCOPED_TRACE(std::string(theme) + "/" + std::string(name));
            const auto& art = VectorIcons::Get(theme, name);
            ASSERT_FALSE(art.IsEmpty());
            for (int size : {8, 14, 24}) {
                Bitmap b(size, size, false);
                b.Clear(0);
                {
                    Canvas canvas(b);
                    testing::PaintDrawing(
                        canvas, VectorIcons::Draw(art, 0xFF000000, false, 0, 0, size, size));
                }
                int inked = 0;
                for (int y = 0; y < size; ++y) {
                    for (int x = 0; x < size; ++x) {
                        inked += testing::AlphaAt(b, x, y) > 100 ? 1 : 0;
                    }
                }
                // At size 8 this asks for at least 4 inked pixels and fewer than 64, so an icon
                // that fills its box solidly fails as well as a blank one.
                EXPECT_GE(inked, size / 2) << "at " << size;
                EXPECT_LT(inked, size * size) << "at " << size;
            }
        }
    }
}

// A picture of the whole set for a person to look at: each theme on its panel colour in
// its icon colour, at 32 and 16 pixels, in the order of the names (listed beside it).
TEST(InterfaceIconSet, WritesAContactSheet) {
    constexpr int kCols = 12, kCell = 56;
    const auto all = InterfaceIconNames::All();
    // Division rounded up: 25 names give (25 + 11) / 12 = 3 rows, the last one partly filled.
    const int rows = int((all.size() + kCols - 1) / kCols);
    const int height = rows * kCell;
    Bitmap sheet(kCols * kCell, height * 2, true);
    // Fills the whole sheet with the light panel colour; the rectangle drawn next covers the lower
    // half for the dark theme.
    sheet.Clear(0xFFF9FDFF);
    {
        Canvas canvas(sheet);
        Paint dark;
        dark.Color = 0xFF2B2F35;
        VectorPath lower;
        lower.AddRect({0, float(height), float(kCols * kCell), float(height * 2)});
        canvas.DrawPath(lower, dark);
        const struct {
            std::string_view Theme;
            uint32_t Ink;
            int Top;
        } themes[] = {{"light", 0xFF2F4F6D, 0}, {"dark", 0xFFBCC2CB, height}};
        for (const auto& t : themes) {
            for (size_t i = 0; i < all.size(); ++i) {
                // Index 13 is column 1, row 1, so its cell starts at 56, 56 in the upper half. i /
                // kCols must stay an integer division, or rows would slant.
                const double x = double(i % kCols) * kCell, y = t.Top + double(i / kCols) * kCell;
                const auto& art = VectorIcons::Get(t.Theme, all[i]);
                // Within the 56-pixel cell the large copy spans 4 to 36 both ways, and the small
                // one 38 to 54 across and 36 to 52 down, so they neither overlap nor leave the
                // cell.
                testing::PaintDrawing(canvas,
                                      VectorIcons::Draw(art, t.Ink, false, x + 4, y + 4, 32, 32));
                testing::PaintDrawing(canvas,
                                      VectorIcons::Draw(art, t.Ink, false, x + 38, y + 36, 16, 16));
            }
        }
    }
    const auto png = ImageEncoder::Png(sheet.View(), true);
    // Beside the build for people to look at; in the temporary folder for a user who may not
    // write there (the unprivileged rerun).
    const fs::path folder = ::access(DADUZ_BUILD_DIR, W_OK) == 0 ? fs::path(DADUZ_BUILD_DIR)
                                                                  : fs::temp_directory_path();
    const fs::path out = folder / "interface-icons-contact-sheet.png";
    std::FILE* f = std::fopen(out.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(png.data(), 1, png.size(), f);
    std::fclose(f);
    std::string names;
    for (size_t i = 0; i < all.size(); ++i) {
        // A line break after every twelfth name gives the text the same rows and columns as the
        // picture.
        names += std::string(all[i]) + ((i + 1) % kCols == 0 ? "\n" : "\t");
    }
    testing::WriteFile(out.string() + ".txt", names + "\n");
    std::printf("contact sheet: %s\n", out.c_str());
}

// The window icon the build draws: 128 pixels square, transparent in its rounded corners,
// opaque inside.
TEST(InterfaceIconSet, TheApplicationIconIsDrawnByTheBuild) {
    const fs::path file = fs::path(DADUZ_BUILD_DIR) / "Resources/app-icon-128.png";
    EXPECT_EQ(testing::Run("/usr/bin/pngcheck", {"-q", file.string()}), 0);
    const std::string bytes = ReadFile(file);
    // DecodePng gets a bare pointer, so the buffer must already hold all 128 × 128 pixels.
    std::vector<uint32_t> pixels(128 * 128);
    ASSERT_TRUE(RasterCodec::DecodePng(
        {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()}, 128, 128, pixels.data()));
    EXPECT_EQ(pixels[0] >> 24, 0u);
    // Rows lie one after another: 64 * 128 + 20 is column 20 of the middle row, inside the left
    // edge, and + 64 is the centre.
    EXPECT_EQ(pixels[64 * 128 + 20] >> 24, 255u);
    EXPECT_NE(pixels[64 * 128 + 20], pixels[64 * 128 + 64]) << "a picture, not a plain square";
}

}  // namespace
}  // namespace daduz
