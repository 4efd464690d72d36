#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "thumbnailer/DaduzPicture.h"

namespace daduz {

// A stored label picture decoded by gdk-pixbuf's own PNG loader, after its header passed
// the program's raster cap. Safe to use from several threads, one image per thread.
class LabelImage {
  public:
    LabelImage(LabelImage&&) noexcept;
    LabelImage& operator=(LabelImage&&) noexcept;
    ~LabelImage();

    // None when the header is over the cap or the bytes do not decode (a bad CRC, a cut
    // file, no size).
    static std::optional<LabelImage> Decode(std::span<const uint8_t> png);
    // Whether a picture of that size is within the program's raster cap.
    static bool Drawable(DaduzPicture::Pixels size);

    int32_t Width() const;
    int32_t Height() const;
    // The picture scaled to fill `size`, put on white, into 8-bit RGB rows.
    void OnWhite(DaduzPicture::Pixels size, uint8_t* rgb, size_t stride) const;

    // 8-bit RGB rows as PNG bytes.
    static std::string EncodePng(const uint8_t* rgb, DaduzPicture::Pixels size, size_t stride);

  private:
    struct Decoded;
    explicit LabelImage(std::unique_ptr<Decoded> decoded);
    std::unique_ptr<Decoded> decoded_;
};

}  // namespace daduz
