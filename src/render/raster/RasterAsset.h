#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/json/Json.h"
#include "render/budget/IRasterBudget.h"
#include "render/raster/EncodedPng.h"

namespace daduz {

// One decoded, upright picture, shared by the scenes and caches that show it.
//
// Lifetime: the C++ object lives as long as any std::shared_ptr to it; the picture's
// pixels live while its reference count is above 0. Decode and Transform hand out a new
// asset with count 1; every holder that keeps it calls Retain, and Dispose when it lets
// go; the Dispose that takes the count from 1 to 0 frees the pixels there and then.
// The count is atomic, so scenes sharing a picture may be released on different threads;
// the pixels themselves are read-only after construction.
//
// Pixels: Width × Height 32-bit words, each 0xAARRGGBB with premultiplied colour in the
// machine's native byte order (B, G, R, A in memory on little-endian), rows Stride()
// bytes apart, Stride() == Width × 4. That is cairo's CAIRO_FORMAT_ARGB32 layout:
//     cairo_image_surface_create_for_data(
//         reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(asset.Pixels())),
//         CAIRO_FORMAT_ARGB32, asset.Width(), asset.Height(), asset.Stride());
// (cairo_format_stride_for_width gives the same stride; the surface must only be read.)
class RasterAsset : public std::enable_shared_from_this<RasterAsset> {
  public:
    // A box in pixel units: left, top, right, bottom.
    using Box = PixelBox;

    // MediaRules::ValidateHeader under the asset's name.
    static std::vector<uint8_t> ValidateHeader(const JsonValue& element);

    // Validates, charges the budget (3 bytes a file byte, then 12 bytes a pixel) and
    // decodes the element's picture, applying its EXIF orientation. A file that does not
    // decode completely is PraloError("IMAGE_FORMAT", "").
    static std::shared_ptr<RasterAsset> Decode(const JsonValue& element, IRasterBudget& budget);
    // The same for an element whose picture may be `png`: when its bytes are that very
    // file, the same checks and charges, with the pixels the encoder kept instead of a
    // decode; any other picture is decoded as above.
    static std::shared_ptr<RasterAsset> Decode(const JsonValue& element, const EncodedPng& png,
                                               IRasterBudget& budget);

    // A new asset, mirrored left to right and/or with its colours inverted (alpha kept),
    // after charging 2 × DecodedBytes. Its Hash is the hash of this Hash followed by
    // "True"/"False" for mirror and for invert. ObjectDisposedError once released.
    std::shared_ptr<RasterAsset> Transform(bool mirror, bool invert, IRasterBudget& budget) const;

    // One more reference; ObjectDisposedError("RasterAsset") when the count is 0 or less.
    std::shared_ptr<RasterAsset> Retain();
    // One reference less; the pixels are freed when the count goes from 1 to 0. Further
    // calls lower the count and free nothing.
    void Dispose();

    const std::string& Hash() const { return hash_; }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    int32_t Stride() const { return width_ * 4; }
    // Pixel-edge box of every pixel with alpha ≥ 1; all 0 when there is none.
    const Box& AlphaBounds() const { return alphaBounds_; }
    // Box of the centres of every pixel with alpha ≥ 3; the picture's centre point when
    // there is none.
    const Box& CentreBounds() const { return centreBounds_; }
    // Width × Height × 4: the memory an asset is charged for.
    int64_t DecodedBytes() const;
    int32_t ReferenceCount() const { return count_.load(std::memory_order_acquire); }
    bool IsReleased() const { return ReferenceCount() <= 0; }

    // The pixels as described above; ObjectDisposedError once released.
    const uint32_t* Pixels() const;
    // The pixel at (x, y), for checks and tests.
    uint32_t PixelAt(int32_t x, int32_t y) const { return Pixels()[size_t(y) * width_ + x]; }

    struct Passkey;  // construction goes through Decode and Transform only
    RasterAsset(const Passkey&, std::shared_ptr<const uint32_t[]> pixels, int32_t width,
                int32_t height, std::string hash, Box alphaBounds, Box centreBounds);

  private:
    static std::shared_ptr<RasterAsset> Decode(const JsonValue& element, const EncodedPng* png,
                                               IRasterBudget& budget);

    // Shared only with the encoder's copy of a picture it kept (EncodedPng).
    std::shared_ptr<const uint32_t[]> pixels_;
    std::string hash_;
    int32_t width_;
    int32_t height_;
    std::atomic<int32_t> count_{1};
    Box alphaBounds_;
    Box centreBounds_;
};

}  // namespace daduz
