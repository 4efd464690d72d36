#include "render/text/FontBytes.h"

#include <hb-ot.h>
#include <hb.h>

#include "core/base/Errors.h"
#include "core/json/ValueRules.h"

namespace daduz {

FontBytes::FontBytes(std::string bytes, int faceIndex,
                     const std::optional<std::string>& expectedDigest)
    : bytes_(std::move(bytes)), faceIndex_(faceIndex) {
    digest_ = ValueRules::Hash(bytes_);
    if (expectedDigest && *expectedDigest != digest_) {
        throw PraloError("FONT_HASH", "");
    }
    typeface_ = Typeface::FromBytes(std::make_shared<const std::string>(bytes_), faceIndex);
    if (!typeface_) {
        throw PraloError("FONT_CORRUPT", "");
    }
    blob_ = hb_blob_create(bytes_.data(), static_cast<unsigned>(bytes_.size()),
                           HB_MEMORY_MODE_DUPLICATE, nullptr, nullptr);
    face_ = hb_face_create(blob_, static_cast<unsigned>(faceIndex));
    font_ = hb_font_create(face_);
    hb_ot_font_set_funcs(font_);
    unitsPerEm_ = static_cast<int>(hb_face_get_upem(face_));
    hb_font_set_scale(font_, unitsPerEm_, unitsPerEm_);
}

FontBytes::~FontBytes() {
    hb_font_destroy(font_);
    hb_face_destroy(face_);
    hb_blob_destroy(blob_);
    typeface_.reset();
}

}  // namespace daduz
