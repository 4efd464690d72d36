#pragma once

#include <cstdint>
#include <vector>

#include "render/raster/Bitmap.h"

namespace daduz {

// PNG (libpng) and JPEG (libjpeg) files from premultiplied BGRA pixels.
class ImageEncoder {
  public:
    // RGBA with straight alpha, or RGB when `opaque` (alpha assumed 255 throughout).
    static std::vector<uint8_t> Png(const ImageView& image, bool opaque);
    // Baseline JFIF, alpha dropped; quality 1..100.
    static std::vector<uint8_t> Jpeg(const ImageView& image, int quality);
};

}  // namespace daduz
