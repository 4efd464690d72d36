/*
 * Turns 32-bit pixels into a packed 1-bit raster, by a fixed luminance threshold or, for listed
 * tint colours, an ordered dither. FromBgra checks the input, lets ThresholdInto fill a buffer and
 * hands it to the private constructor, which takes it over without a copy. Both constructors clear
 * the row padding before the bits are shared as const, which lets equality compare whole bytes.
 * ThresholdInto can also refresh part of a raster, and leaves the checks to its caller.
 */
#include "print/jobs/MonoRaster.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "core/base/Errors.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace daduz {

namespace {

[[noreturn]] void Cap() {
    throw PraloError("RASTER_CAP", "");
}

// Bayer's 4 × 4 ordered-dither matrix, by row y mod 4 and column x mod 4.
constexpr uint8_t kDither[4][4] = {
    {0, 8, 2, 10},
    {12, 4, 14, 6},
    {3, 11, 1, 9},
    {15, 7, 13, 5},
};

void ClearPadding(std::vector<uint8_t>& bits, int32_t width, int32_t height) {
    // For width 13 a row is 2 bytes with 16 - 13 = 3 spare bits, so the mask is 0xF8 and the last
    // byte of each row keeps columns 8 to 12.
    const int32_t spare = ((width + 7) / 8) * 8 - width;
    if (spare == 0) {
        return;
    }
    const size_t row = size_t((width + 7) / 8);
    const auto mask = static_cast<uint8_t>(0xFF << spare);
    for (int32_t y = 0; y < height; ++y) {
        bits[size_t(y) * row + row - 1] &= mask;
    }
}

#if defined(__SSE2__)
// Bit 7 - i of the byte: whether 299 r + 587 g + 114 b < limit for BGRA pixel i of eight,
// in the same integers as the scalar test (the sums stay below 2^18).
uint8_t DarkEight(const uint8_t* pixels, int32_t limit) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i weights = _mm_setr_epi16(114, 587, 299, 0, 114, 587, 299, 0);
    const __m128i below = _mm_set1_epi32(limit);
    const auto four = [&](const uint8_t* at) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // Per pixel: 114 b + 587 g and 299 r + 0 a, then the two added.
        __m128i lo = _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), weights);
        __m128i hi = _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), weights);
        // Swapping neighbouring lanes puts the r half beside the b and g half, so lanes 0 and 2
        // each hold a pixel's full sum, and the shuffle below gathers those four.
        lo = _mm_add_epi32(lo, _mm_shuffle_epi32(lo, _MM_SHUFFLE(2, 3, 0, 1)));
        hi = _mm_add_epi32(hi, _mm_shuffle_epi32(hi, _MM_SHUFFLE(2, 3, 0, 1)));
        const __m128i sums = _mm_castps_si128(_mm_shuffle_ps(
            _mm_castsi128_ps(lo), _mm_castsi128_ps(hi), _MM_SHUFFLE(2, 0, 2, 0)));
        return _mm_movemask_ps(_mm_castsi128_ps(_mm_cmplt_epi32(sums, below)));
    };
    // Each mask has its first pixel in bit 0. With only pixels 0 and 1 dark, bits is 0x03 and the
    // table turns it into 0xC0.
    const uint32_t bits = uint32_t(four(pixels)) | uint32_t(four(pixels + 16)) << 4;
    // Pixel i is bit i here and bit 7 - i in the raster.
    static constexpr auto kReversed = [] {
        std::array<uint8_t, 256> table{};
        for (uint32_t b = 0; b < 256; ++b) {
            uint32_t r = 0;
            for (int i = 0; i < 8; ++i) {
                r |= ((b >> i) & 1u) << (7 - i);
            }
            table[b] = static_cast<uint8_t>(r);
        }
        return table;
    }();
    return kReversed[bits];
}
#endif

inline int32_t Luminance(int32_t r, int32_t g, int32_t b) {
    return (299 * r + 587 * g + 114 * b) / 1000;
}

}  // namespace

