#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// The gate every embedded picture passes before anything decodes it, and the reader of
// element colours. Stateless.
class MediaRules {
  public:
    static constexpr size_t kMaxBase64Chars = 22'369'624;  // the Base64 length of 16 MiB
    static constexpr size_t kMinFileBytes = 12;
    static constexpr size_t kMaxFileBytes = 16'777'216;
    static constexpr int64_t kMaxSide = 4096;
    static constexpr int64_t kMaxPixels = 4'194'304;

    // Checks "imageBase64" and "imageMime" of an image element and returns the file bytes.
    // PraloError with an empty field: IMAGE_LIMIT for sizes (text, bytes, sides, pixel
    // count, more than one frame), IMAGE_FORMAT for contents (bad Base64, under 12 bytes,
    // signature and media type not a PNG "image/png" or JPEG "image/jpeg" pair, a header
    // no decoder opens). The two members are read with ValueRules::S, whose errors pass.
    static std::vector<uint8_t> ValidateHeader(const JsonValue& element);
    // The same verdict without the bytes, remembered per picture string object and media
    // type: the copies of a document share their pictures, so checking every edit's tree
    // does not decode them again.
    static void Verify(const JsonValue& element);
    // ValidateHeader, remembering the verdict for Verify as it does: a picture checked
    // where it is decoded is not checked again when its document is.
    static std::vector<uint8_t> VerifiedBytes(const JsonValue& element);

    // The colour object under `key` as 0xAARRGGBB; `fallback` when the member is absent or
    // null. Components "r", "g", "b", "a" (0 to 1, read with ValueRules::N) are scaled by
    // 255 and rounded half to even; the low 8 bits of each are kept, unclamped.
    static uint32_t Color(const JsonValue& element, std::string_view key, uint32_t fallback);
};

}  // namespace daduz
