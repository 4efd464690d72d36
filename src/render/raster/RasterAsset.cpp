/*
 * Turns an element's encoded picture into upright premultiplied pixels and manages how long those
 * pixels live. Decode verifies the bytes, charges the budget, then either shares the pixels of a
 * matching encoded PNG or runs a codec, turns the result upright and measures its bounds.
 * Transform derives a new asset from a live one without touching the source. Retain and Dispose
 * keep an atomic count separate from the shared_ptr count, so pixels can go while the object
 * itself remains.
 */
#include "render/raster/RasterAsset.h"

#include <new>
#include <stdexcept>

#include "core/base/Errors.h"
#include "core/base/ImageHeader.h"
#include "core/base/ObjectDisposedError.h"
#include "core/document/MediaRules.h"
#include "core/json/ValueRules.h"
#include "render/raster/PixelBounds.h"
#include "render/raster/RasterCodec.h"

namespace daduz {

// Defined only in this source file, so other code cannot create one to pass to the public
// constructor, which has to be public for make_shared.
struct RasterAsset::Passkey {};

namespace {

int64_t Multiply(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) {
        throw std::overflow_error("Arithmetic operation resulted in an overflow.");
    }
    return r;
}

// The words are left uninitialised, so callers must write every one before the array is read.
std::unique_ptr<uint32_t[]> NewPixels(int32_t width, int32_t height) {
    return std::unique_ptr<uint32_t[]>(new uint32_t[static_cast<size_t>(width) * height]);
}

// Where the upright pixel (x, y) comes from in the stored w × h picture, for each EXIF
// orientation (TIFF 6.0 tag 274: the stored row 0 / column 0 sides).
struct Source {
    int32_t x, y;
};
// For 5 to 8 the upright picture is h wide and w high, so x runs below h and y below w. With
// orientation 6 and a stored 3 × 2 picture, upright (0, 0) comes from stored (0, 1) and upright
// (1, 0) from (0, 0).
Source Oriented(int32_t orientation, int32_t x, int32_t y, int32_t w, int32_t h) {
    switch (orientation) {
        case 2:
            return {w - 1 - x, y};
        case 3:
            return {w - 1 - x, h - 1 - y};
        case 4:
            return {x, h - 1 - y};
        case 5:
            return {y, x};
        case 6:
            return {y, h - 1 - x};
        case 7:
            return {w - 1 - y, h - 1 - x};
        case 8:
            return {w - 1 - y, x};
        default:
            return {x, y};
    }
}

}  // namespace

RasterAsset::RasterAsset(const Passkey&, std::shared_ptr<const uint32_t[]> pixels, int32_t width,
                         int32_t height, std::string hash, Box alphaBounds, Box centreBounds)
    : pixels_(std::move(pixels)),
      hash_(std::move(hash)),
      width_(width),
      height_(height),
      alphaBounds_(alphaBounds),
      centreBounds_(centreBounds) {}

std::vector<uint8_t> RasterAsset::ValidateHeader(const JsonValue& element) {
    return MediaRules::ValidateHeader(element);
}

std::shared_ptr<RasterAsset> RasterAsset::Decode(const JsonValue& element, IRasterBudget& budget) {
    return Decode(element, nullptr, budget);
}

std::shared_ptr<RasterAsset> RasterAsset::Decode(const JsonValue& element, const EncodedPng& png,
                                                 IRasterBudget& budget) {
    return Decode(element, &png, budget);
}

