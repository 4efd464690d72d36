/*
 * Draws a scene into opaque 32-bit rows and pairs them with a bitmap header. PrintPixels sizes the
 * page, Bands cuts its height into row ranges, and BgraBand draws one range; it sizes the page
 * again itself, so the ranges must come from the same scene size and resolution. Bgra draws
 * everything at once under the whole-raster limits instead. Both end in MakeRecord, which takes
 * rows packed at four bytes a pixel.
 */
#include "render/draw/DibRaster.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "core/base/Errors.h"
#include "render/geometry/RasterGeometry.h"

namespace daduz {

namespace {

[[noreturn]] void Fail(const char* code) {
    throw PraloError(code, "");
}

int32_t CheckedMul(int32_t a, int32_t b) {
    int32_t r;
    // Signed overflow is undefined in C++, so it is caught here: a width of 600,000,000 times 4
    // throws instead of wrapping.
    if (__builtin_mul_overflow(a, b, &r)) {
        throw std::overflow_error("Arithmetic operation resulted in an overflow.");
    }
    return r;
}

void PutLe32(uint8_t* p, uint32_t v) {
    // Written byte by byte, so the order does not depend on the machine: 40 becomes 28 00 00 00.
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

DibRaster::Record MakeRecord(std::string hash, int32_t width, int32_t rows, double dx, double dy,
                             std::vector<uint8_t> bytes) {
    DibRaster::Record r;
    r.SceneHash = std::move(hash);
    r.Width = width;
    r.Height = rows;
    r.Stride = CheckedMul(width, 4);
    const auto header = DibRaster::Header(width, rows, dx, dy);
    // Shared and const, so copying a Record copies a pointer and not the pixels.
    r.Bytes = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    r.BitmapInfo = std::make_shared<const std::vector<uint8_t>>(header.begin(), header.end());
    return r;
}

void CheckStride(const Bitmap& bitmap, int32_t stride) {
    // Rows with padding would not match the Width × 4 that the record reports and that the band
    // copy steps by.
    if (bitmap.Stride() != stride) {
        Fail("DIB_STRIDE");
    }
}

}  // namespace

DibRaster::Bands::iterator DibRaster::Bands::begin() const {
    if (width_ < 1 || width_ > RasterGeometry::kPrintWidthCap || height_ <= 0) {
        Fail("RASTER_CAP");
    }
    // The lower bound of 1 keeps the walk moving when the width alone is above the pixel cap and
    // the division gives 0.
    const int32_t rows =
        std::clamp<int32_t>(static_cast<int32_t>(RasterGeometry::kBandPixelCap / width_), 1,
                            RasterGeometry::kBandMaxRows);
    return {height_, rows, 0};
}

SceneDrawing::PixelSize DibRaster::PrintPixels(double w, double h, double dx, double dy) {
    for (double v : {w, h, dx, dy}) {
        // NaN compares false with 0, so it is the finite test that catches it.
        if (!std::isfinite(v) || v <= 0) {
            Fail("DPI_RANGE");
        }
    }
    if (dx > RasterGeometry::kMaxDpi || dy > RasterGeometry::kMaxDpi) {
        Fail("DPI_RANGE");
    }
    const SceneDrawing::PixelSize size{RasterGeometry::Pixels(w, dx),
                                       RasterGeometry::Pixels(h, dy)};
    if (size.Width < 1 || size.Width > RasterGeometry::kPrintWidthCap || size.Height < 1) {
        Fail("RASTER_CAP");
    }
    return size;
}

std::array<uint8_t, 40> DibRaster::Header(int32_t width, int32_t height, double dx, double dy) {
    std::array<uint8_t, 40> h{};
    PutLe32(&h[0], 40);
    PutLe32(&h[4], static_cast<uint32_t>(width));
    // A negative height marks the rows as top-down: 100 rows are stored as -100, which is
    // 0xFFFFFF9C.
    PutLe32(&h[8], static_cast<uint32_t>(-height));
    h[12] = 1;   // planes
    h[14] = 32;  // bits a pixel
    // 0 means uncompressed. The last eight bytes, the palette counts, stay 0 from the initializer.
    PutLe32(&h[16], 0);
    PutLe32(&h[20], static_cast<uint32_t>(CheckedMul(CheckedMul(width, 4), height)));
    PutLe32(&h[24], static_cast<uint32_t>(RasterGeometry::PixelsPerMetre(dx)));
    PutLe32(&h[28], static_cast<uint32_t>(RasterGeometry::PixelsPerMetre(dy)));
    return h;
}

DibRaster::Record DibRaster::Bgra(const Scene& scene, bool a4, double dx, double dy) {
    if (a4) {
        SceneDrawing::GuardA4(scene);
    }
    const auto size = a4 ? SceneDrawing::RasterSize(RasterGeometry::kA4WidthPt,
                                                    RasterGeometry::kA4HeightPt, dx, dy)
                         : SceneDrawing::RasterSize(scene.WidthPt(), scene.HeightPt(), dx, dy);
    const int32_t stride = CheckedMul(size.Width, 4);
    // Called for its check only: a raster whose byte count does not fit 32 bits fails before the
    // bitmap is allocated.
    CheckedMul(stride, size.Height);
    Bitmap bitmap(size.Width, size.Height, true);
    bitmap.Clear(0xFFFFFFFFu);
    {
        Canvas canvas(bitmap);
        // Scenes are measured in points, 72 to the inch, so at 144 dpi a unit covers two pixels.
        canvas.Scale(static_cast<float>(dx / 72), static_cast<float>(dy / 72));
        if (a4) {
            canvas.Translate(RasterGeometry::kA4MarginSingle, RasterGeometry::kA4MarginSingle);
        }
        SceneDrawing::Draw(canvas, scene, false);
        canvas.Flush();
    }
    CheckStride(bitmap, stride);
    // The whole bitmap is the raster: its memory is handed over rather than copied.
    return MakeRecord(SceneDrawing::PageDigest(scene, a4), size.Width, size.Height, dx, dy,
                      std::move(bitmap).TakePixels());
}

DibRaster::Record DibRaster::BgraBand(const Scene& scene, int32_t first, int32_t count, double dx,
                                      double dy) {
    const auto page = PrintPixels(scene.WidthPt(), scene.HeightPt(), dx, dy);
    // Added in 64 bits, as first + count could overflow before it is compared.
    if (first < 0 || count < 1 || int64_t(first) + count > page.Height) {
        Fail("RASTER_CAP");
    }
    if (int64_t(count) * page.Width > RasterGeometry::kBandPixelCap) {
        Fail("RASTER_CAP");
    }
    const int32_t stride = CheckedMul(page.Width, 4);
    // The margin shrinks at the page edges. With a margin of 16, rows 100 to 149 of a 1,000-row
    // page take 16 rows on each side, a bitmap of 82 rows; a band starting at row 5 takes 5 above.
    const int32_t above = std::min(first, RasterGeometry::kBandMargin);
    const int32_t below = std::min(page.Height - first - count, RasterGeometry::kBandMargin);
    Bitmap bitmap(page.Width, count + above + below, true);
    bitmap.Clear(0xFFFFFFFFu);
    {
        Canvas canvas(bitmap);
        if (above - first != 0) {
            // Shifted before scaling, so the distance is in pixels: with first 100 and above 16 it
            // is -84, and page row 100 lands on bitmap row 16.
            canvas.Translate(0, static_cast<float>(above - first));
        }
        canvas.Scale(static_cast<float>(dx / 72), static_cast<float>(dy / 72));
        SceneDrawing::Draw(canvas, scene, false);
        canvas.Flush();
    }
    CheckStride(bitmap, stride);
    // Skips the margin above; the one below is left out by copying just count rows.
    const uint8_t* start = bitmap.Pixels() + int64_t(above) * stride;
    std::vector<uint8_t> rows(start, start + int64_t(count) * stride);
    // Height is the band's row count, while the digest is the whole scene's, so the bands of a
    // page share one hash.
    return MakeRecord(scene.Digest(), page.Width, count, dx, dy, std::move(rows));
}

}  // namespace daduz
