#include "core/document/MediaRules.h"

#include <cmath>
#include <cstring>

#include "core/base/Base64.h"
#include "core/base/Errors.h"
#include "core/base/ImageHeader.h"
#include "core/base/Utf8.h"
#include "core/json/SharedStringMemo.h"
#include "core/json/ValueRules.h"

namespace daduz {

namespace {

[[noreturn]] void Fail(const char* code) {
    throw PraloError(code, "");
}

// component × 255, rounded half to even, reduced to its low 8 bits as a two's-complement
// integer would be; exact for every finite double (fmod is exact).
uint32_t ColorByte(double component) {
    const double scaled = component * 255.0;
    if (!std::isfinite(scaled)) {
        // Past the double range (|component| above about 7e305): such a component is a
        // multiple of 256, as every double from 2^61 up is, so the product's low byte is 0.
        return 0;
    }
    double r = std::round(scaled);  // half away from zero
    if (std::fabs(scaled - std::trunc(scaled)) == 0.5 && std::fmod(r, 2.0) != 0.0) {
        r -= std::copysign(1.0, scaled);
    }
    double low = std::fmod(r, 256.0);
    if (low < 0) {
        low += 256.0;
    }
    return static_cast<uint32_t>(low);
}

}  // namespace

std::vector<uint8_t> MediaRules::ValidateHeader(const JsonValue& element) {
    const std::string& text = ValueRules::S(element, "imageBase64");
    // Lengths count UTF-16 units; only text with non-ASCII bytes can differ from its size.
    if (text.size() > kMaxBase64Chars && Utf8::Utf16Length(text) > kMaxBase64Chars) {
        Fail("IMAGE_LIMIT");
    }
    std::optional<std::vector<uint8_t>> bytes = Base64::Decode(text);
    if (!bytes) {
        Fail("IMAGE_FORMAT");
    }
    if (bytes->size() < kMinFileBytes) {
        Fail("IMAGE_FORMAT");
    }
    if (bytes->size() > kMaxFileBytes) {
        Fail("IMAGE_LIMIT");
    }
    const std::string& mime = ValueRules::S(element, "imageMime");
    static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    const uint8_t* b = bytes->data();
    const bool png = std::memcmp(b, kPng, 8) == 0 && mime == "image/png";
    const bool jpeg = b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF && mime == "image/jpeg";
    if (!png && !jpeg) {
        Fail("IMAGE_FORMAT");
    }
    const std::optional<ImageHeader> header = ImageHeader::Read(*bytes);
    if (!header) {
        Fail("IMAGE_FORMAT");
    }
    if (header->Width < 1 || header->Width > kMaxSide || header->Height < 1 ||
        header->Height > kMaxSide || header->Width * header->Height > kMaxPixels ||
        header->Frames >= 2) {
        Fail("IMAGE_LIMIT");
    }
    return std::move(*bytes);
}

namespace {

// The media type each picture string object passed with.
SharedStringMemo<std::string>& Verified() {
    static SharedStringMemo<std::string> verified(1024);
    return verified;
}

}  // namespace

std::vector<uint8_t> MediaRules::VerifiedBytes(const JsonValue& element) {
    std::vector<uint8_t> bytes = ValidateHeader(element);
    Verified().Put(element.Find("imageBase64")->SharedString(), element.Find("imageMime")->AsString());
    return bytes;
}

void MediaRules::Verify(const JsonValue& element) {
    SharedStringMemo<std::string>& verified = Verified();
    const JsonValue* data = element.IsObject() ? element.Find("imageBase64") : nullptr;
    const JsonValue* mime = element.IsObject() ? element.Find("imageMime") : nullptr;
    if (!data || !data->IsString() || !mime || !mime->IsString()) {
        ValidateHeader(element);  // raises what a missing or wrong member gives
        return;
    }
    if (verified.Find(data->SharedString()) == mime->AsString()) {
        return;
    }
    ValidateHeader(element);
    verified.Put(data->SharedString(), mime->AsString());
}

uint32_t MediaRules::Color(const JsonValue& element, std::string_view key, uint32_t fallback) {
    const JsonValue* color = element.IsObject() ? element.Find(key) : nullptr;
    if (!color || color->IsNull()) {
        return fallback;
    }
    if (!color->IsObject()) {
        throw PraloError("INVALID_NUMBER", "r");  // what reading "r" of a non-object gives
    }
    const uint32_t r = ColorByte(ValueRules::N(*color, "r"));
    const uint32_t g = ColorByte(ValueRules::N(*color, "g"));
    const uint32_t b = ColorByte(ValueRules::N(*color, "b"));
    const uint32_t a = ColorByte(ValueRules::N(*color, "a"));
    return a << 24 | r << 16 | g << 8 | b;
}

}  // namespace daduz
