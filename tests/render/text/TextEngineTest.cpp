#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "core/base/Base64.h"
#include "core/base/Errors.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"
#include "render/TextTestSupport.h"
#include "render/budget/RecordingBudget.h"
#include "render/raster/Bitmap.h"
#include "render/raster/ImageEncoder.h"
#include "render/text/FontBytes.h"

namespace daduz {
namespace {

using test::Element;
using test::U;

class TextEngineTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { engine_ = &test::SharedEngine(); }
    static TextEngine* engine_;
};
TextEngine* TextEngineTest::engine_ = nullptr;

template <class F>
PraloError CatchPralo(F&& f) {
    try {
        f();
    } catch (const PraloError& e) {
        return e;
    }
    ADD_FAILURE() << "no PraloError";
    return PraloError("", "");
}

TEST(FontResourcesTest, ShippedDigestsMatchTheFilesAndTamperingIsRefused) {
    const auto regular = test::ReadResource("Inter-Regular.ttf");
    const auto hashes = test::ReadResource("font-hashes.json");
    EXPECT_NE(hashes.find("\"NotoSansCJKsc-Regular.otf\":\"" +
                          ValueRules::Hash(test::ReadResource("NotoSansCJKsc-Regular.otf")) + "\""),
              std::string::npos);
    EXPECT_NE(hashes.find("\"Inter-Regular.ttf\":\"" + ValueRules::Hash(regular) + "\""),
              std::string::npos);

    auto engineWith = [](std::function<std::string(const std::string&)> bytes,
                         std::string digests) {
        return TextEngine(
            std::move(bytes), [digests](const std::string&) { return digests; },
            [] { return test::DejaVuFonts(); }, [] { return std::make_unique<OperationBudget>(); });
    };
    // One byte changed in the regular face.
    auto tampered = [&](const std::string& name) {
        std::string b = test::ReadResource(name);
        if (name == "Inter-Regular.ttf") {
            b[b.size() / 2] ^= 1;
        }
        return b;
    };
    EXPECT_EQ(CatchPralo([&] { engineWith(tampered, hashes); }).Code(), "FONT_HASH");
    // A wrong digest for the fallback face.
    std::string wrong = hashes;
    const auto at = wrong.find("\"NotoSansCJKsc-Regular.otf\":\"") + 29;
    wrong[at] = wrong[at] == '0' ? '1' : '0';
    const auto e = CatchPralo([&] { engineWith(test::ReadResource, wrong); });
    EXPECT_EQ(e.Code(), "FONT_HASH");
    EXPECT_EQ(e.Field(), "");
    // No entry for the fallback face at all.
    EXPECT_THROW(engineWith(test::ReadResource, "{\"Inter-Regular.ttf\":\"00\"}"),
                 InvalidDataError);
}

TEST(FontBytesTest, BytesThatAreNoFontAreCorrupt) {
    const auto e = CatchPralo([] { FontBytes("not a font at all", 0, std::nullopt); });
    EXPECT_EQ(e.Code(), "FONT_CORRUPT");
    EXPECT_EQ(e.Field(), "");
    // A real file at a face index it does not have.
    EXPECT_EQ(CatchPralo([] {
                  FontBytes(test::ReadResource("Inter-Medium.ttf"), 3, std::nullopt);
              }).Code(),
              "FONT_CORRUPT");
}

TEST_F(TextEngineTest, ResolveFindsFacesInTheDocumentedOrder) {
    struct Case {
        const char* element;
        const char* expectFamily;  // the typeface's family name
        const char* expectPostscript;
    };
    const Case cases[] = {
        {"{}", "Inter", "Inter-Regular"},
        {R"({"fontFamily":"No Such Family","fontName":"X"})", "Inter", "Inter-Regular"},
        {R"({"fontFamily":"Inter","fontName":"Inter-Regular"})", "Inter", "Inter-Regular"},
        {R"({"fontFamily":"Inter","fontName":"Inter-Medium"})", "Inter", "Inter-Medium"},
        {R"({"fontFamily":"Inter","fontName":"Inter-SemiBold"})", "Inter", "Inter-SemiBold"},
        {R"({"fontFamily":"DejaVu Sans","fontName":"Nope-Regular"})", "Inter", "Inter-Regular"},
        {R"({"fontFamily":"DejaVu Sans","fontName":"DejaVuSans"})", "DejaVu Sans", "DejaVuSans"},
        {R"({"fontFamily":"DejaVu Sans","fontName":"DejaVuSans","bold":true})", "DejaVu Sans",
         "DejaVuSans-Bold"},
        {R"({"fontFamily":"DejaVu Sans","fontName":"DejaVuSans","italic":true})", "DejaVu Sans",
         "DejaVuSans-Oblique"},
        {R"({"fontFamily":"DejaVu Sans","fontName":"DejaVuSans","bold":true,"italic":true})",
         "DejaVu Sans", "DejaVuSans-BoldOblique"},
        // The family has no face of weight 700: the requested face stays.
        {R"({"fontFamily":"DejaVu Math TeX Gyre","fontName":"DejaVuMathTeXGyre-Regular","bold":true})",
         "DejaVu Math TeX Gyre", "DejaVuMathTeXGyre-Regular"},
        // A face name equal to the family passes the face check and is found by family name.
        {R"({"fontFamily":"DejaVu Sans Mono","fontName":"DejaVu Sans Mono"})", "DejaVu Sans Mono",
         "DejaVuSansMono"},
    };
    for (const auto& c : cases) {
        const JsonValue element = Element(c.element);
        const auto face = engine_->Resolve(&element);
        EXPECT_EQ(face->Face().FamilyName(), c.expectFamily) << c.element;
        EXPECT_EQ(face->Face().PostScriptName(), c.expectPostscript) << c.element;
    }
    EXPECT_EQ(engine_->Resolve(nullptr).get(), &engine_->RegularFace());
}

TEST(TextEngineCacheTest, ALoadedFaceIsCachedOnceAndChangesTheKeys) {
    auto engine = test::MakeEngine(test::DejaVuFonts());
    const JsonValue medium = Element(R"({"fontFamily":"Inter","fontName":"Inter-Medium"})");
    const std::string before = engine->TextKey(medium);
    const auto first = engine->Resolve(&medium);
    EXPECT_EQ(engine->CachedFaceCount(), 1u);
    const std::string after = engine->TextKey(medium);
    EXPECT_NE(before, after);
    EXPECT_EQ(engine->Resolve(&medium).get(), first.get());
    EXPECT_EQ(engine->TextKey(medium), after);
    EXPECT_EQ(first->Digest(), ValueRules::Hash(test::ReadResource("Inter-Medium.ttf")));
}

TEST(TextEngineCacheTest, FontManagerErrorsCarryTheirDetail) {
    // A family whose face list names a face that no longer matches (a font manager that
    // lists a face under another family name than it reports).
    struct Fickle : FontManager {
        std::vector<std::string> FamilyNames() override { return {"Fickle"}; }
        int StyleCount(const std::string&) override { return calls_++ == 0 ? 1 : 0; }
        std::shared_ptr<Typeface> CreateTypeface(const std::string&, int) override {
            return Typeface::Installed("/nonexistent", 0, "Fickle", "Fickle-Bold", 700, true);
        }
        int calls_ = 0;
    };
    auto fickle = std::make_shared<Fickle>();
    auto engine = test::MakeEngine(fickle);
    const JsonValue element = Element(R"({"fontFamily":"Fickle","fontName":"Fickle-Bold"})");
    auto e = CatchPralo([&] { engine->Resolve(&element); });
    EXPECT_EQ(e.Code(), "FONT_MISSING");
    EXPECT_EQ(e.Field(), "Fickle-Bold");

    // A face whose file cannot be read is over no limit but has no stream.
    struct Unreadable : FontManager {
        std::vector<std::string> FamilyNames() override { return {"Gone"}; }
        int StyleCount(const std::string&) override { return 1; }
        std::shared_ptr<Typeface> CreateTypeface(const std::string&, int) override {
            return Typeface::Installed("/nonexistent/Gone.ttf", 0, "Gone", "Gone-Regular", 400,
                                       true);
        }
    };
    auto engine2 = test::MakeEngine(std::make_shared<Unreadable>());
    const JsonValue gone = Element(R"({"fontFamily":"Gone","fontName":"Gone-Regular"})");
    e = CatchPralo([&] { engine2->Resolve(&gone); });
    EXPECT_EQ(e.Code(), "FONT_RESOURCE_LIMIT");
    EXPECT_EQ(engine2->CachedFaceCount(), 0u);
}

// Families that each hold one installed face, read from the given file.
struct FileFamilies : FontManager {
    std::vector<std::pair<std::string, std::string>> families;  // name, file
    std::vector<std::string> FamilyNames() override {
        std::vector<std::string> names;
        for (const auto& f : families) {
            names.push_back(f.first);
        }
        return names;
    }
    int StyleCount(const std::string& family) override {
        return std::any_of(families.begin(), families.end(),
                           [&](auto& f) { return f.first == family; });
    }
    std::shared_ptr<Typeface> CreateTypeface(const std::string& family, int) override {
        for (const auto& f : families) {
            if (f.first == family) {
                return Typeface::Installed(f.second, 0, family, family + "-Regular", 400, true);
            }
        }
        return nullptr;
    }
};

TEST(TextEngineCacheTest, FaceCacheStaysUnder48MiBAndRefusesOversizeFiles) {
    const std::string cjk = (test::ResourcesDir() / "NotoSansCJKsc-Regular.otf").string();
    const auto big = std::filesystem::temp_directory_path() / "daduz-oversize-font.otf";
    {
        // A file one byte past 32 MiB (sparse: nothing is written).
        FILE* f = std::fopen(big.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fseek(f, 33'554'432, SEEK_SET), 0);
        std::fputc(0, f);
        std::fclose(f);
    }
    auto fonts = std::make_shared<FileFamilies>();
    fonts->families = {{"A", cjk}, {"B", cjk}, {"C", cjk}, {"D", cjk}, {"Huge", big.string()}};
    auto engine = test::MakeEngine(fonts);
    auto element = [](const std::string& family) {
        JsonValue e = JsonValue::MakeObject();
        e.Set("fontFamily", JsonValue::String(family));
        e.Set("fontName", JsonValue::String(family + "-Regular"));
        return e;
    };
    const JsonValue a = element("A"), b = element("B"), c = element("C"), d = element("D");
    const auto firstA = engine->Resolve(&a);
    engine->Resolve(&b);
    engine->Resolve(&c);
    EXPECT_EQ(engine->CachedFaceCount(), 3u);  // 3 × 16.4 MB fit in 48 MiB
    const std::string key = engine->TextKey(a);
    engine->Resolve(&d);  // the fourth pushes the oldest out
    EXPECT_EQ(engine->CachedFaceCount(), 3u);
    EXPECT_EQ(engine->TextKey(a), key);                  // same count, same keys
    EXPECT_NE(engine->Resolve(&a).get(), firstA.get());  // A was the one evicted

    const JsonValue huge = element("Huge");
    EXPECT_EQ(CatchPralo([&] { engine->Resolve(&huge); }).Code(), "FONT_RESOURCE_LIMIT");
    std::filesystem::remove(big);
}

TEST(TextEngineFamiliesTest, InterIsOfferedFirstAndFacesAddTheShippedOnes) {
    auto fonts = test::DejaVuFonts();
    auto provider = [fonts]() -> std::shared_ptr<FontManager> { return fonts; };
    const auto families = TextEngine::Families(provider);
    ASSERT_FALSE(families.empty());
    EXPECT_EQ(families.front(), "DejaVu Math TeX Gyre");
    EXPECT_NE(std::find(families.begin(), families.end(), "Inter"), families.end());
    EXPECT_TRUE(std::is_sorted(families.begin(), families.end()));
    EXPECT_EQ(std::set<std::string>(families.begin(), families.end()).size(), families.size());

    const auto inter = TextEngine::Faces("Inter", provider);
    const std::vector<std::pair<std::string, std::string>> shipped{
        {"Inter", "Inter-Regular"}, {"Inter", "Inter-Medium"}, {"Inter", "Inter-SemiBold"}};
    EXPECT_EQ(inter, shipped);
    const auto sans = TextEngine::Faces("DejaVu Sans", provider);
    EXPECT_NE(std::find(sans.begin(), sans.end(),
                        std::pair<std::string, std::string>("DejaVu Sans", "DejaVuSans-Bold")),
              sans.end());
}

// Glyph ids, clusters, advances and offsets against hb-shape on the same file, in font
// units (size = units per em), with the language the engine picks for the text.
TEST_F(TextEngineTest, ShapingMatchesHarfBuzzCommandLine) {
    struct Case {
        const char* text;
        const char* font;
        const char* script;
        const char* language;
    };
    const Case cases[] = {
        {"Молоко 3,2% 930 мл", "Inter-Regular.ttf", "Cyrl", "ru"},
        {"Office fiffy AVATAR", "Inter-Regular.ttf", "Latn", "en"},
        {"中文标签价格", "NotoSansCJKsc-Regular.otf", "Hani", "zh-hans"},
        {"カタカナと漢字", "NotoSansCJKsc-Regular.otf", "Kana", "ja"},
    };
    for (const auto& c : cases) {
        const auto text = U(c.text);
        const FontBytes& face = std::string(c.font) == "Inter-Regular.ttf"
                                    ? engine_->RegularFace()
                                    : engine_->FallbackFace();
        const auto ours = engine_->Shape(text, engine_->RegularFace(), nullptr, std::nullopt,
                                         static_cast<float>(face.UnitsPerEm()));
        const auto theirs = test::HbShape(test::ResourcesDir() / c.font, c.text,
                                          TextEngine::LanguageName(TextEngine::LanguageRank(text)));
        ASSERT_EQ(ours.size(), theirs.size()) << c.text;
        for (size_t i = 0; i < ours.size(); ++i) {
            EXPECT_EQ(ours[i].Glyph, theirs[i].glyph) << c.text << " #" << i;
            EXPECT_EQ(ours[i].Cluster, theirs[i].cluster) << c.text << " #" << i;
            EXPECT_EQ(ours[i].AdvanceX, static_cast<float>(theirs[i].ax)) << c.text << " #" << i;
            EXPECT_EQ(ours[i].OffsetX, static_cast<float>(theirs[i].dx)) << c.text << " #" << i;
            EXPECT_EQ(ours[i].OffsetY, static_cast<float>(theirs[i].dy)) << c.text << " #" << i;
            EXPECT_EQ(ours[i].FontHash, face.Digest());
            EXPECT_EQ(ours[i].Script, c.script) << c.text;
            EXPECT_EQ(ours[i].Language, c.language) << c.text;
            EXPECT_EQ(ours[i].Features, "HarfBuzz default features; no overrides");
        }
    }
}

TEST_F(TextEngineTest, MixedTextFallsBackPerGraphemeAndKeepsUtf16Clusters) {
    const auto text = U("Цена 中文 ok");
    const auto glyphs = engine_->Shape(text, engine_->RegularFace(), nullptr, std::nullopt, 10);
    ASSERT_EQ(glyphs.size(), text.size());
    for (size_t i = 0; i < glyphs.size(); ++i) {
        EXPECT_EQ(glyphs[i].Cluster, i);
        const bool cjk = text[i] == u'中' || text[i] == u'文';
        EXPECT_EQ(glyphs[i].FontHash,
                  cjk ? engine_->FallbackFace().Digest() : engine_->RegularFace().Digest())
            << i;
        EXPECT_EQ(glyphs[i].Language, "ru");  // the whole text's rank decides
    }
    EXPECT_EQ(engine_->Shape(u"", engine_->RegularFace(), nullptr, std::nullopt, 10).size(), 0u);
}

TEST_F(TextEngineTest, MissingGlyphsNameTheGraphemeOffset) {
    struct Case {
        std::u16string text;
        const char* detail;
    };
    const Case cases[] = {
        {u"ab\U0001F600", "offset 2"},        // outside the BMP: never passes the unit test
        {u"Цена \u0E01\u0E32", "offset 5"},   // Thai is in neither shipped face
        {u"x\u0301\U00010000y", "offset 2"},  // after a two-unit grapheme
    };
    for (const auto& c : cases) {
        const auto e = CatchPralo(
            [&] { engine_->Shape(c.text, engine_->RegularFace(), nullptr, std::nullopt, 10); });
        EXPECT_EQ(e.Code(), "MISSING_GLYPH");
        EXPECT_EQ(e.Field(), c.detail);
    }
}

TEST_F(TextEngineTest, LanguageRanksAndNames) {
    struct Case {
        std::u16string text;
        int rank;
        const char* name;
    };
    const Case cases[] = {
        {u"", 0, "en"},          {u"Label", 0, "en"},  {u"Молоко", 2, "ru"},
        {u"中文", 1, "zh-Hans"}, {u"한국어", 3, "ko"}, {u"漢字かな", 4, "ja"},
        {u"Цена 中", 2, "ru"},   {u"\u052F", 2, "ru"}, {u"\u2E80", 1, "zh-Hans"},
        {u"\u2E7F", 0, "en"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TextEngine::LanguageRank(c.text), c.rank);
        EXPECT_EQ(TextEngine::LanguageName(TextEngine::LanguageRank(c.text)), c.name);
    }
}

TEST_F(TextEngineTest, MeasureAddsLetterSpacingBetweenGlyphsAndUsesLineHeight) {
    const JsonValue plain = Element("{}");
    const JsonValue spaced = Element(R"({"kerningPt":2})");
    const auto a = engine_->Measure(u"AV", &plain, 12);
    const auto b = engine_->Measure(u"AV", &spaced, 12);
    const auto glyphs = engine_->Shape(u"AV", engine_->RegularFace(), nullptr, std::nullopt, 12);
    ASSERT_EQ(glyphs.size(), 2u);
    EXPECT_DOUBLE_EQ(a.Width, static_cast<double>(glyphs[0].AdvanceX) + glyphs[1].AdvanceX);
    EXPECT_DOUBLE_EQ(b.Width, a.Width + 2);
    const auto empty = engine_->Measure(u"", &spaced, 12);
    EXPECT_EQ(empty.Width, 0);
    const FontMetrics m = engine_->RegularFace().Face().Metrics(12);
    EXPECT_DOUBLE_EQ(empty.Height,
                     static_cast<double>(m.descent) - m.ascent + std::max(m.leading, 0.f));
    EXPECT_GT(empty.Height, 12);
    EXPECT_DOUBLE_EQ(a.Height, empty.Height);
}

// Fitting measures one text at many sizes in turn; each answer must be the one shaping at
// that size and on that element's face gives, also when a run falls back to the CJK face.
TEST(TextEngineMeasureTest, RepeatedMeasuresFollowTheSizeAndTheFace) {
    auto engine = test::MakeEngine(test::DejaVuFonts());
    const JsonValue regular = Element("{}");
    const JsonValue medium = Element(R"({"fontFamily":"Inter","fontName":"Inter-Medium"})");
    const JsonValue sans = Element(R"({"fontFamily":"DejaVu Sans","fontName":"DejaVuSans"})");
    auto shapedWidth = [&](const std::u16string& text, const JsonValue& element, float size) {
        double width = 0;
        for (const auto& g :
             engine->Shape(text, *engine->Resolve(&element), nullptr, std::nullopt, size)) {
            width += g.AdvanceX;
        }
        return width;
    };
    for (const std::u16string& text : {U("ART-58040-17"), U("Цена 中文")}) {
        for (const JsonValue* element : {&regular, &medium, &sans, &regular}) {
            for (float size : {1.0f, 7.3f, 12.0f, 1.0f, 300.0f}) {
                SCOPED_TRACE(Utf8::FromUtf16(text) + " " + JsonWriter::Compact(*element) + " " +
                             std::to_string(size));
                EXPECT_EQ(engine->Measure(text, element, size).Width,
                          shapedWidth(text, *element, size));
            }
            // A fit's measure, taken once for its sizes, gives each what Measure gives.
            const auto measure = engine->Measuring(text, element);
            for (float size : {12.0f, 1.0f, 7.3f, 300.0f}) {
                const TextSize once = engine->Measure(text, element, size);
                EXPECT_EQ(measure(size).Width, once.Width);
                EXPECT_EQ(measure(size).Height, once.Height);
            }
        }
    }
    // Other texts measured meanwhile empty the engine's full cache; a fit under way keeps
    // the shaping it took.
    const auto fit = engine->Measuring(U("ART-58040-17"), &medium);
    const double before = fit(9.5f).Width;
    for (int i = 0; i < 600; ++i) {
        engine->Measure(Utf8::ToUtf16(std::to_string(i)), &sans, 10);
    }
    EXPECT_EQ(fit(9.5f).Width, before);
    EXPECT_EQ(before, shapedWidth(U("ART-58040-17"), medium, 9.5f));
    EXPECT_NE(engine->Measure(u"ART", &regular, 10).Width,
              engine->Measure(u"ART", &medium, 10).Width);
    // A refused text stays refused.
    for (int i = 0; i < 2; ++i) {
        const auto e = CatchPralo([&] { engine->Measure(U("A\U0001F600"), &regular, 10); });
        EXPECT_EQ(e.Code(), "MISSING_GLYPH");
        EXPECT_EQ(e.Field(), "offset 1");
    }
    // A refused letter spacing is refused at the size measured, each time; a text that also
    // lacks a glyph is refused for the glyph.
    const JsonValue spaced = Element(R"({"kerningPt":"wide"})");
    const auto wide = engine->Measuring(U("ART"), &spaced);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(CatchPralo([&] { wide(10); }).Code(), "INVALID_NUMBER");
        EXPECT_EQ(CatchPralo([&] { engine->Measure(U("ART"), &spaced, 10); }).Code(),
                  "INVALID_NUMBER");
        EXPECT_EQ(CatchPralo([&] { engine->Measuring(U("A\U0001F600"), &spaced); }).Code(),
                  "MISSING_GLYPH");
        EXPECT_EQ(CatchPralo([&] { engine->Measure(U("A\U0001F600"), &spaced, 10); }).Code(),
                  "MISSING_GLYPH");
    }
}

