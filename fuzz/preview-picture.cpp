// Hostile label and sheet files through the preview's picture search: it may find nothing,
// never crash or hang, and what it finds is a PNG the size rules can take.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "thumbnailer/DaduzPicture.h"
#include "thumbnailer/PreviewProvider.h"
#include "thumbnailer/ThumbnailProvider.h"

namespace {

// Traps instead of throwing, so a broken rule stops the process where it is found.
void Check(bool ok) {
    if (!ok) {
        __builtin_trap();
    }
}

}  // namespace

// There is no try here: an exception from the search or the size rules is a finding, while an
// empty optional is a normal refusal.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace daduz;
    const std::optional<DaduzPicture::Contents> contents =
        DaduzPicture::FromBytes(std::string(reinterpret_cast<const char*>(data), size));
    if (!contents) {
        return 0;
    }
    if (contents->SizeMM) {
        Check(contents->SizeMM->Width > 0 && contents->SizeMM->Height > 0);
    }
    if (!contents->Png) {
        return 0;
    }
    // The length test comes first, so memcmp never reads past a shorter buffer.
    Check(contents->Png->size() >= 4 && std::memcmp(contents->Png->data(), "\x89PNG", 4) == 0);
    const std::optional<DaduzPicture::Pixels> pixels = DaduzPicture::Decodable(*contents->Png);
    if (!pixels) {
        return 0;
    }
    // Widening before the multiplication keeps the product from overflowing 32 bits.
    Check(pixels->Width >= 1 && pixels->Height >= 1 && pixels->Width <= DaduzPicture::kSideCap &&
          pixels->Height <= DaduzPicture::kSideCap &&
          int64_t{pixels->Width} * pixels->Height <= DaduzPicture::kPixelCap);
    const DaduzPicture::Pixels preview = PreviewProvider::Size(*pixels, contents->SizeMM);
    Check(preview.Width >= 1 && preview.Height >= 1 && preview.Width <= 640 && preview.Height <= 640);
    // The lower bound matters for thin pictures: 1000 by 1 brought down to 256 wide has a height
    // of 0.256, which must still come out as 1.
    const DaduzPicture::Pixels thumbnail = ThumbnailProvider::Size(*pixels, 256, 256);
    Check(thumbnail.Width >= 1 && thumbnail.Height >= 1 && thumbnail.Width <= 256 &&
          thumbnail.Height <= 256);
    return 0;
}
