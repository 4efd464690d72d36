// What scene construction makes of each kind of element, its limits and its output flags.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "core/base/Base64.h"
#include "core/base/Errors.h"
#include "core/json/JsonLength.h"
#include "core/json/JsonReader.h"
#include "core/json/ValueRules.h"
#include "render/SceneBuildSupport.h"
#include "render/budget/OperationBudget.h"
#include "render/build/SceneConstruction.h"
#include "render/scene/ColorText.h"

namespace daduz {
namespace {

using test::kPt;

// Builds scenes from small labels put together in the tests and checks their paths, pictures,
// order, ink and error codes. The helpers return copies of elements from two label files read anew
// for each test, so a test can edit them without touching shapes_ or images_; With then puts the
// edited elements into a copy of the shapes label.
class SceneConstructionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        shapes_ = test::ReadLabel("labels/shapes.qx");
        images_ = test::ReadLabel("labels/image.qx");
    }

    // The inputs of a build that keeps what it draws in `cache`.
    static SceneConstruction::Inputs CachedInputs(SceneElementCache& cache) {
        // The inputs keep the cache's address, so the cache has to outlive each build made with
        // them. The engine is the one shared through test::Shaper().
        SceneConstruction::Inputs inputs;
        inputs.Engine = &test::Shaper().Engine();
        inputs.Budgets = SceneBuilder::NewBudget;
        inputs.CaptionBudgets = SceneBuilder::NewBudget;
        inputs.Elements = &cache;
        return inputs;
    }

    // A shapes label holding only these elements.
    JsonValue With(std::vector<JsonValue> elements) const {
        JsonValue doc = shapes_;
        doc.Set("elements", JsonValue::MakeArray(std::move(elements)));
        return doc;
    }
    JsonValue Rectangle() { return test::At(shapes_, 0); }
    JsonValue Text(std::string text) {
        // The text keeps the rectangle's place, size and id, so a test that builds several
        // elements gives each its own id through WithId.
        JsonValue e = Rectangle();
        e.Set("kind", JsonValue::String("text"));
        e.Set("text", JsonValue::String(std::move(text)));
        return e;
    }
    JsonValue Picture() { return test::At(images_, 0); }
    // Element ids are GUIDs: a fixed one per short name.
    static std::string Id(const std::string& name) {
        char tail[13];
        // The mask leaves 48 bits, which print as at most 12 hex digits and, with the closing
        // zero, fill tail exactly. Hash values differ between standard libraries, so the tests ask
        // Id for an id and do not write one out.
        const unsigned long long bits = std::hash<std::string>{}(name) & 0xFFFFFFFFFFFFull;
        std::snprintf(tail, sizeof tail, "%012llx", bits);
        return std::string("00000000-0000-4000-8000-") + tail;
    }
    static JsonValue WithId(JsonValue e, const std::string& name) {
        e.Set("id", JsonValue::String(Id(name)));
        return e;
    }
    static std::vector<const ScenePath*> PathsOf(const Scene& scene, std::string_view id) {
        // The pointers lead into the scene. A temporary scene passed in lives to the end of the
        // full expression, so the result may be read there but not stored.
        std::vector<const ScenePath*> out;
        for (const ScenePath& p : scene.Paths()) {
            if (p.ElementId == id) {
                out.push_back(&p);
            }
        }
        return out;
    }
    // Returns the code of the PraloError that f throws, or "" when f ends normally. Other
    // exceptions pass through and fail the test, so "" does mean that the build succeeded.
    static std::string Code(const std::function<void()>& f) {
        try {
            f();
        } catch (const PraloError& e) {
            return e.Code();
        }
        return "";
    }

    JsonValue shapes_;
    JsonValue images_;
};

TEST_F(SceneConstructionTest, EmptyLabelIsItsPaper) {
    JsonValue doc = With({});
    // Without a background colour the paper comes out opaque white.
    doc.Remove("backgroundColor");
    Scene scene = test::Compose(doc);
    ASSERT_EQ(scene.Paths().size(), 1u);
    EXPECT_EQ(scene.Paths()[0].ElementId, "$paper");
    EXPECT_EQ(scene.Paths()[0].Kind, "paper");
    EXPECT_EQ(scene.Paths()[0].Color, "#ffffffff");
    EXPECT_EQ(scene.ClipSvg(), scene.Paths()[0].Svg);
    EXPECT_TRUE(scene.Glyphs().empty());
    EXPECT_TRUE(scene.Codes().empty());
    // A label without pictures still has an image list, and its order names "$background-image"
    // though there is no such picture.
    ASSERT_NE(scene.Images(), nullptr);
    EXPECT_TRUE(scene.Images()->empty());
    EXPECT_TRUE(scene.Ink()->empty());
    EXPECT_EQ(*scene.Order(), (std::vector<std::string>{"$paper", "$background-image"}));
    EXPECT_DOUBLE_EQ(scene.WidthPt(), 60 * kPt);
    EXPECT_DOUBLE_EQ(scene.HeightPt(), 40 * kPt);
}

