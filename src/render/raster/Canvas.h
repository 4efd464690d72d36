#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "render/geometry/Affine.h"
#include "render/geometry/VectorPath.h"
#include "render/raster/Bitmap.h"

namespace daduz {

class CairoContext;

struct Paint {
    bool Antialias = true;
    uint32_t Color = 0xFF000000;  // 0xAARRGGBB, not premultiplied
    bool Stroke = false;
    float StrokeWidth = 0;  // stroke: butt caps, miter joins, miter limit 4
};

// A drawing surface over a Bitmap (cairo image surfaces underneath). cairo refuses
// surfaces over 32,767 pixels a side, so a larger bitmap is covered by tiles that share
// its memory, and every call is replayed on each tile; callers see one canvas.
// Not copyable; the bitmap must outlive the canvas.
//
// Clipping and drawing check the surfaces afterwards: cairo stops drawing for good once it
// meets an error (a matrix that cannot be inverted, a finished surface), so the rest of the
// page would be lost without a word. Such a call throws InvalidDataError with a Russian
// message instead (std::bad_alloc when cairo ran out of memory).
class Canvas {
  public:
    static constexpr int32_t kTileMax = 32767;

    explicit Canvas(Bitmap& target);
    // One surface behind a context the caller made (a PDF page; see CairoContext.h): the
    // canvas takes its own references to the context and its surface and sets the stroke
    // defaults on it.
    explicit Canvas(const CairoContext& context);
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    void Save();
    void Restore();
    const Affine& Matrix() const { return matrix_; }
    void SetMatrix(const Affine& m) { matrix_ = m; }
    void Concat(const Affine& m) { matrix_ = matrix_ * m; }
    void Translate(float dx, float dy) { Concat(Affine::Translate(dx, dy)); }
    void Scale(float sx, float sy) { Concat(Affine::Scale(sx, sy)); }
    void RotateAbout(float degrees, float px, float py) {
        Concat(Affine::RotateDegrees(degrees, px, py));
    }

    // The clip only shrinks (intersection), until Restore.
    void ClipRect(const RectF& rect, bool antialias);
    void ClipPath(const VectorPath& path, bool antialias);
    void DrawPath(const VectorPath& path, const Paint& paint);
    // The image scaled into `dst`, bilinear, edges clamped; `alpha` 0..255 multiplies it.
    // Images drawn with the same non-empty `contentId` must have the same pixels: a PDF
    // page surface then stores the picture once for the whole document.
    void DrawImage(const ImageView& image, const RectF& dst, uint8_t alpha = 255,
                   std::string_view contentId = {});
    // Finishes pending drawing into the bitmap's memory.
    void Flush();
    // Tells cairo that the bitmap's memory was written behind its back.
    void MarkDirty();
    int32_t TileCount() const;

  private:
    struct Tiles;  // the cairo surfaces and contexts, defined in Canvas.cpp

    std::unique_ptr<Tiles> tiles_;
    Affine matrix_;
    std::vector<Affine> stack_;
};

}  // namespace daduz
