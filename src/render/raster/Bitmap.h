#pragma once

#include <cstdint>
#include <vector>

namespace daduz {

// Read-only view of 8-bit BGRA pixels, premultiplied alpha, rows top to bottom.
struct ImageView {
    const uint8_t* Pixels = nullptr;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t Stride = 0;
};

// An owned BGRA 8-bit premultiplied raster, row length exactly Width × 4. Sizes are
// checked against the raster caps by the callers before one is made.
class Bitmap {
  public:
    // std::invalid_argument for a non-positive side or a size past 2^31 bytes a row.
    // `opaque` records that every pixel will have alpha 255 (encoders drop alpha then).
    Bitmap(int32_t width, int32_t height, bool opaque);

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t Stride() const { return width_ * 4; }
    int64_t ByteCount() const { return int64_t(width_) * 4 * height_; }
    bool Opaque() const { return opaque_; }
    uint8_t* Pixels() { return pixels_.data(); }
    const uint8_t* Pixels() const { return pixels_.data(); }
    ImageView View() const { return {pixels_.data(), width_, height_, Stride()}; }
    // Hands the pixel memory over without copying; the bitmap is empty afterwards.
    std::vector<uint8_t> TakePixels() &&;

    // Every pixel set to the premultiplied form of 0xAARRGGBB.
    void Clear(uint32_t argb);
    // The premultiplied pixel as 0xAARRGGBB (for tests and checks).
    uint32_t PixelAt(int32_t x, int32_t y) const;

  private:
    int32_t width_;
    int32_t height_;
    bool opaque_;
    std::vector<uint8_t> pixels_;
};

}  // namespace daduz
