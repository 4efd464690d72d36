#pragma once

#include <memory>
#include <optional>
#include <string>

#include "render/text/Typeface.h"

struct hb_blob_t;
struct hb_face_t;
struct hb_font_t;

namespace daduz {

// One loaded face: the font file bytes, their SHA-256 digest, a typeface over a copy of
// the bytes and a HarfBuzz font (with its own copy) at the face's units per em.
class FontBytes {
  public:
    // FONT_HASH when an expected digest is given and differs; FONT_CORRUPT when no face can
    // be read from the bytes at that index.
    FontBytes(std::string bytes, int faceIndex, const std::optional<std::string>& expectedDigest);
    ~FontBytes();
    FontBytes(const FontBytes&) = delete;
    FontBytes& operator=(const FontBytes&) = delete;

    const std::string& Bytes() const { return bytes_; }
    const std::string& Digest() const { return digest_; }
    const Typeface& Face() const { return *typeface_; }
    int FaceIndex() const { return faceIndex_; }
    hb_font_t* HarfBuzzFont() const { return font_; }
    int UnitsPerEm() const { return unitsPerEm_; }

  private:
    std::string bytes_;
    std::string digest_;
    std::shared_ptr<Typeface> typeface_;
    hb_blob_t* blob_ = nullptr;
    hb_face_t* face_ = nullptr;
    hb_font_t* font_ = nullptr;
    int faceIndex_;
    int unitsPerEm_ = 0;
};

}  // namespace daduz
