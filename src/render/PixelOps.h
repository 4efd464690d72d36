#pragma once

#include <cstdint>

namespace daduz {

// Whole-raster pixel loops on premultiplied BGRA memory.
class PixelOps {
public:
    // The colour matrix R' = 1 - R, G' = 1 - G, B' = 1 - B, A' = A on straight colour.
    // In premultiplied form that is c' = a - c exactly, so no rounding is involved.
    static void InvertColours(uint8_t* pixels, int32_t width, int32_t height, int32_t stride);
    // Each row reversed: the picture mirrored left to right.
    static void MirrorX(uint8_t* pixels, int32_t width, int32_t height, int32_t stride);
};

}  // namespace daduz