TEST_F(TextEngineTest, SafeBreaksAreRunStartsAndSafeClusters) {
    std::set<int32_t> safe;
    const auto glyphs =
        engine_->Shape(u"ab cd", engine_->RegularFace(), &safe, std::string("en"), 10);
    ASSERT_EQ(glyphs.size(), 5u);
    EXPECT_EQ(safe, (std::set<int32_t>{0, 1, 2, 3, 4}));
    // Leading neutral characters are not trusted as break points.
    safe.clear();
    engine_->Shape(u"12 ab", engine_->RegularFace(), &safe, std::string("en"), 10);
    EXPECT_EQ(safe, (std::set<int32_t>{0, 4}));
}

TEST(RecordingBudgetTest, RecordsAndReplaysChargesThroughNestedBudgets) {
    OperationBudget plain;
    RecordingBudget outer(plain);
    RecordingBudget inner(outer);
    inner.Reserve(4096);
    inner.ReplayPath(4);
    const PathPoint two[] = {{0, 0}, {1, 1}};
    inner.Path(two);
    EXPECT_EQ(inner.Charges(), (std::vector<int64_t>{4096, ~int64_t{4}, ~int64_t{2}}));
    EXPECT_EQ(outer.Charges(), inner.Charges());
    EXPECT_EQ(plain.Accounting().Total(), 4096 + (4 * 128 + 256) + (2 * 128 + 256));

    OperationBudget again;
    TextEngine::Replay(inner.Charges(), again);
    EXPECT_EQ(again.Accounting().Total(), plain.Accounting().Total());

    const PathPoint far[] = {{0, 0}, {1e39, 0}};
    OperationBudget fresh;
    EXPECT_EQ(CatchPralo([&] { fresh.Path(far); }).Code(), "RENDER_NUMBER_RANGE");
    EXPECT_EQ(fresh.Accounting().Total(), 0);
    EXPECT_EQ(CatchPralo([&] { fresh.Reserve(OperationAccounting::kCap + 1); }).Code(),
              "OPERATION_STAGING_CAP");
}

