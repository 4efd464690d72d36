#include "render/text/TextEngine.h"

#include "render/text/ElementKey.h"

#include <hb.h>
#include <unicode/brkiter.h>
#include <unicode/coll.h>
#include <unicode/utext.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <exception>
#include <cstring>
#include <list>
#include <mutex>
#include <set>
#include <unordered_map>

#include "core/base/Errors.h"
#include "core/json/PlainJson.h"
#include "core/json/ValueRules.h"
#include "render/budget/RecordingBudget.h"
#include "render/geometry/PathOps.h"
#include "render/geometry/RenderNumbers.h"
#include "render/text/ShippedFontDigests.h"
#include "render/text/TextElementValues.h"

namespace daduz {

namespace {

constexpr const char* kInter = "Inter";
constexpr const char* kInterRegular = "Inter-Regular";
constexpr size_t kFontStreamLimit = 33'554'432;
constexpr size_t kFaceCacheBytes = 50'331'648;
constexpr size_t kLayoutCacheEntries = 8'191;
constexpr size_t kTextCacheEntries = 4'095;
// Bytes the layouts and the finished texts may hold in one engine. A table's labels each lay
// out texts of their own, so the count alone let a long run keep gigabytes of outlines in
// every engine of the pool; repeated texts, which the caches are for, fit many times over.
constexpr size_t kLayoutCacheBytes = 2'097'152;
constexpr size_t kTextCacheBytes = 2'097'152;
constexpr size_t kMeasuredTexts = 256;

// Decodes one code point of UTF-16 at i, moving i past it; lone surrogates stand as they are.
char32_t NextCodePoint(std::u16string_view text, size_t& i) {
    char32_t c = text[i++];
    if (c >= 0xD800 && c <= 0xDBFF && i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF) {
        c = 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00);
    }
    return c;
}

void AppendFloatBits(std::string& key, float value) {
    key += std::to_string(std::bit_cast<int32_t>(value));
    key += '\x01';
}

bool HasAllGlyphs(const Typeface& face, std::u16string_view units) {
    for (char16_t u : units) {
        if (face.GlyphFor(u) == 0) {
            return false;
        }
    }
    return true;
}

struct RememberedLayout {
    std::shared_ptr<const TextLayoutResult> Result;
    std::shared_ptr<const std::vector<int64_t>> Charges;
    size_t Bytes = 0;
    bool Used = false;  // found again since the cache last made room
};

// A text remembered with its bytes.
struct KeptText {
    RememberedText Text;
    size_t Bytes = 0;
    bool Used = false;  // found again since the cache last made room
};

// Room in a full cache. Kept found: what was found again since the last time stays (a
// label's fixed texts, drawn label after label), the rest goes (a counter's texts, each
// drawn once), and when everything was found again, all of it goes. Otherwise all goes.
template <typename Map>
void MakeRoom(Map& map, size_t& bytes, size_t limit, size_t limitBytes, size_t adding, bool keepFound) {
    if (map.size() <= limit && bytes + adding <= limitBytes)
        return;
    if (!keepFound) {
        map.clear();
        bytes = 0;
        return;
    }
    for (auto it = map.begin(); it != map.end();) {
        if (it->second.Used) {
            it->second.Used = false;
            ++it;
        } else {
            bytes -= it->second.Bytes;
            it = map.erase(it);
        }
    }
    if (map.size() > limit / 2 || bytes + adding > limitBytes / 2) {
        map.clear();
        bytes = 0;
    }
}

// About what outlines and glyphs hold on the heap, for the caches' bounds.
size_t HeldBytes(const std::vector<ScenePath>& paths) {
    size_t bytes = paths.size() * sizeof(ScenePath);
    for (const ScenePath& path : paths) {
        bytes += path.ElementId.capacity() + path.Kind.capacity();
        if (const VectorPath* outline = path.Svg.Outline()) {
            bytes += size_t(outline->PointCount()) * sizeof(PointF) + outline->Verbs().size() * sizeof(PathVerb) + 128;
        } else {
            bytes += path.Svg.Text().capacity();
        }
    }
    return bytes;
}

size_t HeldBytes(const std::vector<GlyphRecord>& glyphs) {
    size_t bytes = glyphs.size() * sizeof(GlyphRecord);
    for (const GlyphRecord& glyph : glyphs) {
        bytes += glyph.FontHash.capacity() + glyph.Script.capacity() + glyph.Language.capacity() +
                 glyph.Features.capacity();
    }
    return bytes;
}

// One run shaped on one face. The shaper works at units per em, so this does not depend on
// the font size: Shape scales it to points.
struct ShapedRun {
    const FontBytes* Face;
    int32_t Start;
    std::string Script;
    std::string Language;
    std::vector<UnitGlyph> Glyphs;
};

// What Measure has shaped before on a face: a text's runs at any size. The face is held
// weakly, so an entry neither keeps an evicted face's bytes nor matches a new face that
// took its address.
struct MeasuredText {
    std::weak_ptr<const FontBytes> Primary;
    // Shared with the fits under way, which a full cache's clearing leaves as they are.
    std::shared_ptr<const std::vector<ShapedRun>> Runs;
};

}  // namespace

