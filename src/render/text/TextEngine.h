#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/Json.h"
#include "render/budget/ITextBudget.h"
#include "render/raster/PictureCache.h"
#include "render/raster/RasterAsset.h"
#include "render/scene/GlyphRecord.h"
#include "render/scene/InkBox.h"
#include "render/scene/ScenePath.h"
#include "render/text/FontBytes.h"
#include "render/text/FontManager.h"

namespace daduz {

// The three arrays of one text layout: outlines in drawing order, positioned glyphs and
// the UTF-16 offset where each line ends.
struct TextLayoutResult {
    std::vector<ScenePath> Paths;
    std::vector<GlyphRecord> Glyphs;
    std::vector<int32_t> LineEnds;
};

struct RememberedText {
    std::shared_ptr<const std::vector<ScenePath>> Paths;
    std::shared_ptr<const std::vector<GlyphRecord>> Glyphs;
    std::optional<InkBox> Ink;
    std::shared_ptr<const std::vector<int64_t>> Charges;
    // Lists compare by identity.
    bool operator==(const RememberedText& o) const {
        return Paths == o.Paths && Glyphs == o.Glyphs && Ink == o.Ink && Charges == o.Charges;
    }
};

struct TextSize {
    double Width = 0;
    double Height = 0;
};

// One extended grapheme cluster of a text: its UTF-16 offset and length.
struct TextElement {
    int32_t Offset;
    int32_t Length;
};

// Turns label texts into positioned glyphs on the shipped fonts (Inter, with the CJK face
// as fallback) and installed faces; shapes with HarfBuzz in UTF-16 code units, and keeps
// caches of faces, layouts and finished text elements. One engine serves one thread at a
// time; its lock guards only the layout and text caches.
class TextEngine {
  public:
    using ResourceBytes = std::function<std::string(const std::string& fileName)>;
    using ResourceText = std::function<std::string(const std::string& relativePath)>;
    using FontManagerProvider = std::function<std::shared_ptr<FontManager>()>;
    using BudgetFactory = std::function<std::unique_ptr<ITextBudget>()>;

    static constexpr int32_t kGlyphLimit = 100'000;

    // The regular face and the fallback face, which an engine keeps for its life.
    struct ShippedFaces {
        std::shared_ptr<const FontBytes> Regular;
        std::shared_ptr<const FontBytes> Fallback;
    };
    // Loads the regular face (checked against the built-in digest) and the fallback face
    // (checked against Resources/font-hashes.json).
    static ShippedFaces LoadShipped(const ResourceBytes& bytes, const ResourceText& text);

    // Loads its shipped faces itself.
    TextEngine(ResourceBytes bytes, ResourceText text, FontManagerProvider fonts,
               BudgetFactory budgets);
    // Over faces loaded before (shared with other engines: faces are safe on any thread).
    TextEngine(ResourceBytes bytes, ShippedFaces shipped, FontManagerProvider fonts,
               BudgetFactory budgets);
    ~TextEngine();
    TextEngine(const TextEngine&) = delete;
    TextEngine& operator=(const TextEngine&) = delete;

    // Fewer layouts and finished texts kept: an engine of a worker pool, one of many,
    // drawing labels whose texts rarely repeat. A full cache then keeps what was found
    // again since it last made room (a label's fixed texts) and lets the rest go; an
    // engine not limited starts each cache again when full.
    void LimitCaches(size_t layouts, size_t texts);

    static std::vector<std::string> Families(const FontManagerProvider& fonts);
    static std::vector<std::pair<std::string, std::string>> Faces(const std::string& family,
                                                                  const FontManagerProvider& fonts);

    std::shared_ptr<const FontBytes> Resolve(const JsonValue* element);
    std::vector<GlyphRecord> Shape(std::u16string_view text, const FontBytes& primary,
                                   std::set<int32_t>* safeBreaks,
                                   const std::optional<std::string>& language, float size);
    TextSize Measure(std::u16string_view text, const JsonValue* element, float size);
    // Measure of one text on one element at the sizes a fit tries in turn: the face is
    // resolved and the text shaped once. Valid while the engine is.
    std::function<TextSize(float)> Measuring(std::u16string_view text, const JsonValue* element);

