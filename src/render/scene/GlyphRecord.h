#pragma once

#include <cstdint>
#include <string>

namespace daduz {

// One shaped glyph of a label text. Positions are in points relative to the frame handed
// to text layout; glyphs are not moved to their element's place on the page.
struct GlyphRecord {
    static constexpr const char* kDefaultFeatures = "HarfBuzz default features; no overrides";

    std::string FontHash;  // content hash of the font file
    uint32_t Glyph = 0;    // glyph index (never 0)
    uint32_t Cluster = 0;  // cluster start in the element's text, UTF-16 units
    float X = 0, Y = 0;    // pen position of the glyph origin
    float AdvanceX = 0, AdvanceY = 0;
    float OffsetX = 0, OffsetY = 0;
    std::string Script;    // four-letter tag from the shaper, e.g. "Latn"
    std::string Language;  // "en", "ru", "ja", "ko", "zh-Hans" or "und"
    std::string Features = kDefaultFeatures;
    int32_t FaceIndex = 0;

    bool operator==(const GlyphRecord& o) const;
    std::string DebugText() const;
};

}  // namespace daduz