TEST_F(SceneConstructionTest, LabelFillDrawsFirstWithTheLabelOutline) {
    Scene scene = test::Compose(shapes_);
    const std::string fill = ValueRules::S(test::At(shapes_, 5), "id");
    const auto& order = *scene.Order();
    ASSERT_GE(order.size(), 3u);
    // The fill is element 5 of the document but third in the order, right behind the paper and the
    // background picture: its place among the elements does not decide when it is drawn.
    EXPECT_EQ(order[2], fill);
    EXPECT_EQ(scene.Paths()[1].ElementId, fill);
    EXPECT_EQ(scene.Paths()[1].Kind, "daduzFill");
    EXPECT_EQ(scene.Paths()[1].Svg, scene.ClipSvg());
    EXPECT_EQ(scene.Ink()->count(fill), 0u);
    // Every shape of the file left ink.
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(scene.Ink()->count(ValueRules::S(test::At(shapes_, i), "id")), 1u) << i;
    }
}

TEST_F(SceneConstructionTest, HiddenElementsKeepTheirPlaceButDrawNothing) {
    JsonValue text = WithId(Text("Скрыто"), "t");
    text.Set("hidden", JsonValue::Bool(true));
    JsonValue picture = WithId(Picture(), "p");
    picture.Set("hidden", JsonValue::Bool(true));
    JsonValue code = WithId(test::At(shapes_, 0), "c");
    code.Set("kind", JsonValue::String("code128"));
    code.Set("barcodeValue", JsonValue::String("12345"));
    code.Set("hidden", JsonValue::Bool(true));
    Scene scene = test::Compose(With({text, picture, code}));
    // Only the paper is drawn. The picture differs from the text and the barcode in that it stays
    // in the image list, marked Hidden.
    EXPECT_EQ(scene.Paths().size(), 1u);
    EXPECT_TRUE(scene.Glyphs().empty());
    EXPECT_TRUE(scene.Codes().empty());
    EXPECT_TRUE(scene.Ink()->empty());
    ASSERT_EQ(scene.Images()->size(), 1u);
    EXPECT_TRUE((*scene.Images())[0].Hidden);
    EXPECT_EQ(*scene.Order(),
              (std::vector<std::string>{"$paper", "$background-image", Id("t"), Id("p"), Id("c")}));
}

// Hiding an element changes what is drawn, not what the build costs.
TEST_F(SceneConstructionTest, HiddenElementsAreChargedLikeVisibleOnes) {
    JsonValue code = WithId(Rectangle(), "c");
    code.Set("kind", JsonValue::String("code128"));
    code.Set("barcodeValue", JsonValue::String("12345"));
    const auto cost = [&](bool hidden) {
        std::vector<JsonValue> elements = {WithId(Text("Цена за штуку"), "t"),
                                           WithId(Rectangle(), "r"), code};
        for (JsonValue& e : elements) {
            e.Set("hidden", JsonValue::Bool(hidden));
        }
        const JsonValue doc = With(elements);
        // Each call has its own accounting, so both totals start from nothing. The path count
        // below shows that hiding really took effect.
        OperationAccounting accounting;
        OperationBudget budget(accounting);
        Scene scene = SceneBuilder::Compose(doc, &test::Shaper(), nullptr, &budget);
        EXPECT_EQ(scene.Paths().size(), hidden ? 1u : 1u + PathsOf(scene, Id("t")).size() +
                                                      PathsOf(scene, Id("r")).size() +
                                                      PathsOf(scene, Id("c")).size());
        // The document's own length is taken out of the total, since "false" is one character
        // longer than "true": three elements make 3 characters, or 12 in the total, that have
        // nothing to do with drawing.
        return accounting.Total() - 4 * static_cast<int64_t>(JsonLength::Compact(doc));
    };
    EXPECT_EQ(cost(true), cost(false));
}

