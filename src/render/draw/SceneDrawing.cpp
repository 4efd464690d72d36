/*
 * Draws scenes onto a canvas and turns them into PNG pictures. Draw, DrawSteps and DrawParts all
 * go through DrawWhere, which clips to the page and to the scene's own outline and then walks the
 * element ids in drawing order. Each id is a step, and its paths followed by its images are the
 * parts of that step. DrawElement, DrawScenePath and DrawSceneImage go around it and draw under
 * whatever clip and transform the canvas already has. Raster sizes a bitmap, draws the scene with
 * the picture flag on and encodes the result.
 */
#include "render/draw/SceneDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "core/base/Errors.h"
#include "render/geometry/RasterGeometry.h"
#include "render/raster/ImageEncoder.h"
#include "render/scene/DigestRows.h"
#include "render/scene/SceneElements.h"

namespace daduz {

namespace {

// Save now, restore on every way out, so a bad outline leaves the caller's canvas as it was.
class SavedState {
  public:
    explicit SavedState(Canvas& canvas) : canvas_(canvas) { canvas_.Save(); }
    ~SavedState() { canvas_.Restore(); }
    // A copy would restore the canvas a second time for a single Save.
    SavedState(const SavedState&) = delete;
    SavedState& operator=(const SavedState&) = delete;

