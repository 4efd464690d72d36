#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "thumbnailer/DaduzPicture.h"

namespace daduz {

// A label file's thumbnail: its picture scaled to the largest size the request allows,
// on white, with a thin grey border.
class ThumbnailProvider {
  public:
    static constexpr double kBorderOpacity = 0.18;

    // The picture scaled by the smaller of the two ratios to the maximum; each side
    // rounded to whole pixels and at least 1.
    static DaduzPicture::Pixels Size(DaduzPicture::Pixels image, int32_t maxWidth,
                                     int32_t maxHeight);
    // The 1-pixel border of black at 18 % over the outermost pixels of 8-bit RGB rows.
    static void Border(uint8_t* rgb, int32_t width, int32_t height, size_t stride);
    // The thumbnail as PNG bytes; none when the file gives no picture, the picture does not
    // decode, or the thumbnail would be larger than the program draws.
    static std::optional<std::string> Png(const std::filesystem::path& file, int32_t maxWidth,
                                          int32_t maxHeight);
};

}  // namespace daduz
