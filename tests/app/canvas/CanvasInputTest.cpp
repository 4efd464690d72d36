/*
 * Sends synthetic mouse, focus and hide events to a canvas and checks what reaches the document,
 * the undo history, the selection and the cursor. Each test starts from a fresh Input, a fitted
 * Stage with one known box and a clock moved by hand. Moves are gathered until the event loop
 * turns, so tests call Pump() where a preview must have happened. Whole-document digests show that
 * an undone or abandoned drag leaves nothing behind.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFocusEvent>
#include <QTest>

#include "app/canvas/CanvasFixture.h"
#include "app/canvas/PaperCanvas.h"
#include "core/document/EditorGeometry.h"
#include "core/json/ValueRules.h"
#include "editor/ElementOperations.h"
#include "ui/qt/QtTestSupport.h"

namespace daduz {
namespace {

using testing_canvas::Box;
using testing_canvas::Colour;
using testing_canvas::ReadLabel;
using testing_canvas::Stage;
using testing_canvas::WithElements;
using testing_qt::Pump;

const std::string kBox = "0c1a0000-0000-4000-8000-0000000000b1";

JsonValue OneBox() {
    JsonValue doc = ReadLabel(DADUZ_TEST_DATA "/labels/shapes.qx");
    // With no guides to snap to, the expected position depends only on the distance dragged and
    // the rounding to whole millimetres.
    doc.Set("guides", JsonValue::MakeArray({}));
    std::vector<JsonValue> elements = doc.Find("elements")->Items();
    // The left edge starts off the whole millimetres, so rounding shows in the result. The centre,
    // where the tests press, is (25.3, 10).
    elements.push_back(Box(kBox, 20.3, 5, 10, 10, Colour(0, 0, 0)));
    return WithElements(std::move(doc), std::move(elements));
}

struct Input : Stage {
    Input() : Stage(OneBox()) {
        // The lambda reads the member at each call, so a test passes time by adding to it.
        canvas->SetClock([this] { return now; });
        Pump();
    }
    // Canvas coordinates, with no offset taken off as At() does, because the events go to the
    // canvas and not to the viewport.
    QPoint P(double xMM, double yMM) {
        const CanvasView::Point p = View().ToScreen(xMM, yMM);
        return {int(std::lround(p.X)), int(std::lround(p.Y))};
    }
    // Looks the box up in the document as it is now, so ask again after an edit instead of keeping
    // the reference.
    const JsonValue& BoxNow() {
        for (const JsonValue& e : editor.CurrentDocument().View()->Find("elements")->Items()) {
            if (ElementOperations::IdOf(e) == kBox) {
                return e;
            }
        }
        throw std::runtime_error("box gone");
    }
    std::string Digest() { return ValueRules::Digest(*editor.CurrentDocument().View()); }
    size_t Undo() { return editor.CurrentDocument().UndoCount(); }
    // A press on the box's centre and moves of `dx` pixels in steps, without the release.
    void PressAndMove(double dx, int steps = 10) {
        const QPoint from = P(25.3, 10);
        QTest::mousePress(canvas, Qt::LeftButton, {}, from);
        for (int i = 1; i <= steps; ++i) {
            // The last step lands on the full distance: 40 in 10 steps goes 4, 8, up to 40.
            QTest::mouseMove(canvas, from + QPoint(int(dx * i / steps), 0));
            Pump();
        }
    }
    int64_t now = 1'000'000;
};

TEST(CanvasInput, ADragWithTheMouseIsOneUndoStep) {
    Input s;
    const std::string before = s.Digest();
    const double zoom = s.View().Zoom();
    s.PressAndMove(40);
    EXPECT_TRUE(s.View().InputGestureActive());
    QTest::mouseRelease(s.canvas, Qt::LeftButton, {}, s.P(25.3, 10) + QPoint(40, 0));
    EXPECT_EQ(s.Undo(), 1u);
    const double moved = 40 / (CanvasView::kPxPerMm * zoom);
    // The edge itself is rounded, not the distance: were the move 5.3 mm, 20.3 + 5.3 = 25.6 would
    // give 26.
    EXPECT_NEAR(ValueRules::N(s.BoxNow(), "xMM"), std::round(20.3 + moved), 1e-9);
    EXPECT_FALSE(s.View().InputGestureActive());
    s.editor.History(false);
    EXPECT_EQ(s.Digest(), before);
    // Three pixels and a release: nothing.
    s.PressAndMove(3, 3);
    QTest::mouseRelease(s.canvas, Qt::LeftButton, {}, s.P(25.3, 10) + QPoint(3, 0));
    EXPECT_EQ(s.Digest(), before);
    EXPECT_TRUE(s.reports.empty());
}

TEST(CanvasInput, MovesOfOneTurnMakeOnePreviewAndTheReleasePointWins) {
    Input s;
    int previews = 0;
    s.editor.Changed.Subscribe([&] { ++previews; });
    const QPoint from = s.P(25.3, 10);
    QTest::mousePress(s.canvas, Qt::LeftButton, {}, from);
    // Reset after the press, so that only changes caused by the moves are counted.
    previews = 0;
    for (int i = 1; i <= 20; ++i) {
        QTest::mouseMove(s.canvas, from + QPoint(i, 0));  // no turn of the loop between them
    }
    Pump();
    EXPECT_EQ(previews, 1);
    const double zoom = s.View().Zoom();
    QTest::mouseRelease(s.canvas, Qt::LeftButton, {}, from + QPoint(60, 0));
    // The last move was at 20 pixels, but the result must follow the release at 60.
    EXPECT_NEAR(ValueRules::N(s.BoxNow(), "xMM"), std::round(20.3 + 60 / (CanvasView::kPxPerMm * zoom)),
                1e-9);
}

// Each cause breaks off a drag in progress: focus lost with the window, window deactivated, zoom
// changed, canvas hidden.
TEST(CanvasInput, LosingTheWindowZoomingOrHidingRestoresTheDocument) {
    QWidget window;
    window.resize(820, 620);
    for (int cause = 0; cause < 4; ++cause) {
        SCOPED_TRACE(cause);
        Input s;
        const std::string before = s.Digest();
        s.PressAndMove(40);
        ASSERT_TRUE(s.View().InputGestureActive());
        if (cause == 0) {
            s.canvas->setFocus();
            QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
            QApplication::sendEvent(s.canvas, &out);
        } else if (cause == 1) {
            QEvent deactivate(QEvent::WindowDeactivate);
            QApplication::sendEvent(s.scroll.window(), &deactivate);
        } else if (cause == 2) {
            s.workspace->ZoomNow(s.View().Zoom() * 2);
        } else {
            s.scroll.hide();  // a tab switch hides the canvas
        }
        EXPECT_FALSE(s.View().InputGestureActive());
        EXPECT_FALSE(s.editor.GestureOpen());
        // The late release belongs to a gesture already ended, so it must neither move the box nor
        // add an undo step.
        QTest::mouseRelease(s.canvas, Qt::LeftButton, {}, s.P(25.3, 10) + QPoint(40, 0));
        EXPECT_EQ(s.Digest(), before);
        EXPECT_EQ(s.Undo(), 0u);
    }
}

TEST(CanvasInput, APressJustAfterAToolWasChosenIsSwallowedOnce) {
    Input s;
    s.canvas->SwallowPressFor(600);
    // One unit short of the 600, so the first click is swallowed. That uses up the wait, and the
    // second click selects although the clock has not moved.
    s.now += 599;
    QTest::mouseClick(s.canvas, Qt::LeftButton, {}, s.P(25.3, 10));
    EXPECT_TRUE(s.editor.SelectedIds().empty());
    QTest::mouseClick(s.canvas, Qt::LeftButton, {}, s.P(25.3, 10));
    EXPECT_TRUE(s.editor.SelectedIds().contains(kBox));
    // Cleared so that the last check can pass only through the new click.
    s.editor.SelectSet({}, std::nullopt);
    s.canvas->SwallowPressFor(600);
    // At exactly 600 the wait is over, so this press counts.
    s.now += 600;
    QTest::mouseClick(s.canvas, Qt::LeftButton, {}, s.P(25.3, 10));
    EXPECT_TRUE(s.editor.SelectedIds().contains(kBox));
}

TEST(CanvasInput, TheRectangleToolDrawsAndTheCursorFollowsTheTool) {
    Input s;
    std::vector<CanvasGesture::Creation> made;
    s.canvas->Gesture().CreationCompleted.Subscribe(
        [&](CanvasGesture::Creation c) { made.push_back(c); });
    s.canvas->Gesture().ChooseCreation(std::string("rectangle"));
    // A move with no button down is enough to show the tool's cursor.
    QTest::mouseMove(s.canvas, s.P(40, 20));
    EXPECT_EQ(s.canvas->cursor().shape(), Qt::CrossCursor);
    QTest::mousePress(s.canvas, Qt::LeftButton, {}, s.P(40, 20));
    QTest::mouseMove(s.canvas, s.P(45, 25));
    Pump();
    QTest::mouseRelease(s.canvas, Qt::LeftButton, {}, s.P(52, 30));
    ASSERT_EQ(made.size(), 1u);
    EXPECT_NEAR(made[0].X, 40, 1e-9);
    // Size runs from press to release, 52 - 40 = 12 and 30 - 20 = 10, not to the move at (45, 25).
    // P() rounds to pixels, so the tight tolerance also requires whole millimetres.
    EXPECT_NEAR(made[0].Width, 12, 1e-9);
    EXPECT_NEAR(made[0].Height, 10, 1e-9);
    // The arrow is back after one box.
    EXPECT_EQ(s.canvas->cursor().shape(), Qt::ArrowCursor);
}

}  // namespace
}  // namespace daduz
