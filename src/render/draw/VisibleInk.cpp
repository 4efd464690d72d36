/*
 * Answers from pixels whether an element shows inside a polygon. The polygon and the ink boxes
 * share one unit, millimetres, so box tests can settle a case before a raster is made. DrawOne
 * then paints the element, and the covering one if given, each alone on a transparent bitmap with
 * the same grid over the polygon's bounding box. The scan stops at the first pixel that has ink,
 * is not covered and has its centre inside the polygon.
 */
#include "render/draw/VisibleInk.h"

#include <algorithm>
#include <cmath>

#include "core/base/Errors.h"
#include "core/json/ValueRules.h"
#include "render/draw/SceneDrawing.h"
#include "render/raster/Bitmap.h"
#include "render/raster/Canvas.h"

namespace daduz {

namespace {

constexpr double k = 72.0 / 25.4;
// Alpha up to 2 of 255 counts as empty, so the faintest fringe of an edge is not ink.
constexpr uint32_t kInkAlpha = 2;

Bitmap DrawOne(const Scene& scene, const std::string& id, int32_t columns, int32_t rows, double r,
               double minX, double minY) {
    Bitmap bitmap(columns, rows, false);
    bitmap.Clear(0x00FFFFFFu);
    Canvas canvas(bitmap);
    canvas.Scale(static_cast<float>(r), static_cast<float>(r));
    canvas.Translate(static_cast<float>(-minX * k), static_cast<float>(-minY * k));
    SceneDrawing::DrawElement(canvas, scene, id, false);
    canvas.Flush();
    return bitmap;
}

}  // namespace

// Flips the answer at each edge crossed to the right of the point. Level edges fail the first
// test, so the division never meets zero. An empty polygon gives false, as the loop does not run.
bool VisibleInk::Inside(std::span<const BarcodePoint> polygon, double x, double y) {
    bool inside = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const BarcodePoint& a = polygon[i];
        const BarcodePoint& b = polygon[j];
        if ((a.Y > y) != (b.Y > y) && x < (b.X - a.X) * (y - a.Y) / (b.Y - a.Y) + a.X) {
            inside = !inside;
        }
    }
    return inside;
}

bool VisibleInk::HasVisibleContent(const Scene& scene, const JsonValue& element,
                                   std::span<const BarcodePoint> polygon,
                                   const std::optional<std::string>& cover) {
    const std::string& id = ValueRules::S(element, "id");
    if (polygon.size() < 3) {
        return false;
    }
    const auto* ink = scene.Ink();
    if (ink == nullptr) {
        return false;
    }
    const auto box = ink->find(id);
    if (box == ink->end()) {
        return false;
    }
    const auto [minX, minY, maxX, maxY] = BarcodeBox::Of(polygon);
    const double width = maxX - minX;
    const double height = maxY - minY;
    // The negated form also turns away NaN sizes.
    if (!(width > 0) || !(height > 0)) {
        return false;
    }
    const InkBox& b = box->second;
    // Touching edges do not overlap.
    if (b.X + b.W <= minX || b.X >= maxX || b.Y + b.H <= minY || b.Y >= maxY) {
        return false;
    }
    const double wp = width * k;
    const double hp = height * k;
    // Four pixels a point, or fewer where the longer side would pass 2048: 100 mm is about 283.5
    // points and gives 1134 columns, 1000 mm gets about 0.72 pixels a point.
    const double r = std::min(2048 / std::max({wp, hp, 1.0}), 4.0);
    const double columns = std::max(std::ceil(wp * r), 1.0);
    const double rows = std::max(std::ceil(hp * r), 1.0);
    if (columns > kMaxSide || rows > kMaxSide || columns * rows * 8 > double(kMaxBytes)) {
        throw PraloError("QUALITY_GEOMETRY_CAP", "");
    }
    const int32_t c = static_cast<int32_t>(columns);
    const int32_t n = static_cast<int32_t>(rows);
    const Bitmap own = DrawOne(scene, id, c, n, r, minX, minY);
    std::optional<Bitmap> covering;
    if (cover) {
        covering.emplace(DrawOne(scene, *cover, c, n, r, minX, minY));
    }
    for (int32_t j = 0; j < n; ++j) {
        for (int32_t i = 0; i < c; ++i) {
            if ((own.PixelAt(i, j) >> 24) <= kInkAlpha) {
                continue;
            }
            if (covering && (covering->PixelAt(i, j) >> 24) > kInkAlpha) {
                continue;
            }
            // Undoes DrawOne's scale and shift for the pixel's centre, back to millimetres.
            if (Inside(polygon, minX + (i + 0.5) / r / k, minY + (j + 0.5) / r / k)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace daduz
