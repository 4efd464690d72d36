#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "render/raster/Bitmap.h"

namespace daduz {

// PNG (libpng) and JPEG (libjpeg) files from premultiplied BGRA pixels. A failure of the
// encoder is std::runtime_error.
class ImageEncoder {
  public:
    struct PngSettings {
        int Level = 6;          // zlib compression level
        bool UpFilter = false;  // every row filtered "up", instead of libpng choosing
        // The longest file: the encoder stops as soon as its output would be longer.
        size_t Limit = std::numeric_limits<size_t>::max();
    };

    // RGBA with straight alpha, or RGB when `opaque` (alpha assumed 255 throughout).
    static std::vector<uint8_t> Png(const ImageView& image, bool opaque);
    // The same with other settings; none when the file would be longer than the limit.
    static std::optional<std::vector<uint8_t>> Png(const ImageView& image, bool opaque,
                                                   const PngSettings& settings);
    // Baseline JFIF, alpha dropped; quality 1..100.
    static std::vector<uint8_t> Jpeg(const ImageView& image, int quality);
};

}  // namespace daduz
