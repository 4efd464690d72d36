#include "canvas/CanvasGesture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "editor/EditorTestSupport.h"
#include "core/document/EditorGeometry.h"
#include "core/json/JsonLength.h"
#include "render/build/SceneBuilder.h"
#include "render/raster/ImageEncoder.h"

namespace daduz {
namespace {

using namespace daduz::test;
using Point = CanvasView::Point;

class CanvasGestureTest : public StageFixture {
  protected:
    void TearDown() override {
        gesture.reset();
        view.reset();
        StageFixture::TearDown();
    }
    std::vector<std::string> Start(std::vector<JsonValue> elements, double w = 100, double h = 50) {
        auto ids = Open(Label(w, h, std::move(elements)));
        view = std::make_unique<CanvasView>(editor.get());
        view->SetViewport(0, 0, 900, 700);
        gesture = std::make_unique<CanvasGesture>(*view);
        gesture->Report = [this](const std::string& m) { reports.push_back(m); };
        gesture->NewGuideId = [] { return std::string("9b1deb4d-3b7d-4bad-9bdd-2b0d7b3dcb6d"); };
        return ids;
    }
    Point At(double xMM, double yMM) const { return view->ToScreen(xMM, yMM); }
    // A press at one millimetre point, moves in steps to another, a release.
    void Drag(Point from, Point to, bool shift = false, int steps = 10) {
        ASSERT_TRUE(gesture->BeginAt(shift, shift, from.X, from.Y));
        for (int i = 1; i <= steps; ++i) {
            gesture->MoveAt(shift, from.X + (to.X - from.X) * i / steps,
                            from.Y + (to.Y - from.Y) * i / steps);
        }
        gesture->EndAt();
    }
    double N(const std::string& id, const char* key) const { return Num(*ById(id), key); }
    size_t Undo() const { return editor->CurrentDocument().UndoCount(); }
    std::vector<std::string> Selected() const {
        const IdSet& s = editor->SelectedIds();
        return {s.begin(), s.end()};
    }