size_t MonoRaster::CheckedSize(int32_t width, int32_t height) {
    if (width < 1 || width > kMaxWidth || height < 1 || height > kMaxHeight) {
        Cap();
    }
    size_t size;
    if (__builtin_mul_overflow(size_t((width + 7) / 8), size_t(height), &size)) {
        Cap();
    }
    return size;
}

MonoRaster::MonoRaster(int32_t width, int32_t height, std::span<const uint8_t> bits)
    : width_(width), height_(height) {
    if (bits.size() != CheckedSize(width, height)) {
        Cap();
    }
    std::vector<uint8_t> own(bits.begin(), bits.end());
    ClearPadding(own, width, height);
    bits_ = std::make_shared<const std::vector<uint8_t>>(std::move(own));
}

// Expects exactly CheckedSize bytes and does not test for it; ClearPadding would index past a
// shorter buffer.
MonoRaster::MonoRaster(int32_t width, int32_t height, std::vector<uint8_t> bits, Adopt)
    : width_(width), height_(height) {
    ClearPadding(bits, width, height);
    bits_ = std::make_shared<const std::vector<uint8_t>>(std::move(bits));
}

int32_t MonoRaster::DitherThreshold(int32_t x, int32_t y) {
    // Thresholds run from 8 to 248. A tint of luminance 128 is black where the matrix holds 8 or
    // more (8 × 16 + 8 = 136), which is half the pixels. x and y are positions in the whole
    // picture, so parts thresholded separately join without a seam.
    return kDither[y & 3][x & 3] * 16 + 8;
}

bool MonoRaster::Screened(const TintSet& tints, int32_t r, int32_t g, int32_t b) {
    // Nearness does not follow the set's order, so the tints are tried one by one; 0x808080
    // matches channels from 127 to 129.
    for (uint32_t t : tints) {
        const int32_t tr = int32_t(t >> 16 & 0xFF);
        const int32_t tg = int32_t(t >> 8 & 0xFF);
        const int32_t tb = int32_t(t & 0xFF);
        if (std::abs(tr - r) <= 1 && std::abs(tg - g) <= 1 && std::abs(tb - b) <= 1) {
            return true;
        }
    }
    return false;
}

void MonoRaster::ThresholdInto(std::span<const uint8_t> pixels, int32_t width, int32_t stride,
                               int32_t threshold, const TintSet* tints, int32_t left, int32_t top,
                               int32_t right, int32_t bottom, std::span<uint8_t> bits) {
    const size_t row = size_t((width + 7) / 8);
    // Widened to whole bytes because bytes are stored, not merged: columns 13 to 20 of a wide
    // picture rewrite columns 8 to 23. The neighbours are worked out afresh, so `pixels` must be
    // current there too.
    const int32_t first = std::max(left, 0) & ~7;
    const int32_t last = std::min(right, width);
    const bool screening = tints != nullptr && !tints->empty();
    // The sum divided by 1000 and rounded down is below the threshold exactly when the sum is
    // below threshold × 1000.
    const int32_t limit = threshold * 1000;
    // Opaque white is never below the threshold (255 × 1000 is the largest limit).
    const bool white8 = limit <= 255 * 1000;
    // Labels are mostly long runs of one colour: remember the last colour's verdict.
    uint32_t lastColour = 0xFFFFFFFFu;
    bool lastScreened = false;
    // top is clamped here, while the caller keeps bottom within the picture.
    for (int32_t y = std::max(top, 0); y < bottom; ++y) {
        const uint8_t* src = pixels.data() + size_t(y) * size_t(stride);
        uint8_t* dst = bits.data() + size_t(y) * row;
        if (!screening) {
            // Luminance(r, g, b) < threshold, without the division; whole bytes from `first`,
            // eight pixels at a time (a run of white ones, most of a label, at a glance).
            const int32_t end = std::min(width, (last + 7) & ~7);
            for (int32_t x0 = first; x0 < end; x0 += 8) {
                const uint8_t* p = src + size_t(x0) * 4;
                const int32_t n = std::min(8, end - x0);
                if (n == 8 && white8) {
                    uint64_t words[4];
                    std::memcpy(words, p, sizeof words);
                    // All 32 bytes are 0xFF only if alpha is 255 too; white with another alpha
                    // takes the slower way to the same 0.
                    if ((words[0] & words[1] & words[2] & words[3]) == ~uint64_t{0}) {
                        dst[x0 >> 3] = 0;
                        continue;
                    }
                }
#if defined(__SSE2__)
                if (n == 8) {
                    dst[x0 >> 3] = DarkEight(p, limit);
                    continue;
                }
#endif
                uint32_t byte = 0;
                for (int32_t i = 0; i < n; ++i, p += 4) {
                    // A short last byte fills from the top bit down and leaves the padding 0.
                    byte |= uint32_t(299 * p[2] + 587 * p[1] + 114 * p[0] < limit) << (7 - i);
                }
                dst[x0 >> 3] = static_cast<uint8_t>(byte);
            }
            continue;
        }
        for (int32_t x0 = first; x0 < last; x0 += 8) {
            const int32_t end = std::min(width, x0 + 8);
            uint32_t byte = 0;
            for (int32_t x = x0; x < end; ++x) {
                const uint8_t* p = src + size_t(x) * 4;
                const int32_t b = p[0], g = p[1], r = p[2];
                int32_t t = threshold;
                const uint32_t colour = uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
                // The starting value has its top byte set, which no packed colour has, so the
                // first pixel is always looked up.
                if (colour != lastColour) {
                    lastColour = colour;
                    lastScreened = Screened(*tints, r, g, b);
                }
                if (lastScreened) {
                    t = DitherThreshold(x, y);
                }
                byte = byte << 1 | uint32_t(Luminance(r, g, b) < t);
            }
            // Moves the pixels of a short last byte to the leftmost bits: 5 pixels are shifted by
            // 3.
            dst[x0 >> 3] = static_cast<uint8_t>(byte << (8 - (end - x0)));
        }
    }
}