TEST_F(SceneConstructionTest, UnencodableBarcodeIsSkipped) {
    JsonValue code = WithId(Rectangle(), "ean");
    code.Set("kind", JsonValue::String("ean13"));
    // Three digits are too few for an EAN-13 symbol. The barcode leaves no code and no path, but
    // its id keeps its place in the order.
    code.Set("barcodeValue", JsonValue::String("123"));
    JsonValue after = WithId(Rectangle(), "after");
    Scene scene = test::Compose(With({code, after}));
    EXPECT_TRUE(scene.Codes().empty());
    EXPECT_TRUE(PathsOf(scene, Id("ean")).empty());
    EXPECT_EQ(PathsOf(scene, Id("after")).size(), 1u) << "the build goes on";
    EXPECT_EQ((*scene.Order())[2], Id("ean"));
}

TEST_F(SceneConstructionTest, ProgressIsToldEachBarAndCaptionOutline) {
    JsonValue linear = WithId(Rectangle(), "linear");
    linear.Set("kind", JsonValue::String("code128"));
    linear.Set("barcodeValue", JsonValue::String("12345"));
    linear.Set("showHumanReadable", JsonValue::Bool(true));
    JsonValue matrix = WithId(Rectangle(), "matrix");
    matrix.Set("kind", JsonValue::String("dataMatrix"));
    matrix.Set("barcodeValue", JsonValue::String("12345"));
    std::map<std::string, size_t, std::less<>> told;
    const SceneConstruction::Progress count = [&](std::string_view what) {
        ++told[std::string(what)];
    };
    Scene scene = SceneBuilder::Compose(With({linear, matrix}), &test::Shaper(), count);
    ASSERT_EQ(scene.Codes().size(), 2u);
    const size_t linearBars = scene.Codes()[0].Rects().size();
    EXPECT_EQ(told["barcode.rectangle"], linearBars + scene.Codes()[1].Rects().size());
    // The linear symbol draws each bar and each caption outline as a path of its own; the
    // matrix merges its modules into one path and has no caption.
    const size_t captionPaths = PathsOf(scene, Id("linear")).size() - linearBars;
    EXPECT_GT(captionPaths, 0u);
    EXPECT_EQ(told["barcode.caption-path"], captionPaths);
    EXPECT_EQ(PathsOf(scene, Id("matrix")).size(), 1u);
    // Both names were looked up above, and operator[] adds a missing key, so a size of two means
    // that no third name was ever reported.
    EXPECT_EQ(told.size(), 2u);

    // A failing callback ends the build, and the pictures already taken are let go.
    JsonValue picture = WithId(Picture(), "p");
    // The picture stands before the barcode, so its reference is already taken when the barcode's
    // first report throws.
    const SceneConstruction::Progress stop = [](std::string_view) {
        throw std::runtime_error("stopped");
    };
    EXPECT_THROW(SceneBuilder::Compose(With({picture, linear}), &test::Shaper(), stop),
                 std::runtime_error);
    OperationBudget budget;
    auto asset = test::Shaper().Engine().Raster(picture, budget);
    // One reference belongs to the engine's picture cache and one to this caller. A reference kept
    // by the stopped build would make it three.
    EXPECT_EQ(asset->ReferenceCount(), 2);
    asset->Dispose();
}

