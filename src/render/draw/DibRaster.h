#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "render/draw/SceneDrawing.h"

namespace daduz {

// Print rasters: 8-bit BGRA on opaque white with a 40-byte BITMAPINFOHEADER, for the whole
// page or for one horizontal band of it.
class DibRaster {
  public:
    static constexpr const char* kPixelFormat = "BGRA8 opaque white";

    struct Record {
        std::string SceneHash;
        int32_t Width = 0;
        int32_t Height = 0;
        int32_t Stride = 0;  // always Width × 4
        bool TopDown = true;
        std::string PixelFormat = kPixelFormat;
        // Rows top to bottom, alpha 255 everywhere. Compared by identity.
        std::shared_ptr<const std::vector<uint8_t>> Bytes;
        std::shared_ptr<const std::vector<uint8_t>> BitmapInfo;
    };

    struct Band {
        int32_t First = 0;
        int32_t Count = 0;
        bool operator==(const Band&) const = default;
    };

    // The bands of a page, computed as they are walked; RASTER_CAP when the first step
    // finds a width outside 1..4,000,000 or no rows. Each walk starts again at row 0.
    class Bands {
      public:
        class iterator {
          public:
            using iterator_category = std::input_iterator_tag;
            using value_type = Band;
            using difference_type = std::ptrdiff_t;
            using pointer = const Band*;
            using reference = const Band&;
            iterator() = default;
            iterator(int32_t height, int32_t rows, int32_t first)
                : height_(height), rows_(rows), first_(first) {}
            Band operator*() const { return {first_, std::min(rows_, height_ - first_)}; }
            iterator& operator++() {
                // Compared before adding: near the largest height the sum would overflow.
                first_ = rows_ >= height_ - first_ ? height_ : first_ + rows_;
                return *this;
            }
            bool operator==(const iterator& o) const { return first_ == o.first_; }

          private:
            int32_t height_ = 0, rows_ = 1, first_ = 0;
        };
        Bands(int32_t width, int32_t height) : width_(width), height_(height) {}
        iterator begin() const;
        iterator end() const { return {height_, 1, height_}; }

      private:
        int32_t width_, height_;
    };

    // Print size: DPI_RANGE for a size or resolution that is not finite or not above 0, or
    // a resolution above 2,400; RASTER_CAP unless the width is 1..4,000,000 and the
    // height at least 1. No total cap: pages print band by band.
    static SceneDrawing::PixelSize PrintPixels(double widthPt, double heightPt, double dpiX,
                                               double dpiY);
    static Bands PrintBands(int32_t width, int32_t height) { return {width, height}; }
    // The whole page (or its A4 sheet), within the whole-raster caps.
    static Record Bgra(const Scene& scene, bool a4, double dpiX, double dpiY);
    // Rows [first, first + count) of the page raster, drawn with up to 16 rows of margin
    // above and below so that antialiasing at the band edges matches the whole page.
    static Record BgraBand(const Scene& scene, int32_t first, int32_t count, double dpiX,
                           double dpiY);
    // The 40-byte header for a top-down 32-bit raster.
    static std::array<uint8_t, 40> Header(int32_t width, int32_t height, double dpiX, double dpiY);
};

}  // namespace daduz