struct TextEngine::Caches {
    // Oldest first.
    std::list<std::pair<std::string, std::shared_ptr<const FontBytes>>> faces;
    // Guards only the layout and text caches.
    std::mutex lock;
    std::unordered_map<std::string, RememberedLayout> layouts;
    std::unordered_map<std::string, KeptText> texts;
    size_t layoutBytes = 0, textBytes = 0;
    std::map<std::pair<const FontBytes*, std::u16string>, MeasuredText> measured;
    // Reused by this engine's thread.
    std::unique_ptr<icu::BreakIterator> graphemes;
    // Glyph outlines cut by a frame's top and bottom (CutGlyph), by glyph and cut.
    std::unordered_map<std::string, VectorPath> cuts;
};

namespace {

// The text's grapheme clusters in runs of one face each (the primary where it has every
// glyph of a cluster, else the fallback), shaped.
std::vector<ShapedRun> ShapeRuns(const std::vector<TextElement>& elements, std::u16string_view text,
                                 const FontBytes& primary, const FontBytes& fallback,
                                 std::set<int32_t>* safeBreaks,
                                 const std::optional<std::string>& language) {
    struct Run {
        int32_t start;
        int32_t end;
        const FontBytes* face;
    };
    std::vector<Run> runs;
    for (const auto& e : elements) {
        const auto units =
            text.substr(static_cast<size_t>(e.Offset), static_cast<size_t>(e.Length));
        const FontBytes* face = HasAllGlyphs(primary.Face(), units) ? &primary : &fallback;
        if (face != &primary && !HasAllGlyphs(face->Face(), units)) {
            throw PraloError("MISSING_GLYPH", "offset " + std::to_string(e.Offset));
        }
        if (!runs.empty() && runs.back().face == face) {
            runs.back().end = e.Offset + e.Length;
        } else {
            runs.push_back({e.Offset, e.Offset + e.Length, face});
        }
    }
    const std::string tag =
        language.value_or(TextEngine::LanguageName(TextEngine::LanguageRank(text)));
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();

    std::vector<ShapedRun> shaped;
    shaped.reserve(runs.size());
    for (const auto& run : runs) {
        const auto runText =
            text.substr(static_cast<size_t>(run.start), static_cast<size_t>(run.end - run.start));
        UnitRun units = run.face->Shape(runText, tag);
        const std::vector<UnitGlyph>& glyphs = units.Glyphs;
        const size_t count = glyphs.size();

        if (safeBreaks != nullptr) {
            // Breaks inside a leading stretch of script-neutral characters are not
            // trusted: the script of the run is only known after its first real letter.
            uint32_t threshold = 0;
            for (size_t i = 0; i < runText.size();) {
                const hb_script_t script = hb_unicode_script(unicode, NextCodePoint(runText, i));
                if (script != HB_SCRIPT_COMMON && script != HB_SCRIPT_INHERITED &&
                    script != HB_SCRIPT_UNKNOWN) {
                    threshold = static_cast<uint32_t>(i);
                    break;
                }
            }
            safeBreaks->insert(run.start);
            bool backwards = false;
            for (size_t g = 0; g < count;) {
                const uint32_t cluster = glyphs[g].Cluster;
                bool safe = true;
                size_t k = g;
                for (; k < count && glyphs[k].Cluster == cluster; ++k) {
                    if (glyphs[k].UnsafeToBreak) {
                        safe = false;
                    }
                }
                if (safe && cluster >= threshold) {
                    safeBreaks->insert(run.start + static_cast<int32_t>(cluster));
                }
                g = k;
            }
            for (size_t g = 1; g < count; ++g) {
                if (glyphs[g].Cluster < glyphs[g - 1].Cluster) {
                    backwards = true;
                }
            }
            if (backwards) {
                safeBreaks->clear();
            }
        }

        shaped.push_back(ShapedRun{run.face, run.start, std::move(units.Script),
                                   std::move(units.Language), std::move(units.Glyphs)});
    }
    return shaped;
}

}  // namespace

