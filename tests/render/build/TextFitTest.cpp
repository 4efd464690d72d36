// Text frames fitted to their texts on the program's text shaper.
#include "render/text/TextFit.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/base/Utf8.h"
#include "core/json/ValueRules.h"
#include "render/SceneBuildSupport.h"
#include "render/text/TextEngine.h"

namespace daduz {
namespace {

// Millimetres in a point, 25.4 / 72. The text engine measures in points, while frames are in
// millimetres.
constexpr double kPtMm = 0.35277777777777775;

class TextFitTest : public ::testing::Test {
  protected:
    // Bold and rotation are reset so that the measured widths belong to plain text and the frames
    // are upright unless a test turns them.
    void SetUp() override {
        doc_ = test::ReadLabel("labels/text.qx");
        text_ = test::At(doc_, 0);
        text_.Set("bold", JsonValue::Bool(false));
        text_.Set("rotation", JsonValue::Number(0));
    }
    // Sets the fields that decide a fit, so the values in the label file do not matter for them.
    // The null line spacing selects the default pitch, which is 1.2 times the size unless the
    // font's own height is greater.
    JsonValue Text(std::string text, double w, double h, double size = 10) {
        JsonValue e = text_;
        e.Set("text", JsonValue::String(std::move(text)));
        e.Set("xMM", JsonValue::Number(10));
        e.Set("yMM", JsonValue::Number(10));
        e.Set("widthMM", JsonValue::Number(w));
        e.Set("heightMM", JsonValue::Number(h));
        e.Set("fontSizePt", JsonValue::Number(size));
        e.Set("lineSpacing", JsonValue::Null());
        e.Set("horizontalAlignment", JsonValue::String("left"));
        e.Set("verticalAlignment", JsonValue::String("top"));
        return e;
    }
    JsonValue With(std::vector<JsonValue> elements) {
        JsonValue doc = doc_;
        doc.Set("elements", JsonValue::MakeArray(std::move(elements)));
        return doc;
    }
    // The bare width of one unbroken line in millimetres, at the element's own size. The 0.6 mm
    // that a frame adds is not in it.
    double Width(const JsonValue& e, std::string_view line) {
        return test::Shaper()
                   .Engine()
                   .Measure(Utf8::ToUtf16(line), &e, float(ValueRules::N(e, "fontSizePt")))
                   .Width *
               kPtMm;
    }
    // Unlike Width this returns points, because the expected row pitch compares it with a pitch in
    // points before converting.
    double Hg(const JsonValue& e) {
        return test::Shaper()
            .Engine()
            .Measure(u"Hg", &e, float(ValueRules::N(e, "fontSizePt")))
            .Height;
    }
    static double Round2(double v) { return std::round(v * 100) / 100; }

