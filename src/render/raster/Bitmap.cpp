/*
 * Allocates a block of premultiplied BGRA pixels, fills it with one colour and hands it over or
 * reads it back, finding a row at y * Stride() in 64-bit arithmetic because a large picture can
 * pass 2^31 bytes.
 */
#include "render/raster/Bitmap.h"

#include <cstring>
#include <stdexcept>

namespace daduz {

Bitmap::Bitmap(int32_t width, int32_t height, bool opaque)
    : width_(width), height_(height), opaque_(opaque) {
    if (width <= 0 || height <= 0 || width > INT32_MAX / 4) {
        throw std::invalid_argument("bitmap size");
    }
    pixels_.resize(static_cast<size_t>(ByteCount()));
}

void Bitmap::Clear(uint32_t argb) {
    // Transparent and opaque white, the usual backgrounds, are one byte repeated.
    if (argb == 0 || argb == 0x00FFFFFFu || argb == 0xFFFFFFFFu) {
        std::memset(pixels_.data(), argb == 0xFFFFFFFFu ? 0xFF : 0, pixels_.size());
        return;
    }
    const uint32_t a = argb >> 24;
    // Scales a colour byte by alpha, rounded to nearest: 0x80FF0000 has a = 128, so red becomes
    // (255 * 128 + 127) / 255 = 128 and PixelAt then returns 0x80800000.
    auto pm = [a](uint32_t c) { return (c * a + 127) / 255; };
    const uint8_t px[4] = {static_cast<uint8_t>(pm(argb & 0xFF)),
                           static_cast<uint8_t>(pm((argb >> 8) & 0xFF)),
                           static_cast<uint8_t>(pm((argb >> 16) & 0xFF)), static_cast<uint8_t>(a)};
    uint8_t* row = pixels_.data();
    for (int32_t x = 0; x < width_; ++x) {
        std::memcpy(row + x * 4, px, 4);
    }
    for (int32_t y = 1; y < height_; ++y) {
        std::memcpy(row + int64_t(y) * Stride(), row, static_cast<size_t>(Stride()));
    }
}

std::vector<uint8_t> Bitmap::TakePixels() && {
    // The sides go to zero with the memory, so ByteCount() agrees with the empty vector.
    width_ = height_ = 0;
    return std::move(pixels_);
}

uint32_t Bitmap::PixelAt(int32_t x, int32_t y) const {
    const uint8_t* p = pixels_.data() + int64_t(y) * Stride() + int64_t(x) * 4;
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

}  // namespace daduz