namespace {

// The same face under a count of this engine's own. Every shaper shares the shipped bytes,
// and each text resolved takes and lets go of its face: on one count, the drawing threads
// passed its cache line from core to core at every text.
std::shared_ptr<const FontBytes> OwnHandle(std::shared_ptr<const FontBytes> shared) {
    if (!shared)
        return nullptr;
    const FontBytes* face = shared.get();
    return std::shared_ptr<const FontBytes>(std::make_shared<std::shared_ptr<const FontBytes>>(std::move(shared)),
                                            face);
}

}  // namespace

TextEngine::ShippedFaces TextEngine::LoadShipped(const ResourceBytes& bytes, const ResourceText& text) {
    ShippedFaces faces;
    faces.Regular = std::make_shared<const FontBytes>(bytes("Inter-Regular.ttf"), 0,
                                                      std::string(kShippedInterRegularSha256));
    const auto digests =
        PlainJson::DictionaryStringString::Read(text("Resources/font-hashes.json"));
    const auto entry = digests.find("NotoSansCJKsc-Regular.otf");
    if (entry == digests.end()) {
        throw InvalidDataError("В списке отпечатков шрифтов нет NotoSansCJKsc-Regular.otf.");
    }
    faces.Fallback = std::make_shared<const FontBytes>(bytes("NotoSansCJKsc-Regular.otf"), 0,
                                                       entry->second);
    return faces;
}

TextEngine::TextEngine(ResourceBytes bytes, ResourceText text, FontManagerProvider fonts,
                       BudgetFactory budgets)
    : TextEngine(bytes, LoadShipped(bytes, text), std::move(fonts), std::move(budgets)) {}

TextEngine::TextEngine(ResourceBytes bytes, ShippedFaces shipped, FontManagerProvider fonts,
                       BudgetFactory budgets)
    : serial_([] {
          static std::atomic<uint64_t> next{1};
          return next.fetch_add(1);
      }()),
      readBytes_(std::move(bytes)),
      fonts_(std::move(fonts)),
      budgets_(std::move(budgets)),
      regular_(OwnHandle(std::move(shipped.Regular))),
      fallback_(std::move(shipped.Fallback)),
      caches_(std::make_unique<Caches>()),
      layoutLimit_(kLayoutCacheEntries),
      textLimit_(kTextCacheEntries) {
    if (!regular_ || !fallback_) {
        throw std::invalid_argument("shipped faces");
    }
    UErrorCode status = U_ZERO_ERROR;
    caches_->graphemes.reset(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        throw std::runtime_error("ICU grapheme iterator unavailable");
    }
}

TextEngine::~TextEngine() = default;

VectorPath TextEngine::CutGlyph(const std::string& fontHash, uint32_t glyph, float size, bool embolden,
                                float skew, float top, float bottom, const VectorPath& outline) {
    // Past this many the cuts start again.
    constexpr size_t kKeptCuts = 4096;
    std::string key = fontHash;
    const auto add = [&key](const auto& value) {
        char bytes[sizeof value];
        std::memcpy(bytes, &value, sizeof value);
        key.append(bytes, sizeof value);
    };
    add(glyph);
    add(size);
    add(embolden);
    add(skew);
    add(top);
    add(bottom);
    auto& cuts = caches_->cuts;
    if (const auto found = cuts.find(key); found != cuts.end()) {
        return found->second;
    }
    if (cuts.size() >= kKeptCuts) {
        cuts.clear();
    }
    // The sides lie outside the outline: only the top and the bottom cut it.
    const RectF own = outline.TightBounds();
    VectorPath frame;
    frame.AddRect({own.Left - 1, top, own.Right + 1, bottom});
    return cuts.emplace(std::move(key), PathOps::Intersect(outline, frame)).first->second;
}

void TextEngine::LimitCaches(size_t layouts, size_t texts) {
    std::lock_guard<std::mutex> guard(caches_->lock);
    layoutLimit_ = layouts;
    textLimit_ = texts;
    keepFound_ = true;
}

