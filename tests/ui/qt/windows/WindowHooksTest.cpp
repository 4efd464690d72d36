/*
 * Runs real Qt windows through the hooks that QtWindows adds when a window is registered under an
 * id, from input blocking and tooltips to theme, geometry and title bar hints. A test builds its
 * fixture, registers windows where it needs hooks, changes something, and then runs the event
 * loop, since much of the effect arrives through queued events. Waits are polls with a time limit,
 * and the check after them decides the result. Most state lives in the fixture's styles and
 * context, so a test's windows share one theme and one list of open ids.
 */
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>

#include <QFile>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "core/storage/Paths.h"

#include "core/base/Task.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/QtPaint.h"
#include "ui/qt/controls/UButton.h"
#include "ui/model/windows/MessageDialogs.h"
#include "ui/model/windows/WindowGeometryStore.h"
#include "ui/qt/windows/InterfaceAppearanceWindow.h"
#include "ui/qt/windows/QtWindows.h"
#include "ui/qt/windows/WindowChrome.h"
#include "ui/qt/windows/WindowTooltips.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/QtDialogs.h"
#include "WindowsFixture.h"

namespace daduz {
namespace {

using testing_windows::Pump;
using testing_windows::PumpUntil;
using testing_windows::Windows;

// The member order matters. The tooltips are built from the base's styles, and the windows take
// the tooltips' address, so they come last. Destruction runs the other way: the windows go first,
// while the tooltips and the base's builder still exist.
struct Hooked : Windows {
    WindowTooltips tooltips{styles};
    QtWindows windows{{builder, nullptr, nullptr, &tooltips}};
};

// Activation is granted by the window system some time after the request, so this polls for up to
// two seconds. It returns false if the window never became active; callers assert on it, because
// their later checks mean nothing without the activation.
bool Activate(QWidget& window) {
    window.show();
    window.activateWindow();
    return PumpUntil([&] { return window.isActiveWindow(); }, 2000);
}

TEST(WindowHooks, ASecondRegistrationOfAVisibleIdRaisesTheFirstAndFails) {
    // The first window has to be shown before the second registration, as it is the visible holder
    // of the id that causes the refusal.
    Hooked h;
    QtWindow first;
    h.windows.Window(first, "templates");
    first.Show();
    QtWindow second;
    try {
        h.windows.Window(second, "templates");
        FAIL() << "registered twice";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Это окно уже открыто.");
    }
    EXPECT_EQ(std::count(h.context.OpenWindows().begin(), h.context.OpenWindows().end(), &second),
              0);
    // A lower bound only: the refused call must have raised the first window, and further
    // activations do no harm.
    EXPECT_GE(first.Activations(), 1);
    // Once the first has closed the id is free again.
    first.Close();
    // The same object that was refused is registered here, so the failed attempt must leave
    // nothing behind that would stop it.
    h.windows.Window(second, "templates");
    EXPECT_EQ(second.Tag(), "templates");
}

TEST(WindowHooks, TheOwnerTakesNoInputWhileAWindowIsPresentedOverIt) {
    // The owner is a window of the test's own, registered through the hooks, and not the fixture's
    // owner, which was registered with the context alone.
    Hooked h;
    QtWindow owner;
    h.windows.Window(owner, "home");
    owner.resize(400, 300);
    int clicks = 0;
    UButton* button = h.builder.Button("home.print", "Печать", [&] { ++clicks; }, std::nullopt,
                                       "button", "", 32, &owner);
    button->setGeometry(20, 20, 120, 32);
    ASSERT_TRUE(Activate(owner));
    // This click proves that the button works where it stands. Without it, an unchanged count
    // under the dialog could just as well mean a click that missed.
    QTest::mouseClick(button, Qt::LeftButton);
    Pump();
    ASSERT_EQ(clicks, 1);

    std::optional<bool> answer;
    // The coroutine reads its captures from the closure object, so the lambda is kept in a named
    // variable that outlives the wait; a temporary would be gone at the first suspension.
    auto ask = [&]() -> Task<void> {
        answer = co_await Dialogs::Confirm(FlowContext(), h.context, owner, "ask", "Продолжить?",
                                           "Да", false, std::string("Вопрос"));
    };
    Start(ask());
    QtDialogWindow* dialog = Windows::WaitShown("Вопрос");
    ASSERT_NE(dialog, nullptr);
    // Mouse and keyboard are both tried, since blocking one does not imply blocking the other. The
    // count has to stay at 1.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Space);
    Pump();
    EXPECT_EQ(clicks, 1);
    EXPECT_NE(Windows::Shown("Вопрос"), nullptr);

    // Closing the dialog without pressing a button must still finish the awaited question. Only
    // the presence of an answer is waited for; after it the owner takes input again and the count
    // goes from 1 to 2.
    dialog->Close();
    ASSERT_TRUE(PumpUntil([&] { return answer.has_value(); }, 3000));
    QTest::mouseClick(button, Qt::LeftButton);
    Pump();
    EXPECT_EQ(clicks, 2);
}

TEST(WindowHooks, ADialogOverADialogBlocksTheFirst) {
    Hooked h;
    // Connects the fixture's dialog host to these hooks, which the fixture does not do by itself.
    h.host.SetWindows(&h.windows);
    std::optional<bool> first, second;
    // The id and title are taken by value, so the coroutine frame holds its own copies. The answer
    // is a reference and must point to a variable that outlives the coroutine.
    auto ask = [&](std::string id, std::string title, std::optional<bool>& answer) -> Task<void> {
        answer = co_await Dialogs::Confirm(FlowContext(), h.context, h.owner, id, "Продолжить?",
                                           "Да", false, title);
    };
    Start(ask("first", "Первый", first));
    QtDialogWindow* lower = Windows::WaitShown("Первый");
    ASSERT_NE(lower, nullptr);
    Start(ask("second", "Второй", second));
    QtDialogWindow* upper = Windows::WaitShown("Второй");
    ASSERT_NE(upper, nullptr);
    // Both questions name the same owner, yet the second dialog must hang on the first one, the
    // topmost at that moment, and not on the owner.
    EXPECT_EQ(upper->windowHandle()->transientParent(), lower->windowHandle());
    UButton* yes = nullptr;
    for (UButton* b : lower->findChildren<UButton*>()) {
        // A dialog's button id is the dialog's id followed by its place, so "first" gives
        // "first.actions.yes".
        if (b->Descriptor().Id() == "first.actions.yes")
            yes = b;
    }
    ASSERT_NE(yes, nullptr);
    QTest::mouseClick(yes, Qt::LeftButton);
    Pump();
    EXPECT_FALSE(first) << "the lower dialog takes no input while the upper is open";
    upper->Close();
    ASSERT_TRUE(PumpUntil([&] { return second.has_value(); }, 3000));
    // The very click that was ignored before now goes through, so it was the upper dialog that
    // held it back.
    QTest::mouseClick(yes, Qt::LeftButton);
    ASSERT_TRUE(PumpUntil([&] { return first.has_value(); }, 3000));
    EXPECT_TRUE(*first);
}

// The window carries the variant as a dynamic property. There are three themes but two variants:
// Dark gives Dark, while Gray and Light both give Light. One window stays open through all the
// changes, so the property must be updated and not just set at registration.
TEST(WindowHooks, TheThemeVariantFollowsTheThemeAndGrayIsLight) {
    Hooked h;
    QtWindow window;
    h.windows.Window(window, "probe");
    window.Show();
    for (const auto& [theme, variant] : {std::pair{"Dark", "Dark"}, std::pair{"Gray", "Light"},
                                         std::pair{"Light", "Light"}}) {
        h.styles.SetTheme(theme);
        Pump();
        EXPECT_EQ(window.property("daduzThemeVariant").toString().toStdString(), variant) << theme;
    }
    EXPECT_STREQ(QtWindows::Variant("Gray"), "Light");
}

TEST(WindowHooks, TooltipsShowOnlyInTheActiveWindowAndNeverTakeThePointer) {
    Hooked h;
    QtWindow one;
    QtWindow two;
    h.windows.Window(one, "one");
    h.windows.Window(two, "two");
    one.resize(300, 200);
    two.resize(300, 200);
    // Moved clear of the first window, which is 300 wide, so that neither covers the other.
    two.move(400, 0);
    UButton* button = h.builder.Button("one.icon", "Закрыть окно", [] {}, std::string("close"),
                                       "icon", "", 32, &one);
    button->setGeometry(20, 20, 32, 32);
    button->setToolTip("<b>x</b> подсказка");
    ASSERT_TRUE(Activate(one));
    ASSERT_TRUE(Activate(two));
    ASSERT_FALSE(one.isActiveWindow());

    // The help event is sent straight to the button, which avoids waiting for the hover delay and
    // depending on where the real pointer is.
    QHelpEvent request(QEvent::ToolTip, QPoint(10, 10), button->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(button, &request);
    EXPECT_EQ(h.tooltips.Shown(), nullptr);

    ASSERT_TRUE(Activate(one));
    // The same request that was ignored now shows a tip; the only difference is which window is
    // active.
    QApplication::sendEvent(button, &request);
    QWidget* tip = h.tooltips.Shown();
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(tip->windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(tip->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    // Below the control, offset 4, centred on it.
    const QPoint below = button->mapToGlobal(QPoint(button->width() / 2, button->height() + 4));
    // For a button 32 high the tip starts 36 below the button's top. The horizontal check allows
    // one pixel, because halving an odd width rounds down.
    EXPECT_EQ(tip->y(), below.y());
    EXPECT_NEAR(tip->x() + tip->width() / 2, below.x(), 1);
    // The markup is shown as its characters; the colours are the tokens'.
    const QImage image = tip->grab().toImage();
    // The middle of the top row is the border, and three pixels in from the left at half height is
    // background ahead of the text. Comparing names compares red, green and blue and leaves alpha
    // out.
    EXPECT_EQ(image.pixelColor(tip->width() / 2, 0).name(),
              QtPaint::Token("HeadLine", "Light").name());
    EXPECT_EQ(image.pixelColor(3, tip->height() / 2).name(),
              QtPaint::Token("MenuSurface", "Light").name());

    // Deactivated: the tooltip closes.
    ASSERT_TRUE(Activate(two));
    EXPECT_EQ(h.tooltips.Shown(), nullptr);
}

TEST(WindowHooks, AWindowRememberedOnAScreenThatIsGoneOpensInsideTheWorkArea) {
    Windows w;
    // A data root of the test's own.
    const std::string home = w.folder.filePath("home").toStdString();
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    // The root has to be reset after the environment is changed and before the first call to Root
    // below, or an earlier root could still be in use.
    Paths::ResetRootForTesting();
    std::filesystem::create_directories(Paths::Root() + "/runtime/profile");
    const QString path = QString::fromStdString(Paths::Root() + "/runtime/profile/window-geometry.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"version":1,"windows":{"templates":{"width":700,"height":500,"x":9000,"y":-7000,"scaling":1}}})");
    // Closing writes out the buffered text, which must be on disk before the store reads the file.
    file.close();
    HeadlessDialogs dialogs;
    WindowGeometryStore store(path.toStdString(), dialogs);
    // Checked first, so that a file the store could not read is not mistaken for a placement
    // error.
    ASSERT_FALSE(store.LoadError()) << *store.LoadError();
    QtWindows windows({w.builder, nullptr, &store, nullptr});
    QtWindow window;
    // Registration alone applies the remembered geometry: the window is never shown here. The size
    // of 700 by 500 is kept and only the position is brought back, which needs a work area at
    // least that large.
    windows.Window(window, "templates");
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(window.size(), QSize(700, 500));
    EXPECT_TRUE(area.contains(window.geometry())) << window.x() << "," << window.y();
    Paths::ResetRootForTesting();
}

// The window manager's frame stands for the title bar: the hints go to the window object
// itself, whatever other window has the same title.
TEST(WindowHooks, ActivationRepaintsTheWindowsRowsTabsAndToggles) {
    Hooked h;
    QtWindow list;
    h.windows.Window(list, "templates");
    list.resize(300, 200);
    auto* panel = new QWidget(&list);
    UButton* row = h.builder.Button("templates.list.box", "Коробка", [] {}, std::nullopt, "row",
                                    "", 32, panel);
    UButton* toggle = h.builder.Button("templates.grid", "Сетка", [] {}, std::nullopt, "toggle",
                                       "", 32, panel);
    UButton* plain = h.builder.Button("templates.close", "Закрыть", [] {}, std::nullopt, "button",
                                      "", 32, panel);
    (void)row, (void)toggle, (void)plain;
    // Rows and toggles are returned, the plain button is not. The ids are sorted first, so the
    // test does not depend on their order.
    std::vector<std::string> ids = QtWindows::ActivationIds(h.styles, "templates");
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"templates.grid", "templates.list.box"}));
    EXPECT_TRUE(QtWindows::ActivationIds(h.styles, "owner").empty());

    ASSERT_TRUE(Activate(list));
    Pump();
    // The list is active when the loop starts. Activating the owner deactivates the list, and the
    // second round activates it again, so both directions must cause a flush.
    for (QWidget* target : {static_cast<QWidget*>(&h.owner), static_cast<QWidget*>(&list)}) {
        // Read before activating, because the flush may already happen while Activate runs the
        // event loop.
        const uint64_t before = h.styles.PlainFlushes();
        ASSERT_TRUE(Activate(*target));
        PumpUntil([&] { return h.styles.PlainFlushes() > before; }, 2000);
        EXPECT_GT(h.styles.PlainFlushes(), before) << "the list was deactivated or activated";
    }
    list.Close();
}

TEST(WindowHooks, AFixedWindowStaysWithinTheWorkAreaAsItMoves) {
    Hooked h;
    QtWindow tall;
    h.windows.Window(tall, "probe");
    const int area = QGuiApplication::primaryScreen()->availableGeometry().height();
    tall.setFixedSize(300, area * 3);
    tall.Show();
    // With a work area 1000 high, the window asks for 3000 and must end with a maximum of 964.
    PumpUntil([&] { return tall.maximumHeight() < area * 3; }, 2000);
    EXPECT_EQ(tall.maximumHeight(), area - 36);
    EXPECT_LE(tall.height(), area - 36);
    // Something lifts the cap; the next move brings it back.
    tall.setMaximumHeight(area * 2);
    tall.move(tall.x() + 10, tall.y());
    PumpUntil([&] { return tall.maximumHeight() < area * 2; }, 2000);
    EXPECT_EQ(tall.maximumHeight(), area - 36);
    tall.Close();
    Pump();
    // The same lift and move as before, but after closing: the cap must now stay where it was put.
    tall.setMaximumHeight(area * 2);
    tall.move(tall.x() + 10, tall.y());
    Pump();
    EXPECT_EQ(tall.maximumHeight(), area * 2) << "no longer watched once closed";

    // A window the user resizes keeps its own heights.
    QtWindow free;
    h.windows.Window(free, "free");
    // A minimum below the maximum makes this window resizable, so its maximum must remain Qt's
    // default even though it is three times too tall.
    free.setMinimumSize(200, 100);
    free.resize(300, area * 3);
    free.Show();
    Pump();
    EXPECT_EQ(free.maximumHeight(), QWIDGETSIZE_MAX);
    free.Close();
}

// A shown window whose buttons change stays shown on the same native window: a widget flag
// change would hide it and make its native window anew.
TEST(WindowHooks, AShownWindowsButtonsChangeOnItsNativeWindow) {
    Hooked h;
    QtWindow shown;
    h.windows.Window(shown, "shown");
    shown.resize(800, 500);
    // Both buttons are off before the first show, so the cases below start from a native window
    // without them.
    shown.SetCanMinimize(false);
    shown.SetCanMaximize(false);
    shown.Show();
    Pump();
    QWindow* native = shown.windowHandle();
    ASSERT_NE(native, nullptr);
    const struct {
        const char* name;
        std::function<void()> change;
        Qt::WindowType hint;
        bool on;
    } cases[] = {
        {"minimise on", [&] { shown.SetCanMinimize(true); }, Qt::WindowMinimizeButtonHint, true},
        {"minimise off", [&] { shown.SetCanMinimize(false); }, Qt::WindowMinimizeButtonHint, false},
        {"maximise by zoom", [&] { WindowTitleZoom::Applies(shown); }, Qt::WindowMaximizeButtonHint, true},
        {"maximise off", [&] { shown.SetCanMaximize(false); }, Qt::WindowMaximizeButtonHint, false},
        {"sheet chrome", [&] { NativeSheetChrome::EnableMinimize(shown); }, Qt::WindowMinimizeButtonHint, true},
    };
    // The cases build on each other and their order counts: "sheet chrome" can only prove
    // something because "minimise off" ran before it. The widget's flags and the native window's
    // flags are checked separately, since one can change without the other.
    for (const auto& each : cases) {
        each.change();
        Pump();
        EXPECT_TRUE(shown.isVisible()) << each.name;
        EXPECT_EQ(shown.windowHandle(), native) << each.name;
        EXPECT_EQ(bool(shown.windowFlags() & each.hint), each.on) << each.name;
        EXPECT_EQ(bool(native->flags() & each.hint), each.on) << each.name;
    }
    shown.Close();
}

TEST(WindowHooks, TitleBarStandInsActOnTheWindowObject) {
    Hooked h;
    QtWindow one;
    QtWindow twin;
    // Both windows get the same title, so a hint that found its window by title could land on the
    // twin.
    for (QtWindow* w : {&one, &twin}) {
        WindowTitleBar::Attach(*w, "Данные", 33);
        w->SetCanMinimize(false);
    }
    EXPECT_EQ(one.Title(), "Данные");
    EXPECT_EQ(WindowTitleBar::Height(one), 33);
    NativeSheetChrome::EnableMinimize(one);
    EXPECT_TRUE(one.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(twin.windowFlags() & Qt::WindowMinimizeButtonHint);
    one.resize(800, 500);
    // The call both answers and acts: at 800 by 500 it returns true and adds the maximise button,
    // at 400 by 300 it returns false and leaves the flags alone.
    EXPECT_TRUE(WindowTitleZoom::Applies(one));
    EXPECT_TRUE(one.windowFlags() & Qt::WindowMaximizeButtonHint);
    twin.resize(400, 300);
    EXPECT_FALSE(WindowTitleZoom::Applies(twin));
    EXPECT_FALSE(twin.windowFlags() & Qt::WindowMaximizeButtonHint);
    WindowsTitleBar::SetMinimumClientHeight(one, 420);
    EXPECT_EQ(one.minimumHeight(), 420);
    // A height that is not a number removes the minimum, so 420 goes back to 0.
    WindowsTitleBar::SetMinimumClientHeight(one, std::nan(""));
    EXPECT_EQ(one.minimumHeight(), 0);
}

TEST(WindowHooks, TheAppearanceEditorIsRefusedInThisBuild) {
    // Counted before the attempt, so that a refused constructor can be shown to leave no top-level
    // widget behind.
    const qsizetype before = QApplication::topLevelWidgets().size();
    try {
        InterfaceAppearanceWindow window;
        ADD_FAILURE() << "made";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Редактор оформления есть только в версии разработчика");
    }
    EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
}

TEST(WindowHooks, MenusTakeTheTokensAndFollowTheTheme) {
    Hooked h;
    QMenu menu;
    menu.addAction("Первый");
    // Polishing is what gives the menu its style sheet; forcing it lets the sheet be read before
    // the menu is shown.
    menu.ensurePolished();
    EXPECT_TRUE(menu.styleSheet().contains(QtPaint::Token("MenuSurface", "Light").name()));
    EXPECT_TRUE(menu.styleSheet().contains("height: 24px"));
    // The menu is open while the theme changes, so the new colours must reach a menu that is
    // already polished.
    menu.popup(QPoint(10, 10));
    Pump();
    h.styles.SetTheme("Dark");
    Pump();
    EXPECT_TRUE(menu.styleSheet().contains(QtPaint::Token("MenuSurface", "Dark").name()));
    menu.close();
}

}  // namespace
}  // namespace daduz
