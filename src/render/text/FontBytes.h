#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/text/Typeface.h"

namespace daduz {

// One glyph as the shaper placed it, in font units.
struct UnitGlyph {
    uint32_t Glyph;
    uint32_t Cluster;  // UTF-16 offset into the shaped text
    int32_t AdvanceX, AdvanceY, OffsetX, OffsetY;
    // The text may not be broken before this glyph without shaping it again.
    bool UnsafeToBreak;
};

// One text shaped on one face: the script and language the shaper settled on (ISO 15924 and
// BCP 47 tags) and the glyphs in visual order.
struct UnitRun {
    std::string Script;
    std::string Language;
    std::vector<UnitGlyph> Glyphs;
};

// One loaded face: the font file bytes, their SHA-256 digest, a typeface and a shaper
// (HarfBuzz) at the face's units per em, both reading the one copy of the bytes. Every
// member is safe to use from several threads at once, so engines may share a face.
class FontBytes {
  public:
    // FONT_HASH when an expected digest is given and differs; FONT_CORRUPT when no face can
    // be read from the bytes at that index.
    FontBytes(std::string bytes, int faceIndex, const std::optional<std::string>& expectedDigest);
    ~FontBytes();
    FontBytes(const FontBytes&) = delete;
    FontBytes& operator=(const FontBytes&) = delete;

    const std::string& Bytes() const { return *bytes_; }
    const std::string& Digest() const { return digest_; }
    const Typeface& Face() const { return *typeface_; }
    int FaceIndex() const { return faceIndex_; }
    int UnitsPerEm() const { return unitsPerEm_; }

    // Shapes UTF-16 text left to right in `language` (a BCP 47 tag), the script guessed
    // from the text. The shaper works at units per em, so the glyphs do not depend on a
    // font size. Safe to call from several threads at once.
    UnitRun Shape(std::u16string_view text, const std::string& language) const;

  private:
    struct Shaper;  // the HarfBuzz blob, face and font, defined in FontBytes.cpp

    std::shared_ptr<const std::string> bytes_;
    std::string digest_;
    std::shared_ptr<Typeface> typeface_;
    std::unique_ptr<Shaper> shaper_;
    int faceIndex_;
    int unitsPerEm_ = 0;
};

}  // namespace daduz