std::vector<std::string> TextEngine::Families(const FontManagerProvider& fonts) {
    std::vector<std::string> names{kInter};
    for (auto& n : fonts()->FamilyNames()) {
        names.push_back(std::move(n));
    }
    std::vector<std::string> unique;
    std::set<std::string> seen;
    for (auto& n : names) {
        if (seen.insert(n).second) {
            unique.push_back(std::move(n));
        }
    }
    // Sorted as the user's (Russian) culture orders names, not by code point.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale("ru", "RU"), status));
    if (U_SUCCESS(status)) {
        std::stable_sort(unique.begin(), unique.end(),
                         [&](const std::string& a, const std::string& b) {
                             UErrorCode s = U_ZERO_ERROR;
                             return collator->compareUTF8(a, b, s) == UCOL_LESS;
                         });
    } else {
        std::sort(unique.begin(), unique.end());
    }
    return unique;
}

std::vector<std::pair<std::string, std::string>> TextEngine::Faces(
    const std::string& family, const FontManagerProvider& fonts) {
    std::vector<std::pair<std::string, std::string>> pairs;
    auto manager = fonts();
    const int count = manager->StyleCount(family);
    for (int i = 0; i < count; ++i) {
        auto face = manager->CreateTypeface(family, i);
        if (!face) {
            continue;
        }
        pairs.emplace_back(face->FamilyName(),
                           face->PostScriptName().empty() ? family : face->PostScriptName());
    }
    if (family == kInter) {
        pairs.emplace_back(kInter, "Inter-Regular");
        pairs.emplace_back(kInter, "Inter-Medium");
        pairs.emplace_back(kInter, "Inter-SemiBold");
    }
    std::vector<std::pair<std::string, std::string>> unique;
    for (auto& p : pairs) {
        if (std::find(unique.begin(), unique.end(), p) == unique.end()) {
            unique.push_back(std::move(p));
        }
    }
    return unique;
}

std::shared_ptr<const FontBytes> TextEngine::Resolve(const JsonValue* element) {
    std::string family = TextElementValues::String(element, "fontFamily").value_or(kInter);
    std::string face = TextElementValues::String(element, "fontName").value_or(kInterRegular);
    const bool bold = TextElementValues::Flag(element, "bold", false);
    const bool italic = TextElementValues::Flag(element, "italic", false);
    // Faces("Inter") always lists the shipped faces, so those pass without a listing.
    const bool shipped = family == kInter && (face == kInterRegular || face == "Inter-Medium" ||
                                              face == "Inter-SemiBold");
    // A shipped face, upright and regular, needs no manager: asked of it only otherwise, as
    // every thread's engine taking the one manager passes its count around.
    std::shared_ptr<FontManager> manager = shipped && !bold && !italic ? nullptr : fonts_();
    const bool isInstalled = manager && manager->HasFamily(family);
    if (family != kInter && !isInstalled) {
        return regular_;
    }
    if (face != family && !shipped) {
        const auto faces = Faces(family, fonts_);
        const bool known = std::any_of(faces.begin(), faces.end(),
                                       [&](const auto& p) { return p.second == face; });
        if (!known) {
            return regular_;
        }
    }
    if ((bold || italic) && isInstalled) {
        const int count = manager->StyleCount(family);
        for (int i = 0; i < count; ++i) {
            auto t = manager->CreateTypeface(family, i);
            if (!t || (bold && t->Weight() < 700) || (!t->IsUpright()) != italic) {
                continue;
            }
            if (!t->PostScriptName().empty()) {
                face = t->PostScriptName();
            }
            break;
        }
    }
    if (face == kInterRegular && family == kInter) {
        return regular_;
    }
    const std::string key = family + "|" + face;
    auto& faceCache = caches_->faces;
    for (const auto& [k, bytes] : faceCache) {
        if (k == key) {
            return bytes;
        }
    }
    std::shared_ptr<const FontBytes> loaded;
    if (family == kInter && (face == "Inter-Medium" || face == "Inter-SemiBold")) {
        loaded = std::make_shared<const FontBytes>(readBytes_(face + ".ttf"), 0, std::nullopt);
    } else {
        if (!isInstalled) {
            throw PraloError("FONT_MISSING", family);
        }
        std::shared_ptr<Typeface> match;
        const int count = manager->StyleCount(family);
        for (int i = 0; i < count && !match; ++i) {
            auto t = manager->CreateTypeface(family, i);
            if (t && (t->PostScriptName() == face || t->FamilyName() == face)) {
                match = t;
            }
        }
        if (!match) {
            throw PraloError("FONT_MISSING", face);
        }
        auto data = match->ReadFontData(kFontStreamLimit);
        if (!data) {
            throw PraloError("FONT_RESOURCE_LIMIT", "");
        }
        loaded =
            std::make_shared<const FontBytes>(std::move(*data), match->FaceIndex(), std::nullopt);
    }
    const size_t size = loaded->Bytes().size();
    auto cachedBytes = [&] {
        size_t total = 0;
        for (const auto& entry : faceCache) {
            total += entry.second->Bytes().size();
        }
        return total;
    };
    while (!faceCache.empty() && cachedBytes() + size > kFaceCacheBytes) {
        faceCache.pop_front();
    }
    if (size > kFaceCacheBytes) {
        throw PraloError("FONT_RESOURCE_LIMIT", "");
    }
    faceCache.emplace_back(key, loaded);
    return loaded;
}