  private:
    Canvas& canvas_;
};

VectorPath ParseOutline(const std::string& svg) {
    auto path = VectorPath::FromSvg(svg);
    // A broken outline stops the whole drawing; it is not skipped.
    if (!path) {
        throw InvalidDataError("Некорректный контур сцены");
    }
    return std::move(*path);
}

void DrawPath(Canvas& canvas, const ScenePath& p, bool picture) {
    // Declared outside the branch because outline may point into it until the path is drawn.
    std::optional<VectorPath> parsed;
    const VectorPath* outline = p.Outline();
    if (outline == nullptr) {
        outline = &parsed.emplace(p.Parse());
    }
    const VectorPath& path = *outline;
    Paint paint;
    // Limited-databar bars are whole pixels wide in pictures; antialiased edges would
    // blur the narrow modules that readers of that symbology measure.
    paint.Antialias = !(picture && p.Kind == "dbarLimited" && path.AsRect().has_value());
    paint.Color = p.Argb();
    if (p.StrokeWidth > 0) {
        paint.Stroke = true;
        paint.StrokeWidth = p.StrokeWidth;
    }
    canvas.DrawPath(path, paint);
}

void DrawImage(Canvas& canvas, const SceneImage& image) {
    SavedState saved(canvas);
    if (image.ClipSvg) {
        // Clipped before the rotation, so the clip outline is in scene coordinates and does not
        // turn with the image.
        canvas.ClipPath(ParseOutline(*image.ClipSvg), true);
    }
    const float cx = image.X + image.W * 0.5f;
    const float cy = image.Y + image.H * 0.5f;
    canvas.RotateAbout(image.Angle, cx, cy);
    if (image.MirrorX) {
        // Mirrors about the image's own centre: with X 10 and W 20 the centre is 20, and the left
        // edge at 10 goes to 30. The shifts are left out when the centre is the origin, where they
        // would do nothing. As this comes after RotateAbout, the image is mirrored first and then
        // turned.
        const bool move = !(cx == 0 && cy == 0);
        if (move) {
            canvas.Translate(cx, cy);
        }
        canvas.Scale(-1, 1);
        if (move) {
            canvas.Translate(-cx, -cy);
        }
    }
    // The asset's hash names its pixels (a transformed asset has a hash of its own).
    canvas.DrawImage(PixelsOf(*image.Asset),
                     RectF{image.X, image.Y, image.X + image.W, image.Y + image.H}, 255,
                     image.Asset->Hash());
}

void DrawImagesOf(Canvas& canvas, const Scene& scene, std::string_view id) {
    if (const auto* images = scene.Images()) {
        for (const SceneImage& image : *images) {
            if (image.ElementId == id && !image.Hidden) {
                DrawImage(canvas, image);
            }
        }
    }
}

[[noreturn]] void Fail(const char* code) {
    throw PraloError(code, "");
}

bool DpiOk(double d) {
    return std::isfinite(d) && d > 0 && d <= RasterGeometry::kMaxDpi;
}

}  // namespace

void SceneDrawing::Draw(Canvas& canvas, const Scene& scene, bool picture) {
    // The end is cut to the number of steps in DrawSteps, so SIZE_MAX means all of them.
    DrawSteps(canvas, scene, picture, 0, SIZE_MAX);
}

// Uses the same order as DrawWhere, so an index into this list is the step number that DrawSteps
// and DrawParts work with. Change both together. The views own no text and must not outlive the
// scene.
std::vector<std::string_view> SceneDrawing::Steps(const Scene& scene) {
    if (const auto* order = scene.Order()) {
        return {order->begin(), order->end()};
    }
    return SceneElements(scene).PathOrder();
}

namespace {

// Draws the steps `each` hands out (increasing indices; `each(count, draw)` calls draw(i)),
// of each the parts `wanted(step, part)` picks, telling `drawn(step, part)` after each.
template <class Each, class Wanted, class Drawn>
void DrawWhere(Canvas& canvas, const Scene& scene, bool picture, Each&& each, Wanted&& wanted,
               Drawn&& drawn) {
    SavedState saved(canvas);
    // The page rectangle is in points, so the canvas has to be scaled to its resolution before
    // this is called.
    canvas.ClipRect(
        {0, 0, static_cast<float>(scene.WidthPt()), static_cast<float>(scene.HeightPt())}, false);
    if (scene.ClipSvg()) {
        canvas.ClipPath(ParseOutline(*scene.ClipSvg()), true);
    }
    // Groups paths and images by id once for the walk, so a step looks its parts up instead of
    // going through the whole scene.
    const SceneElements elements(scene);
    auto drawOne = [&](size_t step, std::string_view id) {
        const auto& parts = elements.Of(id);
        // Counts on past parts that are unwanted or hidden, so a part keeps its number whatever
        // gets drawn: after two paths the first image is part 2, even if neither path was wanted.
        size_t part = 0;
        for (const ScenePath* p : parts.Paths) {
            if (wanted(step, part)) {
                DrawPath(canvas, *p, picture);
                drawn(step, part);
            }
            ++part;
        }
        for (const SceneImage* image : parts.Images) {
            // wanted is asked about a hidden image too, but drawn is never told of one.
            if (wanted(step, part) && !image->Hidden) {
                DrawImage(canvas, *image);
                drawn(step, part);
            }
            ++part;
        }
    };
    const auto walk = [&](const auto& ids) {
        each(ids.size(), [&](size_t i) { drawOne(i, ids[i]); });
    };
    if (const auto* order = scene.Order()) {
        walk(*order);
    } else {
        walk(elements.PathOrder());
    }
}

}  // namespace

void SceneDrawing::DrawSteps(Canvas& canvas, const Scene& scene, bool picture, size_t first,
                             size_t last) {
    DrawWhere(
        canvas, scene, picture,
        [&](size_t count, const auto& draw) {
            // Takes steps from first up to but not including last: of 10 steps, 8 to 20 draws 8
            // and 9. A first past the end draws nothing.
            for (size_t i = first; i < std::min(last, count); ++i) {
                draw(i);
            }
        },
        [](size_t, size_t) { return true; }, [](size_t, size_t) {});
}

void SceneDrawing::DrawParts(Canvas& canvas, const Scene& scene, bool picture,
                             const std::function<bool(size_t step, size_t part)>& wanted) {
    DrawParts(canvas, scene, picture, wanted, [](size_t, size_t) {});
}

void SceneDrawing::DrawParts(Canvas& canvas, const Scene& scene, bool picture,
                             const std::function<bool(size_t step, size_t part)>& wanted,
                             const std::function<void(size_t step, size_t part)>& drawn) {
    DrawWhere(
        canvas, scene, picture,
        [](size_t count, const auto& draw) {
            for (size_t i = 0; i < count; ++i) {
                draw(i);
            }
        },
        wanted, drawn);
}

void SceneDrawing::DrawScenePath(Canvas& canvas, const ScenePath& path, bool picture) {
    DrawPath(canvas, path, picture);
}

void SceneDrawing::DrawSceneImage(Canvas& canvas, const SceneImage& image) {
    DrawImage(canvas, image);
}

// Goes through all paths and images of the scene for one id. The paths come before the images, as
// within a step of DrawWhere.
void SceneDrawing::DrawElement(Canvas& canvas, const Scene& scene, std::string_view id,
                               bool picture) {
    for (const ScenePath& p : scene.Paths()) {
        if (p.ElementId == id) {
            DrawPath(canvas, p, picture);
        }
    }
    DrawImagesOf(canvas, scene, id);
}

SceneDrawing::PixelSize SceneDrawing::RasterSize(double w, double h, double dx, double dy) {
    if (!DpiOk(dx) || !DpiOk(dy)) {
        Fail("DPI_RANGE");
    }
    const PixelSize size{RasterGeometry::Pixels(w, dx), RasterGeometry::Pixels(h, dy)};
    // Widened before multiplying: 100,000 × 50,000 is 5,000,000,000, more than 32 bits hold.
    const int64_t pixels = int64_t(size.Width) * size.Height;
    if (pixels > RasterGeometry::kRasterPixelCap || pixels * 4 > RasterGeometry::kRasterByteCap) {
        Fail("RASTER_CAP");
    }
    return size;
}

std::vector<uint8_t> SceneDrawing::Raster(const Scene& scene, bool a4, bool transparent, double dx,
                                          double dy) {
    if (a4) {
        GuardA4(scene);
    }
    const PixelSize size =
        a4 ? RasterSize(RasterGeometry::kA4WidthPt, RasterGeometry::kA4HeightPt, dx, dy)
           : RasterSize(scene.WidthPt(), scene.HeightPt(), dx, dy);
    Bitmap bitmap(size.Width, size.Height, !transparent);
    // Both backgrounds are white in their colour bytes and differ only in alpha.
    bitmap.Clear(transparent ? 0x00FFFFFFu : 0xFFFFFFFFu);
    {
        // The canvas goes out of scope before the bitmap is read for encoding.
        Canvas canvas(bitmap);
        canvas.Scale(static_cast<float>(dx / 72), static_cast<float>(dy / 72));
        if (a4) {
            // Comes after the scale, so the margin is given in points and grows with the
            // resolution.
            canvas.Translate(RasterGeometry::kA4MarginSingle, RasterGeometry::kA4MarginSingle);
        }
        Draw(canvas, scene, true);
    }
    return ImageEncoder::Png(bitmap.View(), !transparent);
}

double SceneDrawing::PreviewDpi(const Scene& scene, double pixels) {
    // Written as a negation so that a NaN size fails too.
    if (!(scene.WidthPt() > 0 && scene.HeightPt() > 0)) {
        Fail("RASTER_DIMENSIONS");
    }
    // Fits the longer side into the given pixels but never goes above 72 dpi: a side of 144 points
    // for 72 pixels gives 36 dpi, while one of 36 points would give 144 and is held at 72.
    return std::min(72.0, pixels * 72 / std::max(scene.WidthPt(), scene.HeightPt()));
}

void SceneDrawing::GuardA4(const Scene& scene) {
    // A label that fits exactly is let through; only one larger than the sheet less its margin is
    // refused.
    if (scene.WidthPt() + RasterGeometry::kA4MarginPt > RasterGeometry::kA4WidthPt ||
        scene.HeightPt() + RasterGeometry::kA4MarginPt > RasterGeometry::kA4HeightPt) {
        Fail("A4_NONFIT");
    }
}

std::string SceneDrawing::PageDigest(const Scene& scene, bool a4) {
    // An A4 page gets a digest built from the scene's own, since its raster is not that of the
    // bare label.
    return a4 ? A4PageBody::OnA4(scene.Digest()).Digest() : scene.Digest();
}

}  // namespace daduz