TEST_F(TextEngineTest, TextCacheReplaysChargesAndOnlyRemembersRecordedWork) {
    const JsonValue element = Element(R"({"id":"t1","text":"x"})");
    const std::string key = engine_->TextKey(element);
    OperationBudget plain;
    EXPECT_FALSE(engine_->Recall(key, plain).has_value());
    engine_->Remember(key, plain, {}, {}, std::nullopt);  // not recorded: nothing stored
    EXPECT_FALSE(engine_->Recall(key, plain).has_value());

    RecordingBudget recording(plain);
    recording.Reserve(1000);
    recording.ReplayPath(3);
    engine_->Remember(key, recording, {}, {}, InkBox{1, 2, 3, 4});
    OperationBudget later;
    const auto hit = engine_->Recall(key, later);
    ASSERT_TRUE(hit.has_value());
    EXPECT_EQ(hit->Ink, (InkBox{1, 2, 3, 4}));
    EXPECT_EQ(later.Accounting().Total(), 1000 + 3 * 128 + 256);
    EXPECT_FALSE(engine_->Recall(std::nullopt, later).has_value());

    // Remembered again under the same key: the later text is the one recalled, whole.
    RecordingBudget again(plain);
    again.Reserve(10);
    engine_->Remember(key, again, {}, {}, InkBox{5, 6, 7, 8});
    OperationBudget last;
    const auto replaced = engine_->Recall(key, last);
    ASSERT_TRUE(replaced.has_value());
    ASSERT_NE(replaced->Charges, nullptr);
    EXPECT_EQ(replaced->Ink, (InkBox{5, 6, 7, 8}));
    EXPECT_EQ(last.Accounting().Total(), 10);
}