int TextEngine::LanguageRank(char32_t c) {
    if (c >= 0x3040 && c <= 0x30FF) {
        return 4;
    }
    if (c >= 0xAC00 && c <= 0xD7AF) {
        return 3;
    }
    if (c >= 0x0400 && c <= 0x052F) {
        return 2;
    }
    return c >= 0x2E80 ? 1 : 0;
}

int TextEngine::LanguageRank(std::u16string_view text) {
    int rank = 0;
    for (size_t i = 0; i < text.size();) {
        rank = std::max(rank, LanguageRank(NextCodePoint(text, i)));
    }
    return rank;
}

std::string TextEngine::LanguageName(int rank) {
    switch (rank) {
        case 1:
            return "zh-Hans";
        case 2:
            return "ru";
        case 3:
            return "ko";
        case 4:
            return "ja";
        default:
            return "en";
    }
}

std::vector<TextElement> TextEngine::Elements(std::u16string_view text) {
    std::vector<TextElement> out;
    if (text.empty()) {
        return out;
    }
    icu::BreakIterator* it = caches_->graphemes.get();
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUChars(nullptr, reinterpret_cast<const UChar*>(text.data()),
                                 static_cast<int64_t>(text.size()), &status);
    it->setText(ut, status);
    if (U_FAILURE(status)) {
        utext_close(ut);
        throw std::runtime_error("ICU could not segment the text");
    }
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; end = it->next()) {
        out.push_back({start, end - start});
        start = end;
    }
    // Leave the iterator on no text, so the UText can go.
    it->setText(icu::UnicodeString());
    utext_close(ut);
    return out;
}

std::vector<GlyphRecord> TextEngine::Shape(std::u16string_view text, const FontBytes& primary,
                                           std::set<int32_t>* safeBreaks,
                                           const std::optional<std::string>& language, float size) {
    const auto runs = ShapeRuns(Elements(text), text, primary, *fallback_, safeBreaks, language);
    size_t total = 0;
    for (const auto& run : runs) {
        total += run.Glyphs.size();
    }
    std::vector<GlyphRecord> glyphs;
    glyphs.reserve(total);
    for (const auto& run : runs) {
        const double scale = static_cast<double>(size) / run.Face->UnitsPerEm();
        for (const auto& u : run.Glyphs) {
            if (u.Glyph == 0) {
                throw PraloError("MISSING_GLYPH", "");
            }
            GlyphRecord glyph;
            glyph.FontHash = run.Face->Digest();
            glyph.Glyph = u.Glyph;
            glyph.Cluster = static_cast<uint32_t>(run.Start) + u.Cluster;
            glyph.AdvanceX = RenderNumbers::Single(u.AdvanceX * scale);
            glyph.AdvanceY = RenderNumbers::Single(u.AdvanceY * scale);
            glyph.OffsetX = RenderNumbers::Single(u.OffsetX * scale);
            glyph.OffsetY = RenderNumbers::Single(u.OffsetY * scale);
            glyph.Script = run.Script;
            glyph.Language = run.Language;
            glyph.FaceIndex = run.Face->FaceIndex();
            glyphs.push_back(std::move(glyph));
        }
    }
    return glyphs;
}