    static int LanguageRank(char32_t c);
    static int LanguageRank(std::u16string_view text);
    static std::string LanguageName(int rank);
    // Extended grapheme clusters with their UTF-16 offsets.
    std::vector<TextElement> Elements(std::u16string_view text);

    // The decoded picture of an image element, through this engine's picture cache. A new
    // reference: the caller disposes it.
    std::shared_ptr<RasterAsset> Raster(const JsonValue& element, IRasterBudget& budget) {
        return pictures_.Raster(element, budget);
    }
    // A checked picture about to be placed, kept so that showing it decodes nothing.
    void KeepPicture(const CheckedPicture& picture) { pictures_.Keep(picture); }
    size_t CachedPictureCount() const { return pictures_.Count(); }

    std::string TextKey(const JsonValue& element) const;
    std::optional<RememberedText> Recall(const std::optional<std::string>& key,
                                         ITextBudget& budget);
    void Remember(const std::optional<std::string>& key, ITextBudget& budget,
                  std::vector<ScenePath> paths, std::vector<GlyphRecord> glyphs,
                  std::optional<InkBox> ink);
    static void Replay(const std::vector<int64_t>& charges, ITextBudget& budget);

    // Line breaking, alignment and outlines in the frame, through the layout cache.
    std::shared_ptr<const TextLayoutResult> Layout(const std::string& ownerId,
                                                   std::u16string_view text, int32_t glyphLimit,
                                                   ITextBudget* budget, const JsonValue* element,
                                                   float x, float y, float width, float height,
                                                   float fontSize);
    TextLayoutResult LayoutNow(const std::string& ownerId, std::u16string_view text,
                               int32_t glyphLimit, ITextBudget& budget, const JsonValue* element,
                               float x, float y, float width, float height, float fontSize);
    // Widths of the window's prefixes that end at a safe break offset (and of the whole).
    std::map<int32_t, float> FitMetrics(std::u16string_view window, const FontBytes& face, int rank,
                                        float size, float spacing);

    // Differs between any two engines of the process, so results cached per engine can say
    // which engine made them.
    uint64_t Serial() const { return serial_; }

    const FontBytes& RegularFace() const { return *regular_; }
    const FontBytes& FallbackFace() const { return *fallback_; }
    size_t CachedFaceCount() const;
    size_t CachedLayoutCount();

  private:
    // The face, layout, text and measuring caches and the grapheme iterator (ICU), defined
    // in TextEngine.cpp.
    struct Caches;

    std::vector<GlyphRecord> ShapeLine(std::u16string_view line, const FontBytes& face, float size,
                                       float spacing);
    // A glyph's outline (at the origin) cut by a frame's top and bottom, `top` and `bottom`
    // measured from the glyph's origin, for a glyph inside the frame's sides: the lines
    // that overflow a frame repeat their cuts from label to label, so each is made once.
    VectorPath CutGlyph(const std::string& fontHash, uint32_t glyph, float size, bool embolden,
                        float skew, float top, float bottom, const VectorPath& outline);
    std::string LayoutKey(const std::string& ownerId, std::u16string_view text, int32_t glyphLimit,
                          const JsonValue* element, float x, float y, float width, float height,
                          float fontSize) const;

    uint64_t serial_;
    ResourceBytes readBytes_;
    FontManagerProvider fonts_;
    BudgetFactory budgets_;
    std::shared_ptr<const FontBytes> regular_;
    std::shared_ptr<const FontBytes> fallback_;
    PictureCache pictures_;
    std::unique_ptr<Caches> caches_;
    size_t layoutLimit_;
    size_t textLimit_;
    bool keepFound_ = false;  // set by LimitCaches
};

}  // namespace daduz