    std::unique_ptr<CanvasView> view;
    std::unique_ptr<CanvasGesture> gesture;
    std::vector<std::string> reports;
};

TEST_F(CanvasGestureTest, ADragIsOneUndoStepOnWholeMillimetresAndASmallJitterIsNone) {
    const auto ids = Start({Box(20.3, 10, 10, 10)});
    const std::string before = Digest();
    // 3 px and back: no drag, no edit.
    const Point c = At(25.3, 15);
    ASSERT_TRUE(gesture->BeginAt(false, false, c.X, c.Y));
    gesture->MoveAt(false, c.X + 3, c.Y);
    gesture->EndAt();
    EXPECT_EQ(Digest(), before);
    EXPECT_EQ(Undo(), 0u);
    EXPECT_EQ(Selected(), std::vector<std::string>{ids[0]});

    Drag(c, {c.X + 30, c.Y + 0.4});
    EXPECT_EQ(Undo(), 1u);
    // 30 px is 7.94 mm: the frame's left edge lands on 28 mm, y keeps its whole 10.
    EXPECT_DOUBLE_EQ(N(ids[0], "xMM"), 28);
    EXPECT_DOUBLE_EQ(N(ids[0], "yMM"), 10);
    EXPECT_FALSE(gesture->Active());
    editor->History(false);
    EXPECT_EQ(Digest(), before);
}

TEST_F(CanvasGestureTest, CancelAndLockedAndBadPointersLeaveTheDocumentAlone) {
    JsonValue locked = Box(50, 10, 10, 10);
    locked.Set("locked", JsonValue::Bool(true));
    const auto ids = Start({Box(10, 10, 10, 10), locked});
    const std::string before = Digest();
    const Point c = At(15, 15);
    ASSERT_TRUE(gesture->BeginAt(false, false, c.X, c.Y));
    gesture->MoveAt(false, c.X + 40, c.Y + 20);
    EXPECT_NE(N(ids[0], "xMM"), 10 + 1e-3);  // the preview is not the document
    EXPECT_TRUE(editor->GestureOpen());
    gesture->Cancel();
    EXPECT_FALSE(editor->GestureOpen());
    gesture->EndAt();  // a release after the loss is nothing
    EXPECT_EQ(Digest(), before);
    EXPECT_EQ(Undo(), 0u);

    const Point l = At(55, 15);
    EXPECT_FALSE(gesture->BeginAt(false, false, l.X, l.Y));  // selected, but not movable
    gesture->MoveAt(false, l.X + 40, l.Y);
    gesture->EndAt();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(gesture->BeginAt(false, false, nan, c.Y));
    ASSERT_TRUE(gesture->BeginAt(false, false, c.X, c.Y));
    for (const Point p : {Point{nan, c.Y}, Point{c.X, INFINITY}, Point{1e9, 1e9}, Point{-1e9, c.Y}}) {
        gesture->MoveAt(false, p.X, p.Y);
    }
    gesture->EndAt();
    EXPECT_EQ(Digest(), before);
    EXPECT_EQ(Undo(), 0u);
    EXPECT_TRUE(reports.empty());
}

TEST_F(CanvasGestureTest, ClicksSelectGroupsShiftTogglesAndTheMarqueeGathers) {
    JsonValue a = Box(10, 10, 10, 10), b = Box(30, 10, 10, 10), c = Box(60, 10, 10, 10);
    const std::string group = "5a1d0000-0000-4000-8000-00000000000a";
    a.Set("groupID", JsonValue::String(group));
    b.Set("groupID", JsonValue::String(group));
    const auto ids = Start({a, b, c});
    const auto click = [&](double x, double y, bool shift) {
        const Point p = At(x, y);
        const bool taken = gesture->BeginAt(shift, shift, p.X, p.Y);
        gesture->EndAt();
        return taken;
    };
    click(15, 15, false);
    EXPECT_EQ(Selected().size(), 2u);  // the whole group
    EXPECT_FALSE(click(65, 15, true));  // a Shift click only toggles
    EXPECT_EQ(Selected().size(), 3u);
    EXPECT_FALSE(click(65, 15, true));
    EXPECT_EQ(Selected().size(), 2u);
    // Pressing a member of a multiple selection keeps it, so the two move together.
    const Point from = At(35, 15);
    Drag(from, {from.X, from.Y + 3.7795275590551185 * 5});
    EXPECT_DOUBLE_EQ(N(ids[0], "yMM"), 15);
    EXPECT_DOUBLE_EQ(N(ids[1], "yMM"), 15);
    EXPECT_EQ(Undo(), 1u);
    // A click on empty paper clears; a marquee over two boxes takes just those.
    click(90, 45, false);
    EXPECT_TRUE(Selected().empty());
    Drag(At(25, 5), At(75, 30));
    EXPECT_EQ(Selected().size(), 2u);
    EXPECT_EQ(Undo(), 1u);
}

TEST_F(CanvasGestureTest, HitAreasFollowKindAndRotation) {
    JsonValue rect = Box(10, 10, 20, 4), text = Element("text", 50, 10, 20, 4),
              line = Element("line", 10, 40, 20, 0);
    rect.Set("rotation", JsonValue::Number(90));
    text.Set("rotation", JsonValue::Number(90));
    // The label's fill, last in the list, lies under everything and is never hit.
    const auto ids = Start({rect, text, line, Element("daduzFill", 0, 0, 100, 50)});
    struct Case {
        double x, y;
        std::optional<std::string> hit;
    };
    for (const Case& c : {
             Case{20, 12, ids[0]},           // centre
             Case{20, 2.5, ids[0]},          // the turned frame reaches 2..22, grown by 1
             Case{12, 12, std::nullopt},     // inside the unturned frame only
             Case{11, 2.5, std::nullopt},    // outside the turned frame
             Case{52, 3, ids[1]},            // a text: the box of both frames
             Case{51, 12, ids[1]},
             Case{20, 40.9, ids[2]},         // a flat line within 1 mm
             Case{20, 41.6, std::nullopt},
             Case{80, 30, std::nullopt},     // bare paper
         }) {
        const Point p = At(c.x, c.y);
        EXPECT_EQ(gesture->HitElementAt(p.X, p.Y), c.hit) << c.x << ", " << c.y;
    }
}

// A picture is grabbed by its opaque part, and a turned barcode by its bars in its own axes:
// the handles sit there, not on the frame's empty margin.
TEST_F(CanvasGestureTest, PicturesAndTurnedBarcodesAreGrabbedByWhatIsDrawn) {
    // 20 × 10 pixels, opaque only in columns 5..14 and rows 2..7.
    Bitmap bitmap(20, 10, false);
    for (int y = 2; y <= 7; ++y) {
        for (int x = 5; x <= 14; ++x) {
            uint8_t* p = bitmap.Pixels() + (size_t(y) * 20 + x) * 4;
            p[0] = p[1] = p[2] = 0;
            p[3] = 255;
        }
    }
    JsonValue flat = Element("code128", 10, 40, 40, 10), turned = Element("code128", 10, 40, 40, 10);
    flat.Set("barcodeValue", JsonValue::String("A1234"));
    turned.Set("barcodeValue", JsonValue::String("A1234"));
    turned.Set("rotation", JsonValue::Number(90));
    const auto ids = Start({Picture(ImageEncoder::Png(bitmap.View(), false), 10, 10, 40, 20), flat,
                            turned},
                           120, 100);
    const auto near = [](const MmRect& a, const MmRect& b) {
        return std::fabs(a.X - b.X) < 0.01 && std::fabs(a.Y - b.Y) < 0.01 &&
               std::fabs(a.Width - b.Width) < 0.01 && std::fabs(a.Height - b.Height) < 0.01;
    };
    // Pixel centres 5.5..14.5 of 20 and 2.5..7.5 of 10 over the 40 × 20 mm frame.
    const MmRect picture = gesture->InteractionFrameMM(*ById(ids[0]));
    EXPECT_TRUE(near(picture, {21, 15, 18, 10})) << picture.X << " " << picture.Y << " "
                                                 << picture.Width << " " << picture.Height;

    // The bars of the turned code, measured back in its own axes, are those of the flat
    // one: the paths of one element, unturned.
    const auto bars = [&](const std::string& id) {
        std::optional<MmRect> u;
        for (const ScenePath& path : editor->VisibleScene()->Paths()) {
            if (path.ElementId == id) {
                const RectF b = path.Parse().TightBounds();
                const double k = 72.0 / 25.4;
                const MmRect r{b.Left / k, b.Top / k, b.Width() / k, b.Height() / k};
                u = u ? u->Union(r) : r;
            }
        }
        return u.value();
    };
    const MmRect flatBars = bars(ids[1]);
    const MmRect turnedFrame = gesture->InteractionFrameMM(*ById(ids[2]));
    EXPECT_TRUE(near(turnedFrame, flatBars)) << turnedFrame.X << " " << turnedFrame.Y << " "
                                             << turnedFrame.Width << " " << turnedFrame.Height;
    EXPECT_FALSE(near(turnedFrame, EditorGeometry::Frame(*ById(ids[2]))));

    // Handles: on the opaque corner, not on the frame's.
    editor->SelectSet({ids[0]}, std::nullopt);
    Point p = At(21, 15);
    EXPECT_EQ(gesture->TryHitHandle(p.X, p.Y), (std::pair<std::string, int>{ids[0], 0}));
    p = At(10, 10);
    EXPECT_EQ(gesture->TryHitHandle(p.X, p.Y), std::nullopt);

    // A moved code is measured again on the new scene.
    editor->Edit([&](JsonValue& t) {
        for (JsonValue& e : Elements(t).Items()) {
            if (Id(e) == ids[2]) {
                e.Set("yMM", JsonValue::Number(45));
            }
        }
    });
    const MmRect moved = gesture->InteractionFrameMM(*ById(ids[2]));
    EXPECT_NEAR(moved.Y, turnedFrame.Y + 5, 0.01);
    EXPECT_NEAR(moved.X, turnedFrame.X, 0.01);
}

TEST_F(CanvasGestureTest, HandlesResizeOnWholeMillimetresAndShiftKeepsTheAspect) {
    JsonValue text = Element("text", 40, 10, 20, 10);
    text.Set("fontSizePt", JsonValue::Number(10));
    text.Set("text", JsonValue::String("Aa"));
    const auto ids = Start({Box(10, 20, 20, 10), text}, 200, 100);
    view->SetSmartGuides(false);
    editor->Select(ids[0]);
    // The right-middle handle dragged 30 mm left: 1 mm wide, right edge at 11.
    Drag(At(30, 25), At(0, 25));
    EXPECT_DOUBLE_EQ(N(ids[0], "xMM"), 10);
    EXPECT_DOUBLE_EQ(N(ids[0], "widthMM"), 1);
    EXPECT_EQ(Undo(), 1u);
    // Shift on the corner of a text: the aspect stays and the font follows in 0.5 pt steps.
    editor->Select(ids[1]);
    Drag(At(60, 20), At(73, 27), true);
    EXPECT_DOUBLE_EQ(N(ids[1], "widthMM") / N(ids[1], "heightMM"), 2);
    const double size = N(ids[1], "fontSizePt");
    EXPECT_DOUBLE_EQ(size * 2, std::round(size * 2));
    EXPECT_GT(size, 10);
    struct Case {
        double font, oldWidth, width, expect;
    };
    for (const Case& c : {Case{10, 20, 33, 16.5}, Case{10, 20, 20, 10}, Case{1, 20, 2, 1},
                          Case{300, 10, 20, 400}, Case{10, 20, 21.1, 10.5}}) {
        JsonValue e = Element("text", 0, 0, c.width, 5);
        e.Set("fontSizePt", JsonValue::Number(c.font));
        CanvasGesture::ScaleTextWithFrame(e, c.oldWidth);
        EXPECT_DOUBLE_EQ(Num(e, "fontSizePt"), c.expect) << c.width;
    }
}

TEST_F(CanvasGestureTest, ShiftRotatesInFifteenDegreeSteps) {
    const auto ids = Start({Box(40, 20, 10, 10)});
    editor->Select(ids[0]);
    editor->RotateMode = true;
    const Point c = At(45, 25);
    const Point from{c.X + 60, c.Y};
    const double a = 0.42;  // about 24°
    Drag(from, {c.X + 60 * std::cos(a), c.Y + 60 * std::sin(a)}, true);
    EXPECT_DOUBLE_EQ(N(ids[0], "rotation"), 30);
    EXPECT_EQ(Undo(), 1u);
}

TEST_F(CanvasGestureTest, CreationRoundsToWholeMillimetres) {
    Start({});
    struct Case {
        const char* kind;
        Point from, to;
        CanvasGesture::Creation want;
    };
    for (const Case& c : {
             Case{"rectangle", {12.4, 7.6}, {12.4, 7.6}, {"rectangle", 12, 8, 20, 20, false}},
             Case{"text", {12.5, 7.5}, {12.5, 7.5}, {"text", 12, 8, 20, 5, false}},
             Case{"line", {10, 10}, {10.05, 40}, {"line", 10, 10, 0, 30, false}},
             Case{"line", {10, 10}, {10.6, 40}, {"line", 10, 10, 1, 30, false}},
             Case{"line", {10, 40}, {40, 10}, {"line", 10, 10, 30, 30, true}},
             Case{"line", {10, 10}, {40, 40}, {"line", 10, 10, 30, 30, false}},
         }) {
        std::vector<CanvasGesture::Creation> got;
        const int64_t token = gesture->CreationCompleted.Subscribe(
            [&](CanvasGesture::Creation made) { got.push_back(made); });
        gesture->ChooseCreation(std::string(c.kind));
        Drag(At(c.from.X, c.from.Y), At(c.to.X, c.to.Y));
        gesture->CreationCompleted.Unsubscribe(token);
        ASSERT_EQ(got.size(), 1u) << c.kind;
        const auto& m = got[0];
        EXPECT_EQ(m.Kind, c.want.Kind);
        EXPECT_NEAR(m.X, c.want.X, 1e-9) << c.kind;
        EXPECT_NEAR(m.Y, c.want.Y, 1e-9) << c.kind;
        EXPECT_NEAR(m.Width, c.want.Width, 1e-9) << c.kind << " " << c.to.X;
        EXPECT_NEAR(m.Height, c.want.Height, 1e-9) << c.kind;
        EXPECT_EQ(m.Rises, c.want.Rises) << c.kind << " " << c.from.Y;
        EXPECT_FALSE(gesture->PendingCreation());
    }
    EXPECT_EQ(Undo(), 0u);  // the window makes the element
}

TEST_F(CanvasGestureTest, GuidesComeOutOfTheRulersMoveAndGoBack) {
    Start({Box(10, 10, 10, 10)});
    const double k = CanvasView::kPxPerMm;
    // Out of the top ruler onto the label: a horizontal guide at the release point.
    const Point over = At(30, 20);
    Drag({over.X, 10}, over);
    ASSERT_EQ(Undo(), 1u);
    const JsonValue& guides = *Tree().Find("guides");
    ASSERT_EQ(guides.Size(), 1u);
    EXPECT_EQ(ValueRules::S(guides[0], "orientation"), "horizontal");
    EXPECT_NEAR(Num(guides[0], "positionMM"), 20, 1e-9);
    EXPECT_TRUE(Tree().Find("guidesVisible")->AsBool());
    // With Shift it moves in whole millimetres.
    const Point g = At(40, 20);
    Drag(g, {g.X, g.Y + 2.6 * k}, true);
    EXPECT_DOUBLE_EQ(Num((*Tree().Find("guides"))[0], "positionMM"), 23);
    // Releasing Shift mid-drag keeps it where it is, then it follows the pointer.
    const Point g2 = At(40, 23);
    ASSERT_TRUE(gesture->BeginAt(true, true, g2.X, g2.Y));
    gesture->MoveAt(true, g2.X, g2.Y + 1.3 * k);
    gesture->ShiftChanged(false);
    gesture->MoveAt(false, g2.X, g2.Y + 2.3 * k);
    gesture->EndAt();
    EXPECT_NEAR(Num((*Tree().Find("guides"))[0], "positionMM"), 25, 1e-9);
    // Dropped back on its ruler it is gone; a new one dropped there adds nothing.
    const Point g3 = At(40, 25);
    Drag(g3, {g3.X, 12});
    EXPECT_EQ(Tree().Find("guides")->Size(), 0u);
    EXPECT_FALSE(gesture->SelectedGuide());
    const size_t steps = Undo();
    Drag({12, over.Y}, {15, over.Y});
    EXPECT_EQ(Tree().Find("guides")->Size(), 0u);
    // The corner where the rulers meet takes the press and does nothing.
    const std::string before = Digest();
    EXPECT_TRUE(gesture->BeginAt(false, false, 10, 10));
    gesture->EndAt();
    EXPECT_EQ(Digest(), before);
    EXPECT_LE(Undo(), steps + 1);
}

TEST_F(CanvasGestureTest, LockedGuidesSelectButNeitherMoveNorDelete) {
    JsonValue label = Label(100, 50, {});
    label.Set("guides", J(R"([{"id":"6f1d0000-0000-4000-8000-0000000000a1","orientation":"vertical","positionMM":40}])"));
    label.Set("guidesLocked", JsonValue::Bool(true));
    Open(label);
    view = std::make_unique<CanvasView>(editor.get());
    gesture = std::make_unique<CanvasGesture>(*view);
    const std::string before = Digest();
    const Point g = At(40, 25);
    gesture->BeginAt(false, false, g.X, g.Y);  // a marquee on empty paper
    gesture->MoveAt(false, g.X + 40, g.Y);
    gesture->EndAt();
    EXPECT_TRUE(gesture->SelectGuideAt(g.X + 4, g.Y));
    EXPECT_EQ(gesture->SelectedGuide(), "6f1d0000-0000-4000-8000-0000000000a1");
    gesture->DeleteGuide();
    EXPECT_EQ(Digest(), before);
    // A guide thrown past the largest label stays where it was.
    editor->Edit([](JsonValue& t) { t.Set("guidesLocked", JsonValue::Bool(false)); });
    const std::string unlocked = Digest();
    const size_t steps = Undo();
    ASSERT_TRUE(gesture->BeginAt(false, false, g.X, g.Y));
    gesture->MoveAt(false, 4e7, g.Y);
    gesture->EndAt();
    EXPECT_EQ(Digest(), unlocked);
    EXPECT_EQ(Undo(), steps);
}

TEST_F(CanvasGestureTest, SnapPrefersTheNearestThenGuideThenLabelThenElement) {
    using T = CanvasGesture::SnapTarget;
    struct Case {
        std::vector<double> candidates;
        std::vector<T> targets;
        bool found;
        double position;
    };
    for (const Case& c : {
             Case{{10.5}, {{10, 2, 0}, {10, 1, 1}, {10, 0, 2}}, true, 10},
             Case{{10.5}, {{11, 2, 0}, {10, 1, 1}}, true, 10},  // equal distance: the label edge
             Case{{10.5}, {{10.2, 2, 0}, {11, 0, 1}}, true, 10.2},  // the nearest wins
             Case{{10}, {{11.58, 0, 0}}, true, 11.58},
             Case{{10}, {{11.7, 0, 0}}, false, 0},  // past 6 px at zoom 1
         }) {
        const auto r = CanvasGesture::Snap(c.candidates, c.targets, 1);
        EXPECT_EQ(r.Found, c.found);
        if (c.found) {
            EXPECT_DOUBLE_EQ(r.Position, c.position);
        }
    }
    // A dragged box stops with its edge on a guide near it, and on whole millimetres elsewhere.
    JsonValue label = Label(100, 50, {Box(10.2, 10.2, 10, 10)});
    label.Set("guides", J(R"([{"id":"6f1d0000-0000-4000-8000-0000000000a1","orientation":"vertical","positionMM":33.3}])"));
    const auto ids = Open(label);
    view = std::make_unique<CanvasView>(editor.get());
    gesture = std::make_unique<CanvasGesture>(*view);
    const Point c = At(15.2, 15.2);
    Drag(c, {c.X + 13 * CanvasView::kPxPerMm, c.Y + 7 * CanvasView::kPxPerMm});
    EXPECT_NEAR(N(ids[0], "xMM") + 10, 33.3, 0.006);
    EXPECT_DOUBLE_EQ(N(ids[0], "yMM"), 17);
}

TEST_F(CanvasGestureTest, DoubleClickAsksForInlineEditingOfEditableTextOnly) {
    JsonValue text = Element("text", 10, 10, 20, 5), locked = Element("text", 50, 10, 20, 5);
    locked.Set("locked", JsonValue::Bool(true));
    const auto ids = Start({text, locked, Box(10, 30, 10, 10)});
    std::vector<std::string> asked;
    gesture->TextEditRequested.Subscribe([&](std::string id) { asked.push_back(id); });
    for (const Point mm : {Point{20, 12}, Point{60, 12}, Point{15, 35}}) {
        const Point p = At(mm.X, mm.Y);
        gesture->BeginValueEditAt(p.X, p.Y);
    }
    EXPECT_EQ(asked, std::vector<std::string>{ids[0]});
    EXPECT_EQ(Selected(), std::vector<std::string>{ids[0]});
}

}  // namespace
}  // namespace daduz