// Full result caches are emptied, not trimmed: texts hold 4,096 entries, layouts 8,192.
// A layout of an empty text under owner id "k<i>": it costs no shaping, and each owner id
// is its own entry.
std::shared_ptr<const TextLayoutResult> EmptyLayout(TextEngine& engine, OperationBudget& budget, int i) {
    return engine.Layout("k" + std::to_string(i), u"", 10, &budget, nullptr, 0, 0, 10, 10, 10);
}

TEST(TextEngineCacheTest, FullResultCachesAreEmptiedBeforeTheNextEntry) {
    auto engine = test::MakeEngine(test::DejaVuFonts());
    OperationBudget plain;
    auto key = [](int i) { return "k" + std::to_string(i); };
    for (int i = 0; i < 4096; ++i) {
        RecordingBudget recording(plain);
        engine->Remember(key(i), recording, {}, {}, std::nullopt);
    }
    EXPECT_TRUE(engine->Recall(key(0), plain).has_value());
    EXPECT_TRUE(engine->Recall(key(4095), plain).has_value());
    {
        RecordingBudget recording(plain);
        engine->Remember(key(4096), recording, {}, {}, std::nullopt);
    }
    EXPECT_FALSE(engine->Recall(key(0), plain).has_value());
    EXPECT_FALSE(engine->Recall(key(4095), plain).has_value());
    EXPECT_TRUE(engine->Recall(key(4096), plain).has_value());

    for (int i = 0; i < 8192; ++i) EmptyLayout(*engine, plain, i);
    EXPECT_EQ(engine->CachedLayoutCount(), 8192u);
    const auto kept = EmptyLayout(*engine, plain, 0);
    EXPECT_EQ(engine->CachedLayoutCount(), 8192u);  // a hit stores nothing
    EmptyLayout(*engine, plain, 8192);
    EXPECT_EQ(engine->CachedLayoutCount(), 1u);
    EXPECT_NE(EmptyLayout(*engine, plain, 0).get(), kept.get());

    // Texts of large outlines empty the cache by their bytes long before its count: every
    // label of a table lays out texts of its own.
    VectorPath outline;
    outline.MoveTo(0, 0);
    for (int p = 1; p < 2000; ++p) outline.LineTo(float(p), float(p % 7));
    const std::vector<ScenePath> paths{ScenePath{"e", "text", SvgPathData(outline), 0, std::nullopt, false}};
    int emptied = -1;
    for (int i = 0; i < 4096 && emptied < 0; ++i) {
        RecordingBudget recording(plain);
        engine->Remember("large" + std::to_string(i), recording, paths, {}, std::nullopt);
        if (!engine->Recall(std::string("large0"), plain)) emptied = i;
    }
    EXPECT_GT(emptied, 8);
    EXPECT_LT(emptied, 1000);
}

