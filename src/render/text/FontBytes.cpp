/*
 * Loads one font face and shapes text with it. The constructor hashes the bytes, compares the
 * digest, then builds the typeface and last the HarfBuzz objects, so bytes that fail a check throw
 * before a shaper exists. Shape makes its own buffer for each call and copies the glyphs out
 * before that buffer is destroyed.
 */
#include "render/text/FontBytes.h"

#include <hb-ot.h>
#include <hb.h>

#include "core/base/Errors.h"
#include "core/json/ValueRules.h"

namespace daduz {

namespace {

std::string TagText(hb_tag_t tag) {
    char buf[5];
    // hb_tag_to_string writes four characters and no terminator, so the fifth byte is set by hand.
    hb_tag_to_string(tag, buf);
    buf[4] = 0;
    return buf;
}

}  // namespace

// Owns one reference to each HarfBuzz object. Copying is deleted because two owners would release
// the same references twice.
struct FontBytes::Shaper {
    hb_blob_t* blob = nullptr;
    hb_face_t* face = nullptr;
    hb_font_t* font = nullptr;

    Shaper(const std::shared_ptr<const std::string>& bytes, int faceIndex) {
        // The blob reads the face's bytes in place and holds them while HarfBuzz does.
        auto* held = new std::shared_ptr<const std::string>(bytes);
        blob = hb_blob_create(bytes->data(), static_cast<unsigned>(bytes->size()), HB_MEMORY_MODE_READONLY,
                              held, [](void* user) { delete static_cast<std::shared_ptr<const std::string>*>(user); });
        face = hb_face_create(blob, static_cast<unsigned>(faceIndex));
        font = hb_font_create(face);
        hb_ot_font_set_funcs(font);
    }
    ~Shaper() {
        hb_font_destroy(font);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    Shaper(const Shaper&) = delete;
    Shaper& operator=(const Shaper&) = delete;
};

FontBytes::FontBytes(std::string bytes, int faceIndex,
                     const std::optional<std::string>& expectedDigest)
    : bytes_(std::make_shared<const std::string>(std::move(bytes))), faceIndex_(faceIndex) {
    digest_ = ValueRules::Hash(*bytes_);
    // Compared before the bytes are read as a font, so a mismatch gives FONT_HASH even if they are
    // corrupt too.
    if (expectedDigest && *expectedDigest != digest_) {
        throw PraloError("FONT_HASH", "");
    }
    typeface_ = Typeface::FromBytes(bytes_, faceIndex);
    if (!typeface_) {
        throw PraloError("FONT_CORRUPT", "");
    }
    shaper_ = std::make_unique<Shaper>(bytes_, faceIndex);
    unitsPerEm_ = static_cast<int>(hb_face_get_upem(shaper_->face));
    // With the scale equal to the units per em, positions come out in font units: at 1000 units,
    // an advance of half an em is 500.
    hb_font_set_scale(shaper_->font, unitsPerEm_, unitsPerEm_);
}

// Defined in this file because unique_ptr needs the full Shaper type to delete it.
FontBytes::~FontBytes() {
    shaper_.reset();
    typeface_.reset();
}

UnitRun FontBytes::Shape(std::u16string_view text, const std::string& language) const {
    std::unique_ptr<hb_buffer_t, decltype(&hb_buffer_destroy)> buffer(hb_buffer_create(),
                                                                      hb_buffer_destroy);
    hb_buffer_add_utf16(buffer.get(), reinterpret_cast<const uint16_t*>(text.data()),
                        static_cast<int>(text.size()), 0, -1);
    // The guess fills in script, direction and language; the next two calls replace the last two,
    // so text in a right-to-left script is also set left to right.
    hb_buffer_guess_segment_properties(buffer.get());
    hb_buffer_set_direction(buffer.get(), HB_DIRECTION_LTR);
    hb_buffer_set_language(buffer.get(), hb_language_from_string(language.c_str(), -1));
    hb_shape(shaper_->font, buffer.get(), nullptr, 0);

    unsigned count = 0;
    const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer.get(), &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer.get(), &count);
    UnitRun run;
    run.Script = TagText(hb_script_to_iso15924_tag(hb_buffer_get_script(buffer.get())));
    const char* lang = hb_language_to_string(hb_buffer_get_language(buffer.get()));
    // HarfBuzz gives null for an invalid language; "und" is the BCP 47 tag for an undetermined
    // one.
    run.Language = lang != nullptr ? lang : "und";
    run.Glyphs.reserve(count);
    for (unsigned g = 0; g < count; ++g) {
        const bool unsafe =
            (hb_glyph_info_get_glyph_flags(&infos[g]) & HB_GLYPH_FLAG_UNSAFE_TO_BREAK) != 0;
        // After hb_shape the codepoint field holds a glyph index, no longer a character.
        run.Glyphs.push_back({infos[g].codepoint, infos[g].cluster, pos[g].x_advance,
                              pos[g].y_advance, pos[g].x_offset, pos[g].y_offset, unsafe});
    }
    return run;
}

}  // namespace daduz
