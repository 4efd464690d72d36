#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "render/raster/Bitmap.h"
#include "render/raster/EncodedPng.h"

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
    // The RGBA file Png writes for `pixels` (premultiplied ARGB32 words, packed rows),
    // which become the pixels a decode of it gives back: unchanged where alpha is 0 or
    // 255, partly clear colours rounded as the file stores them. Each row is rewritten
    // after it is encoded, so no second picture is allocated. None past the limit.
    static std::optional<EncodedPng> PngWithDecode(std::unique_ptr<uint32_t[]> pixels,
                                                   int32_t width, int32_t height,
                                                   const PngSettings& settings);
    // Baseline JFIF, alpha dropped; quality 1..100.
    static std::vector<uint8_t> Jpeg(const ImageView& image, int quality);
};

}  // namespace daduz
