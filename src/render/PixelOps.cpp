/*
 * Edits 4-byte pixels in place, row by row; the stride is in bytes, so padding after a row's last
 * pixel is left alone.
 */
#include "render/PixelOps.h"

#include <algorithm>
#include <cstring>

namespace daduz {

void PixelOps::InvertColours(uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* p = pixels + int64_t(y) * stride;
        for (int32_t x = 0; x < width; ++x, p += 4) {
            // With alpha 200 a channel of 50 becomes 150. A fully transparent pixel comes out as
            // all zeros.
            const uint8_t a = p[3];
            // Premultiplied channels never exceed alpha; clamp bad input rather than wrap.
            p[0] = static_cast<uint8_t>(a - std::min(p[0], a));
            p[1] = static_cast<uint8_t>(a - std::min(p[1], a));
            p[2] = static_cast<uint8_t>(a - std::min(p[2], a));
        }
    }
}

void PixelOps::MirrorX(uint8_t* pixels, int32_t width, int32_t height, int32_t stride) {
    for (int32_t y = 0; y < height; ++y) {
        // The offset is computed in 64 bits, since a row index times the stride can exceed 32 bits
        // on a large raster.
        uint8_t* row = pixels + int64_t(y) * stride;
        // The two ends swap and move inwards: at width 5, pixels 0-4 and 1-3 trade places and
        // pixel 2 stays.
        for (int32_t l = 0, r = width - 1; l < r; ++l, --r) {
            uint8_t tmp[4];
            std::memcpy(tmp, row + l * 4, 4);
            std::memcpy(row + l * 4, row + r * 4, 4);
            std::memcpy(row + r * 4, tmp, 4);
        }
    }
}

}  // namespace daduz
