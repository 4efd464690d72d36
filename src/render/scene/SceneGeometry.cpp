/*
 * Finds the box an element covers and gives it in millimetres. A scene with recorded ink is
 * answered from that map alone; otherwise the matching outlines and visible images are measured in
 * page points, divided by k and merged into one running union. That union stays unset until a
 * first piece counts, which tells "not found" apart from a box at the origin.
 */
#include "render/scene/SceneGeometry.h"

#include <algorithm>
#include <optional>

#include "render/geometry/VectorPath.h"

namespace daduz {

namespace {

// Points per millimetre, about 2.835: 72 points to an inch of 25.4 mm.
constexpr double k = 72.0 / 25.4;

void Unite(std::optional<MmRect>& result, const MmRect& rect) {
    result = result ? result->Union(rect) : rect;
}

}  // namespace

SceneGeometry::Bounds SceneGeometry::VisibleBounds(const Scene* scene, std::string_view id) {
    if (scene == nullptr) {
        return {};
    }
    if (const auto* ink = scene->Ink()) {
        const auto it = ink->find(id);
        if (it == ink->end()) {
            return {};
        }
        return {true, MmRect{it->second.X, it->second.Y, it->second.W, it->second.H}};
    }
    std::optional<MmRect> result;
    for (const ScenePath& path : scene->Paths()) {
        if (path.ElementId != id) {
            continue;
        }
        const RectF b = path.Parse().TightBounds();
        const double sw = path.StrokeWidth;
        // A stroke adds half its width on each side: an outline from 10 to 20 with stroke 2 is 12
        // points wide and starts at 9.
        const double width = (double(b.Right) - b.Left + sw) / k;
        // Written as a negated test so that a NaN width is skipped as well as zero.
        if (!(width > 0)) {
            continue;
        }
        const double height = (double(b.Bottom) - b.Top + sw) / k;
        if (!(height > 0)) {
            continue;
        }
        Unite(result, MmRect{(b.Left - sw * 0.5) / k, (b.Top - sw * 0.5) / k, width, height});
    }
    if (const auto* images = scene->Images()) {
        for (const SceneImage& image : *images) {
            const RasterAsset::Box& a = image.Asset->AlphaBounds();
            if (image.ElementId != id || image.Hidden ||
                (a.Left == 0 && a.Top == 0 && a.Right == 0 && a.Bottom == 0)) {
                continue;
            }
            const float w = static_cast<float>(image.Asset->Width());
            const float h = static_cast<float>(image.Asset->Height());
            // Alpha bounds are in asset pixels and are scaled to the placed rectangle: pixel 50 of
            // 200, on an image at X 10 with W 80, lands at 30.
            const float left = image.X + a.Left / w * image.W;
            const float right = image.X + a.Right / w * image.W;
            const float top = image.Y + a.Top / h * image.H;
            const float bottom = image.Y + a.Bottom / h * image.H;
            const Affine turn = Affine::RotateDegrees(image.Angle, image.X + image.W * 0.5f,
                                                      image.Y + image.H * 0.5f);
            float minX = 0, minY = 0, maxX = 0, maxY = 0;
            bool first = true;
            for (PointF p : {PointF{left, top}, PointF{right, top}, PointF{right, bottom},
                             PointF{left, bottom}}) {
                // After a turn any corner can be the outermost one, so all four are mapped before
                // taking the extremes.
                p = turn.Map(p);
                minX = first ? p.X : std::min(minX, p.X);
                minY = first ? p.Y : std::min(minY, p.Y);
                maxX = first ? p.X : std::max(maxX, p.X);
                maxY = first ? p.Y : std::max(maxY, p.Y);
                first = false;
            }
            Unite(result,
                  MmRect{minX / k, minY / k, (double(maxX) - minX) / k, (double(maxY) - minY) / k});
        }
    }
    if (!result) {
        return {};
    }
    return {true, *result};
}

}  // namespace daduz
