#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "core/json/Json.h"
#include "render/budget/IRasterBudget.h"
#include "render/raster/EncodedPng.h"
#include "render/raster/RasterAsset.h"

namespace daduz {

// A picture file that passed the gate and the complete decode every embedded picture
// gets (for a PNG encoded here, the pixels its encoder kept), held as the Base64 text an
// image element stores. Only Check makes one, so a value
// of this type is checked bytes: the check can run on a worker and the element be made on
// the interface thread without decoding again, and what is stored is what was checked.
class CheckedPicture {
  public:
    // Encodes the file, then checks and decodes it as RasterAsset::Decode does (its
    // failures: PraloError IMAGE_FORMAT or IMAGE_LIMIT, the budget's own). Any thread.
    static CheckedPicture Check(std::span<const uint8_t> file, std::string mime,
                                IRasterBudget& budget);
    // A PNG encoded here ("image/png"): the same gate, charges and failures, and the
    // pixels the encoder kept stand for the decode of that very file.
    static CheckedPicture Check(const EncodedPng& png, IRasterBudget& budget);

    // Shared, never changed: the element that stores it shares the same text.
    const JsonString& Base64() const { return base64_; }
    const std::string& Mime() const { return mime_; }
    // The upright picture's size in pixels.
    int32_t Width() const;
    int32_t Height() const;

  private:
    // The picture the check decoded is held while any copy of this value lives: a picture
    // cache keeps it, so the placed picture is not decoded again to be shown.
    friend class PictureCache;
    const std::shared_ptr<RasterAsset>& Decoded() const;
    // The file's length, which the decode's staging charge counts.
    int64_t FileBytes() const { return fileBytes_; }

    struct Held;
    CheckedPicture(JsonString base64, std::string mime, int64_t fileBytes,
                   std::shared_ptr<const Held> held)
        : base64_(std::move(base64)),
          mime_(std::move(mime)),
          fileBytes_(fileBytes),
          held_(std::move(held)) {}

    JsonString base64_;
    std::string mime_;
    int64_t fileBytes_;
    std::shared_ptr<const Held> held_;
};

}  // namespace daduz