MonoRaster MonoRaster::FromBgra(std::span<const uint8_t> pixels, int32_t width, int32_t height,
                                int32_t stride, int32_t threshold, const TintSet* tints) {
    if (threshold < 0 || threshold > 255) {
        throw std::invalid_argument("threshold outside 0..255");
    }
    const size_t size = CheckedSize(width, height);
    if (int64_t(stride) < int64_t(width) * 4) {
        Cap();
    }
    size_t needed;
    // stride is at least 4 here, so the cast cannot turn a negative number into a huge size. The
    // last row must be present in its full stride as well.
    if (__builtin_mul_overflow(size_t(stride), size_t(height), &needed) || pixels.size() < needed) {
        Cap();
    }
    std::vector<uint8_t> bits(size, 0);
    ThresholdInto(pixels, width, stride, threshold, tints, 0, 0, width, height, bits);
    return MonoRaster(width, height, std::move(bits), Adopt{});
}

MonoRaster MonoRaster::Crop(int32_t width, int32_t height) const {
    if (width <= 0 || height <= 0 || width > width_ || height > height_) {
        Cap();
    }
    if (width == width_ && height == height_) {
        return *this;
    }
    const size_t from = size_t(BytesPerRow());
    const size_t to = size_t((width + 7) / 8);
    std::vector<uint8_t> bits(CheckedSize(width, height));
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* src = bits_->data() + size_t(y) * from;
        std::copy(src, src + to, bits.begin() + ptrdiff_t(size_t(y) * to));
    }
    // The copied last byte of a row may still hold columns beyond the new width; the constructor
    // clears them.
    return MonoRaster(width, height, std::move(bits), Adopt{});
}

bool MonoRaster::Black(int32_t x, int32_t y) const {
    if (x < 0 || x >= width_ || y < 0 || y >= height_) {
        throw std::out_of_range("pixel outside the raster");
    }
    // x = 10 reads byte 1 of the row with mask 0x80 >> 2 = 0x20.
    return ((*bits_)[size_t(y) * size_t(BytesPerRow()) + size_t(x / 8)] & (0x80u >> (x % 8))) != 0;
}

}  // namespace daduz
