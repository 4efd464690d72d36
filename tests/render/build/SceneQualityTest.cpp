// The quality scene, the visible-ink test on it and the barcode checks of real labels.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/document/DocumentFields.h"
#include "core/json/ValueRules.h"
#include "render/SceneBuildSupport.h"
#include "render/build/BarcodePolicy.h"
#include "render/build/BarcodeVisibleContent.h"
#include "render/build/SceneQuality.h"
#include "render/draw/VisibleInk.h"

namespace daduz {
namespace {

// Each test starts from a freshly read shapes label. That label plays two parts: Box copies an
// element of it as a template, and With keeps its size and settings while swapping the elements.
class SceneQualityTest : public ::testing::Test {
  protected:
    void SetUp() override { shapes_ = test::ReadLabel("labels/shapes.qx"); }

    // Pads the number to twelve digits, so 1 becomes 00000000-0000-4000-8000-000000000001. That is
    // 36 characters and a terminator, which the 40-byte buffer holds, and different numbers give
    // different ids.
    static std::string Id(int n) {
        char text[40];
        std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", n);
        return text;
    }
    // A filled, unstroked box at (x, y) mm.
    JsonValue Box(int n, double x, double y, double w, double h, double alpha = 1) {
        // Fields not set below keep the values of this template element, so a change to the label
        // file can reach these tests.
        JsonValue e = test::At(shapes_, 3);
        e.Set("id", JsonValue::String(Id(n)));
        e.Set("xMM", JsonValue::Number(x));
        e.Set("yMM", JsonValue::Number(y));
        e.Set("widthMM", JsonValue::Number(w));
        e.Set("heightMM", JsonValue::Number(h));
        e.Set("cornerTopLeftMM", JsonValue::Number(0));
        JsonValue fill = JsonValue::MakeObject();
        fill.Set("r", JsonValue::Number(0));
        fill.Set("g", JsonValue::Number(0));
        fill.Set("b", JsonValue::Number(0));
        fill.Set("a", JsonValue::Number(alpha));
        e.Set("fill", fill);
        return e;
    }
    // A box whose kind is changed to text, so it keeps the black fill and the square corner. The
    // size of 20 pt is a default that callers override after the call.
    JsonValue Text(int n, std::string text, double x, double y, double w, double h) {
        JsonValue e = Box(n, x, y, w, h);
        e.Set("kind", JsonValue::String("text"));
        e.Set("text", JsonValue::String(std::move(text)));
        e.Set("fontSizePt", JsonValue::Number(20));
        return e;
    }
    // Replaces the whole element list in a copy. The elements keep the order given, and the cover
    // tests below depend on that order.
    JsonValue With(std::vector<JsonValue> elements) {
        JsonValue doc = shapes_;
        doc.Set("elements", JsonValue::MakeArray(std::move(elements)));
        return doc;
    }
    // The corners go round the outline. Listing them in crossing order would make a bow tie, whose
    // inside is different, as InsideIsEvenOdd shows.
    static std::vector<BarcodePoint> Rect(double x, double y, double w, double h) {
        return {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    }
    // These inputs have to lead to the same scene that test::Compose makes, because the first test
    // compares the digests of the two.
    static SceneConstruction::Inputs Inputs() {
        SceneConstruction::Inputs in;
        in.Engine = &test::Shaper().Engine();
        in.Budgets = SceneBuilder::NewBudget;
        in.CaptionBudgets = SceneBuilder::NewBudget;
        in.Metrics = [](const JsonValue& e, const BarcodeRecord& r, const CaptionGeometry& c) {
            return BarcodePolicy::Metrics(e, r, &test::Shaper(), &c);
        };
        return in;
    }

    JsonValue shapes_;
};

TEST_F(SceneQualityTest, QualitySceneIgnoresOutputFlags) {
    JsonValue doc = shapes_;
    const std::string plain = test::Compose(doc).Digest();
    EXPECT_EQ(SceneQuality::BuildVisibleScene(doc, Inputs()).Digest(), plain);
    doc.Set("invertsOutput", JsonValue::Bool(true));
    doc.Set("mirrorsOutput", JsonValue::Bool(true));
    // Proves that the flags do change an ordinary scene. Without this the next check would also
    // hold if digests took no notice of them.
    EXPECT_NE(test::Compose(doc).Digest(), plain);
    EXPECT_EQ(SceneQuality::BuildVisibleScene(doc, Inputs()).Digest(), plain);
    EXPECT_TRUE(doc.Find("invertsOutput")->AsBool()) << "the caller's document is kept";
}

TEST_F(SceneQualityTest, DegenerateQuestionsAreAnsweredWithoutDrawing) {
    const JsonValue box = Box(1, 10, 10, 10, 10);
    Scene scene = test::Compose(With({box}));
    const std::vector<BarcodePoint> two = {{10, 10}, {20, 20}};
    // Two points enclose no area, and neither does the rectangle of height 0 after them, although
    // both lie on the box.
    EXPECT_FALSE(VisibleInk::HasVisibleContent(scene, box, two, std::nullopt));
    EXPECT_FALSE(VisibleInk::HasVisibleContent(scene, box, Rect(10, 15, 10, 0), std::nullopt));
    EXPECT_FALSE(VisibleInk::HasVisibleContent(scene, box, Rect(20, 10, 5, 10), std::nullopt))
        << "touching edges";
    // The counterpart of the touching case: the box ends at x = 20, so starting at 19.9 leaves a
    // strip of 0.1 mm in common, and that is enough.
    EXPECT_TRUE(VisibleInk::HasVisibleContent(scene, box, Rect(19.9, 10, 5, 10), std::nullopt));
    // This box was never composed into the scene. The region covers its whole place, so the answer
    // comes from the missing element and not from the geometry.
    EXPECT_FALSE(
        VisibleInk::HasVisibleContent(scene, Box(2, 0, 0, 1, 1), Rect(0, 0, 50, 50), std::nullopt))
        << "not in the scene";
}

TEST_F(SceneQualityTest, LettersCountNotTheirFrame) {
    // A short word at the top left of a wide frame.
    const JsonValue text = Text(1, "Ii", 2, 2, 50, 20);
    Scene scene = test::Compose(With({text}));
    // The region spans x 30 to 50 and lies wholly inside the frame, which runs from 2 to 52, but
    // the two narrow letters end long before it. A test on frames alone would answer yes here.
    EXPECT_FALSE(VisibleInk::HasVisibleContent(scene, text, Rect(30, 2, 20, 20), std::nullopt));
    EXPECT_TRUE(VisibleInk::HasVisibleContent(scene, text, Rect(2, 2, 10, 10), std::nullopt));
}

TEST_F(SceneQualityTest, InkUnderTheCoverDoesNotCount) {
    const JsonValue under = Box(1, 10, 10, 20, 10);
    const JsonValue cover = Box(2, 10, 10, 10, 10);
    Scene scene = test::Compose(With({under, cover}));
    const std::string coverId = Id(2);
    // With no cover named, ink lying under another element still counts. The next line asks about
    // the same region and differs just in the cover id.
    EXPECT_TRUE(VisibleInk::HasVisibleContent(scene, under, Rect(11, 11, 5, 5), std::nullopt));
    EXPECT_FALSE(VisibleInk::HasVisibleContent(scene, under, Rect(11, 11, 5, 5), coverId));
    // The region runs from x 15 to 25 and the cover ends at 20, so the part from 20 to 25 still
    // shows the lower box.
    EXPECT_TRUE(VisibleInk::HasVisibleContent(scene, under, Rect(15, 11, 10, 5), coverId));
}

// The limit lies between 2 and 3 steps of 255. The alphas are written as such fractions so that
// they land on whole 8-bit steps. The regions are kept apart too: the first ends at x = 35 and the
// light box begins at 40, so it cannot answer for the faint one.
TEST_F(SceneQualityTest, FaintInkIsNoInk) {
    const JsonValue faint = Box(1, 10, 10, 20, 10, 2.0 / 255);
    const JsonValue light = Box(2, 40, 10, 10, 10, 3.0 / 255);
    Scene scene = test::Compose(With({faint, light}));
    EXPECT_FALSE(VisibleInk::HasVisibleContent(scene, faint, Rect(5, 5, 30, 20), std::nullopt));
    EXPECT_TRUE(VisibleInk::HasVisibleContent(scene, light, Rect(35, 5, 30, 20), std::nullopt));
}

TEST_F(SceneQualityTest, InsideIsEvenOdd) {
    // A bow tie: the two triangles are inside, the points beside the crossing are not.
    const std::vector<BarcodePoint> bow = {{0, 0}, {10, 10}, {10, 0}, {0, 10}};
    // A ray to the right of (1, 5) meets both diagonals and the right side, three crossings, so
    // the point is inside. From (5, 1) it meets one diagonal at x = 9 and the side at 10, two
    // crossings, so that point is outside.
    EXPECT_TRUE(VisibleInk::Inside(bow, 1, 5));
    EXPECT_TRUE(VisibleInk::Inside(bow, 9, 5));
    EXPECT_FALSE(VisibleInk::Inside(bow, 5, 1));
    EXPECT_FALSE(VisibleInk::Inside(bow, 11, 5));
}

// Gives an element kind back as its own title, so the tests need no table of display names.
std::string Titles(std::string_view kind) {
    return std::string(kind);
}

TEST_F(SceneQualityTest, SampleLabelPrintsCleanAt203Dpi) {
    // Checked as it would print: fields filled in first.
    const JsonValue doc = *DocumentFields::Resolve(test::ReadLabel("sample-label.qx"),
                                                   PrintMoment::Of(2026, 3, 14, 9, 30));
    BarcodeVisibleContent content(doc, &test::Shaper());
    const auto issues = SceneQuality::Issues(doc, 203, test::Shaper().Engine(), &content, Titles,
                                             SceneBuilder::NewBudget);
    // Each issue becomes a failure with its own text, so one run shows everything that is wrong
    // with the label and not just a count.
    for (const auto& issue : issues) {
        ADD_FAILURE() << issue.DebugText();
    }
    content.Dispose();
}

TEST_F(SceneQualityTest, ObjectsOverASymbolAndItsQuietZone) {
    JsonValue doc = test::ReadLabel("sample-label.qx");
    const JsonValue code = test::At(doc, 4);  // code128 at (3, 21), 52 × 16 mm
    // A word in the middle of the bars, one beside the bars in the quiet zone, one far off.
    JsonValue onBars = Text(11, "Ш", 25, 24, 10, 8);
    onBars.Set("name", JsonValue::String("На штрихах"));
    JsonValue inZone = Text(12, "|", 3.2, 24, 1.5, 8);
    inZone.Set("fontSizePt", JsonValue::Number(8));
    inZone.Set("name", JsonValue::String("В поле"));
    // The symbol's frame ends at y = 37 and this text starts at 38. At 4 pt, about 1.4 mm, it also
    // fits its 2 mm frame, so it should raise nothing.
    JsonValue clear = Text(13, "Далеко", 3, 38, 20, 2);
    clear.Set("fontSizePt", JsonValue::Number(4));
    doc.Set("elements", JsonValue::MakeArray({code, onBars, inZone, clear}));
    BarcodeVisibleContent content(doc, &test::Shaper());
    const auto issues = SceneQuality::Issues(doc, 300, test::Shaper().Engine(), &content, Titles,
                                             SceneBuilder::NewBudget);
    std::vector<std::string> messages;
    for (const auto& issue : issues) {
        messages.push_back(issue.Level + ": " + issue.Message);
    }
    // Comparing the whole list checks the order and the number as well: the overlap comes first as
    // an error, the quiet zone follows as a warning, and the distant text adds no message.
    EXPECT_EQ(messages,
              (std::vector<std::string>{
                  "error: Штрихкод пересекается с объектом «На штрихах». Передвиньте один из них.",
                  "warning: «В поле» заходит в свободную зону штрихкода. Отодвиньте объект"}));
    EXPECT_TRUE(content.Built());
    // Texts whose frames, turned or not, stand clear of the symbol and its zone need no
    // picture of the label; one turned into the zone still counts.
    JsonValue turned = Text(14, "Далеко", 3, 14, 30, 4);
    turned.Set("rotation", JsonValue::Number(90));  // its frame now reaches down to y 31
    turned.Set("name", JsonValue::String("Повёрнут"));
    JsonValue aside = turned;
    aside.Set("id", JsonValue::String(Id(15)));
    // Turning by 180 degrees leaves the frame where it was, at y 5 to 9, well clear of the symbol.
    aside.Set("yMM", JsonValue::Number(5));
    aside.Set("rotation", JsonValue::Number(180));
    aside.Set("name", JsonValue::String("Сбоку"));
    for (const bool reaches : {false, true}) {
        SCOPED_TRACE(reaches);
        JsonValue apart = doc;
        apart.Set("elements", reaches ? JsonValue::MakeArray({code, aside, turned})
                                      : JsonValue::MakeArray({code, aside}));
        BarcodeVisibleContent lazy(apart, &test::Shaper());
        const auto found = SceneQuality::Issues(apart, 300, test::Shaper().Engine(), &lazy, Titles,
                                                SceneBuilder::NewBudget);
        // The content is built on demand: with just the distant text the check must finish without
        // it, and adding the turned text must bring it about.
        EXPECT_EQ(lazy.Built(), reaches);
        ASSERT_EQ(found.size(), reaches ? 1u : 0u);
        if (reaches) EXPECT_NE(found[0].Message.find("Повёрнут"), std::string::npos) << found[0].Message;
    }
}

}  // namespace
}  // namespace daduz
