#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace daduz {

// Pictures of symbols made without a toolkit.
class SymbolPictures {
  public:
    static constexpr int kThumbnailSide = 192;
    static constexpr int kThumbnailFill = 180;

    // A 192 × 192 PNG with a transparent background and the picture scaled (up or down)
    // into the centred 180 × 180 square, keeping its proportions. The picture goes through
    // the picture rules first (IMAGE_FORMAT, IMAGE_LIMIT).
    static std::vector<uint8_t> ThumbnailPng(const std::vector<uint8_t>& bytes,
                                             const std::string& mime);
    // The picture decodes whole under the picture rules; the pixels are dropped at once.
    static void DecodeTest(const std::vector<uint8_t>& bytes, const std::string& mime);
    // A PNG the picture rules accept as an image element's picture.
    static void CheckPng(const std::vector<uint8_t>& png);
};

}  // namespace daduz