TEST_F(SceneConstructionTest, TextLimitCountsScalarValues) {
    // A character beyond the first plane counts once, though it is two UTF-16 units. The
    // fonts have no glyph for it, so a text within the limit fails later, in layout.
    const std::string emoji = "\xF0\x9F\x98\x80";
    // 99,999 letters and the emoji are 100,000 scalar values, just at the limit, though they are
    // 100,001 UTF-16 units and 100,003 bytes. MISSING_GLYPH shows that the limit check let the
    // text through.
    JsonValue at = Text(std::string(99'999, 'a') + emoji);
    EXPECT_EQ(Code([&] { test::Compose(With({WithId(at, "a")})); }), "MISSING_GLYPH");
    JsonValue past = Text(std::string(100'000, 'a') + emoji);
    EXPECT_EQ(Code([&] { test::Compose(With({WithId(past, "a")})); }), "GLYPH_LIMIT");
    // Counted over all text elements together.
    JsonValue half = Text(std::string(50'000, 'a'));
    JsonValue other = Text(std::string(50'001, 'b'));
    EXPECT_EQ(Code([&] {
                  test::Compose(With({WithId(half, "a"), WithId(other, "b")}));
              }),
              "GLYPH_LIMIT");
}

TEST_F(SceneConstructionTest, PictureLimitCountsUsesAndDistinctPixels) {
    std::vector<JsonValue> pictures;
    // All the elements show the same picture, so its pixels count once and the seventeenth is
    // refused for the number of uses alone.
    for (int i = 0; i < 16; ++i) {
        pictures.push_back(WithId(Picture(), "p" + std::to_string(i)));
    }
    JsonValue doc = With(pictures);
    EXPECT_EQ(Code([&] { EXPECT_EQ(test::Compose(doc).Images()->size(), 16u); }), "");
    pictures.push_back(WithId(Picture(), "p16"));
    EXPECT_EQ(Code([&] { test::Compose(With(pictures)); }), "IMAGE_DOCUMENT_LIMIT");
    // The background picture counts too.
    pictures.pop_back();
    // Back to 16 elements, which the background picture turns into 17 uses.
    doc = With(pictures);
    doc.Set("backgroundImageBase64", *images_.Find("backgroundImageBase64"));
    EXPECT_EQ(Code([&] { test::Compose(doc); }), "IMAGE_DOCUMENT_LIMIT");
}

// Two distinct pictures of 4 megapixels decode to exactly 32 MiB together.
TEST_F(SceneConstructionTest, PictureBytesCountEachDistinctPictureOnce) {
    // Puts the file's bytes into a copy of the test picture. The name only sets the id, so blue
    // and blueAgain are two elements with equal bytes.
    const auto picture = [&](const std::string& file, const std::string& name) {
        JsonValue e = WithId(Picture(), name);
        const std::vector<uint8_t> png =
            test::Bytes(std::filesystem::path(DADUZ_TEST_DATA) / "scene" / file);
        e.Set("imageBase64", JsonValue::String(Base64::Encode(png)));
        e.Set("imageMime", JsonValue::String("image/png"));
        return e;
    };
    const JsonValue blue = picture("large-blue.png", "blue");
    const JsonValue red = picture("large-red.png", "red");
    const JsonValue blueAgain = picture("large-blue.png", "blue-again");
    const JsonValue dot = picture("dot-green.png", "dot");
    EXPECT_EQ(Code([&] {
                  EXPECT_EQ(test::Compose(With({blue, red, blueAgain})).Images()->size(), 3u);
              }),
              "")
        << "at the limit, the repeated picture adding no pixels";
    // Each large picture takes 16 MiB, 4,194,304 pixels at 4 bytes, so two fill the limit and one
    // more distinct picture, however small, goes past it.
    EXPECT_EQ(Code([&] { test::Compose(With({blue, red, dot})); }), "IMAGE_DOCUMENT_LIMIT");
    EXPECT_EQ(Code([&] { test::Compose(With({blue, red, blueAgain, dot})); }),
              "IMAGE_DOCUMENT_LIMIT");
    // The background picture's pixels count toward the same total.
    JsonValue doc = With({red, dot});
    doc.Set("backgroundImageBase64", *blue.Find("imageBase64"));
    EXPECT_EQ(Code([&] { test::Compose(doc); }), "IMAGE_DOCUMENT_LIMIT");
    // blueAgain and the background are the same picture, which leaves two distinct ones, exactly
    // at the limit.
    doc = With({red, blueAgain});
    doc.Set("backgroundImageBase64", *blue.Find("imageBase64"));
    EXPECT_EQ(Code([&] { test::Compose(doc); }), "");
}

TEST_F(SceneConstructionTest, FailedBuildReleasesItsPictures) {
    JsonValue picture = WithId(Picture(), "p");
    // The text stands after the picture, so the build fails at a point where it already holds the
    // picture.
    const JsonValue bad = WithId(Text("\xF0\x9F\x98\x80"), "t");
    EXPECT_EQ(Code([&] { test::Compose(With({picture, bad})); }), "MISSING_GLYPH");
    OperationBudget budget;
    auto asset = test::Shaper().Engine().Raster(picture, budget);
    // Only the engine's picture cache and this caller hold it.
    EXPECT_EQ(asset->ReferenceCount(), 2);
    asset->Dispose();
}

TEST_F(SceneConstructionTest, BudgetCapStopsTheBuild) {
    OperationAccounting accounting;
    OperationBudget budget(accounting);
    // Reserved outside Code, so this call itself has to succeed. The build then fails on its own
    // charges to the shared budget, with a label that otherwise builds.
    budget.Reserve(134'217'728 - 1000);
    EXPECT_EQ(Code([&] { SceneBuilder::Compose(shapes_, &test::Shaper(), nullptr, &budget); }),
              "OPERATION_STAGING_CAP");
}

TEST_F(SceneConstructionTest, FineDottedFramesMeetTheBudgetCode) {
    // The thinner the line, the more dots or dashes go round the frame. Its outline of about 2 ×
    // (58 + 38) = 192 mm is 1,920 line widths long at 0.1 mm and 1,920,000 at 0.0001 mm. At 1e-20
    // mm the pieces could never be made one by one, so the budget code has to come before they
    // are.
    struct Case {
        double lineWidthMM;
        const char* style;
        const char* cap;
        const char* code;  // "" when the label builds
    } cases[] = {
        {0.1, "dotted", "butt", ""},
        {0.01, "dotted", "round", ""},
        {0.001, "dotted", "butt", "OPERATION_STAGING_CAP"},
        {0.0001, "dotted", "butt", "OPERATION_STAGING_CAP"},
        {0.0001, "dashed", "round", "OPERATION_STAGING_CAP"},
        {1e-20, "dotted", "butt", "OPERATION_STAGING_CAP"},
        {1e-20, "dotted", "round", "OPERATION_STAGING_CAP"},
    };
    for (const Case& c : cases) {
        JsonValue doc = shapes_;
        JsonValue& frame = test::At(doc, 0);  // the 58 by 38 mm frame
        frame.Set("lineWidthMM", JsonValue::Number(c.lineWidthMM));
        frame.Set("strokeStyle", JsonValue::String(c.style));
        frame.Set("lineCap", JsonValue::String(c.cap));
        EXPECT_EQ(Code([&] { test::Compose(doc); }), c.code)
            << c.lineWidthMM << " " << c.style << " " << c.cap;
    }
}

TEST_F(SceneConstructionTest, CornerRadiiShrinkTogetherToFit) {
    JsonValue r = WithId(Rectangle(), "r");
    r.Set("xMM", JsonValue::Number(0));
    r.Set("yMM", JsonValue::Number(0));
    r.Set("widthMM", JsonValue::Number(15));
    r.Set("heightMM", JsonValue::Number(20));
    // Together the two radii need 20 mm of a 15 mm edge, so both are scaled by 15 / 20 = 0.75 to
    // 7.5 mm. The straight part between them vanishes, and the outline's first two points
    // coincide.
    r.Set("cornerTopLeftMM", JsonValue::Number(10));
    r.Set("cornerTopRightMM", JsonValue::Number(10));
    // With the stroke off and the fill on, the element gives a single path that is the outline
    // itself.
    r.Set("strokeEnabled", JsonValue::Bool(false));
    r.Set("fillEnabled", JsonValue::Bool(true));
    Scene scene = test::Compose(With({r}));
    const auto paths = PathsOf(scene, Id("r"));
    ASSERT_EQ(paths.size(), 1u);
    const VectorPath outline = paths[0]->Parse();
    // Both top corners 7.5 mm: the top edge runs from 7.5 to 7.5 mm.
    EXPECT_NEAR(outline.Point(0).X, 7.5 * kPt, 1e-3);
    EXPECT_NEAR(outline.Point(1).X, 7.5 * kPt, 1e-3);
    EXPECT_NEAR(outline.Point(0).Y, 0, 1e-3);
}

struct StrokeCase {
    const char* name;
    const char* kind;
    double rotation;
    const char* cap;
    float strokeWidth;  // 0: the stroke became a filled outline
};

class SceneStrokes : public SceneConstructionTest,
                     public ::testing::WithParamInterface<StrokeCase> {};

TEST_P(SceneStrokes, PlainStrokeOnlyForUnturnedSolidBoxesAndLines) {
    const StrokeCase& c = GetParam();
    JsonValue e = WithId(Rectangle(), "s");
    e.Set("kind", JsonValue::String(c.kind));
    e.Set("rotation", JsonValue::Number(c.rotation));
    e.Set("lineCap", JsonValue::String(c.cap));
    e.Set("lineWidthMM", JsonValue::Number(0.5));
    // Square corners on every case, so that only kind, rotation and cap vary.
    e.Set("cornerTopLeftMM", JsonValue::Number(0));
    e.Set("cornerTopRightMM", JsonValue::Number(0));
    e.Set("cornerBottomRightMM", JsonValue::Number(0));
    e.Set("cornerBottomLeftMM", JsonValue::Number(0));
    Scene scene = test::Compose(With({e}));
    const auto paths = PathsOf(scene, Id("s"));
    ASSERT_EQ(paths.size(), 1u);
    // 0.5 mm is about 1.417 pt. A width of 0 means the stroke was turned into an outline that is
    // filled instead, and there is still one path either way.
    EXPECT_FLOAT_EQ(paths[0]->StrokeWidth, c.strokeWidth);
    EXPECT_FALSE(paths[0]->Color.has_value()) << "opaque black has no colour text";
}

// A turn of 360 degrees counts as none and keeps the plain stroke. A turn of 90 does not, although
// the box's sides stay upright and level.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SceneStrokes,
    ::testing::Values(StrokeCase{"Box", "rectangle", 0, "butt", float(0.5 * kPt)},
                      StrokeCase{"FullTurn", "rectangle", 360, "butt", float(0.5 * kPt)},
                      StrokeCase{"QuarterTurn", "rectangle", 90, "butt", 0},
                      StrokeCase{"Line", "line", 0, "butt", float(0.5 * kPt)},
                      StrokeCase{"RoundCapLine", "line", 0, "round", 0},
                      StrokeCase{"Oval", "oval", 0, "butt", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SceneConstructionTest, ClearFillDrawsNothing) {
    JsonValue e = WithId(Rectangle(), "f");
    JsonValue clear = JsonValue::MakeObject();
    for (const char* c : {"r", "g", "b"}) {
        clear.Set(c, JsonValue::Number(1));
    }
    // The fill is switched on and has a colour, so its zero alpha is the one reason to leave it
    // out.
    clear.Set("a", JsonValue::Number(0));
    e.Set("fill", clear);
    e.Set("fillEnabled", JsonValue::Bool(true));
    Scene scene = test::Compose(With({e}));
    const auto paths = PathsOf(scene, Id("f"));
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_FALSE(paths[0]->Color.has_value()) << "only the black stroke";
}

TEST_F(SceneConstructionTest, InvertedOutputInvertsColours) {
    JsonValue doc = With({WithId(Rectangle(), "r")});
    doc.Set("invertsOutput", JsonValue::Bool(true));
    Scene scene = test::Compose(doc);
    EXPECT_EQ(scene.Paths()[0].Color, "#ff000000");
    // The stroke is opaque black, which the scene otherwise stores without a colour; inverted, it
    // needs the text for white.
    EXPECT_EQ(PathsOf(scene, Id("r"))[0]->Color, "#ffffffff");
    // A half-transparent white paper is composed over black first.
    JsonValue half = JsonValue::MakeObject();
    for (const char* c : {"r", "g", "b"}) {
        half.Set(c, JsonValue::Number(1));
    }
    // White at alpha 128 over black gives grey 128, and inverting that gives 255 − 128 = 127, the
    // 7f in the result, now fully opaque.
    half.Set("a", JsonValue::Number(128.0 / 255));
    doc.Set("backgroundColor", half);
    EXPECT_EQ(test::Compose(doc).Paths()[0].Color, "#ff7f7f7f");
    // Elements keep their alpha; only their colour turns.
    JsonValue red = JsonValue::MakeObject();
    red.Set("r", JsonValue::Number(1));
    red.Set("g", JsonValue::Number(0));
    red.Set("b", JsonValue::Number(0));
    red.Set("a", JsonValue::Number(128.0 / 255));
    JsonValue filled = WithId(Rectangle(), "f");
    filled.Set("fill", red);
    filled.Set("fillEnabled", JsonValue::Bool(true));
    filled.Set("strokeEnabled", JsonValue::Bool(false));
    doc.Set("elements", JsonValue::MakeArray({filled}));
    // Built first without inversion to fix the starting colour. The text puts alpha first: 80
    // stays while ff0000 becomes 00ffff.
    doc.Set("invertsOutput", JsonValue::Bool(false));
    EXPECT_EQ(PathsOf(test::Compose(doc), Id("f"))[0]->Color, "#80ff0000");
    doc.Set("invertsOutput", JsonValue::Bool(true));
    EXPECT_EQ(PathsOf(test::Compose(doc), Id("f"))[0]->Color, "#8000ffff");
}

TEST_F(SceneConstructionTest, MirroredOutputFlipsPicturesAndOutlinesButNotThePaper) {
    JsonValue doc = images_;
    JsonValue& label = *doc.Find("daduz");
    // Dividing by kPt makes the label exactly 100 pt wide, so mirrored places are easy to work
    // out: the picture at 10, 20 wide, moves to 100 − 10 − 20 = 70.
    label.Set("widthMM", JsonValue::Number(100 / kPt));
    JsonValue& picture = test::At(doc, 1);
    picture.Set("xMM", JsonValue::Number(10 / kPt));
    picture.Set("widthMM", JsonValue::Number(20 / kPt));
    picture.Set("rotation", JsonValue::Number(30));
    doc.Set("elements", JsonValue::MakeArray({picture, WithId(Text("Текст"), "t")}));
    Scene plain = test::Compose(doc);
    doc.Set("mirrorsOutput", JsonValue::Bool(true));
    Scene mirrored = test::Compose(doc);
    const SceneImage& before = (*plain.Images())[1];
    const SceneImage& after = (*mirrored.Images())[1];
    EXPECT_NEAR(after.X, 70, 1e-3);
    EXPECT_FLOAT_EQ(after.Angle, -30);
    // A different hash means that the pixels were flipped into another asset; moving the box and
    // negating the angle would not be enough.
    EXPECT_NE(after.Asset->Hash(), before.Asset->Hash());
    const SceneImage& background = (*mirrored.Images())[0];
    EXPECT_EQ(background.X, 0);
    EXPECT_NE(background.Asset->Hash(), (*plain.Images())[0].Asset->Hash())
        << "every picture goes through the transform";
    // The paper's outline and the glyph list stay as they were. The flip shows in the text's drawn
    // paths, whose left edge is 100 minus the old right edge.
    EXPECT_EQ(mirrored.Paths()[0].Svg, plain.Paths()[0].Svg);
    EXPECT_EQ(mirrored.Glyphs(), plain.Glyphs());
    const RectF a = PathsOf(plain, Id("t"))[0]->Parse().TightBounds();
    const RectF b = PathsOf(mirrored, Id("t"))[0]->Parse().TightBounds();
    EXPECT_NEAR(b.Left, 100 - a.Right, 1e-3);
    EXPECT_NE(mirrored.Digest(), plain.Digest());
}

TEST_F(SceneConstructionTest, DigestIgnoresEditorOnlyMembers) {
    JsonValue doc = With({WithId(Text("Цена"), "t"), WithId(Rectangle(), "r")});
    const std::string first = test::Compose(doc).Digest();
    EXPECT_EQ(test::Compose(doc).Digest(), first);
    // The engine's text key changes with this member and the digest does not, so the digest cannot
    // be built from such keys without making equal drawings look different.
    test::At(doc, 0).Set("locked", JsonValue::Bool(true));
    EXPECT_NE(test::Shaper().Engine().TextKey(test::At(doc, 0)),
              test::Shaper().Engine().TextKey(WithId(Text("Цена"), "t")));
    EXPECT_EQ(test::Compose(doc).Digest(), first);
    // The order of the document counts.
    JsonValue swapped = With({WithId(Rectangle(), "r"), WithId(Text("Цена"), "t")});
    EXPECT_NE(test::Compose(swapped).Digest(), first);
}

TEST_F(SceneConstructionTest, EllipseLabelOutline) {
    JsonValue label = *shapes_.Find("daduz");
    // On a label of 60 × 40 mm the "circle" becomes an ellipse that fills the whole label. Verb 0
    // starts the path, and a cubic right after it shows that no straight edge comes first.
    label.Set("shape", JsonValue::String("circle"));
    const RectF b = SceneConstruction::PaperPath(label).TightBounds();
    EXPECT_NEAR(b.Right, 60 * kPt, 1e-3);
    EXPECT_NEAR(b.Bottom, 40 * kPt, 1e-3);
    EXPECT_EQ(SceneConstruction::PaperPath(label).Verbs()[1], PathVerb::Cubic);
}

// Built in order, a label of more shapes than the cache's least room is kept whole: with
// less, each element pushed out the next one wanted and an edit of one drew them all again.
TEST_F(SceneConstructionTest, ALabelOfThousandsOfShapesIsDrawnOnceAndThenTakenFromTheCache) {
    std::vector<JsonValue> elements;
    for (int i = 0; i < 3'000; ++i) {
        JsonValue e = WithId(Rectangle(), "r" + std::to_string(i));
        // The step gives every rectangle a place of its own, so no two elements are alike.
        e.Set("xMM", JsonValue::Number(0.01 * i));
        elements.push_back(std::move(e));
    }
    JsonValue doc = With(std::move(elements));
    SceneElementCache cache;
    const SceneConstruction::Inputs inputs = CachedInputs(cache);
    const std::string first = SceneConstruction::Build(doc, inputs).Digest();
    EXPECT_EQ(cache.Count(), 3'000u);
    EXPECT_EQ(cache.Hits(), 0u);
    // Hiding is part of what the cache tells elements apart by: the edited element is stored as a
    // new entry and its visible form stays, which makes 3,001.
    test::At(doc, 1'500).Set("hidden", JsonValue::Bool(true));
    const std::string edited = SceneConstruction::Build(doc, inputs).Digest();
    EXPECT_EQ(cache.Hits(), 2'999u) << "every other element was found";
    EXPECT_EQ(cache.Count(), 3'001u) << "the hidden one is new";
    EXPECT_NE(edited, first);
    EXPECT_EQ(edited, test::Compose(doc).Digest());
}

// Shapes moved on a label drawn before are put in their new place from what was drawn: the
// scene is the one a fresh build makes, to the bit, over a second move and beside shapes that
// changed otherwise or that are too large to be kept as placed.
TEST_F(SceneConstructionTest, MovedShapesGiveTheSceneOfAFreshBuild) {
    const auto shape = [&](const std::string& name, const char* kind,
                           std::initializer_list<std::pair<const char*, JsonValue>> members) {
        JsonValue e = WithId(Rectangle(), name);
        e.Set("kind", JsonValue::String(kind));
        // The corners are zeroed before the members are applied, so that "rounded" can set one of
        // them again. In the other order its radius would be lost.
        for (const char* corner :
             {"cornerTopLeftMM", "cornerTopRightMM", "cornerBottomRightMM", "cornerBottomLeftMM"}) {
            e.Set(corner, JsonValue::Integer(0));
        }
        for (const auto& [key, value] : members) {
            e.Set(key, value);
        }
        return e;
    };
    JsonValue red = JsonReader::Parse(R"({"r":1,"g":0,"b":0,"a":0.5})");
    JsonValue doc = With({
        shape("box", "rectangle", {}),
        shape("rounded", "rectangle", {{"cornerTopLeftMM", JsonValue::Number(1.5)}}),
        shape("oval", "oval", {{"fillEnabled", JsonValue::Bool(true)}, {"fill", red}}),
        shape("line", "line", {{"heightMM", JsonValue::Integer(0)}}),
        shape("turned", "rectangle", {{"rotation", JsonValue::Number(30)}}),
        shape("filled", "rectangle", {{"fillEnabled", JsonValue::Bool(true)}, {"fill", red}}),
        shape("hidden", "rectangle", {{"hidden", JsonValue::Bool(true)}}),
        shape("dashed", "rectangle", {{"strokeStyle", JsonValue::String("dashed")}}),
        shape("changed", "rectangle", {}),
    });
    // Settle is called on the document after its edits and before the build, here and after each
    // move.
    doc.Settle();
    SceneElementCache cache;
    const SceneConstruction::Inputs inputs = CachedInputs(cache);
    // Compares paths and ink boxes as well as the digest, and exactly, with no tolerance: a place
    // reached by moving has to equal one that was computed anew.
    const auto same = [&](const JsonValue& document, const char* what) {
        const Scene cached = SceneConstruction::Build(document, inputs);
        const Scene fresh = test::Compose(document);
        EXPECT_EQ(cached.Digest(), fresh.Digest()) << what;
        EXPECT_EQ(cached.Paths(), fresh.Paths()) << what;
        ASSERT_NE(cached.Ink(), nullptr);
        ASSERT_NE(fresh.Ink(), nullptr);
        EXPECT_EQ(*cached.Ink(), *fresh.Ink()) << what;
    };
    same(doc, "drawn");
    // The moves add up, because moved is not reset: after the second one the shapes are 0.1 − 3.37
    // = −3.27 mm from where they began, and after the third 38.03 mm.
    const struct {
        const char* what;
        double dx, dy;
    } moves[] = {{"moved right", 0.1, 0}, {"moved back up and left", -3.37, -0.05}, {"moved far", 41.3, 17.9}};
    JsonValue moved = doc;
    for (const auto& m : moves) {
        // Read before the build, so that the difference counts this round's hits alone.
        const size_t hits = cache.Hits();
        for (JsonValue& e : moved.Find("elements")->Items()) {
            e.Set("xMM", JsonValue::Number(ValueRules::N(e, "xMM") + m.dx));
            e.Set("yMM", JsonValue::Number(ValueRules::N(e, "yMM") + m.dy));
        }
        // The "changed" box also grows by 1 mm each round, so moving its earlier drawing would
        // give the wrong scene and it has to be drawn again.
        test::At(moved, 8).Set("widthMM", JsonValue::Number(ValueRules::N(test::At(moved, 8), "widthMM") + 1));
        moved.Settle();
        same(moved, m.what);
        // At least the box, the oval, the line, the filled and the hidden one.
        EXPECT_GE(cache.Hits() - hits, 5u) << m.what << ": the small shapes were not drawn again";
    }
}

}  // namespace
}  // namespace daduz
