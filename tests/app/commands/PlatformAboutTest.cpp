/*
 * Checks that one About window is open at a time: a request made meanwhile raises it and ends at
 * once, while a request after closing builds a new one. Show() lasts as long as the window it
 * built, so a flag set after it tells when that window has closed.
 */
#include "app/commands/PlatformAbout.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>

#include "ui/qt/controls/ControlsFixture.h"
#include "ui/qt/windows/QtDialogs.h"

namespace daduz {
namespace {

using namespace testing_controls;

// Asks for visibility as well as the tag, so a closed window that is still listed is not taken for
// an open one.
QWidget* OpenAbout(UiContext& context) {
    for (UiWindow* w : context.OpenWindows())
        if (w->Tag() == PlatformAbout::kId && w->Visible())
            return dynamic_cast<QWidget*>(w);
    return nullptr;
}

TEST(PlatformAboutTest, OneWindowRaisedAgainAndBuiltAnewAfterClosing) {
    Controls c("editor");
    QtDialogs dialogs{c.builder};
    c.context.SetDialogHost(&dialogs);
    c.ShowActive();

    bool firstDone = false;
    // Captures nothing and gets all it needs as parameters, because a coroutine's frame keeps its
    // parameters but not the captures of its lambda.
    auto first = [](UiBuilder& b, UiWindow& owner, bool& done) -> Task<void> {
        co_await PlatformAbout::Show(b, owner);
        done = true;
    };
    Start(first(c.builder, c.window, firstDone));
    PumpUntil([&] { return OpenAbout(c.context) != nullptr; }, 2000);
    QWidget* about = OpenAbout(c.context);
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->windowTitle().toStdString(), "О программе");
    EXPECT_EQ(about->width(), 360);

    bool secondDone = false;
    Start(first(c.builder, c.window, secondDone));
    Pump();
    EXPECT_TRUE(secondDone);  // raised, not built again
    // Counts hidden windows with the tag too, so a spare copy would also be noticed.
    int open = 0;
    for (UiWindow* w : c.context.OpenWindows())
        open += w->Tag() == PlatformAbout::kId;
    EXPECT_EQ(open, 1);

    // Escape closes it; the next request builds a new one.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(about->focusWidget() ? about->focusWidget() : about, &escape);
    PumpUntil([&] { return firstDone; }, 2000);
    EXPECT_TRUE(firstDone);
    EXPECT_EQ(OpenAbout(c.context), nullptr);

    bool thirdDone = false;
    Start(first(c.builder, c.window, thirdDone));
    PumpUntil([&] { return OpenAbout(c.context) != nullptr; }, 2000);
    QWidget* again = OpenAbout(c.context);
    ASSERT_NE(again, nullptr);
    again->close();
    PumpUntil([&] { return thirdDone; }, 2000);
    EXPECT_TRUE(thirdDone);
}

}  // namespace
}  // namespace daduz
