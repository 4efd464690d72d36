#include <gtest/gtest.h>

#include <cmath>

#include "core/base/Errors.h"
#include "render/TextTestSupport.h"
#include "render/budget/RecordingBudget.h"
#include "render/geometry/Affine.h"
#include "render/geometry/PathOps.h"
#include "render/geometry/RenderNumbers.h"

namespace daduz {
namespace {

using test::Element;
using test::U;

class TextLayoutTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { engine_ = &test::SharedEngine(); }
    // Width of a text on the regular face at 10 pt, as layout sums it.
    static float Width(std::u16string_view text) {
        double sum = 0;
        for (const auto& g :
             engine_->Shape(text, engine_->RegularFace(), nullptr, std::nullopt, 10)) {
            sum += g.AdvanceX;
        }
        return static_cast<float>(sum);
    }
    static TextLayoutResult Lay(std::u16string_view text, const JsonValue* element, float width,
                                float height = 500, int32_t limit = TextEngine::kGlyphLimit) {
        OperationBudget budget;
        return engine_->LayoutNow("e1", text, limit, budget, element, 0, 0, width, height, 10);
    }
    static TextEngine* engine_;
};
TextEngine* TextLayoutTest::engine_ = nullptr;

template <class F>
std::string CodeOf(F&& f) {
    try {
        f();
    } catch (const PraloError& e) {
        return e.Code();
    }
    return "none";
}

TEST_F(TextLayoutTest, LineEnds) {
    struct Case {
        std::u16string text;
        std::u16string fitsPrefix;  // frame width: this prefix plus a hair; empty: wide frame
        const char* element;
        std::vector<int32_t> ends;
    };
    const Case cases[] = {
        {u"", u"", "{}", {}},
        {u"a\n", u"", "{}", {1}},
        {u"\n\n", u"", "{}", {0, 1}},
        {u"a\r\nb", u"", "{}", {1, 4}},
        {u"ab\rc\n\nd", u"", "{}", {2, 4, 5, 7}},
        // A line broken at a space keeps it; the next line starts after it.
        {u"aaa bbb ccc", u"aaa bbb ", "{}", {8, 11}},
        {u"aaa bbb ccc", u"aaa bb", "{}", {4, 8, 11}},
        // No break opportunity: breaks before the first grapheme that overflows.
        {u"abcdefgh", u"abc", "{}", {3, 6, 8}},
        // A grapheme wider than the frame still makes a line of its own.
        {u"WW", u"", R"({"probe":"narrow"})", {1, 2}},
        // Combining marks stay with their base letter.
        {u"e\u0301e\u0301e\u0301", u"e\u0301", "{}", {2, 4, 6}},
        // CJK breaks after any character.
        {u"中文标签", u"中文", "{}", {2, 4}},
        {u"aaa bbb ccc", u"aaa", R"({"wraps":false})", {11}},
        {u"aaa bbb\nccc", u"aaa", R"({"wraps":false})", {7, 11}},
    };
    for (const auto& c : cases) {
        const JsonValue element = Element(c.element);
        float width = 10000;
        if (element.Find("probe") != nullptr) {
            width = 1;
        } else if (!c.fitsPrefix.empty()) {
            width = Width(c.fitsPrefix) + 0.01f;
        }
        const auto r = Lay(c.text, &element, width);
        EXPECT_EQ(r.LineEnds, c.ends) << Utf8::FromUtf16(c.text);
    }
    const auto empty = Lay(u"", nullptr, 100);
    EXPECT_TRUE(empty.Paths.empty());
    EXPECT_TRUE(empty.Glyphs.empty());
}

TEST_F(TextLayoutTest, HorizontalAlignmentPlacesTheLineStart) {
    const float w = 200;
    const float line = Width(u"Цена 99");
    struct Case {
        const char* element;
        float start;
    };
    const Case cases[] = {
        {"{}", 0},
        {R"({"horizontalAlignment":"center"})", (w - line) * 0.5f},
        {R"({"horizontalAlignment":"right"})", w - line},
        {R"({"horizontalAlignment":"sideways"})", 0},
        {R"({"horizontalAlignment":"justify"})", 0},  // a last line is not stretched
    };
    for (const auto& c : cases) {
        const JsonValue element = Element(c.element);
        const auto r = Lay(u"Цена 99", &element, w);
        ASSERT_EQ(r.Glyphs.size(), 7u);
        EXPECT_FLOAT_EQ(r.Glyphs[0].X, c.start) << c.element;
        EXPECT_FLOAT_EQ(r.Glyphs[6].X + r.Glyphs[6].AdvanceX, c.start + line) << c.element;
    }
    // A line broken at a space keeps it, and right alignment counts it in the line's width.
    const JsonValue right = Element(R"({"horizontalAlignment":"right"})");
    const float first = Width(u"Цена ");
    const auto wrapped = Lay(u"Цена 99", &right, first + 1);
    ASSERT_EQ(wrapped.LineEnds, (std::vector<int32_t>{5, 7}));
    EXPECT_FLOAT_EQ(wrapped.Glyphs[0].X, 1);
    EXPECT_FLOAT_EQ(wrapped.Glyphs[4].X + wrapped.Glyphs[4].AdvanceX, first + 1);
}

TEST_F(TextLayoutTest, JustifyStretchesOnlyWrappedLinesWithSpaces) {
    const JsonValue element = Element(R"({"horizontalAlignment":"justify"})");
    const std::u16string text = u"aa bb cc dd";
    const float width = Width(u"aa bb cc ") + 5;
    const auto r = Lay(text, &element, width);
    ASSERT_EQ(r.LineEnds, (std::vector<int32_t>{9, 11}));
    // First line: "aa bb cc " has three spaces sharing the slack; its last glyph (the
    // trailing space) ends at the frame's right edge.
    const auto& last = r.Glyphs[8];
    EXPECT_NEAR(last.X + last.AdvanceX + (width - Width(u"aa bb cc ")) / 3, width, 1e-3);
    EXPECT_NEAR(r.Glyphs[3].X, Width(u"aa ") + (width - Width(u"aa bb cc ")) / 3, 1e-3);
    // The last line stays at the left.
    EXPECT_FLOAT_EQ(r.Glyphs[9].X, 0);
}

TEST_F(TextLayoutTest, LetterSpacingFallsBetweenClusters) {
    const JsonValue spaced = Element(R"({"kerningPt":3})");
    const auto r = Lay(u"abc", &spaced, 1000);
    ASSERT_EQ(r.Glyphs.size(), 3u);
    const float a = Width(u"a"), ab = Width(u"ab");
    EXPECT_FLOAT_EQ(r.Glyphs[1].X, a + 3);
    EXPECT_FLOAT_EQ(r.Glyphs[2].X, ab + 6);
    EXPECT_FLOAT_EQ(r.Glyphs[2].AdvanceX, Width(u"abc") - ab);  // none after the last
    // Breaking counts the spacing exactly as placing does: "ab" plus one gap fits.
    EXPECT_EQ(Lay(u"abc", &spaced, ab + 3 + 0.01f).LineEnds, (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(Lay(u"abc", &spaced, ab + 2.99f).LineEnds.at(0), 1);
}

TEST_F(TextLayoutTest, VerticalPlacementUsesTheBlockOfLines) {
    // The line break has no glyph in Inter, so the fallback face's extent counts too.
    const FontMetrics m = engine_->RegularFace().Face().Metrics(10);
    const FontMetrics f = engine_->FallbackFace().Face().Metrics(10);
    const float A = std::min(m.ascent, f.ascent);
    const float E = std::max(m.descent, f.descent) - A;
    const float pitch = std::max(12.0f, E + std::max(m.leading, 0.0f)) + 2;
    const float block = pitch + E;  // two lines
    struct Case {
        const char* element;
        float firstBaseline;
    };
    const Case cases[] = {
        {R"({"lineSpacing":2})", -A},
        {R"({"lineSpacing":2,"verticalAlignment":"middle"})", -A + (100 - block) * 0.5f},
        {R"({"lineSpacing":2,"verticalAlignment":"bottom"})", -A + 100 - block},
    };
    for (const auto& c : cases) {
        const JsonValue element = Element(c.element);
        const auto r = Lay(u"a\nb", &element, 100, 100);
        ASSERT_EQ(r.Glyphs.size(), 2u);
        EXPECT_NEAR(r.Glyphs[0].Y, c.firstBaseline, 1e-4) << c.element;
        EXPECT_NEAR(r.Glyphs[1].Y - r.Glyphs[0].Y, pitch, 1e-4) << c.element;
        EXPECT_EQ(r.Glyphs[1].Cluster, 2u);
    }
    // The block and the first baseline are single-precision sums, step by step, as every
    // other coordinate of a layout: frames at these heights round differently in double.
    {
        const JsonValue bottom = Element(R"({"verticalAlignment":"bottom"})");
        const FontMetrics i = engine_->RegularFace().Face().Metrics(10);
        const float e = i.descent - i.ascent;
        const float p = std::max(12.0f, e + std::max(i.leading, 0.0f));
        int differs = 0;
        for (int k = 1; k <= 40; ++k) {
            const float frameY = 0.37f * static_cast<float>(k);
            const float frameH = 100 + 0.13f * static_cast<float>(k);
            const float b = 2.0f * p + e;  // three lines
            const float t = frameH - b;
            const float expected = (frameY - i.ascent) + t;
            differs += expected != static_cast<float>(static_cast<double>(frameY) - i.ascent +
                                                      static_cast<double>(frameH) - (2.0 * p + e));
            OperationBudget budget;
            const auto r = engine_->LayoutNow("e1", u"ab cd ef", 100, budget, &bottom, 0, frameY,
                                              Width(u"ab "), frameH, 10);
            ASSERT_EQ(r.LineEnds, (std::vector<int32_t>{3, 6, 8}));
            EXPECT_EQ(r.Glyphs[0].Y, expected) << k;
        }
        EXPECT_GT(differs, 0);
    }
    // A single line on Inter alone keeps Inter's own ascent.
    EXPECT_NEAR(Lay(u"ab", nullptr, 100, 100).Glyphs[0].Y, -m.ascent, 1e-4);
    EXPECT_NEAR(Lay(u"a中", nullptr, 100, 100).Glyphs[0].Y, -A, 1e-4);
}

TEST_F(TextLayoutTest, OutlinesAreCutAtTheFrameButGlyphRecordsStay) {
    const JsonValue element = Element(R"({"wraps":false})");
    const float cut = Width(u"HH") + Width(u"H") * 0.5f;  // through the third H
    const auto r = Lay(u"HHHHH", &element, cut, 50);
    EXPECT_EQ(r.Glyphs.size(), 5u);
    ASSERT_EQ(r.Paths.size(), 3u);  // two whole letters and a cut one; none beyond
    for (const auto& p : r.Paths) {
        EXPECT_EQ(p.ElementId, "e1");
        EXPECT_EQ(p.Kind, "glyph");
        EXPECT_EQ(p.StrokeWidth, 0);
        const auto outline = VectorPath::FromSvg(p.Svg);
        ASSERT_TRUE(outline.has_value()) << p.Svg;
        const auto b = outline->TightBounds();
        EXPECT_LE(b.Right, cut + 1e-4);
        EXPECT_GE(b.Top, 0);
    }
    const auto third = VectorPath::FromSvg(r.Paths[2].Svg)->TightBounds();
    EXPECT_NEAR(third.Right, cut, 1e-3);
}

// A line that overflows the frame's bottom is cut there, glyph by glyph, as the area
// operation cuts it in place; the same glyph cut at the same height is the same outline
// wherever the line puts it, also when laid out again, and another height cuts anew.
TEST_F(TextLayoutTest, AnOverflowingLineIsCutAtTheFrameBottomWhereverItsGlyphsStand) {
    const JsonValue element = Element(R"({"wraps":false})");
    const Typeface& face = engine_->RegularFace().Face();
    const float baseline = -face.Metrics(10).ascent;
    // Through the letters above the baseline, at two heights, the first again at the end.
    for (const float lift : {3.0f, 5.0f, 3.0f}) {
        SCOPED_TRACE(lift);
        const float bottom = baseline - lift;
        OperationBudget budget;
        const auto r = engine_->LayoutNow("e1", u"HaH", 10, budget, &element, 7, 0, 100, bottom, 10);
        ASSERT_EQ(r.Glyphs.size(), 3u);
        ASSERT_EQ(r.Paths.size(), 3u);
        std::vector<VectorPath> cut;
        for (size_t i = 0; i < 3; ++i) {
            cut.push_back(*VectorPath::FromSvg(r.Paths[i].Svg));
            const auto& g = r.Glyphs[i];
            VectorPath frame;
            frame.AddRect({7, 0, 107, bottom});
            const VectorPath placed = face.Outline(g.Glyph, 10, false, 0).Transformed(Affine::Translate(g.X, g.Y));
            const RectF want = PathOps::Intersect(placed, frame).TightBounds();
            const RectF got = cut.back().TightBounds();
            EXPECT_NEAR(got.Left, want.Left, 1e-3);
            EXPECT_NEAR(got.Right, want.Right, 1e-3);
            EXPECT_NEAR(got.Top, want.Top, 1e-3);
            EXPECT_NEAR(got.Bottom, want.Bottom, 1e-3);
            EXPECT_LE(got.Bottom, bottom + 1e-4);
        }
        // The two H: one outline, moved by the pen's distance.
        const float shift = r.Glyphs[2].X - r.Glyphs[0].X;
        ASSERT_EQ(cut[0].Points().size(), cut[2].Points().size());
        for (size_t k = 0; k < cut[0].Points().size(); ++k) {
            EXPECT_NEAR(cut[2].Points()[k].X - cut[0].Points()[k].X, shift, 1e-3);
            EXPECT_NEAR(cut[2].Points()[k].Y, cut[0].Points()[k].Y, 1e-4);
        }
    }
}

// Whether an outline is clipped and charged is decided on the box of its points, control
// points included: a frame edge between that box and the ink charges the path and draws
// nothing.
TEST_F(TextLayoutTest, AnOutlineIsTestedAgainstTheFrameByItsPointBox) {
    const Typeface& face = engine_->RegularFace().Face();
    const VectorPath nine = face.Outline(face.GlyphFor(U'9'), 10, false, 0);
    float pointTop = 0;
    for (const PointF& p : nine.Points()) {
        pointTop = std::min(pointTop, p.Y);
    }
    const float inkTop = nine.TightBounds().Top;
    ASSERT_LT(pointTop + 0.01f, inkTop);  // the top arc's control point stands above it
    const float baseline = -face.Metrics(10).ascent;
    OperationBudget budget;
    const auto r = engine_->LayoutNow("e1", u"9", 10, budget, nullptr, 0, 0, 100,
                                      baseline + (pointTop + inkTop) / 2, 10);
    EXPECT_TRUE(r.Paths.empty());
    ASSERT_EQ(r.Glyphs.size(), 1u);
    EXPECT_EQ(budget.Accounting().Total(), 4096 + nine.PointCount() * 128 + 256);
}

TEST_F(TextLayoutTest, GlyphLimitCountsGlyphsOutsideTheFrameToo) {
    const JsonValue element = Element(R"({"wraps":false})");
    EXPECT_EQ(CodeOf([&] { Lay(u"abcdefghijk", &element, 5, 50, 10); }), "GLYPH_LIMIT");
    EXPECT_EQ(Lay(u"abcdefghij", &element, 5, 50, 10).Glyphs.size(), 10u);
    EXPECT_EQ(CodeOf([&] { Lay(u"a", nullptr, 5, 50, TextEngine::kGlyphLimit + 1); }),
              "GLYPH_LIMIT");
    OperationBudget budget;
    EXPECT_EQ(CodeOf([&] {
                  engine_->LayoutNow("e", u"a", 10, budget, nullptr, 3e38f, 0, 3e38f, 10, 10);
              }),
              "RENDER_NUMBER_RANGE");
}

TEST_F(TextLayoutTest, UnderlineAndStrikeThroughBars) {
    const JsonValue both = Element(R"({"underline":true,"strikethrough":true})");
    const auto r = Lay(u"Tt\n\nx", &both, 200, 200);
    std::vector<RectF> bars;
    for (const auto& p : r.Paths) {
        if (p.Kind == "decoration") {
            EXPECT_FALSE(p.EvenOdd);
            bars.push_back(VectorPath::FromSvg(p.Svg)->TightBounds());
        }
    }
    // Two bars per non-empty line; the empty middle line draws none.
    ASSERT_EQ(bars.size(), 4u);
    const FontMetrics m = engine_->RegularFace().Face().Metrics(10);
    const float baseline = r.Glyphs[0].Y;
    EXPECT_NEAR(bars[0].Top, baseline + m.underlinePosition, 1e-4);
    EXPECT_NEAR(bars[0].Bottom - bars[0].Top, std::max(m.underlineThickness, 0.1f), 1e-4);
    EXPECT_NEAR(bars[0].Right, Width(u"Tt"), 1e-4);
    EXPECT_LT(bars[1].Top, bars[0].Top);  // strike-through sits above the underline
    // At 1 pt the face's bars are thinner than 0.1 pt: they are drawn 0.1 pt thick.
    {
        const FontMetrics small = engine_->RegularFace().Face().Metrics(1);
        ASSERT_LT(small.underlineThickness, 0.1f);
        ASSERT_LT(small.strikeoutThickness, 0.1f);
        OperationBudget budget;
        const auto tiny = engine_->LayoutNow("e1", u"Tt", 100, budget, &both, 0, 0, 50, 50, 1);
        std::vector<RectF> thin;
        for (const auto& p : tiny.Paths) {
            if (p.Kind == "decoration") {
                thin.push_back(VectorPath::FromSvg(p.Svg)->TightBounds());
            }
        }
        ASSERT_EQ(thin.size(), 2u);
        for (const auto& bar : thin) {
            EXPECT_NEAR(bar.Bottom - bar.Top, 0.1f, 1e-5);
        }
        EXPECT_NEAR(thin[0].Top, tiny.Glyphs[0].Y + small.underlinePosition, 1e-5);
        EXPECT_NEAR(thin[1].Top, tiny.Glyphs[0].Y + small.strikeoutPosition, 1e-5);
    }
    // Bars are cut at the frame.
    const JsonValue under = Element(R"({"underline":true})");
    const auto cut = Lay(u"Long text", &under, 20, 200);
    for (const auto& p : cut.Paths) {
        if (p.Kind == "decoration") {
            EXPECT_LE(VectorPath::FromSvg(p.Svg)->TightBounds().Right, 20);
        }
    }
}

TEST_F(TextLayoutTest, SyntheticBoldAndSlantOnlyWhereTheFaceLacksThem) {
    auto boundsOf = [&](const char* json) {
        const JsonValue element = Element(json);
        const auto r = Lay(u"l", &element, 100, 100);
        EXPECT_EQ(r.Paths.size(), 1u) << json;
        return VectorPath::FromSvg(r.Paths.at(0).Svg)->TightBounds();
    };
    const auto plain = boundsOf("{}");
    const auto bold = boundsOf(R"({"bold":true})");
    const auto italic = boundsOf(R"({"italic":true})");
    EXPECT_GT(bold.Right - bold.Left, plain.Right - plain.Left + 0.3f);
    EXPECT_GT(italic.Right, plain.Right + 1);  // leans right at the top
    EXPECT_NEAR(italic.Bottom, plain.Bottom, 1e-3);

    // DejaVu Sans resolves to its own bold and oblique faces: no second emboldening or slant.
    const auto face = boundsOf(R"({"fontFamily":"DejaVu Sans","fontName":"DejaVuSans-Bold"})");
    const auto again =
        boundsOf(R"({"fontFamily":"DejaVu Sans","fontName":"DejaVuSans-Bold","bold":true})");
    EXPECT_FLOAT_EQ(again.Right - again.Left, face.Right - face.Left);
    const auto oblique =
        boundsOf(R"({"fontFamily":"DejaVu Sans","fontName":"DejaVuSans-Oblique"})");
    const auto slanted =
        boundsOf(R"({"fontFamily":"DejaVu Sans","fontName":"DejaVuSans","italic":true})");
    EXPECT_FLOAT_EQ(slanted.Right, oblique.Right);
}

TEST_F(TextLayoutTest, LayoutCacheReplaysTheRecordedCharges) {
    auto engine = test::MakeEngine(test::DejaVuFonts());
    OperationBudget first;
    const auto a = engine->Layout("e1", u"Молоко 1 л", 100000, &first, nullptr, 0, 0, 100, 50, 10);
    OperationBudget second;
    const auto b = engine->Layout("e1", u"Молоко 1 л", 100000, &second, nullptr, 0, 0, 100, 50, 10);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_GT(first.Accounting().Total(), 10 * 4096);
    EXPECT_EQ(second.Accounting().Total(), first.Accounting().Total());
    EXPECT_EQ(engine->CachedLayoutCount(), 1u);
    // Another frame is another entry; a failed layout stores nothing.
    engine->Layout("e1", u"Молоко 1 л", 100000, nullptr, nullptr, 0, 0, 101, 50, 10);
    EXPECT_EQ(engine->CachedLayoutCount(), 2u);
    EXPECT_EQ(CodeOf([&] { engine->Layout("e1", u"😀", 100000, nullptr, nullptr, 0, 0, 1, 1, 10); }),
              "MISSING_GLYPH");
    EXPECT_EQ(engine->CachedLayoutCount(), 2u);
    // Loading a face changes the keys: the same layout is computed again.
    const JsonValue medium = Element(R"({"fontFamily":"Inter","fontName":"Inter-Medium"})");
    engine->Resolve(&medium);
    const auto c = engine->Layout("e1", u"Молоко 1 л", 100000, nullptr, nullptr, 0, 0, 100, 50, 10);
    EXPECT_NE(c.get(), a.get());
    EXPECT_EQ(c->Glyphs, a->Glyphs);
}

TEST_F(TextLayoutTest, FitMetricsGiveSafePrefixWidths) {
    const auto m = engine_->FitMetrics(u"ab cd", engine_->RegularFace(), 0, 10, 1);
    ASSERT_EQ(m.count(5), 1u);
    EXPECT_FLOAT_EQ(m.at(5), Width(u"ab cd") + 4);
    EXPECT_FLOAT_EQ(m.at(3), Width(u"ab ") + 2);  // spacing after every cluster but the last
    EXPECT_EQ(m.count(0), 0u);
}

// A line that its breaking window shaped whole takes the window's glyphs instead of being
// shaped again: each line still has the glyphs its own text shaped alone has, in every
// language, with letter spacing, past the window's first 64 clusters and across breaks.
TEST_F(TextLayoutTest, EachLineHasTheGlyphsOfItsTextShapedAlone) {
    struct Case {
        std::u16string text;
        const char* element;
        float width;
    };
    const std::u16string longLine(150, u'ж');
    const Case cases[] = {
        {u"Товар 123 000123", "{}", 1000},
        {u"Товар 123 000123", R"({"kerningPt":1.5})", 1000},
        {u"Футболка хлопковая мужская, размер XL, цвет тёмно-синий", "{}", 60},
        {U("Цена 中文 и ещё"), "{}", 1000},
        {U("日本語のテキストと English"), R"({"horizontalAlignment":"justify"})", 50},
        {u"Строка\nвторая\r\nтретья", R"({"wraps":false})", 1000},
        {u"AV To Wa " + longLine + u" ffi", "{}", 5000},
        {u"AV To Wa " + longLine + u" ffi", "{}", 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8::FromUtf16(c.text) + " " + c.element + " " + std::to_string(c.width));
        const JsonValue element = Element(c.element);
        const auto face = engine_->Resolve(&element);
        const JsonValue* kerning = element.Find("kerningPt");
        const float spacing = kerning ? static_cast<float>(kerning->ToDouble().value_or(0)) : 0;
        const auto r = Lay(c.text, &element, c.width);
        ASSERT_FALSE(r.LineEnds.empty());
        size_t at = 0, start = 0;
        for (const int32_t stop : r.LineEnds) {
            const std::u16string_view line =
                std::u16string_view(c.text).substr(start, size_t(stop) - start);
            auto alone = engine_->Shape(line, *face, nullptr, std::nullopt, 10);
            for (size_t k = 0; k + 1 < alone.size(); ++k) {
                if (alone[k + 1].Cluster != alone[k].Cluster) {
                    alone[k].AdvanceX = RenderNumbers::Single(double(alone[k].AdvanceX) + spacing);
                }
            }
            ASSERT_LE(at + alone.size(), r.Glyphs.size());
            for (const GlyphRecord& g : alone) {
                const GlyphRecord& laid = r.Glyphs[at++];
                EXPECT_EQ(laid.Glyph, g.Glyph);
                EXPECT_EQ(laid.Cluster, start + g.Cluster);
                EXPECT_EQ(laid.AdvanceX, g.AdvanceX);
                EXPECT_EQ(laid.FontHash, g.FontHash);
                EXPECT_EQ(laid.Language, g.Language);
            }
            // The next line begins after a hard break, right at a soft one.
            start = size_t(stop);
            if (start < c.text.size() && c.text[start] == u'\r') ++start;
            if (start < c.text.size() && c.text[start] == u'\n') ++start;
        }
        EXPECT_EQ(at, r.Glyphs.size());
    }
}

}  // namespace
}  // namespace daduz
