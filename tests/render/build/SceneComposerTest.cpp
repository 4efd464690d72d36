// Pages composed from label scenes, and where an element's ink lies on them.
#include <gtest/gtest.h>

#include "core/json/ValueRules.h"
#include "render/SceneBuildSupport.h"
#include "render/SceneFixtures.h"
#include "render/budget/OperationBudget.h"
#include "render/build/SceneComposer.h"
#include "render/scene/SceneGeometry.h"

namespace daduz {
namespace {

using test::kPt;

// A 100 × 50 pt label: paper, a stroked box and a picture turned by 30 degrees.
Scene SmallLabel(std::shared_ptr<RasterAsset> asset) {
    VectorPath paper;
    paper.AddRect({0, 0, 100, 50});
    // The four numbers are left, top, right and bottom. With half of the 2 pt stroke on either
    // side, the drawn box starts at y 9 and ends at x 41, the values the page tests add to the
    // label's place.
    VectorPath box;
    box.AddRect({-10, 10, 40, 40});  // reaches past the label's left edge
    ScenePath stroked = scenes::Fill("box", box.ToSvg(), std::nullopt, "rectangle");
    stroked.StrokeWidth = 2;
    return scenes::Builder(100, 50, "label")
        .Paths({scenes::Fill("$paper", paper.ToSvg(), "#ffffffff", "paper"), stroked})
        .Image(SceneImage{"pic", std::move(asset), 60, 10, 20, 30, 30, false, std::nullopt, false})
        .Order({"$paper", "$background-image", "box", "pic"})
        .Clip(paper.ToSvg())
        .Make();
}

// Collects the paths with exactly this id, in scene order. The pointers lead into the scene, which
// must outlive them; an unknown id gives an empty vector, so indexing [0] needs the path to exist.
std::vector<const ScenePath*> PathsOf(const Scene& scene, std::string_view id) {
    std::vector<const ScenePath*> out;
    for (const ScenePath& p : scene.Paths()) {
        if (p.ElementId == id) {
            out.push_back(&p);
        }
    }
    return out;
}

TEST(SceneComposerTest, EmptyPageCarriesTheGivenIdentity) {
    OperationBudget budget;
    SceneComposer composer(false, &budget, 595, 842);
    Scene page = composer.Complete("page-1");
    composer.Dispose();
    EXPECT_EQ(page.Digest(), "page-1");
    EXPECT_TRUE(page.Paths().empty());
    EXPECT_TRUE(page.Order()->empty());
    EXPECT_EQ(page.Ink(), nullptr);
    EXPECT_FALSE(page.ClipSvg().has_value());
}

TEST(SceneComposerTest, MisuseIsAProgrammingError) {
    EXPECT_THROW(SceneComposer(false, nullptr, 10, 10), std::invalid_argument);
    OperationBudget budget;
    // With true as its first argument the composer starts the page with a white "$sheet-paper"
    // path; the empty page above, composed with false, has no paths.
    SceneComposer composer(true, &budget, 10, 10);
    Scene page = composer.Complete("p");
    try {
        composer.AddFrame(0, 0, 1, 1, 1);
        FAIL();
    } catch (const std::logic_error& e) {
        // The text is compared because std::invalid_argument is a std::logic_error too, and the
        // catch alone would accept it.
        EXPECT_STREQ(e.what(), "SceneComposer is already completed or disposed");
    }
    EXPECT_EQ(page.Paths()[0].ElementId, "$sheet-paper");
    EXPECT_EQ(page.Paths()[0].Color, "#ffffffff");
}

TEST(SceneComposerTest, CopiesArePlacedTurnedAndClipped) {
    OperationBudget budget;
    Scene label = SmallLabel(scenes::SolidAsset(4, 4, 0xFF00FF00));
    SceneComposer composer(false, &budget, 600, 600);
    composer.AccountSource(label);
    // A 100 × 50 label centred on (100, 100) has its top left corner at (50, 75); the checks on
    // "a" are label coordinates plus that corner, such as 60 + 50 = 110 for the picture.
    composer.Append(label, "a", 0, false, 1, 100, 100);
    composer.AccountSource(label);
    // One quarter turn, mirrored and at scale 2, to exercise all three changes in a single copy.
    composer.Append(label, "b", 1, true, 2, 300, 300);
    Scene page = composer.Complete("page");
    composer.Dispose();

    EXPECT_EQ(*page.Order(),
              (std::vector<std::string>{"a/$paper", "a/$background-image", "a/box", "a/pic",
                                        "b/$paper", "b/$background-image", "b/box", "b/pic"}));
    // The paper of "b": 50 × 100 at scale 1, doubled, centred on (300, 300).
    const RectF paper = PathsOf(page, "b/$paper")[0]->Parse().TightBounds();
    EXPECT_NEAR(paper.Left, 250, 1e-3);
    EXPECT_NEAR(paper.Right, 350, 1e-3);
    EXPECT_NEAR(paper.Top, 200, 1e-3);
    EXPECT_NEAR(paper.Bottom, 400, 1e-3);
    // The stroke arrives filled and cut at the label's left edge (page x 50 for "a").
    const ScenePath& box = *PathsOf(page, "a/box")[0];
    EXPECT_EQ(box.StrokeWidth, 0);
    const RectF b = box.Parse().TightBounds();
    // Uncut, the stroked box would begin at 50 − 10 − 1 = 39.
    EXPECT_NEAR(b.Left, 50, 1e-3);
    EXPECT_NEAR(b.Top, 75 + 9, 1e-3);
    EXPECT_NEAR(b.Right, 50 + 41, 1e-3);

    ASSERT_EQ(page.Images()->size(), 2u);
    const SceneImage& plain = (*page.Images())[0];
    EXPECT_NEAR(plain.X, 110, 1e-3);
    EXPECT_NEAR(plain.Y, 85, 1e-3);
    EXPECT_FALSE(plain.MirrorX);
    EXPECT_EQ(plain.Angle, 30);
    ASSERT_TRUE(plain.ClipSvg.has_value());
    const SceneImage& turned = (*page.Images())[1];
    EXPECT_TRUE(turned.MirrorX);
    // Mirroring turns 30 into −30 and the quarter turn adds 90, which gives 60. Width and height
    // are those before turning, 20 × 30 doubled, as the angle carries the turn.
    EXPECT_FLOAT_EQ(turned.Angle, -30 + 90);
    EXPECT_FLOAT_EQ(turned.W, 40);
    EXPECT_FLOAT_EQ(turned.H, 60);
}

TEST(SceneComposerTest, PagesHoldTheirOwnPictureReferences) {
    auto asset = scenes::SolidAsset(4, 4, 0xFF0000FF);
    // The label takes over the reference the asset was created with; this second one keeps the
    // asset alive for the counts read after label and page are gone.
    asset->Retain();  // this test's own
    OperationBudget budget;
    {
        Scene label = SmallLabel(asset);
        SceneComposer composer(false, &budget, 300, 300);
        composer.Append(label, "a", 0, false, 1, 150, 150);
        // Test, label and composer each hold the picture up to here. Two remain after this line,
        // which shows that Append took a reference of its own.
        label.Dispose();
        EXPECT_EQ(asset->ReferenceCount(), 2);
        Scene page = composer.Complete("page");
        composer.Dispose();
        EXPECT_EQ(asset->ReferenceCount(), 2) << "Dispose after Complete releases nothing";
    }
    EXPECT_EQ(asset->ReferenceCount(), 1);
    {
        // The first label has given back the reference it was handed, so this one needs a new one
        // to release.
        Scene label = SmallLabel(asset->Retain());
        SceneComposer composer(false, &budget, 300, 300);
        composer.Append(label, "a", 0, false, 1, 150, 150);
        label.Dispose();
        composer.Dispose();
    }
    EXPECT_EQ(asset->ReferenceCount(), 1) << "an abandoned page gives its pictures back";
    asset->Dispose();
    EXPECT_TRUE(asset->IsReleased());
}

TEST(SceneComposerTest, LayersAreOrderedOnceOrEachTime) {
    OperationBudget budget;
    SceneComposer composer(false, &budget, 300, 300);
    // BeginCutBorders adds an order entry at each call, while the two frames below share one. The
    // second call draws no path of its own, so Paths()[1] is already a frame.
    composer.BeginCutBorders();
    composer.AddCutBorder(10, 10, 100, 50);
    composer.BeginCutBorders();
    composer.AddFrame(0, 0, 10, 10, 1);
    composer.AddFrame(20, 0, 10, 10, 1);
    Scene page = composer.Complete("page");
    EXPECT_EQ(*page.Order(), (std::vector<std::string>{"$cut-lines", "$cut-lines", "$frames"}));
    const ScenePath& cut = page.Paths()[0];
    EXPECT_EQ(cut.Color, "#ff8c8c8c");
    EXPECT_FLOAT_EQ(cut.StrokeWidth, 0.4f);
    EXPECT_EQ(page.Paths()[1].Color, "#ff000000");
    // The cut line's box reaches the cell's edges.
    const auto bounds = SceneGeometry::VisibleBounds(&page, "$cut-lines");
    ASSERT_TRUE(bounds.Found);
    EXPECT_NEAR(bounds.Rect.X * kPt, 10, 1e-4);
    EXPECT_NEAR(bounds.Rect.Width * kPt, 100, 1e-4);
    EXPECT_NEAR(bounds.Rect.Height * kPt, 50, 1e-4);
}

TEST(SceneComposerTest, BudgetIsChargedBeforeCopying) {
    OperationAccounting accounting;
    OperationBudget budget(accounting);
    Scene label = SmallLabel(scenes::SolidAsset(4, 4, 0xFF00FF00));
    SceneComposer composer(false, &budget, 300, 300);
    composer.AccountSource(label);
    // The 4 × 4 picture counts 64, its pixels times 4. Each path adds 4 per character of its
    // outline text plus 256, so 50 characters count 456. Nothing has been appended yet.
    int64_t expected = 4 * 4 * 4;
    for (const ScenePath& p : label.Paths()) {
        expected += int64_t(p.Svg.size()) * 4 + 256;
    }
    EXPECT_EQ(accounting.Total(), expected);
}

TEST(SceneGeometryTest, BuiltScenesAnswerFromTheirInkBoxes) {
    JsonValue doc = test::ReadLabel("sample-label.qx");
    test::At(doc, 4).Set("hidden", JsonValue::Bool(true));
    Scene scene = test::Compose(doc);
    EXPECT_FALSE(SceneGeometry::VisibleBounds(nullptr, "x").Found);
    EXPECT_FALSE(SceneGeometry::VisibleBounds(&scene, ValueRules::S(test::At(doc, 4), "id")).Found);
    const auto frame = SceneGeometry::VisibleBounds(&scene, ValueRules::S(test::At(doc, 0), "id"));
    ASSERT_TRUE(frame.Found);
    // The 0.3 mm stroke of the 56 × 38 mm frame at (1, 1).
    EXPECT_NEAR(frame.Rect.X, 0.85, 1e-3);
    // Half the stroke lies outside the frame on each side: 1 − 0.15 = 0.85 and 56 + 2 × 0.15 =
    // 56.3.
    EXPECT_NEAR(frame.Rect.Width, 56.3, 1e-3);

    // On a composed page the same element is measured from its copied outline.
    OperationBudget budget;
    SceneComposer composer(false, &budget, scene.WidthPt(), scene.HeightPt());
    // Centred at scale 1 on a page of its own size, the label keeps its coordinates, so the same
    // numbers hold, with a wider tolerance for the copied outline.
    composer.Append(scene, "p", 0, false, 1, scene.WidthPt() / 2, scene.HeightPt() / 2);
    Scene page = composer.Complete("page");
    const auto copied =
        SceneGeometry::VisibleBounds(&page, "p/" + ValueRules::S(test::At(doc, 0), "id"));
    ASSERT_TRUE(copied.Found);
    EXPECT_NEAR(copied.Rect.X, 0.85, 0.01);
    EXPECT_NEAR(copied.Rect.Width, 56.3, 0.01);
}

TEST(SceneGeometryTest, PicturesAreMeasuredByTheirInkTurned) {
    Scene label = SmallLabel(scenes::SolidAsset(4, 4, 0xFF00FF00));
    OperationBudget budget;
    SceneComposer composer(false, &budget, 100, 50);
    composer.Append(label, "p", 0, false, 1, 50, 25);
    Scene page = composer.Complete("page");
    const auto b = SceneGeometry::VisibleBounds(&page, "p/pic");
    ASSERT_TRUE(b.Found);
    // A 20 × 30 box turned by 30 degrees: cos 30 × 20 + sin 30 × 30 wide.
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    // That is 17.32 + 15 = 32.32 pt wide and 10 + 25.98 = 35.98 pt high. Turning about the box's
    // centre leaves that centre at x 60 + 10 = 70.
    EXPECT_NEAR(b.Rect.Width * kPt, 20 * c + 30 * s, 1e-3);
    EXPECT_NEAR(b.Rect.Height * kPt, 20 * s + 30 * c, 1e-3);
    EXPECT_NEAR((b.Rect.X + b.Rect.Width / 2) * kPt, 70, 1e-3);
}

}  // namespace
}  // namespace daduz
