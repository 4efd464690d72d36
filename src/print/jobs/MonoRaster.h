#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <vector>

namespace daduz {

// Colours packed as R << 16 | G << 8 | B (no alpha) whose pixels are halftoned rather than
// thresholded.
using TintSet = std::set<uint32_t>;

// A 1-bit picture for a label printer: rows top to bottom, the most significant bit of a
// byte is the leftmost pixel, 1 = black. The padding bits at the end of each row are
// always 0. Immutable; copies share the bits.
class MonoRaster {
  public:
    static constexpr int32_t kMaxWidth = 20000;
    static constexpr int32_t kMaxHeight = 100000;

    // Keeps its own copy of `bits` with the padding cleared. RASTER_CAP when a side is
    // outside its range or `bits` is not height × bytes per row long.
    MonoRaster(int32_t width, int32_t height, std::span<const uint8_t> bits);

    // Thresholds 4-byte B, G, R, A pixels (alpha ignored) by integer luminance
    // (299 R + 587 G + 114 B) / 1000 < threshold; a pixel within ±1 per channel of a tint
    // is compared with the 4 × 4 ordered-dither threshold instead. RASTER_CAP for a side out
    // of range, a stride under width × 4 or fewer than height × stride bytes;
    // std::invalid_argument for a threshold outside 0..255.
    static MonoRaster FromBgra(std::span<const uint8_t> pixels, int32_t width, int32_t height,
                               int32_t stride, int32_t threshold, const TintSet* tints);
    // FromBgra for part of a picture: rows [top, bottom), and the whole bytes that hold
    // columns [left, right), written into `bits` (rows of (width + 7) / 8 bytes) exactly as
    // FromBgra writes them. The caller has checked the sizes and the threshold.
    static void ThresholdInto(std::span<const uint8_t> pixels, int32_t width, int32_t stride,
                              int32_t threshold, const TintSet* tints, int32_t left, int32_t top,
                              int32_t right, int32_t bottom, std::span<uint8_t> bits);

    // The top-left part; the same bits when the size is this raster's own. RASTER_CAP when
    // a side is not above 0 or larger than this raster's.
    MonoRaster Crop(int32_t width, int32_t height) const;

    // std::out_of_range outside the raster.
    bool Black(int32_t x, int32_t y) const;
    static bool Screened(const TintSet& tints, int32_t r, int32_t g, int32_t b);
    // The threshold of a screened pixel: its dither matrix value × 16 + 8.
    static int32_t DitherThreshold(int32_t x, int32_t y);

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t BytesPerRow() const { return (width_ + 7) / 8; }
    std::span<const uint8_t> Bits() const { return *bits_; }

    bool operator==(const MonoRaster& o) const {
        return width_ == o.width_ && height_ == o.height_ && *bits_ == *o.bits_;
    }

  private:
    struct Adopt {};
    MonoRaster(int32_t width, int32_t height, std::vector<uint8_t> bits, Adopt);
    static size_t CheckedSize(int32_t width, int32_t height);

    int32_t width_;
    int32_t height_;
    std::shared_ptr<const std::vector<uint8_t>> bits_;
};

}  // namespace daduz