// A pool's engine, its caches limited (here to the same texts 4,096 entries, layouts 8,192,
// or their bytes): a full cache keeps what was found again since it last made room, a
// label's fixed texts, and lets the rest go; when everything was found again, everything
// goes.
TEST(TextEngineCacheTest, FullLimitedCachesKeepWhatWasFoundAgain) {
    auto engine = test::MakeEngine(test::DejaVuFonts());
    engine->LimitCaches(8'191, 4'095);
    OperationBudget plain;
    auto key = [](int i) { return "k" + std::to_string(i); };
    auto remember = [&](const std::string& k) {
        RecordingBudget recording(plain);
        engine->Remember(k, recording, {}, {}, std::nullopt);
    };
    for (int i = 0; i < 4096; ++i) remember(key(i));
    EXPECT_TRUE(engine->Recall(key(0), plain).has_value());
    remember(key(4096));
    EXPECT_TRUE(engine->Recall(key(0), plain).has_value());
    EXPECT_FALSE(engine->Recall(key(4095), plain).has_value());
    EXPECT_TRUE(engine->Recall(key(4096), plain).has_value());

    // Every entry found again: the next one empties the cache.
    for (int i = 1; i < 4095; ++i) remember(key(i + 10'000));
    for (int i = 1; i < 4095; ++i) ASSERT_TRUE(engine->Recall(key(i + 10'000), plain).has_value()) << i;
    remember("last");
    EXPECT_FALSE(engine->Recall(key(10'001), plain).has_value());
    EXPECT_TRUE(engine->Recall(std::string("last"), plain).has_value());

    // Layouts: the two found again stay.
    for (int i = 0; i < 8192; ++i) EmptyLayout(*engine, plain, i);
    const auto kept = EmptyLayout(*engine, plain, 0);
    EmptyLayout(*engine, plain, 1);
    EmptyLayout(*engine, plain, 8192);
    EXPECT_EQ(engine->CachedLayoutCount(), 3u);
    EXPECT_EQ(EmptyLayout(*engine, plain, 0).get(), kept.get());
    EmptyLayout(*engine, plain, 2);
    EXPECT_EQ(engine->CachedLayoutCount(), 4u);

    // Texts of large outlines make room by their bytes long before the count: every label
    // of a table lays out texts of its own. The first is let go at the first room made; the
    // second, found again early, at the next.
    VectorPath outline;
    outline.MoveTo(0, 0);
    for (int p = 1; p < 2000; ++p) outline.LineTo(float(p), float(p % 7));
    const std::vector<ScenePath> paths{ScenePath{"e", "text", SvgPathData(outline), 0, std::nullopt, false}};
    for (int i = 0; i < 1000; ++i) {
        RecordingBudget recording(plain);
        engine->Remember("large" + std::to_string(i), recording, paths, {}, std::nullopt);
        if (i == 8) {
            EXPECT_TRUE(engine->Recall(std::string("large1"), plain).has_value());
        }
    }
    EXPECT_FALSE(engine->Recall(std::string("large0"), plain).has_value());
    EXPECT_FALSE(engine->Recall(std::string("large1"), plain).has_value());
    EXPECT_TRUE(engine->Recall(std::string("large999"), plain).has_value());
}

// The engine's pictures go through its picture cache (render/raster), tested there: here
// only that the engine keeps one and releases it with itself.
TEST(TextEnginePictureTest, EngineHoldsItsPicturesUntilItGoes) {
    auto engine = test::MakeEngine(test::DejaVuFonts());
    OperationBudget budget;
    Bitmap bmp(4, 4, true);
    bmp.Clear(0xFF336699u);
    JsonValue e = JsonValue::MakeObject();
    e.Set("kind", JsonValue::String("image"));
    e.Set("imageBase64", JsonValue::String(Base64::Encode(ImageEncoder::Png(bmp.View(), true))));
    e.Set("imageMime", JsonValue::String("image/png"));
    auto asset = engine->Raster(e, budget);
    EXPECT_EQ(asset->ReferenceCount(), 2);  // the cache's and ours
    EXPECT_EQ(engine->CachedPictureCount(), 1u);
    auto again = engine->Raster(e, budget);
    EXPECT_EQ(again.get(), asset.get());
    again->Dispose();
    asset->Dispose();
    engine.reset();
    EXPECT_TRUE(asset->IsReleased());
}

}  // namespace
}  // namespace daduz
