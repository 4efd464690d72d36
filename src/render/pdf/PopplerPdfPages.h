#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/storage/Paths.h"
#include "render/raster/EncodedPng.h"

namespace daduz {

// Reads pages of a user's PDF as pictures, synchronously on the calling thread: poppler
// parses the file, describes the page and draws it onto a transparent cairo surface through
// our own transform (the media box, upright as the page is meant to be seen, scaled so its
// longer side has the asked-for size); the pixels go out as PNG.
//
// The limits (16 MiB file, "%PDF-" signature, 1 to 256 pages, finite page boxes, 16 MiB of
// pixels, 2 MiB of PNG) are checked before poppler or the encoder is given the work. Every
// failure is an InvalidDataError whose Russian message the caller shows as it stands, except
// the selection's own revalidation error (a PraloError) and std::out_of_range for a bad
// `longest`. The selection is revalidated for reading before the file is opened and again
// before a picture is handed out.
// No state: calls may run on any thread, though PdfPages runs them one at a time.
class PopplerPdfPages {
  public:
    static constexpr int64_t kMaxFileBytes = 16'777'216;
    static constexpr int kMaxPages = 256;
    static constexpr double kMaxBoxMagnitude = 10'000'000;
    static constexpr int kMaxLongest = 2048;
    static constexpr int64_t kMaxPixelBytes = 16'777'216;
    static constexpr size_t kMaxPngBytes = 2'097'152;

    struct PageInfo {
        int32_t Count = 0;  // pages in the document
        int32_t Page = 0;   // the page described, from 1
        double X = 0;       // media box origin and size in points, before rotation
        double Y = 0;
        double WidthPt = 0;
        double HeightPt = 0;
        int32_t Rotation = 0;  // degrees: 0, 90, 180 or 270
        // Member by member; NaN equals NaN so a record always equals itself.
        bool operator==(const PageInfo& other) const;
    };

    struct PageImage {
        std::shared_ptr<const std::vector<uint8_t>> Png;  // a complete 8-bit RGBA PNG file
        int32_t Width = 0;
        int32_t Height = 0;
        PageInfo Page;
        // RenderPicture only: Png with the pixels its decode gives, so a page placed in a
        // document is not decoded again to be checked.
        std::optional<EncodedPng> Picture;
        // The same PNG buffer (not equal bytes), equal sizes and page descriptions.
        bool operator==(const PageImage& other) const {
            return Png == other.Png && Width == other.Width && Height == other.Height &&
                   Page == other.Page;
        }
    };

    static PageInfo Inspect(const Paths::Selection& selection, int page);
    static PageImage Render(const Paths::Selection& selection, int page, int longest);

    // The same over a file's bytes already in memory, with the same limits (no selection).
    static PageInfo InspectBytes(std::span<const uint8_t> bytes, int page);
    static PageImage RenderBytes(std::span<const uint8_t> bytes, int page, int longest);
    // RenderBytes, keeping the drawn pixels as Picture (the same PNG bytes).
    static PageImage RenderPicture(std::span<const uint8_t> bytes, int page, int longest);

    // The picture's pixel size for a page: the longer side `longest`, the other rounded to
    // the nearest integer (halves to even) and at least 1; width and height swapped for a
    // page turned by 90 or 270 degrees.
    static std::pair<int32_t, int32_t> PixelSize(const PageInfo& page, int longest);
};

}  // namespace daduz