namespace {

using MeasuredTexts = std::map<std::pair<const FontBytes*, std::u16string>, MeasuredText>;

// What Measure has shaped of a text on a face, shaped now (`elements` gives the text's
// clusters) if nothing is kept.
template <class Elements>
std::shared_ptr<const std::vector<ShapedRun>> MeasuredRuns(
    MeasuredTexts& measured, const std::shared_ptr<const FontBytes>& face,
    const FontBytes& fallback, std::u16string_view text, Elements&& elements) {
    // Fitting a caption measures one text at many sizes; the shaping is the same at each.
    std::pair<const FontBytes*, std::u16string> key(face.get(), std::u16string(text));
    auto it = measured.find(key);
    if (it != measured.end() && it->second.Primary.lock() != face) {
        measured.erase(it);
        it = measured.end();
    }
    if (it == measured.end()) {
        MeasuredText entry{face, std::make_shared<const std::vector<ShapedRun>>(ShapeRuns(
                                     elements(text), text, *face, fallback, nullptr, std::nullopt))};
        if (measured.size() >= kMeasuredTexts) {
            measured.clear();
        }
        it = measured.emplace(std::move(key), std::move(entry)).first;
    }
    return it->second.Runs;
}

// The text's size at `size`; the letter spacing is asked for after the glyphs, so a text
// that lacks a glyph is refused for that first.
template <class Spacing>
TextSize SizeAt(const FontBytes& face, const std::vector<ShapedRun>& runs, float size,
                Spacing&& spacing) {
    // The same conversions as Shape, so a size that Shape refuses is refused here too.
    double width = 0;
    size_t count = 0;
    for (const auto& run : runs) {
        const double scale = static_cast<double>(size) / run.Face->UnitsPerEm();
        for (const auto& u : run.Glyphs) {
            if (u.Glyph == 0) {
                throw PraloError("MISSING_GLYPH", "");
            }
            width += RenderNumbers::Single(u.AdvanceX * scale);
            RenderNumbers::Single(u.AdvanceY * scale);
            RenderNumbers::Single(u.OffsetX * scale);
            RenderNumbers::Single(u.OffsetY * scale);
            ++count;
        }
    }
    width += spacing() * static_cast<double>(std::max<size_t>(count, 1) - 1);
    const FontMetrics m = face.Face().Metrics(size);
    const double height = static_cast<double>(m.descent) - m.ascent + std::max(m.leading, 0.0f);
    return {width, height};
}

}  // namespace

TextSize TextEngine::Measure(std::u16string_view text, const JsonValue* element, float size) {
    const auto face = Resolve(element);
    const auto runs = MeasuredRuns(caches_->measured, face, *fallback_, text,
                                   [this](std::u16string_view t) { return Elements(t); });
    return SizeAt(*face, *runs, size,
                  [element] { return TextElementValues::Number(element, "kerningPt", 0); });
}

std::function<TextSize(float)> TextEngine::Measuring(std::u16string_view text,
                                                     const JsonValue* element) {
    const auto face = Resolve(element);
    auto runs = MeasuredRuns(caches_->measured, face, *fallback_, text,
                             [this](std::u16string_view t) { return Elements(t); });
    // Read once for every size; a refused value is refused at each size, as Measure does.
    std::optional<double> kerning;
    std::exception_ptr refused;
    try {
        kerning = TextElementValues::Number(element, "kerningPt", 0);
    } catch (...) {
        refused = std::current_exception();
    }
    return [face, runs = std::move(runs), kerning, refused](float size) {
        return SizeAt(*face, *runs, size, [&] {
            if (refused) {
                std::rethrow_exception(refused);
            }
            return *kerning;
        });
    };
}

std::string TextEngine::TextKey(const JsonValue& element) const {
    std::string key = std::to_string(caches_->faces.size()) + '\x01';
    ElementKey::Append(element, key);
    return key;
}

size_t TextEngine::CachedFaceCount() const {
    return caches_->faces.size();
}

std::optional<RememberedText> TextEngine::Recall(const std::optional<std::string>& key,
                                                 ITextBudget& budget) {
    if (!key) {
        return std::nullopt;
    }
    std::optional<RememberedText> hit;
    {
        std::lock_guard<std::mutex> guard(caches_->lock);
        auto it = caches_->texts.find(*key);
        if (it == caches_->texts.end()) {
            return std::nullopt;
        }
        it->second.Used = true;
        hit = it->second.Text;
    }
    Replay(*hit->Charges, budget);
    return hit;
}

