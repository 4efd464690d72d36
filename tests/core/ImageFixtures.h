/*
 * Loads picture files and wraps them as image elements for tests. FixtureElement chains the steps:
 * it reads the bytes, picks the MIME type from the file name, and encodes the bytes as Base64 into
 * the element.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/base/Base64.h"
#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/json/Json.h"

// Picture fixtures under tests/data/images (made by tests/data/images/regenerate.sh).
namespace fixtures {

inline std::vector<uint8_t> ImageBytes(const std::string& name) {
    const std::string text =
        daduz::FileBytes::ReadAll(std::string(DADUZ_TEST_DATA) + "/images/" + name, 64 << 20);
    return {text.begin(), text.end()};
}

inline daduz::JsonValue ImageElement(const std::string& base64, const std::string& mime) {
    daduz::JsonValue e = daduz::JsonValue::MakeObject();
    e.Set("kind", daduz::JsonValue::String("image"));
    e.Set("imageBase64", daduz::JsonValue::String(base64));
    e.Set("imageMime", daduz::JsonValue::String(mime));
    return e;
}

inline daduz::JsonValue ImageElement(const std::vector<uint8_t>& bytes, const std::string& mime) {
    return ImageElement(daduz::Base64::Encode(bytes), mime);
}

inline std::string MimeOf(const std::string& name) {
    return name.ends_with(".png") ? "image/png" : "image/jpeg";
}

inline daduz::JsonValue FixtureElement(const std::string& name) {
    return ImageElement(ImageBytes(name), MimeOf(name));
}

// The error text ("CODE: field") of a PraloError, or "ok".
template <class F>
std::string Outcome(F&& f) {
    try {
        f();
    } catch (const daduz::PraloError& e) {
        return e.what();
    }
    return "ok";
}

}  // namespace fixtures