namespace daduz {
namespace {

// The preview of a drag takes unchanged elements from the builder's cache and checks only
// what moved; its scene must be the scene a build from nothing makes of the same tree.
TEST_F(CanvasGestureTest, APreviewSceneEqualsOneBuiltFromNothing) {
    JsonValue doc = J(ReadFile(DADUZ_TEST_DATA "/labels/barcodes-retail.qx"));
    JsonValue shapes = J(ReadFile(DADUZ_TEST_DATA "/labels/shapes.qx"));
    std::vector<JsonValue> elements = Elements(doc).Items();
    for (const JsonValue& e : Elements(shapes).Items()) {
        elements.push_back(e);
    }
    doc.Set("elements", JsonValue::MakeArray(elements));
    const auto ids = Open(doc);
    // A checked build is not validated again: it is told the length of the preview's text,
    // which its budget charges as a validated build's would.
    std::vector<size_t> told, measured;
    const SceneBuilder checked;
    editor->CurrentDocument().SetCheckedBuilder([&](const JsonValue& tree, size_t length) {
        told.push_back(length);
        measured.push_back(JsonLength::Compact(tree));
        return checked.BuildChecked(tree, &Shaper(), length);
    });
    editor->SelectSet({ids[0], ids.back()}, ids[0]);
    const int64_t gesture = editor->BeginGesture();
    const auto matches = [&](const std::string& step) {
        const Scene scratch = SceneBuilder().Build(*editor->GesturePreview(), &Shaper());
        EXPECT_EQ(editor->VisibleScene()->Digest(), scratch.Digest()) << step;
    };
    // Number texts of other lengths: 1.5 → 2.25 → 3 → 1.5 − 3.25.
    for (const double dx : {0.5, 1.0, 1.5, -3.25, 0.0}) {
        ASSERT_TRUE(editor->PreviewMove(gesture, dx, dx / 2));
        matches("move " + std::to_string(dx));
    }
    ASSERT_TRUE(editor->PreviewRotation(gesture, false, 33));
    matches("rotation");
    // A scaling preview changes more than places: the next move starts from the press.
    ASSERT_TRUE(editor->PreviewGroupScale(gesture, {0, 0, 10, 10}, {0, 0, 12, 11}));
    matches("scale");
    ASSERT_TRUE(editor->PreviewMove(gesture, 0.75, 0));
    matches("move after scale");
    // Moved past the largest label, a preview is refused, as the whole rules refuse it; the
    // next one starts from the press again.
    EXPECT_FALSE(editor->PreviewMove(gesture, 20'000, 0));
    EXPECT_FALSE(editor->PreviewRotation(gesture, false, std::numeric_limits<double>::infinity()));
    ASSERT_TRUE(editor->PreviewMove(gesture, 0.25, 0));
    matches("after a refusal");
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told, measured);
    editor->CancelGesture(false);
}

}  // namespace
}  // namespace daduz

