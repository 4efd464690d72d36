/*
 * Wraps encoded picture bytes in the same JSON fields an image element carries and hands them to
 * the shared decoder or header check, so symbols meet the same rules as other pictures. The
 * thumbnail is drawn from the decoded pixels onto a small square and encoded again. Refusals leave
 * these methods as exceptions.
 */
#include "templates/SymbolPictures.h"

#include <algorithm>
#include <memory>

#include "core/base/Base64.h"
#include "core/document/MediaRules.h"
#include "core/json/Json.h"
#include "render/budget/OperationBudget.h"
#include "render/raster/Bitmap.h"
#include "render/raster/Canvas.h"
#include "render/raster/ImageEncoder.h"
#include "render/raster/RasterAsset.h"

namespace daduz {

namespace {

JsonValue Fields(const std::vector<uint8_t>& bytes, const std::string& mime) {
    JsonValue fields = JsonValue::MakeObject();
    fields.Set("imageBase64", JsonValue::String(Base64::Encode(bytes)));
    fields.Set("imageMime", JsonValue::String(mime));
    return fields;
}

// Decoded for the call only: the pixels go however it ends.
struct Decoded {
    // The destructor also runs when drawing or encoding throws, so the pixels do not wait for the
    // last shared owner to go.
    std::shared_ptr<RasterAsset> Asset;
    ~Decoded() {
        if (Asset)
            Asset->Dispose();
    }
};

}  // namespace

std::vector<uint8_t> SymbolPictures::ThumbnailPng(const std::vector<uint8_t>& bytes,
                                                  const std::string& mime) {
    OperationBudget budget;
    Decoded picture{RasterAsset::Decode(Fields(bytes, mime), budget)};
    const RasterAsset& asset = *picture.Asset;
    Bitmap square(kThumbnailSide, kThumbnailSide, false);
    square.Clear(0);
    // The tighter side decides: a 360 × 90 picture gives min(0.5, 2) = 0.5, so it is drawn 180 ×
    // 45 at left 6 and top 73.5.
    const double scale = std::min(double(kThumbnailFill) / asset.Width(),
                                  double(kThumbnailFill) / asset.Height());
    const double w = asset.Width() * scale;
    const double h = asset.Height() * scale;
    const double left = (kThumbnailSide - w) / 2;
    const double top = (kThumbnailSide - h) / 2;
    {
        // The canvas is flushed and gone before the square's pixels are read by the encoder.
        Canvas canvas(square);
        const ImageView view{reinterpret_cast<const uint8_t*>(asset.Pixels()), asset.Width(),
                             asset.Height(), asset.Stride()};
        canvas.DrawImage(view, RectF{float(left), float(top), float(left + w), float(top + h)});
        canvas.Flush();
    }
    // A small picture kept in memory: the fastest compression, as it is decoded at once.
    ImageEncoder::PngSettings settings;
    settings.Level = 1;
    return *ImageEncoder::Png(square.View(), false, settings);
}

void SymbolPictures::DecodeTest(const std::vector<uint8_t>& bytes, const std::string& mime) {
    OperationBudget budget;
    // The decoded picture is not used: reaching the end without an exception is the answer.
    Decoded picture{RasterAsset::Decode(Fields(bytes, mime), budget)};
}

void SymbolPictures::CheckPng(const std::vector<uint8_t>& png) {
    (void)MediaRules::ValidateHeader(Fields(png, "image/png"));
}

}  // namespace daduz
