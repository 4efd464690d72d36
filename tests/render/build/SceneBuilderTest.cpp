// Print-time values in built scenes: the print moment, counter numbers, grown frames.
#include <gtest/gtest.h>

#include "core/base/Errors.h"
#include "core/culture/PrintClock.h"
#include "core/document/DocumentValues.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"
#include "render/SceneBuildSupport.h"
#include "render/text/TextFit.h"

namespace daduz {
namespace {

// Runs each test at one fixed print moment on a newly read sample label. GoogleTest makes a new
// fixture object per test, so edits to sample_ do not carry over, but the clock is static state
// and has to be set back by TearDown.
class SceneBuilderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The GS1 payloads below show this date: 2026, 3, 14 prints as 260314.
        PrintClock::FixForTesting(PrintMoment::Of(2026, 3, 14, 9, 30, 0, 180));
        sample_ = test::ReadLabel("sample-label.qx");
    }
    void TearDown() override { PrintClock::FixForTesting(std::nullopt); }

    // Returns the first element of that kind, or nullptr when there is none. The pointer leads
    // into doc, so it must not outlive doc or a change to its element list.
    static const JsonValue* Element(const JsonValue& doc, std::string_view kind) {
        for (const JsonValue& e : doc.Find("elements")->Items()) {
            if (ValueRules::S(e, "kind") == kind) {
                return &e;
            }
        }
        return nullptr;
    }

    JsonValue sample_;
};

// The supplier's 42 has to come out as 000042 both in the scene's payload and in what a reader
// decodes from the drawn bitmap.
TEST_F(SceneBuilderTest, SampleLabelPrintsItsCounterAndDateInTheSymbols) {
    std::vector<std::string> asked;
    const SceneBuilder builder([&](const JsonValue& variable) {
        asked.push_back(ValueRules::S(variable, "id"));
        return int64_t{42};
    });
    // Compared again after the build, so that filling in the print values shows up if it touches
    // the document passed in.
    const std::string before = JsonWriter::Compact(sample_);
    Scene scene = builder.Build(sample_, &test::Shaper());
    EXPECT_EQ(JsonWriter::Compact(sample_), before) << "the caller's document is not changed";
    EXPECT_FALSE(asked.empty());

    ASSERT_EQ(scene.Codes().size(), 2u);
    EXPECT_EQ(scene.Codes()[0].Kind(), "gs1DataMatrix");
    EXPECT_EQ(scene.Codes()[0].Payload(), "[01]04601234567893[11]260314[21]000042");
    EXPECT_EQ(scene.Codes()[1].Payload(), "ART-58040-17");

    const Bitmap bitmap = test::Draw(scene, 300);
    // Dots per millimetre at 300 dpi, about 11.81: the crop at 38 mm starts at dot 448 and is 224
    // dots wide.
    const double s = 300 / 25.4;
    // zxing gives GS1 element strings without parentheses and with the group separator
    // only after variable-length fields that are followed by another.
    EXPECT_EQ(test::ReadIn(bitmap, ZXing::BarcodeFormat::DataMatrix, int(38 * s), int(1 * s),
                           int(19 * s), int(19 * s)),
              "010460123456789311260314"
              "21000042");
    EXPECT_EQ(test::ReadIn(bitmap, ZXing::BarcodeFormat::Code128, 0, int(19 * s), bitmap.Width(),
                           int(20 * s)),
              "ART-58040-17");
}

TEST_F(SceneBuilderTest, WithoutSupplierCountersShowTheirStart) {
    Scene scene = SceneBuilder().Build(sample_, &test::Shaper());
    EXPECT_EQ(scene.Codes()[0].Payload(), "[01]04601234567893[11]260314[21]000001");
}

TEST_F(SceneBuilderTest, AutoFrameGrowsInTheSceneOnly) {
    JsonValue doc = test::Keep(sample_, {2});
    // A reference into doc: the edits below change the document that is built, and the last check
    // reads it through both names.
    JsonValue& text = test::At(doc, 0);
    text.Set("text", JsonValue::String("Очень длинный текст, который не помещается в рамку"));
    const std::string id = ValueRules::S(text, "id");
    const double right = ValueRules::N(text, "xMM") + ValueRules::N(text, "widthMM");
    Scene grown = SceneBuilder().Build(doc, &test::Shaper());
    // Compose alone does not grow the frame, which gives the scene to compare with.
    Scene plain = test::Compose(doc);
    // Wrapped in the old frame the letters stay inside it; in the grown frame they run
    // on in one line.
    const InkBox& wrapped = plain.Ink()->at(id);
    const InkBox& line = grown.Ink()->at(id);
    EXPECT_LE(wrapped.X + wrapped.W, right + 0.5);
    EXPECT_GT(line.X + line.W, right + 10);
    EXPECT_EQ(ValueRules::N(test::At(doc, 0), "widthMM") + ValueRules::N(text, "xMM"), right);
}

