/*
 * Checks time-dependent interface rules without waiting: every moment is a millisecond number
 * handed in by the test. The spinner is a pure function of that number, while the menu toggle and
 * the double-click detector remember earlier events, so the order of calls decides their answers.
 * The manual clock runs timer callbacks inside the call that advances it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ui/model/text/BusySpin.h"
#include "ui/model/text/DoubleClick.h"
#include "ui/model/text/ManualUiClock.h"
#include "ui/model/text/MenuToggle.h"

using namespace daduz;

namespace {

TEST(BusySpin, TurnsOnceASecondClockwise) {
    // The angle is 0.36° per millisecond, wrapped at 1000: 999 gives 359.64. A time before zero
    // wraps upwards, so -250 gives 270 and not -90.
    struct Case {
        int64_t now;
        double degrees;
    } cases[] = {{0, 0}, {250, 90}, {999, 359.64}, {1000, 0}, {1500, 180}, {-250, 270}};
    for (const Case& c : cases)
        EXPECT_NEAR(BusySpin::Angle(c.now), c.degrees, 1e-9) << c.now;

    const BusySpin::Ring ring{{10, 10}, 8, 2};
    // At 0 the arc starts at three o'clock and runs 108° clockwise (downwards on screen).
    EXPECT_NEAR(BusySpin::ArcStart(ring, 0).X, 18, 1e-9);
    EXPECT_NEAR(BusySpin::ArcStart(ring, 0).Y, 10, 1e-9);
    // 1.8849555921538759 is 108° in radians, so the end lies at the centre plus radius times
    // cosine.
    EXPECT_NEAR(BusySpin::ArcEnd(ring, 0).X, 10 + 8 * std::cos(1.8849555921538759), 1e-9);
    EXPECT_GT(BusySpin::ArcEnd(ring, 0).Y, 10);
    // 250 ms is a quarter turn. Y grows downwards, so the start is now at the bottom, 10 + 8 = 18.
    EXPECT_NEAR(BusySpin::ArcStart(ring, 250).Y, 18, 1e-9);
}

TEST(BusySpin, TheSpinnerRingFollowsItsSmallerSide) {
    // The radius is half the smaller side less 2: 20 / 2 - 2 = 8, and 18 / 2 - 2 = 7. For a side
    // of 3 that would be -0.5, which is held at 0, and a side that is not a number gives 0 too.
    EXPECT_EQ(BusySpin::SpinnerRing(30, 20), (BusySpin::Ring{{15, 10}, 8, 2}));
    EXPECT_EQ(BusySpin::SpinnerRing(18, 18), (BusySpin::Ring{{9, 9}, 7, 2}));
    EXPECT_EQ(BusySpin::SpinnerRing(3, 20).Radius, 0);
    EXPECT_EQ(BusySpin::SpinnerRing(NAN, 20).Radius, 0);
}

// The toolkit's order for a click on the anchor: press, (the menu closes on that press
// when it was open), release, then the click asks to open.
bool ClickAnchor(MenuToggle& toggle, int64_t at) {
    // Read before the press and the closing, because the closing changes the answer.
    const bool wasOpen = toggle.IsOpen();
    toggle.Press(true, at);
    if (wasOpen)
        toggle.Closed(at);
    toggle.Release(at + 10);
    return toggle.TryOpen(at + 10);
}

TEST(MenuToggle, AClickOnTheAnchorOfAnOpenMenuClosesIt) {
    MenuToggle toggle;
    EXPECT_TRUE(ClickAnchor(toggle, 1000));
    EXPECT_TRUE(toggle.IsOpen());
    EXPECT_FALSE(ClickAnchor(toggle, 2000));  // closes, does not reopen
    EXPECT_FALSE(toggle.IsOpen());
    // The next click, 250 ms or more after the closing, opens it again.
    EXPECT_TRUE(ClickAnchor(toggle, 2250));
}

TEST(MenuToggle, APressSoonAfterAClosingElsewhereRefusesTheNextOpeningOnce) {
    // The limit is exclusive: a press 249 ms after the closing still refuses, one at 250 ms does
    // not. The opening is asked for 50 ms after the press, well inside the life of a refusal.
    struct Case {
        int64_t pressAfterClose;
        bool opens;
    } cases[] = {{200, false}, {249, false}, {250, true}, {1000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pressAfterClose);
        MenuToggle toggle;
        ASSERT_TRUE(toggle.TryOpen(0));
        toggle.Closed(1000);  // a click elsewhere
        toggle.Press(true, 1000 + c.pressAfterClose);
        toggle.Release(1000 + c.pressAfterClose + 50);
        EXPECT_EQ(toggle.TryOpen(1000 + c.pressAfterClose + 50), c.opens);
        // A refusal is spent by the opening it refused.
        EXPECT_TRUE(toggle.TryOpen(1000 + c.pressAfterClose + 60));
    }
}

TEST(MenuToggle, RefusalsLast400MsAndNeedTheLeftButton) {
    MenuToggle toggle;
    ASSERT_TRUE(toggle.TryOpen(0));
    // The press and the closing share one moment, as when the anchor itself is clicked, so a
    // refusal is pending until it runs out: released at 120, it is gone at 520.
    toggle.Press(true, 100);
    toggle.Closed(100);
    toggle.Release(120);
    EXPECT_TRUE(toggle.TryOpen(520));  // 400 ms after the release

    MenuToggle right;
    ASSERT_TRUE(right.TryOpen(0));
    right.Press(false, 100);  // a right-button press does not toggle
    right.Closed(100);
    right.Release(120);
    // Only 10 ms after the release, so it is the button and not the elapsed time that lets this
    // opening through.
    EXPECT_TRUE(right.TryOpen(130));
}

TEST(DoubleClick, TwoPressesCloseInTimeAndPlace) {
    int window = 0;
    int other = 0;
    // Both limits are exclusive, 500 ms in time and 5 units on each axis, whatever the sign of the
    // distance. A coordinate that is not a number cannot pass a distance check, so that press
    // starts a new pair.
    struct Case {
        const char* name;
        int64_t after;
        double dx;
        double dy;
        const void* window;
        DoubleClick::Outcome second;
    } cases[] = {
        {"499 ms, 4.9 units", 499, 4.9, -4.9, &window, DoubleClick::Outcome::Double},
        {"500 ms", 500, 0, 0, &window, DoubleClick::Outcome::First},
        {"5 units across", 100, 5, 0, &window, DoubleClick::Outcome::First},
        {"5 units down", 100, 0, -5, &window, DoubleClick::Outcome::First},
        {"another window", 100, 0, 0, &other, DoubleClick::Outcome::First},
        {"no window either time", 100, 0, 0, nullptr, DoubleClick::Outcome::First},
        {"not a number", 100, NAN, 0, &window, DoubleClick::Outcome::First},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoubleClick clicks;
        // Two presses that both carry a null window count as being in the same place, so Double is
        // expected for that row whatever its last column holds.
        const void* firstWindow = c.window == nullptr ? nullptr : &window;
        EXPECT_EQ(clicks.Take({1000, 50, 50, firstWindow}), DoubleClick::Outcome::First);
        const DoubleClick::Outcome want =
            c.window == nullptr ? DoubleClick::Outcome::Double : c.second;
        EXPECT_EQ(clicks.Take({1000 + c.after, 50 + c.dx, 50 + c.dy, c.window}), want);
    }
}

TEST(DoubleClick, ModifiersAndOtherButtonsLeaveTheMemoryAndAThirdPressStartsAgain) {
    int window = 0;
    DoubleClick clicks;
    EXPECT_EQ(clicks.Take({0, 10, 10, &window}), DoubleClick::Outcome::First);
    // Ignored presses neither complete the pair nor replace the remembered press: the one at 200
    // still pairs with the one at 0.
    DoubleClick::Press shift{100, 10, 10, &window};
    shift.Modifiers = true;
    EXPECT_EQ(clicks.Take(shift), DoubleClick::Outcome::Ignored);
    DoubleClick::Press right{150, 10, 10, &window};
    right.LeftButton = false;
    EXPECT_EQ(clicks.Take(right), DoubleClick::Outcome::Ignored);
    EXPECT_EQ(clicks.Take({200, 10, 10, &window}), DoubleClick::Outcome::Double);

    // A third quick press is a new first press, unless the toolkit counts it as a second.
    EXPECT_EQ(clicks.Take({300, 10, 10, &window}), DoubleClick::Outcome::First);
    // This completes the pair begun at 300 and empties the memory, so the next Double at 400 can
    // come only from the toolkit's count of 2.
    EXPECT_EQ(clicks.Take({350, 10, 10, &window}), DoubleClick::Outcome::Double);
    DoubleClick::Press counted{400, 10, 10, &window};
    counted.ClickCount = 2;
    EXPECT_EQ(clicks.Take(counted), DoubleClick::Outcome::Double);
    // A cleared memory pairs with nothing, even a press at the same spot at once.
    EXPECT_EQ(clicks.Take({400, 10, 10, &window}), DoubleClick::Outcome::First);
}

TEST(ManualUiClock, RunsTimersAtTheirTimesInOrder) {
    ManualUiClock clock(1000);
    std::vector<std::string> ran;
    // The clock starts at 1000, so a and c are both due at 1250 and run in the order they were
    // started. Inside a callback the clock shows the timer's own due time, not the end of the
    // advance.
    clock.StartOnce(250, [&] { ran.push_back("a@" + std::to_string(clock.Now())); });
    const UiTimers::Id b = clock.StartOnce(100, [&] { ran.push_back("b"); });
    clock.StartOnce(250, [&] {
        ran.push_back("c@" + std::to_string(clock.Now()));
        // Started while c runs at 1250, so it is due at 1300. That still lies within the advance
        // to 1349, which has to pick up timers added on the way.
        clock.StartOnce(50, [&] { ran.push_back("d@" + std::to_string(clock.Now())); });
    });
    clock.Cancel(b);
    // Cancelling the same id again has no effect.
    clock.Cancel(b);
    // Stops at 1249, one millisecond before the first timers are due.
    clock.Advance(249);
    EXPECT_TRUE(ran.empty());
    clock.Advance(100);
    EXPECT_EQ(ran, (std::vector<std::string>{"a@1250", "c@1250", "d@1300"}));
    EXPECT_EQ(clock.Now(), 1349);
    EXPECT_EQ(clock.PendingTimers(), 0u);
}

}  // namespace
