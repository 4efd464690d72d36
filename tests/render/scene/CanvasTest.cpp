/*
 * Checks drawing and PNG encoding on bitmaps small enough to work out pixel by pixel. A Canvas
 * draws into the Bitmap it is given and the test reads that bitmap with PixelAt, while encoded
 * pictures are decoded again with ReadPng. The Canvas test keeps one bitmap throughout, so each
 * step looks at pixels the earlier steps left alone.
 */
#include "render/raster/Canvas.h"

#include <gtest/gtest.h>

#include "render/SceneFixtures.h"
#include "render/raster/ImageEncoder.h"

namespace daduz {
namespace {

TEST(ImageEncoder, PngKeepsStraightAlphaAndDropsItWhenOpaque) {
    Bitmap bmp(3, 1, false);
    bmp.Clear(0x80FF0000);  // half-transparent red, stored premultiplied
    uint8_t* p = bmp.Pixels();
    // Byte 2 is red and byte 3 alpha: full red at alpha 128 is stored as 255 * 128 / 255 = 128.
    EXPECT_EQ(p[2], 128);
    EXPECT_EQ(p[3], 128);
    p[4] = p[5] = p[6] = p[7] = 0;  // a transparent pixel
    const auto rgba = scenes::ReadPng(ImageEncoder::Png(bmp.View(), false));
    EXPECT_EQ(rgba.At(0, 0), 0x80FF0000u);
    EXPECT_EQ(rgba.At(1, 0) >> 24, 0u);

    Bitmap white(2, 2, true);
    white.Clear(0xFF336699);
    const auto png = ImageEncoder::Png(white.View(), true);
    // Signature (8), chunk length and type (8), width and height (8) and bit depth (1) come first,
    // which puts the colour type at index 25.
    EXPECT_EQ(png[25], 2);  // colour type RGB in the header
    EXPECT_EQ(scenes::ReadPng(png).At(1, 1), 0xFF336699u);
}

TEST(Canvas, TransformsClipsAndImages) {
    Bitmap bmp(40, 40, false);
    bmp.Clear(0);
    Canvas canvas(bmp);
    EXPECT_EQ(canvas.TileCount(), 1);
    canvas.Save();
    canvas.RotateAbout(90, 20, 20);  // the rectangle at the top turns to the right side
    canvas.DrawPath(*VectorPath::FromSvg("M10 0H30V5H10Z"), Paint{});
    canvas.Restore();
    // The turn takes (x, y) to (40 - y, x), so the box now covers x 35 to 40 and y 10 to 30.
    EXPECT_EQ(bmp.PixelAt(37, 20), 0xFF000000u);
    EXPECT_EQ(bmp.PixelAt(20, 2), 0u);

    canvas.Save();
    canvas.ClipRect({0, 0, 10, 40}, false);
    Paint red;
    red.Color = 0xFFFF0000;
    canvas.DrawPath(*VectorPath::FromSvg("M0 30H40V40H0Z"), red);
    canvas.Restore();
    EXPECT_EQ(bmp.PixelAt(5, 35), 0xFFFF0000u);
    EXPECT_EQ(bmp.PixelAt(15, 35), 0u);  // clipped away
    EXPECT_THROW(canvas.Restore(), std::logic_error);

    // A 2 × 1 picture stretched over 20 × 10, edges clamped rather than faded.
    Bitmap pic(2, 1, false);
    pic.Clear(0xFF0000FF);
    canvas.SetMatrix(Affine::Translate(10, 10));
    canvas.DrawImage(pic.View(), {0, 0, 20, 10});
    canvas.Flush();
    EXPECT_EQ(bmp.PixelAt(10, 10), 0xFF0000FFu);
    EXPECT_EQ(bmp.PixelAt(29, 19), 0xFF0000FFu);
    EXPECT_EQ(bmp.PixelAt(31, 21), 0u);

    Paint stroke;
    stroke.Stroke = true;
    stroke.StrokeWidth = 2;
    stroke.Antialias = false;
    canvas.SetMatrix({});
    // A width of 2 about y = 25 fills rows 24 and 25 and leaves row 26 empty.
    canvas.DrawPath(*VectorPath::FromSvg("M0 25H40"), stroke);
    canvas.Flush();
    EXPECT_EQ(bmp.PixelAt(3, 24), 0xFF000000u);
    EXPECT_EQ(bmp.PixelAt(3, 26), 0u);
}

}  // namespace
}  // namespace daduz