    JsonValue doc_;
    JsonValue text_;
};

TEST_F(TextFitTest, SizeCountsRowsAndAllowances) {
    const JsonValue e = Text("", 30, 10);
    const double hg = Hg(e);
    // Two short lines, one of them empty in the middle: three rows.
    const auto three = TextFit::Size(test::Shaper(), e, u"Сыр\r\n\rМасло", 100);
    // Three rows make two pitches and one row height, not three pitches. At 10 pt the pitch is 12
    // pt or the height of Hg, whichever is greater, and 0.3 mm is added for the frame.
    EXPECT_DOUBLE_EQ(three.Height, Round2(std::max(12.0, hg) * kPtMm * 2 + hg * kPtMm + 0.3));
    EXPECT_DOUBLE_EQ(three.Width, Round2(std::max(Width(e, "Сыр"), Width(e, "Масло")) + 0.6));
    // A line exactly as wide as the room is one row; a hair wider makes two.
    const double line = Width(e, "Молоко");
    // The room includes the 0.6 mm allowance, so this leaves exactly the width of the line. The
    // next call takes a millionth of a millimetre away, and the text must then wrap.
    const auto fits = TextFit::Size(test::Shaper(), e, u"Молоко", line + 0.6);
    const auto wraps = TextFit::Size(test::Shaper(), e, u"Молоко", line + 0.6 - 1e-6);
    EXPECT_DOUBLE_EQ(fits.Height, Round2(hg * kPtMm + 0.3));
    EXPECT_GT(wraps.Height, fits.Height);
    // Never below 1 mm.
    JsonValue tiny = Text("", 30, 10, 1);
    // Empty text has no width, so the sum would be the 0.6 mm allowance. The lower limit lifts it
    // to 1.
    const auto small = TextFit::Size(test::Shaper(), tiny, u"", 100);
    EXPECT_EQ(small.Width, 1);
    EXPECT_EQ(small.Height, 1);
}

TEST_F(TextFitTest, CutAndPastEdge) {
    EXPECT_FALSE(TextFit::Cut(Text("Цена", 30, 10), test::Shaper()));
    EXPECT_TRUE(TextFit::Cut(Text("Очень длинная цена товара", 10, 10), test::Shaper()));
    EXPECT_FALSE(TextFit::Cut(Text("   ", 1, 1), test::Shaper())) << "not shown";
    const JsonValue& label = *doc_.Find("daduz");  // 58 × 40 mm
    JsonValue near = Text("Цена", 30, 10);
    // The frame now runs from 50 to 80 mm on a label 58 mm wide. The one in the last check ends at
    // 40 mm and passes.
    near.Set("xMM", JsonValue::Number(50));
    EXPECT_TRUE(TextFit::PastEdge(near, label, test::Shaper()));
    near.Set("rotation", JsonValue::Number(90));
    EXPECT_FALSE(TextFit::PastEdge(near, label, test::Shaper())) << "turned texts are not tested";
    EXPECT_FALSE(TextFit::PastEdge(Text("Цена", 30, 10), label, test::Shaper()));
}

struct GrowCase {
    const char* horizontal;
    const char* vertical;
    // In degrees. A turned frame does not follow its alignment: the last case below is aligned
    // left, yet shares its growth evenly.
    double rotation;
    // 0 keeps the left edge in place, 1 the right edge and 0.5 the centre. A frame growing from 10
    // to 30 mm at x = 10 with a share of 0.5 moves to x = 0.
    double dxShare;  // of the growth the frame moves left
};

class TextFitGrowth : public TextFitTest, public ::testing::WithParamInterface<GrowCase> {};

TEST_P(TextFitGrowth, AutoFramesGrowFromTheirAnchor) {
    const GrowCase& c = GetParam();
    JsonValue e = Text("Сыр «Российский» 50 %", 10, 3);
    e.Set("frameAuto", JsonValue::Bool(true));
    e.Set("horizontalAlignment", JsonValue::String(c.horizontal));
    e.Set("verticalAlignment", JsonValue::String(c.vertical));
    e.Set("rotation", JsonValue::Number(c.rotation));
    // The second text has no automatic frame set by the test and ample room, so it stands beside
    // the growing one without needing a change.
    const JsonValue doc = With({e, Text("Без рамки", 40, 10)});
    const auto grown = TextFit::GrowAuto(doc, &test::Shaper());
    ASSERT_TRUE(grown.has_value());
    const JsonValue& g = (*grown->Find("elements"))[0];
    // A room of 10,000 mm keeps the line from wrapping, so this is the size of the text in one
    // row.
    const auto need =
        TextFit::Size(test::Shaper(), e, Utf8::ToUtf16(ValueRules::S(e, "text")), 10000);
    EXPECT_EQ(ValueRules::N(g, "widthMM"), need.Width);
    // Growing never lowers a frame: a need below the original 3 mm leaves the height as it is.
    EXPECT_EQ(ValueRules::N(g, "heightMM"), std::max(need.Height, 3.0));
    EXPECT_NEAR(ValueRules::N(g, "xMM"), Round2(10 - (need.Width - 10) * c.dxShare), 1e-9);
    EXPECT_EQ(ValueRules::N((*doc.Find("elements"))[0], "widthMM"), 10) << "the input is kept";
    // Grown once, nothing is cut any more.
    EXPECT_FALSE(TextFit::GrowAuto(*grown, &test::Shaper()).has_value());
}

INSTANTIATE_TEST_SUITE_P(Anchors, TextFitGrowth,
                         ::testing::Values(GrowCase{"left", "top", 0, 0},
                                           GrowCase{"right", "bottom", 0, 1},
                                           GrowCase{"center", "middle", 0, 0.5},
                                           GrowCase{"left", "top", 15, 0.5}));

// An empty result means that nothing changed, so callers keep the document they have. It is also
// the answer when there is no shaper to measure with.
TEST_F(TextFitTest, NothingToFitKeepsTheDocument) {
    const JsonValue doc = With({Text("Цена", 30, 10)});
    EXPECT_FALSE(TextFit::GrowAuto(doc, &test::Shaper()).has_value());
    EXPECT_FALSE(TextFit::ShrinkFixed(doc, &test::Shaper()).has_value());
    JsonValue cut = Text("Очень длинная цена товара", 10, 3);
    cut.Set("frameAuto", JsonValue::Bool(true));
    EXPECT_FALSE(TextFit::GrowAuto(With({cut}), nullptr).has_value()) << "no shaper";
    // A text past the layout's glyph limit cannot be drawn in any frame: it is cut, and no
    // frame grows to it (measuring it all took gigabytes).
    JsonValue huge = Text(std::string(TextEngine::kGlyphLimit + 1, 'x'), 10, 3);
    huge.Set("frameAuto", JsonValue::Bool(true));
    huge.Set("wraps", JsonValue::Bool(false));
    EXPECT_TRUE(TextFit::Cut(huge, test::Shaper()));
    EXPECT_FALSE(TextFit::GrowAuto(With({huge}), &test::Shaper()).has_value());
}

TEST_F(TextFitTest, ShrinkToFitFindsTheLargestHalfPointThatFits) {
    JsonValue e = Text("Изготовитель: ООО «Ферма»", 40, 8, 10);
    e.Set("shrinkToFit", JsonValue::Bool(true));
    e.Set("frameAuto", JsonValue::Bool(false));
    e.Set("wraps", JsonValue::Bool(false));
    const double fitted = TextFit::FittedSize(e, test::Shaper());
    ASSERT_LT(fitted, 10);
    // A size that is a multiple of half a point gives a whole number when doubled: 8.5 gives 17,
    // while 8.3 would leave 0.6.
    EXPECT_EQ(std::fmod(fitted * 2, 1), 0) << fitted;
    // It fits at that size and not half a point above (tested as FittedSize tests).
    const auto fits = [&](double s) {
        JsonValue probe = e;
        probe.Set("fontSizePt", JsonValue::Number(s));
        probe.Set("heightMM", JsonValue::Number(std::max(8 - s * 0.24 * 25.4 / 72, 0.1)));
        return !TextFit::Cut(probe, test::Shaper());
    };
    EXPECT_TRUE(fits(fitted));
    // Together with the line before, this pins the result as the largest step that fits and not
    // merely one that does.
    EXPECT_FALSE(fits(fitted + 0.5));
    const auto shrunk = TextFit::ShrinkFixed(With({e}), &test::Shaper());
    ASSERT_TRUE(shrunk.has_value());
    EXPECT_EQ(ValueRules::N((*shrunk->Find("elements"))[0], "fontSizePt"), fitted);

    JsonValue hopeless = Text(std::string(400, 'W'), 5, 2, 10);
    hopeless.Set("shrinkToFit", JsonValue::Bool(true));
    // The search stops at 5 pt even when the text is still cut there, so a returned size is no
    // promise that it fits. CutHint has its own wording for this case.
    EXPECT_EQ(TextFit::FittedSize(hopeless, test::Shaper()), 5);
    hopeless.Set("frameAuto", JsonValue::Bool(true));
    EXPECT_EQ(TextFit::FittedSize(hopeless, test::Shaper()), 10) << "auto frames grow instead";
}

TEST_F(TextFitTest, Messages) {
    EXPECT_EQ(TextFit::Quote("Молоко\r\nпитьевое"), "«Молоко питьевое»");
    // A text of 42 characters is cut to 30 and an ellipsis, while the next one, with exactly 32,
    // is quoted whole.
    EXPECT_EQ(TextFit::Quote("Сорок знаков текста для цитаты в сообщении"),
              "«Сорок знаков текста для цитаты…»");
    EXPECT_EQ(TextFit::Quote("Ровно тридцать два знака текста!"),
              "«Ровно тридцать два знака текста!»");
    // A cut never splits a character beyond the first plane into a lone half.
    EXPECT_EQ(TextFit::Quote(std::string(29, 'a') + "\xF0\x9F\x8D\x8F" + std::string(10, 'b')),
              "«" + std::string(29, 'a') + "…»");
    JsonValue e = Text("x", 1, 1);
    EXPECT_EQ(TextFit::CutHint(e),
              "Текст не помещается в рамку — сократите текст или увеличьте рамку");
    e.Set("shrinkToFit", JsonValue::Bool(true));
    EXPECT_EQ(TextFit::CutHint(e),
              "Текст не помещается в рамку даже при 5 пт — сократите текст или увеличьте рамку");
    JsonValue past = Text("Цена", 30, 10);
    past.Set("xMM", JsonValue::Number(50));
    const auto problems = TextFit::Problems(
        With({Text("Очень длинная цена товара", 10, 10), past, Text("Цена", 30, 10)}),
        test::Shaper());
    // The messages follow the order of the elements, and the third text, which fits, adds none.
    EXPECT_EQ(
        problems,
        (std::vector<std::string>{
            "Текст «Очень длинная цена товара» не помещается в рамку — часть не напечатается.",
            "Текст «Цена» выходит за край этикетки — часть не напечатается."}));
}

}  // namespace
}  // namespace daduz
