// Hostile picture files through the header gate, the decoders and the transforms: they
// may refuse, never crash, hang or hand out a picture that breaks its own invariants.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <vector>

#include "core/base/Base64.h"
#include "core/json/Json.h"
#include "render/budget/OperationBudget.h"
#include "render/raster/RasterAsset.h"

namespace {

void Check(bool ok) {
    if (!ok) {
        // A trap is not a C++ exception, so the catch in the entry point cannot swallow a failed
        // check as a refusal.
        __builtin_trap();
    }
}

void CheckBox(const daduz::RasterAsset::Box& b, float w, float h) {
    // A NaN edge fails as well, since every ordered comparison with NaN is false.
    Check(b.Left >= 0 && b.Top >= 0 && b.Left <= b.Right && b.Top <= b.Bottom && b.Right <= w &&
          b.Bottom <= h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace daduz;
    const std::vector<uint8_t> bytes(data, data + size);
    JsonValue element = JsonValue::MakeObject();
    element.Set("imageBase64", JsonValue::String(Base64::Encode(bytes)));
    // 0x89 is the first byte of the PNG signature; any other input, the empty one included, is
    // declared as JPEG.
    const bool png = size >= 1 && data[0] == 0x89;
    element.Set("imageMime", JsonValue::String(png ? "image/png" : "image/jpeg"));
    try {
        OperationBudget budget;
        const auto asset = RasterAsset::Decode(element, budget);
        const float w = float(asset->Width());
        const float h = float(asset->Height());
        Check(asset->Width() >= 1 && asset->Width() <= 4096 && asset->Height() >= 1 &&
              asset->Height() <= 4096 && asset->DecodedBytes() <= (16 << 20));
        CheckBox(asset->AlphaBounds(), w, h);
        // Premultiplied: no colour channel above its alpha. The boxes, the plain way.
        int32_t minX = asset->Width(), minY = asset->Height(), maxX = -1, maxY = -1;
        for (int32_t y = 0; y < asset->Height(); ++y) {
            for (int32_t x = 0; x < asset->Width(); ++x) {
                const uint32_t p = asset->PixelAt(x, y);
                const uint32_t a = p >> 24;
                // A pixel with alpha 0 must therefore be 0 in full, and 0x80FF0000 fails because
                // 0xFF exceeds the alpha 0x80.
                Check((p >> 16 & 0xFF) <= a && (p >> 8 & 0xFF) <= a && (p & 0xFF) <= a);
                if (a >= 1) {
                    minX = std::min(minX, x);
                    minY = std::min(minY, y);
                    maxX = std::max(maxX, x);
                    maxY = std::max(maxY, y);
                }
            }
        }
        // Right and Bottom are exclusive, hence the + 1: a lone visible pixel at (3, 5) gives the
        // box 3, 5, 4, 6. With no visible pixel maxX stays -1 and the default box is expected.
        const RasterAsset::Box expected =
            maxX < 0 ? RasterAsset::Box{}
                     : RasterAsset::Box{float(minX), float(minY), float(maxX + 1), float(maxY + 1)};
        Check(asset->AlphaBounds() == expected);
        Check(asset->CentreBounds().Right <= w && asset->CentreBounds().Bottom <= h);
        const auto turned = asset->Transform(true, true, budget);
        // The source's w and h are the limits here too, so the transformed box may not outgrow the
        // original picture.
        CheckBox(turned->AlphaBounds(), w, h);
        turned->Dispose();
        asset->Dispose();
    } catch (const std::exception&) {
    }
    return 0;
}
