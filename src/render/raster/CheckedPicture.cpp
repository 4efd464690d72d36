#include "render/raster/CheckedPicture.h"

#include "core/base/Base64.h"
#include "core/base/Errors.h"
#include "core/document/MediaRules.h"

namespace daduz {

// The check's reference to its decoded picture, given up with the last copy.
struct CheckedPicture::Held {
    std::shared_ptr<RasterAsset> asset;
    ~Held() {
        if (asset) {
            asset->Dispose();
        }
    }
};

namespace {

JsonValue PictureElement(std::span<const uint8_t> file, const std::string& mime) {
    // What the gate would refuse by its text length, refused before the text is made.
    if (file.size() > MediaRules::kMaxFileBytes) {
        throw PraloError("IMAGE_LIMIT", "");
    }
    JsonValue element = JsonValue::MakeObject();
    element.Set("imageBase64", JsonValue::String(Base64::Encode(file)));
    element.Set("imageMime", JsonValue::String(mime));
    return element;
}

}  // namespace

CheckedPicture CheckedPicture::Check(std::span<const uint8_t> file, std::string mime,
                                     IRasterBudget& budget) {
    const JsonValue element = PictureElement(file, mime);
    // Decoding remembers the verdict for the document check the placing edit runs.
    auto held = std::make_shared<Held>();
    held->asset = RasterAsset::Decode(element, budget);
    return CheckedPicture(element.Find("imageBase64")->SharedString(), std::move(mime),
                          static_cast<int64_t>(file.size()), std::move(held));
}

CheckedPicture CheckedPicture::Check(const EncodedPng& png, IRasterBudget& budget) {
    const std::span<const uint8_t> file(png.File()->data(), png.File()->size());
    std::string mime = "image/png";
    const JsonValue element = PictureElement(file, mime);
    auto held = std::make_shared<Held>();
    held->asset = RasterAsset::Decode(element, png, budget);
    return CheckedPicture(element.Find("imageBase64")->SharedString(), std::move(mime),
                          static_cast<int64_t>(file.size()), std::move(held));
}

int32_t CheckedPicture::Width() const {
    return Decoded()->Width();
}

int32_t CheckedPicture::Height() const {
    return Decoded()->Height();
}

const std::shared_ptr<RasterAsset>& CheckedPicture::Decoded() const {
    return held_->asset;
}

}  // namespace daduz
