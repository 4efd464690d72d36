/*
 * Drives the scroll viewer, its lane bar, the busy spinner and the click and menu helpers through
 * real widgets and checks the sizes, values and states that come out. The tests start from a
 * shared Controls object: its builder makes the controls, its window hosts them, and its clock is
 * moved by hand, so time limits are checked to the millisecond. Input goes in as synthesised Qt
 * events that sendEvent delivers at once; Pump then runs the event loop for whatever was queued.
 * Bar geometry is read after the window has been shown and pumped.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QWheelEvent>

#include <string>

#include "ControlsFixture.h"
#include "ui/qt/controls/BusySpinner.h"
#include "ui/qt/controls/Interactions.h"
#include "ui/qt/controls/UPanel.h"
#include "ui/qt/controls/UScroll.h"
#include "ui/qt/base/QtChildren.h"

namespace daduz {
namespace {

using namespace testing_controls;

// The viewer is a child of the window and 214 high, the number the thumb lengths are worked out
// from. Content 150 wide leaves room for the bar inside 200 (150 + 14 = 164), so contentHeight
// alone decides what there is to scroll.
UScroll* Viewer(Controls& c, const std::string& id, int contentHeight) {
    auto* scroll = new UScroll(c.builder, id, &c.window);
    auto* content = new QWidget;
    content->resize(150, contentHeight);
    scroll->setWidget(content);
    scroll->setGeometry(0, 0, 200, 214);
    return scroll;
}

// The handler has finished when this returns. `at` is local to the target, and `buttons` holds
// what is down after the event: LeftButton for a press or a drag, NoButton for a release.
void Press(QWidget* target, QPointF at, QEvent::Type type, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, target->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

TEST(ScrollTest, ThumbSizesAndPositionsAtThreeExtents) {
    struct Case {
        int content;
        int thumbLength;
    } cases[] = {{100, 0}, {428, 107}, {20000, 24}};  // 214 × 214 / 428 = 107; the minimum 24
    // A new Controls for each extent lets the same id be used again. For 20000 the share would be
    // 214 × 214 / 20000, about 2, so the minimum takes over.
    for (const Case& k : cases) {
        Controls c;
        UScroll* scroll = Viewer(c, "probe.list.scroll", k.content);
        c.window.show();
        Pump();
        UScrollBar* bar = scroll->VerticalBar();
        ASSERT_EQ(bar->width(), 14);
        EXPECT_EQ(scroll->horizontalScrollBar()->isVisible(), false);
        if (k.content <= 200) {
            EXPECT_FALSE(bar->isVisible()) << "nothing to scroll";
            continue;
        }
        ASSERT_EQ(bar->height(), 214);
        // The track is the bar's height; the thumb is the viewport's share of it.
        EXPECT_NEAR(bar->Thumb()->height(), k.thumbLength, 1.0) << k.content;
        EXPECT_EQ(bar->Thumb()->y(), 0);
        // At the far end the thumb must touch the bottom of the track: with the minimum thumb of
        // 24 its top stands at 190.
        bar->setValue(bar->maximum());
        EXPECT_EQ(bar->Thumb()->y() + bar->Thumb()->height(), 214) << k.content;
        EXPECT_EQ(bar->Thumb()->Bound().Descriptor().Id(), "probe.list.scroll.vertical.thumb");
        EXPECT_EQ(bar->Track()->Bound().Descriptor().Id(), "probe.list.scroll.vertical.track");
    }
}

TEST(ScrollTest, WheelAndDragMoveTheOffsetAndTheLaneFollows) {
    Controls c;
    UScroll* scroll = Viewer(c, "probe.side.scroll", 1000);
    auto* lane = new SidebarLanePanel(c.builder, "probe.side", scroll, scroll, "leftBody",
                                      &c.window);
    lane->setGeometry(0, 0, 215, 214);
    c.window.show();
    Pump();
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << "the lane shows the bar";
    UScrollBar* bar = lane->Bar();
    EXPECT_EQ(bar->maximum(), scroll->verticalScrollBar()->maximum());
    EXPECT_TRUE(bar->isEnabled());

    // The wheel over the content scrolls; the lane follows.
    QWheelEvent wheel(QPointF(50, 50), scroll->mapToGlobal(QPointF(50, 50)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // A scroll area takes its wheel input through the viewport, so the event goes there. An angle
    // of -120 is one notch towards the end of the content.
    QApplication::sendEvent(scroll->viewport(), &wheel);
    Pump();
    const int afterWheel = scroll->verticalScrollBar()->value();
    EXPECT_GT(afterWheel, 0);
    EXPECT_EQ(bar->value(), afterWheel);

    // Dragging the lane's thumb scrolls the viewer, not its horizontal offset.
    UThumb* thumb = bar->Thumb();
    const int before = scroll->verticalScrollBar()->value();
    Press(thumb, QPointF(5, 5), QEvent::MouseButtonPress, Qt::LeftButton);
    EXPECT_TRUE(thumb->Pressed());
    EXPECT_EQ(thumb->State(), "pressed");
    // The button stays down during the move, which makes it a drag of 60 pixels, from 5 to 65. The
    // offset is compared with its value before the press because the wheel has already moved it.
    Press(thumb, QPointF(5, 65), QEvent::MouseMove, Qt::LeftButton);
    Press(thumb, QPointF(5, 65), QEvent::MouseButtonRelease, Qt::NoButton);
    EXPECT_FALSE(thumb->Pressed());
    EXPECT_GT(scroll->verticalScrollBar()->value(), before);
    EXPECT_EQ(scroll->horizontalScrollBar()->value(), 0);

    // Following a viewer whose content fits: the bar has nothing to do.
    UScroll* small = Viewer(c, "probe.small.scroll", 50);
    small->show();
    Pump();
    // The same lane is pointed at another viewer: its bar must give up the old range and take the
    // new one, which is empty because 50 fits into 214.
    lane->Follow(small);
    Pump();
    EXPECT_EQ(bar->maximum(), 0);
    EXPECT_FALSE(bar->isEnabled());
}

TEST(ScrollTest, SpinnersRunOnlyWhileShown) {
    Controls c;
    auto* spinner = new BusySpinner(c.builder, &c.window);
    QWidget* line = BusySpinner::Line(c.builder, "probe.wait", "Подключение…", &c.window);
    auto* inLine = ChildOf<BusySpinner>(*line);
    ASSERT_NE(inLine, nullptr);
    EXPECT_EQ(spinner->size(), QSize(18, 18));
    EXPECT_FALSE(spinner->Animating());
    c.window.show();
    Pump();
    EXPECT_TRUE(spinner->Animating());
    EXPECT_TRUE(inLine->Animating());
    // No Pump follows: the animation has to stop while the hide is handled, for the row as for the
    // whole window below.
    line->hide();
    EXPECT_FALSE(inLine->Animating()) << "a hidden row costs nothing";
    c.window.hide();
    EXPECT_FALSE(spinner->Animating());
    // The ring is drawn in the Line token.
    spinner->show();
    // The spinner is 18 by 18, so (9, 9) is its centre and (9, 2) lies on the ring near the top;
    // equal colours would mean that no ring was drawn.
    const QImage image = spinner->grab().toImage();
    EXPECT_NE(Pixel(image, 9, 2), Pixel(image, 9, 9));
}

TEST(ScrollTest, DoubleClicksAndToggledMenus) {
    Controls c;
    auto* target = new QWidget(&c.window);
    target->setGeometry(0, 0, 100, 100);
    int doubles = 0;
    Interactions::AttachDoubleClick(*target, c.clock, [] { return true; }, [&] { ++doubles; });
    Press(target, QPointF(10, 10), QEvent::MouseButtonPress, Qt::LeftButton);
    // The limit is exclusive: 499 ms still makes a pair, 500 ms does not. The second press also
    // lies 4 pixels off both ways, which is still near enough.
    c.clock.Advance(499);
    Press(target, QPointF(14, 14), QEvent::MouseButtonPress, Qt::LeftButton);
    Pump();
    EXPECT_EQ(doubles, 1);
    // A long pause keeps the next press from pairing with the two before it, so the 500 ms case is
    // measured between its own two presses.
    c.clock.Advance(1000);
    Press(target, QPointF(10, 10), QEvent::MouseButtonPress, Qt::LeftButton);
    c.clock.Advance(500);
    Press(target, QPointF(10, 10), QEvent::MouseButtonPress, Qt::LeftButton);
    Pump();
    EXPECT_EQ(doubles, 1) << "500 ms apart is no double click";

    auto* anchor = new QWidget(&c.window);
    anchor->setGeometry(0, 120, 80, 30);
    c.window.show();
    Pump();
    QMenu menu;
    menu.addAction("Копировать");
    EXPECT_TRUE(Interactions::OpenMenu(menu, *anchor, c.clock));
    // The press on the anchor that closes the open menu refuses the opening that follows.
    Press(anchor, QPointF(5, 5), QEvent::MouseButtonPress, Qt::LeftButton);
    // The menu is hidden by hand, as the press on the anchor would close it. The opening is
    // refused 10 ms later and allowed again after 310 ms.
    menu.hide();
    Pump();
    Press(anchor, QPointF(5, 5), QEvent::MouseButtonRelease, Qt::NoButton);
    c.clock.Advance(10);
    EXPECT_FALSE(Interactions::OpenMenu(menu, *anchor, c.clock));
    c.clock.Advance(300);
    EXPECT_TRUE(Interactions::OpenMenu(menu, *anchor, c.clock));
    menu.hide();
    Pump();
}

}  // namespace
}  // namespace daduz
