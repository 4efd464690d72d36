#pragma once

#include <cstdint>

namespace daduz {

// A box in pixel units: left, top, right, bottom.
struct PixelBox {
    float Left = 0;
    float Top = 0;
    float Right = 0;
    float Bottom = 0;
    friend bool operator==(const PixelBox&, const PixelBox&) = default;
};

// The boxes a picture reports (RasterAsset::AlphaBounds and CentreBounds), gathered a row
// at a time, so a pass that already holds each row in cache finds them on the way.
class PixelBounds {
  public:
    PixelBounds(int32_t width, int32_t height) : width_(width), height_(height) {}
    // The whole picture: premultiplied ARGB32 words, packed rows.
    static PixelBounds Of(const uint32_t* pixels, int32_t width, int32_t height);

    // Row `y` (width words), each row once, in any order.
    void Row(const uint32_t* row, int32_t y);
    // Pixel-edge box of every pixel with alpha ≥ 1; all 0 when there is none.
    PixelBox Alpha() const;
    // Box of the centres of every pixel with alpha ≥ 3; the picture's centre point when
    // there is none.
    PixelBox Centre() const;

  private:
    int32_t width_;
    int32_t height_;
    int32_t aMinX_ = INT32_MAX, aMinY_ = INT32_MAX, aMaxX_ = -1, aMaxY_ = -1;
    int32_t cMinX_ = INT32_MAX, cMinY_ = INT32_MAX, cMaxX_ = -1, cMaxY_ = -1;
};

}  // namespace daduz
