#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "render/raster/Canvas.h"
#include "render/scene/Scene.h"

namespace daduz {

// The one drawing routine behind previews, picture files, print rasters and PDF pages,
// with the raster size rules.
class SceneDrawing {
  public:
    struct PixelSize {
        int32_t Width = 0;
        int32_t Height = 0;
        bool operator==(const PixelSize&) const = default;
    };

    // Draws the scene in points under the canvas's current transform, clipped to the page
    // and the label outline, element by element. `picture` marks file pictures (PNG/JPEG),
    // where limited-databar bar rectangles are drawn without antialiasing.
    static void Draw(Canvas& canvas, const Scene& scene, bool picture);
    // The element ids Draw visits, in its order: the scene's order, else the order of
    // their first paths.
    static std::vector<std::string_view> Steps(const Scene& scene);
    // Draw's steps [first, last) under the same clips. Drawing is sequential, so steps
    // [0, k) and then [k, n) onto the same pixels give exactly what Draw gives.
    static void DrawSteps(Canvas& canvas, const Scene& scene, bool picture, size_t first,
                          size_t last);
    // The parts of Draw's steps that `wanted(step, part)` picks, in Draw's order and under
    // its clips; a step's parts are its paths in list order, then its pictures (hidden ones
    // count and are not drawn). Each pixel is drawn part after part, so the pixels that the
    // left-out parts do not touch come out exactly as Draw makes them.
    static void DrawParts(Canvas& canvas, const Scene& scene, bool picture,
                          const std::function<bool(size_t step, size_t part)>& wanted);
    // The same, with `drawn(step, part)` called after each part it drew.
    static void DrawParts(Canvas& canvas, const Scene& scene, bool picture,
                          const std::function<bool(size_t step, size_t part)>& wanted,
                          const std::function<void(size_t step, size_t part)>& drawn);
    // One scene path as Draw paints it, under the canvas's current transform and clips.
    static void DrawScenePath(Canvas& canvas, const ScenePath& path, bool picture);
    // One scene picture as Draw paints it (its own clip, turn and mirror), hidden or not.
    static void DrawSceneImage(Canvas& canvas, const SceneImage& image);
    // One element's paths, then its visible images.
    static void DrawElement(Canvas& canvas, const Scene& scene, std::string_view id, bool picture);

    // ⌈w × dx / 72⌉ × ⌈h × dy / 72⌉. DPI_RANGE for a resolution that is not finite, not above
    // 0 or above 2,400; RASTER_CAP above 36,000,000 pixels; std::overflow_error past 32 bits.
    static PixelSize RasterSize(double widthPt, double heightPt, double dpiX, double dpiY);
    // PNG bytes of the scene (of its A4 sheet when `a4`), transparent or on white.
    static std::vector<uint8_t> Raster(const Scene& scene, bool a4, bool transparent, double dpiX,
                                       double dpiY);
    // pixels × 72 / the longer side, at most 72. RASTER_DIMENSIONS for an empty scene.
    static double PreviewDpi(const Scene& scene, double pixels);
    // A4_NONFIT unless the scene fits an A4 sheet at the 10 mm margin.
    static void GuardA4(const Scene& scene);
    // The scene digest, or with `a4` the digest of the scene placed on A4.
    static std::string PageDigest(const Scene& scene, bool a4);
};

}  // namespace daduz
