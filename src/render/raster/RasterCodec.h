#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace daduz {

// Pixel decoding of PNG and JPEG files into premultiplied 32-bit pixels of native byte
// order, 0xAARRGGBB as a uint32_t (cairo's ARGB32), rows packed at width × 4 bytes.
// Used by RasterAsset after the header gate, so the size is known and small.
class RasterCodec {
  public:
    // False unless every pixel was decoded from intact data: a truncated or broken file,
    // or a header that differs from `width` × `height`, is false. `out` holds
    // width × height pixels; on failure its contents are unspecified.
    static bool DecodePng(std::span<const uint8_t> file, int32_t width, int32_t height,
                          uint32_t* out);
    static bool DecodeJpeg(std::span<const uint8_t> file, int32_t width, int32_t height,
                           uint32_t* out);

    // Straight R, G, B, A bytes as the premultiplied word a PNG decode gives for them.
    // Opaque and fully transparent pixels, most of a drawn page, skip the products (same
    // results).
    static uint32_t Premultiplied(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
        if (a == 0) {
            return 0;
        }
        if (a == 255) {
            return 0xFF000000u | r << 16 | g << 8 | b;
        }
        return a << 24 | MulDiv255(r, a) << 16 | MulDiv255(g, a) << 8 | MulDiv255(b, a);
    }
    // `count` straight pixels in byte order R, G, B, A, premultiplied into `out`.
    static void PremultiplyRgba(const uint8_t* rgba, size_t count, uint32_t* out);

    // round(value × alpha / 255), exactly.
    static uint32_t MulDiv255(uint32_t value, uint32_t alpha) {
        const uint32_t t = value * alpha + 128;
        return (t + (t >> 8)) >> 8;
    }
};

}  // namespace daduz
