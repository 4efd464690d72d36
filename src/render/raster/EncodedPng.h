#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "render/raster/PixelBounds.h"

namespace daduz {

// A PNG file the encoder made here, with the pixels a complete decode of that file gives
// back (premultiplied ARGB32 words, packed rows, as RasterCodec::DecodePng writes them).
// Only ImageEncoder makes one, so the pair is one picture by construction: what is stored
// and what is shown agree without decoding the file again. Copies share both buffers.
class EncodedPng {
  public:
    const std::shared_ptr<const std::vector<uint8_t>>& File() const { return file_; }
    const std::shared_ptr<const uint32_t[]>& Pixels() const { return pixels_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // The pixels' boxes, found as they were made (RasterAsset's AlphaBounds, CentreBounds).
    const PixelBox& AlphaBounds() const { return alpha_; }
    const PixelBox& CentreBounds() const { return centre_; }

  private:
    friend class ImageEncoder;
    EncodedPng(std::shared_ptr<const std::vector<uint8_t>> file,
               std::shared_ptr<const uint32_t[]> pixels, int32_t width, int32_t height,
               const PixelBounds& bounds)
        : file_(std::move(file)),
          pixels_(std::move(pixels)),
          width_(width),
          height_(height),
          alpha_(bounds.Alpha()),
          centre_(bounds.Centre()) {}

    std::shared_ptr<const std::vector<uint8_t>> file_;
    std::shared_ptr<const uint32_t[]> pixels_;
    int32_t width_;
    int32_t height_;
    PixelBox alpha_;
    PixelBox centre_;
};

}  // namespace daduz
