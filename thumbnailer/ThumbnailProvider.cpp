/*
 * Makes a file's thumbnail in one pass: the stored PNG is found, decoded, sized to the request,
 * drawn on white, edged and encoded again. Png runs these steps in order and returns none as soon
 * as the picture is missing, does not decode or would be drawn too large. The border has to follow
 * the drawing, which overwrites the rows.
 */
#include "thumbnailer/ThumbnailProvider.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "thumbnailer/LabelImage.h"

namespace daduz {

namespace {

int32_t Side(double pixels, double scale) {
    return static_cast<int32_t>(std::round(std::max(1.0, pixels * scale)));
}

}  // namespace

DaduzPicture::Pixels ThumbnailProvider::Size(DaduzPicture::Pixels image, int32_t maxWidth,
                                             int32_t maxHeight) {
    // A 400 × 200 picture within 128 × 128 has ratios 0.64 and 0.32; the smaller gives 128 × 64. A
    // ratio above 1 enlarges a small picture.
    const double scale = std::min(static_cast<double>(maxHeight) / image.Height,
                                  static_cast<double>(maxWidth) / image.Width);
    return {Side(image.Width, scale), Side(image.Height, scale)};
}

void ThumbnailProvider::Border(uint8_t* rgb, int32_t width, int32_t height, size_t stride) {
    // A 1-pixel stroke centred half a pixel inside the edge covers the outer ring exactly
    // once, corners included.
    const auto darken = [&](int32_t x, int32_t y) {
        uint8_t* p = rgb + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 3;
        for (int c = 0; c < 3; ++c) {
            // White becomes 255 × 0.82 = 209.1, stored as 209.
            p[c] = static_cast<uint8_t>(std::lround(p[c] * (1 - kBorderOpacity)));
        }
    };
    for (int32_t x = 0; x < width; ++x) {
        darken(x, 0);
        // A single row is both top and bottom and must not be darkened twice.
        if (height > 1) {
            darken(x, height - 1);
        }
    }
    // Starts at 1 and stops before the last row, as the corners are done already.
    for (int32_t y = 1; y + 1 < height; ++y) {
        darken(0, y);
        if (width > 1) {
            darken(width - 1, y);
        }
    }
}

std::optional<std::string> ThumbnailProvider::Png(const std::filesystem::path& file,
                                                  int32_t maxWidth, int32_t maxHeight) {
    const std::optional<std::vector<uint8_t>> picture = DaduzPicture::Png(file);
    if (!picture) {
        return std::nullopt;
    }
    const std::optional<LabelImage> image = LabelImage::Decode(*picture);
    if (!image) {
        return std::nullopt;
    }
    const DaduzPicture::Pixels size = Size({image->Width(), image->Height()}, maxWidth, maxHeight);
    // Checked before the rows are allocated, since a large request can scale a small picture past
    // the cap.
    if (!LabelImage::Drawable(size)) {
        return std::nullopt;
    }
    const size_t stride = static_cast<size_t>(size.Width) * 3;
    std::vector<uint8_t> rgb(stride * static_cast<size_t>(size.Height));
    image->OnWhite(size, rgb.data(), stride);
    Border(rgb.data(), size.Width, size.Height, stride);
    return LabelImage::EncodePng(rgb.data(), size, stride);
}

}  // namespace daduz
