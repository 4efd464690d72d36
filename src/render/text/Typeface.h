#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "render/geometry/VectorPath.h"

namespace daduz {

// Font metrics at one size in points; ascent is negative above the baseline (y grows
// downwards). The underline and strike-out values are meaningful only when their flag is set.
struct FontMetrics {
    float ascent = 0;
    float descent = 0;
    float leading = 0;
    float underlinePosition = 0;
    float underlineThickness = 0;
    bool underlineValid = false;
    float strikeoutPosition = 0;
    float strikeoutThickness = 0;
    bool strikeoutValid = false;
};

// A face of a font file as FreeType reads it, or an installed face known from fontconfig
// whose file is read only when its bytes are asked for. A FreeType face may be used by one
// thread at a time (loading a glyph writes the face's glyph slot), so every use of it,
// reading the loaded outline included, holds the face's lock; a typeface can therefore be
// shared by the engines of every thread.
class Typeface {
  public:
    // None when FreeType cannot read a face at that index from the bytes.
    static std::shared_ptr<Typeface> FromBytes(std::shared_ptr<const std::string> bytes,
                                               int faceIndex);
    // An installed face, described by the font manager.
    static std::shared_ptr<Typeface> Installed(std::string file, int faceIndex, std::string family,
                                               std::string postscript, int weight, bool upright);
    ~Typeface();
    Typeface(const Typeface&) = delete;
    Typeface& operator=(const Typeface&) = delete;

    const std::string& FamilyName() const { return family_; }
    // Empty when the face has none.
    const std::string& PostScriptName() const { return postscript_; }
    // OpenType weight class (400 regular, 700 bold).
    int Weight() const { return weight_; }
    bool IsUpright() const { return upright_; }
    int FaceIndex() const { return faceIndex_; }

    // The whole font file, with the face index inside it; none when there is no file or
    // it is longer than `limit` bytes.
    std::optional<std::string> ReadFontData(size_t limit) const;

    // Glyph id for a character (a UTF-16 code unit or a code point); 0 when the face has none.
    uint32_t GlyphFor(char32_t c) const;
    int UnitsPerEm() const;
    FontMetrics Metrics(float size) const;
    // The glyph's outline at `size`, unhinted; synthetic bold widens it by size / 24 (as
    // common font rasterisers do) and a horizontal skew moves x by skewX × y. Each glyph
    // is read from the face once, in font units, and every size is made from that reading
    // without the face's lock; the last 4,096 readings and outlines asked for are kept.
    VectorPath Outline(uint32_t glyph, float size, bool embolden, float skewX) const;

  private:
    struct Face;      // the FreeType face, defined in Typeface.cpp
    struct Outlines;  // outlines made before, defined in Typeface.cpp
    struct Glyphs;    // glyph ids of the basic plane looked up before, defined in Typeface.cpp
    struct Units;     // the face's metrics in font units, defined in Typeface.cpp

    Typeface();
    // Under faceLock_: opens an installed face on first use.
    void Load() const;
    uint32_t GlyphForLocked(char32_t c) const;

    std::shared_ptr<const std::string> bytes_;
    std::string file_;
    int faceIndex_ = 0;
    std::string family_;
    std::string postscript_;
    int weight_ = 400;
    bool upright_ = true;
    // The bytes the face reads; declared before it, so they outlive it.
    mutable std::shared_ptr<const std::string> loaded_;
    // Guards face_ and everything FreeType reads or writes of it.
    mutable std::mutex faceLock_;
    // Opened on first use for installed faces.
    mutable std::unique_ptr<Face> face_;
    std::unique_ptr<Outlines> outlines_;
    std::unique_ptr<Glyphs> glyphs_;
    // Read once under the face's lock; every size's metrics are scaled from them without
    // it (the workers of a run ask for them at every text).
    mutable std::once_flag unitsOnce_;
    mutable std::unique_ptr<const Units> units_;
};

}  // namespace daduz