void TextEngine::Remember(const std::optional<std::string>& key, ITextBudget& budget,
                          std::vector<ScenePath> paths, std::vector<GlyphRecord> glyphs,
                          std::optional<InkBox> ink) {
    auto* recording = dynamic_cast<RecordingBudget*>(&budget);
    if (!key || recording == nullptr) {
        return;
    }
    const size_t bytes = key->capacity() + HeldBytes(paths) + HeldBytes(glyphs) + 64;
    RememberedText entry{std::make_shared<const std::vector<ScenePath>>(std::move(paths)),
                         std::make_shared<const std::vector<GlyphRecord>>(std::move(glyphs)), ink,
                         std::make_shared<const std::vector<int64_t>>(recording->Charges())};
    if (bytes > kTextCacheBytes) {
        return;
    }
    std::lock_guard<std::mutex> guard(caches_->lock);
    MakeRoom(caches_->texts, caches_->textBytes, textLimit_, kTextCacheBytes, bytes, keepFound_);
    auto [it, added] = caches_->texts.try_emplace(*key);
    if (!added) {
        caches_->textBytes -= it->second.Bytes;
    }
    it->second = KeptText{std::move(entry), bytes};
    caches_->textBytes += bytes;
}

void TextEngine::Replay(const std::vector<int64_t>& charges, ITextBudget& budget) {
    for (int64_t c : charges) {
        if (c < 0) {
            budget.ReplayPath(static_cast<int32_t>(~c));
        } else {
            budget.Reserve(c);
        }
    }
}

std::string TextEngine::LayoutKey(const std::string& ownerId, std::u16string_view text,
                                  int32_t glyphLimit, const JsonValue* element, float x, float y,
                                  float width, float height, float fontSize) const {
    std::string key = ownerId;
    key += '\x01';
    // The text goes in as its code units behind its length, so no text can imitate a
    // separator or another text's key.
    key += std::to_string(text.size());
    key += ':';
    key.append(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
    key += '\x01';
    AppendFloatBits(key, x);
    AppendFloatBits(key, y);
    AppendFloatBits(key, width);
    AppendFloatBits(key, height);
    key += std::to_string(glyphLimit);
    key += '\x01';
    AppendFloatBits(key, fontSize);
    key += std::to_string(caches_->faces.size());
    key += '\x01';
    if (element != nullptr) {
        ElementKey::Append(*element, key);
    }
    return key;
}

size_t TextEngine::CachedLayoutCount() {
    std::lock_guard<std::mutex> guard(caches_->lock);
    return caches_->layouts.size();
}

std::shared_ptr<const TextLayoutResult> TextEngine::Layout(
    const std::string& ownerId, std::u16string_view text, int32_t glyphLimit, ITextBudget* budget,
    const JsonValue* element, float x, float y, float width, float height, float fontSize) {
    std::unique_ptr<ITextBudget> fresh;
    if (budget == nullptr) {
        fresh = budgets_();
        budget = fresh.get();
    }
    std::string key = LayoutKey(ownerId, text, glyphLimit, element, x, y, width, height, fontSize);
    std::optional<RememberedLayout> hit;
    {
        std::lock_guard<std::mutex> guard(caches_->lock);
        auto it = caches_->layouts.find(key);
        if (it != caches_->layouts.end()) {
            it->second.Used = true;
            hit = it->second;
        }
    }
    if (hit) {
        Replay(*hit->Charges, *budget);
        return hit->Result;
    }
    RecordingBudget recording(*budget);
    auto result = std::make_shared<const TextLayoutResult>(
        LayoutNow(ownerId, text, glyphLimit, recording, element, x, y, width, height, fontSize));
    const size_t bytes = key.capacity() + HeldBytes(result->Paths) + HeldBytes(result->Glyphs) +
                         result->LineEnds.size() * sizeof(int32_t) + 64;
    if (bytes > kLayoutCacheBytes) {
        return result;
    }
    std::lock_guard<std::mutex> guard(caches_->lock);
    MakeRoom(caches_->layouts, caches_->layoutBytes, layoutLimit_, kLayoutCacheBytes, bytes, keepFound_);
    // The key moves in: copying its kilobytes was a large allocation on every new layout.
    RememberedLayout entry{result, std::make_shared<const std::vector<int64_t>>(recording.Charges()), bytes};
    auto [it, added] = caches_->layouts.try_emplace(std::move(key), entry);
    if (!added) {
        caches_->layoutBytes -= it->second.Bytes;
        it->second = std::move(entry);
    }
    caches_->layoutBytes += bytes;
    return result;
}

}  // namespace daduz