std::shared_ptr<RasterAsset> RasterAsset::Decode(const JsonValue& element, const EncodedPng* png,
                                                 IRasterBudget& budget) {
    const std::vector<uint8_t> bytes = MediaRules::VerifiedBytes(element);
    budget.Reserve(Multiply(3, static_cast<int64_t>(bytes.size())));
    // The gate has read this header already; it bounds both sides to 4,096.
    const ImageHeader header = *ImageHeader::Read(bytes);
    const auto w = static_cast<int32_t>(header.Width);
    const auto h = static_cast<int32_t>(header.Height);
    // Charged before the pixel arrays are allocated, so a throwing Reserve stops the work early. A
    // 1,000 × 500 picture is charged 6,000,000.
    budget.Reserve(Multiply(Multiply(w, h), 12));

    const std::string hash =
        ValueRules::Hash({reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    // A file the encoder made here decodes to the pixels it kept: only the very bytes it
    // wrote stand for them, so a changed or cut file still goes through the decoder.
    if (png != nullptr && png->File() && *png->File() == bytes && png->Width() == w &&
        png->Height() == h && header.Kind == ImageKind::Png && header.Orientation <= 1) {
        // Shares the encoder's array and reuses its bounds, so nothing is copied or scanned. Both
        // charges have been made by now, as for a real decode.
        return std::make_shared<RasterAsset>(Passkey{}, png->Pixels(), w, h, hash,
                                             png->AlphaBounds(), png->CentreBounds());
    }

    std::unique_ptr<uint32_t[]> decoded = NewPixels(w, h);
    const bool ok = header.Kind == ImageKind::Png
                        ? RasterCodec::DecodePng(bytes, w, h, decoded.get())
                        : RasterCodec::DecodeJpeg(bytes, w, h, decoded.get());
    if (!ok) {
        throw PraloError("IMAGE_FORMAT", "");
    }
    int32_t uw = w;
    int32_t uh = h;
    std::unique_ptr<uint32_t[]> upright;
    if (header.Orientation >= 2 && header.Orientation <= 8) {
        // Orientations 5 to 8 exchange rows and columns, so the upright sides swap while w and h
        // keep describing the stored layout that Oriented and the index below rely on.
        if (header.Orientation >= 5) {
            std::swap(uw, uh);
        }
        upright = NewPixels(uw, uh);
        for (int32_t y = 0; y < uh; ++y) {
            for (int32_t x = 0; x < uw; ++x) {
                const Source s = Oriented(header.Orientation, x, y, w, h);
                upright[size_t(y) * uw + x] = decoded[size_t(s.y) * w + s.x];
            }
        }
        // The stored copy is no longer needed, so it is freed before the bounds pass.
        decoded.reset();
    } else {
        upright = std::move(decoded);
    }
    // Measured on the upright pixels, so the boxes match the width and height the asset reports.
    const PixelBounds bounds = PixelBounds::Of(upright.get(), uw, uh);
    return std::make_shared<RasterAsset>(Passkey{}, std::move(upright), uw, uh, hash,
                                         bounds.Alpha(), bounds.Centre());
}

std::shared_ptr<RasterAsset> RasterAsset::Transform(bool mirror, bool invert,
                                                    IRasterBudget& budget) const {
    // Throws for a released asset before anything is charged or allocated.
    const uint32_t* source = Pixels();
    budget.Reserve(Multiply(DecodedBytes(), 2));
    std::unique_ptr<uint32_t[]> out = NewPixels(width_, height_);
    for (int32_t y = 0; y < height_; ++y) {
        const uint32_t* from = source + static_cast<size_t>(y) * width_;
        uint32_t* to = out.get() + static_cast<size_t>(y) * width_;
        for (int32_t x = 0; x < width_; ++x) {
            uint32_t p = from[mirror ? width_ - 1 - x : x];
            if (invert) {
                // Each unpremultiplied channel c becomes 1 − c with alpha kept; premultiplied
                // that is a − C, exactly.
                const uint32_t a = p >> 24;
                // Premultiplied colour does not exceed alpha, so the subtraction stays in range:
                // alpha 200 with colour 50 gives 150.
                const uint32_t r = a - ((p >> 16) & 0xFF);
                const uint32_t g = a - ((p >> 8) & 0xFF);
                const uint32_t b = a - (p & 0xFF);
                p = a << 24 | r << 16 | g << 8 | b;
            }
            to[x] = p;
        }
    }
    // Inversion keeps alpha, so the boxes carry over without a new scan; only mirroring moves
    // them.
    Box alpha = alphaBounds_;
    Box centre = centreBounds_;
    if (mirror) {
        const auto w = static_cast<float>(width_);
        // Left and right trade places as they are reflected, which keeps Left the smaller: in a
        // width of 10, edges 2 and 5 become 5 and 8.
        alpha = {w - alphaBounds_.Right, alphaBounds_.Top, w - alphaBounds_.Left,
                 alphaBounds_.Bottom};
        centre = {w - centreBounds_.Right, centreBounds_.Top, w - centreBounds_.Left,
                  centreBounds_.Bottom};
    }
    // Identifies the result by its source and flags, not its pixels, so even a copy with both
    // flags false gets a hash of its own.
    const std::string derived = hash_ + (mirror ? "True" : "False") + (invert ? "True" : "False");
    return std::make_shared<RasterAsset>(Passkey{}, std::move(out), width_, height_,
                                         ValueRules::Hash(derived), alpha, centre);
}

std::shared_ptr<RasterAsset> RasterAsset::Retain() {
    // A plain increment could revive an asset whose pixels are gone. On failure the exchange
    // reloads current, so the check for 0 is repeated before each attempt.
    int32_t current = count_.load(std::memory_order_relaxed);
    do {
        if (current <= 0) {
            throw ObjectDisposedError("RasterAsset");
        }
    } while (!count_.compare_exchange_weak(current, current + 1, std::memory_order_acq_rel,
                                           std::memory_order_relaxed));
    return shared_from_this();
}

void RasterAsset::Dispose() {
    // fetch_sub returns the count before the drop, so just the call that saw 1 lets the pixels go.
    // If an EncodedPng shares the array, the memory stays until that owner lets go too.
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        pixels_.reset();
    }
}

// Computed from the sides alone, so it still works after release. The 64-bit product is checked
// for overflow.
int64_t RasterAsset::DecodedBytes() const {
    return Multiply(Multiply(width_, height_), 4);
}

// The pointer does not keep the pixels alive: the caller must hold a reference for as long as it
// reads through it.
const uint32_t* RasterAsset::Pixels() const {
    if (IsReleased()) {
        throw ObjectDisposedError("RasterAsset");
    }
    return pixels_.get();
}

}  // namespace daduz