TEST_F(SceneBuilderTest, ShrinkToFitTextPrintsAtItsFittedSize) {
    JsonValue doc = test::Keep(sample_, {2});
    JsonValue& text = test::At(doc, 0);
    text.Set("text", JsonValue::String("Очень длинный текст, который не помещается в рамку"));
    text.Set("frameAuto", JsonValue::Bool(false));
    text.Set("shrinkToFit", JsonValue::Bool(true));
    const double size = ValueRules::N(text, "fontSizePt");
    const double fitted = TextFit::FittedSize(text, test::Shaper());
    // Without this the test would also pass on a text that fits anyway and has nothing to shrink.
    ASSERT_LT(fitted, size);
    Scene built = SceneBuilder().Build(doc, &test::Shaper());
    EXPECT_EQ(ValueRules::N(test::At(doc, 0), "fontSizePt"), size) << "the caller's size stays";
    // The expected scene comes from writing the fitted size into a copy and composing that, so
    // equal digests mean the builder printed at just that size.
    JsonValue shrunk = doc;
    test::At(shrunk, 0).Set("fontSizePt", JsonValue::Number(fitted));
    EXPECT_EQ(built.Digest(), test::Compose(shrunk).Digest());
}

TEST_F(SceneBuilderTest, InvalidCallersDocumentFailsWithItsValidationError) {
    JsonValue badSize = sample_;
    test::At(badSize, 1).Set("fontSizePt", JsonValue::String("десять"));
    // A date pattern no format takes is the document's own fault, named before the fields
    // are filled with it.
    JsonValue badDate = sample_;
    for (JsonValue& variable : badDate.Find("variables")->Items())
        if (variable.Find("format") != nullptr)
            variable.Set("format", JsonValue::String("x"));
    for (const JsonValue& doc : {badSize, badDate}) {
        // The expected error is taken from DocumentValues::Validate itself, which holds the
        // builder to the same code and field without spelling them out here.
        std::string expected;
        try {
            DocumentValues::Validate(doc, [](const JsonValue&) {});
        } catch (const PraloError& e) {
            expected = std::string(e.Code()) + ": " + e.Field();
        }
        ASSERT_FALSE(expected.empty());
        try {
            SceneBuilder().Build(doc, &test::Shaper());
            // ADD_FAILURE records the failure and goes on, so the second document is still tried.
            ADD_FAILURE() << "built an invalid document";
        } catch (const PraloError& e) {
            EXPECT_EQ(std::string(e.Code()) + ": " + e.Field(), expected);
        }
    }
}

TEST_F(SceneBuilderTest, DocumentWithoutPrintValuesBuildsAsComposed) {
    const JsonValue doc = test::Keep(sample_, {0, 4});
    EXPECT_EQ(SceneBuilder().Build(doc, &test::Shaper()).Digest(), test::Compose(doc).Digest());
}

// A builder that builds again takes unchanged shapes, barcodes and texts from its caches;
// an element changed in place between two builds is drawn anew, never taken from there.
TEST_F(SceneBuilderTest, AnElementChangedInPlaceIsNeverTakenFromTheCache) {
    JsonValue doc = sample_;
    const JsonValue shapes = test::ReadLabel("labels/shapes.qx");
    // The shapes go behind the sample's own elements, and Element returns the first match, so a
    // kind found in both files is edited in the sample's part.
    for (const JsonValue& e : shapes.Find("elements")->Items()) {
        doc.Find("elements")->Push(e);
    }
    const SceneBuilder builder;
    // This build fills the caches and the next one can draw on them; the digest of the second is
    // the starting point for the edits.
    builder.Build(doc, &test::Shaper());
    std::string last = builder.Build(doc, &test::Shaper()).Digest();
    struct Edit {
        const char* kind;
        const char* key;
        const char* json;  // the new value
        bool shows;        // the scene changes
    };
    // The edits add up, since doc is not reset, and each digest is compared with the one before
    // it.
    for (const Edit& edit : {
             Edit{"rectangle", "lineWidthMM", "1.5", true},
             Edit{"rectangle", "lineWidthMM", "1.50", false},  // another text, the same number
             Edit{"oval", "stroke", R"({"r":1,"g":0,"b":0,"a":1})", true},
             Edit{"line", "rotation", "30", true},
             Edit{"code128", "barcodeValue", R"("ABC-2")", true},
             Edit{"text", "text", R"("Другая цена")", true},
         }) {
        // Casting const away is allowed here because doc itself is not const.
        JsonValue* element = const_cast<JsonValue*>(Element(doc, edit.kind));
        ASSERT_NE(element, nullptr) << edit.kind;
        element->Set(edit.key, JsonReader::Parse(edit.json));
        const std::string digest = builder.Build(doc, &test::Shaper()).Digest();
        // A builder made just for this call has kept nothing from earlier builds, so a stale
        // element in the other one would make the digests differ.
        EXPECT_EQ(digest, SceneBuilder().Build(doc, &test::Shaper()).Digest()) << edit.key;
        EXPECT_EQ(digest != last, edit.shows) << edit.key;
        last = digest;
    }
}

}  // namespace
}  // namespace daduz
