/*
 * Exercises the view that maps label millimetres to a scrollable pixel surface, then the selection
 * marks and part colours drawn over it. The view never scrolls by itself in these tests: it
 * announces shifts through NavigationShift, and the host has to apply them and report the new
 * offset with SetViewport. Zoom, viewport, document content and the rotate tool feed the
 * navigation bounds, which in turn set the surface size. The fixture's Open loads a label into the
 * shared editor, so it comes before a view is built on that editor.
 */
#include "canvas/CanvasView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "editor/EditorTestSupport.h"

namespace daduz {
namespace {

using namespace daduz::test;

class CanvasViewTest : public StageFixture {
  protected:
    // Records shifts singly and in order, because a test below checks the two halves of one
    // adjustment, not just their sum.
    void Watch(CanvasView& view) {
        view.NavigationShift.Subscribe([this](double dx, double dy) { shifts.push_back({dx, dy}); });
        view.ZoomChanged.Subscribe([this] { ++zooms; });
    }
    std::vector<std::pair<double, double>> shifts;
    int zooms = 0;
};

TEST_F(CanvasViewTest, ZoomIsClampedAndIgnoresWhatIsNotANumber) {
    Open(Label(100, 50));
    CanvasView view(editor.get());
    Watch(view);
    int cancels = 0;
    view.CancelGesture = [&] { ++cancels; };
    struct Case {
        double asked;
        double zoom;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The lower limit is the shorter free side over kZoomSpanPx: the viewport starts 500 px high,
    // the ruler takes 30, and 470 px gives 0.1554. Huge finite values are clamped to 16, whereas
    // infinities and NaN are ignored altogether.
    for (const Case c : {Case{0, 0.15544270833333332}, Case{100, 16}, Case{-1, 0.15544270833333332},
                         Case{1e300, 16}, Case{2.5, 2.5}}) {
        view.SetZoom(c.asked);
        EXPECT_DOUBLE_EQ(view.Zoom(), c.zoom) << c.asked;
    }
    const int before = zooms;
    view.SetZoom(nan);
    view.SetZoom(inf);
    view.SetZoom(-inf);
    EXPECT_EQ(view.Zoom(), 2.5);
    EXPECT_EQ(zooms, before);
    // One cancel for each of the five accepted zooms; the three ignored calls must not interrupt a
    // running gesture.
    EXPECT_EQ(cancels, 5);
    // Without rulers the shorter free side is the whole viewport.
    view.SetRulers(false);
    view.SetZoom(0);
    EXPECT_DOUBLE_EQ(view.Zoom(), 500 / CanvasView::kZoomSpanPx);
}

TEST_F(CanvasViewTest, FitCentresTheLabelBesideTheRulers) {
    Open(Label(100, 50));
    CanvasView view(editor.get());
    // The host gathers the shifts of one call into one scroll, as the scroll viewer does.
    double gx = 0, gy = 0;
    view.NavigationShift.Subscribe([&](double dx, double dy) {
        gx += dx;
        gy += dy;
    });
    view.SetViewport(0, 0, 700, 500);
    // Drops whatever the viewport change itself announced, so that the sums hold the shifts of Fit
    // alone.
    gx = gy = 0;
    view.Fit(700, 500);
    // Plays the host's part: without feeding the shift back, Offset would stay at its old value
    // and the centre checks would fail.
    view.SetViewport(view.Offset().X + gx, view.Offset().Y + gy, 700, 500);
    // The label's 100 mm are 377.95 px, and times 1.5875 that is 600 px, so 100 of the 700 px stay
    // free. Width decides here, as the height would allow a larger zoom.
    EXPECT_DOUBLE_EQ(view.Zoom(), 1.5875);
    const auto topLeft = view.ToScreen(0, 0);
    const auto bottomRight = view.ToScreen(100, 50);
    // The centre is that of the area beside the ruler, (700 + 30) / 2 = 365, not the viewport's
    // own 350.
    EXPECT_NEAR((topLeft.X + bottomRight.X) / 2 - view.Offset().X, (700 + 30) / 2.0, 1e-6);
    EXPECT_NEAR((topLeft.Y + bottomRight.Y) / 2 - view.Offset().Y, (500 + 30) / 2.0, 1e-6);
    // Arguments of 0 count as 100: the zoom asked is negative, so the smallest one.
    view.Fit(0, 0);
    EXPECT_DOUBLE_EQ(view.Zoom(), 470 / CanvasView::kZoomSpanPx);
    // The sizes passed to Fit serve its zoom calculation and do not replace the viewport.
    EXPECT_EQ(view.ViewportWidth(), 700);
    view.Fit(std::nan(""), 500);
    EXPECT_DOUBLE_EQ(view.Zoom(), 470 / CanvasView::kZoomSpanPx);
}

TEST_F(CanvasViewTest, FitWithoutADocumentDoesNothing) {
    CanvasView view(nullptr);
    view.Fit(700, 500);
    EXPECT_EQ(view.Zoom(), 1);
    EXPECT_EQ(view.NavigationBoundsMM().Width, 150 * CanvasView::kMmPerPt);
}

TEST_F(CanvasViewTest, TransformsRoundTripAtEveryZoom) {
    Open(Label(58, 40));
    CanvasView view(editor.get());
    for (double z : {0.2, 1.0, 3.7, 16.0}) {
        view.SetZoom(z);
        for (auto [x, y] : std::vector<std::pair<double, double>>{{0, 0}, {12.5, -3}, {1e4, 7}}) {
            const auto s = view.ToScreen(x, y);
            const auto m = view.ToMM(s.X, s.Y);
            // The tolerance grows with the value, since doubles near 1e4 are spaced more coarsely
            // than those near 1.
            EXPECT_NEAR(m.X, x, 1e-9 * std::max(1.0, std::fabs(x)));
            EXPECT_NEAR(m.Y, y, 1e-9);
        }
    }
    const auto f = view.ScreenFrame(1, 2, 3, 4);
    EXPECT_DOUBLE_EQ(f.Width, 3 * CanvasView::kPxPerMm * view.Zoom());
    const auto r = CanvasView::RotatePoint(10, 0, 0, 0, 90);
    EXPECT_NEAR(r.X, 0, 1e-12);
    EXPECT_NEAR(r.Y, 10, 1e-12);  // clockwise on a y-down screen
    // Any rotation a document holds turns as its part of one turn does.
    for (const double a : {1e308, -1e308, 1e9 + 90, 450.0}) {
        // 1e308 × π exceeds the largest double, about 1.8e308, so converting to radians by
        // multiplying first would give infinity and then NaN from the sine. std::fmod is exact,
        // which makes the reduced angle a fair reference.
        const auto big = CanvasView::RotatePoint(10, 3, 1, 2, a);
        const auto small = CanvasView::RotatePoint(10, 3, 1, 2, std::fmod(a, 360.0));
        EXPECT_TRUE(std::isfinite(big.X) && std::isfinite(big.Y)) << a;
        EXPECT_NEAR(big.X, small.X, 1e-9) << a;
        EXPECT_NEAR(big.Y, small.Y, 1e-9) << a;
    }
    EXPECT_EQ(CanvasView::Distance(0, 0, 3, 4), 5);
}

TEST_F(CanvasViewTest, TurnedCountsWholeTurnsAsUpright) {
    struct Case {
        const char* json;
        bool turned;
    };
    // The angle is compared with whole turns under a small tolerance: 359.9999999999 is 1e-10
    // short of one and counts as upright, while half a degree does not. A missing or null rotation
    // reads as 0.
    for (const Case c : {Case{R"({"rotation":0})", false}, Case{R"({"rotation":360})", false},
                         Case{R"({"rotation":-720})", false},
                         Case{R"({"rotation":359.9999999999})", false}, Case{R"({})", false},
                         Case{R"({"rotation":null})", false}, Case{R"({"rotation":180})", true},
                         Case{R"({"rotation":0.5})", true}}) {
        EXPECT_EQ(CanvasView::Turned(J(c.json)), c.turned) << c.json;
    }
}

TEST_F(CanvasViewTest, GrowingTheViewportKeepsTheContentCentred) {
    Open(Label(58, 40));
    CanvasView view(editor.get());
    Watch(view);
    view.SetViewport(0, 0, 700, 500);
    shifts.clear();
    view.SetViewport(0, 0, 800, 560);
    ASSERT_EQ(shifts.size(), 2u);
    // The surface keeps a viewport's width of room on both sides, so 100 px more viewport moves
    // the content by the full 100 px. Taking half back leaves the net 50 px that keeps it centred.
    EXPECT_EQ(shifts[0], std::make_pair(100.0, 60.0));
    EXPECT_EQ(shifts[1], std::make_pair(-50.0, -30.0));
    EXPECT_EQ(view.SurfaceWidth(), 2 * 800 + view.NavigationBoundsMM().Width * CanvasView::kPxPerMm);
    // A collapsed or negative viewport keeps its size and moves only the offset.
    shifts.clear();
    // One unusable side is enough to refuse the whole size, as 100 × −1 shows, yet the offset 7, 9
    // is still taken over.
    for (auto [w, h] : std::vector<std::pair<double, double>>{{0, 0}, {-5, 100}, {100, -1}}) {
        view.SetViewport(7, 9, w, h);
    }
    EXPECT_TRUE(shifts.empty());
    EXPECT_EQ(view.ViewportWidth(), 800);
    EXPECT_EQ(view.Offset(), (CanvasView::Point{7, 9}));
}

TEST_F(CanvasViewTest, TheSurfaceHoldsStillDuringADrag) {
    const auto ids = Open(Label(58, 40, {Box(50, 10, 5, 5)}));
    CanvasView view(editor.get());
    bool pointer = true;
    // The callback reads pointer by reference, so clearing the variable later ends the pointer
    // gesture for the view as well.
    view.PointerGestureActive = [&] { return pointer; };
    editor->SelectSet({ids[0]}, ids[0]);
    const double width = view.SurfaceWidth();
    const auto origin = view.Origin();
    const int64_t n = editor->BeginGesture();
    EXPECT_TRUE(view.InputGestureActive());
    ASSERT_TRUE(editor->PreviewMove(n, 100, 0));
    EXPECT_EQ(view.SurfaceWidth(), width);
    EXPECT_EQ(view.Origin(), origin);
    editor->EndGesture(n);
    pointer = false;
    // The surface catches up once both the editor's gesture and the pointer's have ended and
    // listeners are told.
    editor->Notify();
    // The box's right edge goes from 55 to 155 mm, past the label's own 58, so 90 mm is a lower
    // bound with slack for margins.
    EXPECT_GT(view.SurfaceWidth(), width + 90 * CanvasView::kPxPerMm);
}

TEST_F(CanvasViewTest, TheRotateToolWidensTheNavigationMargin) {
    const auto ids = Open(Label(58, 40, {Box(55, 10, 5, 5)}));
    CanvasView view(editor.get());
    const double k = CanvasView::kPxPerMm * view.Zoom();
    const MmRect plain = view.NavigationBoundsMM();
    // The box ends at 55 + 5 = 60 mm. The margin is fixed in screen pixels and divided by k, so it
    // covers fewer millimetres as zoom grows: at zoom 1, 14 px is 3.7 mm and the rotate tool's 41
    // px is 10.8 mm.
    EXPECT_NEAR(plain.X + plain.Width, 60 + 14 / k, 1e-9);
    editor->SelectSet({ids[0]}, ids[0]);
    editor->RotateMode = true;
    const MmRect rotating = view.NavigationBoundsMM();
    EXPECT_NEAR(rotating.X + rotating.Width, 60 + 41 / k, 1e-9);
    // Only for the selected element.
    editor->SelectSet({}, std::nullopt);
    EXPECT_NEAR(view.NavigationBoundsMM().X + view.NavigationBoundsMM().Width, 60 + 14 / k, 1e-9);
}

}  // namespace
}  // namespace daduz

#include "canvas/SelectionMarks.h"

namespace daduz {
namespace {

using namespace daduz::test;

class SelectionMarksTest : public StageFixture {};

TEST_F(SelectionMarksTest, GroupOutlineOnlyForTwoAndLockedHandles) {
    JsonValue locked = Box(20, 5, 10, 10);
    locked.Set("locked", JsonValue::Bool(true));
    const auto ids = Open(Label(58, 40, {Box(1, 1, 5, 5), locked}));
    CanvasView view(editor.get());
    const ContextFreeParts parts;
    // The fourth argument is the id of the element being edited inline; an empty one means none.
    auto marks = SelectionMarks::Of(view, editor->VisibleElements(), {ids[0]}, "", parts);
    ASSERT_EQ(marks.Outlines.size(), 1u);
    EXPECT_FALSE(marks.Group);
    EXPECT_EQ(marks.Handles.size(), 8u);
    EXPECT_EQ(marks.Handles[0].Part, "handle.fill");
    // The selection frame is the frame grown by 2 × zoom px.
    const MmRect f = view.ScreenFrame(1, 1, 5, 5);
    EXPECT_NEAR(marks.Outlines[0].Rect.X, f.X - 2, 1e-9);

    marks = SelectionMarks::Of(view, editor->VisibleElements(), {ids[0], ids[1]}, "", parts);
    ASSERT_TRUE(marks.Group);
    // The group frame is the plain union, not grown as a single outline is: x runs from 1 to 30
    // and y from 1 to 15, hence 29 × 14.
    const MmRect g = view.ScreenFrame(1, 1, 29, 14);
    EXPECT_NEAR(marks.Group->Rect.Width, g.Width, 1e-9);
    EXPECT_EQ(marks.Outlines[1].Part, "locked");
    // Each element brings eight handles, so index 8 is the first one of the second, locked
    // element.
    EXPECT_EQ(marks.Handles[8].Part, "locked");
    // The element edited inline has no selection marks.
    marks = SelectionMarks::Of(view, editor->VisibleElements(), {ids[0], ids[1]}, ids[1], parts);
    EXPECT_EQ(marks.Outlines.size(), 1u);
    // Leaving out the edited element leaves one marked element, too few for a group frame.
    EXPECT_FALSE(marks.Group);
}

TEST_F(SelectionMarksTest, MarksWithoutAContextUseTheMarkAndGuideColours) {
    const ContextFreeParts none;
    EXPECT_EQ(none.Paint("outline", "normal"), 0xFF1E90FFu);
    EXPECT_EQ(none.ServiceBrush("guide"), 0xFF2E7AF2u);
    const JsonValue doc = J(R"({"guideColor":{"r":1,"g":0,"b":0,"a":0.5}})");
    const ContextFreeParts withDoc(&doc);
    // The document's colour has alpha 0.5, but the packed result carries FF in its top byte.
    EXPECT_EQ(withDoc.ServiceBrush("smart"), 0xFFFF0000u);  // opaque
    EXPECT_EQ(withDoc.ServiceBrush("grid"), 0xFF1E90FFu);
}

// Remembered parts answer as the parts they stand for, each question asked of them once.
TEST_F(SelectionMarksTest, RememberedPartsAskEachQuestionOnce) {
    // Builds its answers from the lengths of the arguments, so a remembered answer handed out for
    // the wrong part or state shows up as a wrong number.
    class Counted final : public ServiceParts {
      public:
        uint32_t Paint(std::string_view part, std::string_view state) const override {
            ++asked;
            return uint32_t(part.size() * 16 + state.size());
        }
        bool Visible(std::string_view part) const override {
            ++asked;
            return part != "grid";
        }
        uint32_t ServiceBrush(std::string_view part) const override {
            ++asked;
            return uint32_t(part.size());
        }
        mutable int asked = 0;
    };
    const Counted inner;
    const RememberedParts parts(inner);
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(parts.Paint("handle", "normal"), 6u * 16 + 6);
        EXPECT_EQ(parts.Paint("handle", "inactive"), 6u * 16 + 8);
        EXPECT_EQ(parts.Paint("outline", "normal"), 7u * 16 + 6);
        EXPECT_FALSE(parts.Visible("grid"));
        EXPECT_TRUE(parts.Visible("handle"));
        EXPECT_EQ(parts.ServiceBrush("guide"), 5u);
    }
    // Six different questions over three rounds make 18 calls, of which six reach the inner parts.
    // A remembered "not visible" counts as an answer too, so the grid is not asked about again.
    EXPECT_EQ(inner.asked, 6);
}

}  // namespace
}  // namespace daduz
