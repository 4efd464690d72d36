/*
 * Drives Canvas into cairo failures and checks that they surface as InvalidDataError instead of a
 * silently blank page. A table of transforms that cannot be inverted or are not numbers runs
 * against fill, stroke, clip and image calls, each on a fresh bitmap. Two further tests hand
 * Canvas a cairo context made outside it, one over a finished surface and one over a working one.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "core/base/Errors.h"
#include "render/raster/CairoContext.h"
#include "render/raster/Canvas.h"

namespace daduz {
namespace {

constexpr const char* kRefusal = "Не удалось нарисовать страницу";

const VectorPath& Square() {
    static const VectorPath path = *VectorPath::FromSvg("M2 2H8V8H2Z");
    return path;
}

// A call that puts cairo in its error state throws there, and so does every later call:
// cairo would draw nothing more on the page.
struct Case {
    const char* name;
    // Runs outside the try block, so an error thrown already while the matrix is set would escape
    // the catch and fail the test; only draw may throw.
    std::function<void(Canvas&)> setUp;
    std::function<void(Canvas&)> draw;
};

TEST(CanvasStatusTest, ACallCairoCannotDoThrowsInsteadOfDroppingTheRest) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Bitmap pic(2, 2, false);
    pic.Clear(0xFF00FF00);
    const Case cases[] = {
        {"zero scale, fill", [](Canvas& c) { c.Scale(0, 0); },
         [](Canvas& c) { c.DrawPath(Square(), Paint{}); }},
        {"zero scale, stroke", [](Canvas& c) { c.Scale(0, 1); },
         [](Canvas& c) {
             Paint stroke;
             stroke.Stroke = true;
             stroke.StrokeWidth = 1;
             c.DrawPath(Square(), stroke);
         }},
        {"not-a-number matrix, clip rectangle",
         [nan](Canvas& c) {
             c.SetMatrix({nan, 0, 0, 1, 0, 0});
         },
         [](Canvas& c) {
             c.ClipRect({0, 0, 5, 5}, true);
         }},
        {"zero scale, clip path", [](Canvas& c) { c.Scale(1, 0); },
         [](Canvas& c) { c.ClipPath(Square(), false); }},
        {"zero scale, image", [](Canvas& c) { c.Scale(0, 0); },
         [&pic](Canvas& c) {
             c.DrawImage(pic.View(), {0, 0, 4, 4});
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Bitmap bmp(10, 10, false);
        bmp.Clear(0);
        Canvas canvas(bmp);
        canvas.Save();
        k.setUp(canvas);
        try {
            k.draw(canvas);
            ADD_FAILURE() << "no error";
        } catch (const InvalidDataError& e) {
            // rfind with position 0 matches only at the start, so the message may carry further
            // detail after this text.
            EXPECT_EQ(std::string(e.what()).rfind(kRefusal, 0), 0u) << e.what();
        }
        canvas.Restore();  // ending the failed drawing does not throw again
        EXPECT_EQ(canvas.Matrix(), Affine());
        // The matrix is the identity again and would allow this fill, so the throw comes from the
        // error that stays with the context.
        EXPECT_THROW(canvas.DrawPath(Square(), Paint{}), InvalidDataError);
        // (5, 5) lies inside the 2 to 8 square, so zero shows that neither attempt left paint.
        EXPECT_EQ(bmp.PixelAt(5, 5), 0u);
    }
}

TEST(CanvasStatusTest, DrawingOnAFinishedSurfaceThrows) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 10, 10);
    cairo_t* cr = cairo_create(surface);
    cairo_surface_finish(surface);
    {
        // Braces are needed: with parentheses this line would declare a function taking a
        // CairoContext named cr.
        Canvas canvas{CairoContext(cr)};
        EXPECT_THROW(canvas.DrawPath(Square(), Paint{}), InvalidDataError);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

TEST(CanvasStatusTest, ACanvasOverAGoodContextDrawsThere) {
    Bitmap bmp(10, 10, false);
    bmp.Clear(0);
    // The surface borrows the bitmap's memory, so bmp must outlive it and the drawing lands
    // straight in its pixels.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        bmp.Pixels(), CAIRO_FORMAT_ARGB32, bmp.Width(), bmp.Height(), bmp.Stride());
    cairo_t* cr = cairo_create(surface);
    {
        Canvas canvas{CairoContext(cr)};
        EXPECT_EQ(canvas.TileCount(), 1);
        canvas.DrawPath(Square(), Paint{});
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    EXPECT_EQ(bmp.PixelAt(5, 5), 0xFF000000u);
    EXPECT_EQ(bmp.PixelAt(0, 0), 0u);
}

}  // namespace
}  // namespace daduz
