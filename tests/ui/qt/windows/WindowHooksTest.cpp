#include <gtest/gtest.h>

#include <QMenu>
#include <QTest>
#include <QWindow>

#include <stdexcept>

#include "core/base/Task.h"
#include "ui/model/windows/Dialogs.h"
#include "ui/qt/controls/QtPaint.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/windows/QtWindows.h"
#include "ui/qt/windows/WindowTooltips.h"
#include "WindowsFixture.h"

namespace daduz {
namespace {

using testing_windows::Pump;
using testing_windows::PumpUntil;
using testing_windows::Windows;

struct Hooked : Windows {
    WindowTooltips tooltips{styles};
    QtWindows windows{{builder, nullptr, nullptr, &tooltips}};
};

bool Activate(QWidget& window) {
    window.show();
    window.activateWindow();
    return PumpUntil([&] { return window.isActiveWindow(); }, 2000);
}

TEST(WindowHooks, ASecondRegistrationOfAVisibleIdRaisesTheFirstAndFails) {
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
    EXPECT_GE(first.Activations(), 1);
    // Once the first has closed the id is free again.
    first.Close();
    h.windows.Window(second, "templates");
    EXPECT_EQ(second.Tag(), "templates");
}

TEST(WindowHooks, TheOwnerTakesNoInputWhileAWindowIsPresentedOverIt) {
    Hooked h;
    QtWindow owner;
    h.windows.Window(owner, "home");
    owner.resize(400, 300);
    int clicks = 0;
    UButton* button = h.builder.Button("home.print", "Печать", [&] { ++clicks; }, std::nullopt,
                                       "button", "", 32, &owner);
    button->setGeometry(20, 20, 120, 32);
    ASSERT_TRUE(Activate(owner));
    QTest::mouseClick(button, Qt::LeftButton);
    Pump();
    ASSERT_EQ(clicks, 1);

    std::optional<bool> answer;
    auto ask = [&]() -> Task<void> {
        answer = co_await Dialogs::Confirm(FlowContext(), h.context, owner, "ask", "Продолжить?",
                                           "Да", false, std::string("Вопрос"));
    };
    Start(ask());
    QtDialogWindow* dialog = Windows::WaitShown("Вопрос");
    ASSERT_NE(dialog, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Space);
    Pump();
    EXPECT_EQ(clicks, 1);
    EXPECT_NE(Windows::Shown("Вопрос"), nullptr);

    dialog->Close();
    ASSERT_TRUE(PumpUntil([&] { return answer.has_value(); }, 3000));
    QTest::mouseClick(button, Qt::LeftButton);
    Pump();
    EXPECT_EQ(clicks, 2);
}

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
    two.move(400, 0);
    UButton* button = h.builder.Button("one.icon", "Закрыть окно", [] {}, std::string("close"),
                                       "icon", "", 32, &one);
    button->setGeometry(20, 20, 32, 32);
    button->setToolTip("<b>x</b> подсказка");
    ASSERT_TRUE(Activate(one));
    ASSERT_TRUE(Activate(two));
    ASSERT_FALSE(one.isActiveWindow());

    QHelpEvent request(QEvent::ToolTip, QPoint(10, 10), button->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(button, &request);
    EXPECT_EQ(h.tooltips.Shown(), nullptr);

    ASSERT_TRUE(Activate(one));
    QApplication::sendEvent(button, &request);
    QWidget* tip = h.tooltips.Shown();
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(tip->windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(tip->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    // Below the control, offset 4, centred on it.
    const QPoint below = button->mapToGlobal(QPoint(button->width() / 2, button->height() + 4));
    EXPECT_EQ(tip->y(), below.y());
    EXPECT_NEAR(tip->x() + tip->width() / 2, below.x(), 1);
    // The markup is shown as its characters; the colours are the tokens'.
    const QImage image = tip->grab().toImage();
    EXPECT_EQ(image.pixelColor(tip->width() / 2, 0).name(),
              QtPaint::Token("HeadLine", "Light").name());
    EXPECT_EQ(image.pixelColor(3, tip->height() / 2).name(),
              QtPaint::Token("MenuSurface", "Light").name());

    // Deactivated: the tooltip closes.
    ASSERT_TRUE(Activate(two));
    EXPECT_EQ(h.tooltips.Shown(), nullptr);
}

TEST(WindowHooks, MenusTakeTheTokensAndFollowTheTheme) {
    Hooked h;
    QMenu menu;
    menu.addAction("Первый");
    menu.ensurePolished();
    EXPECT_TRUE(menu.styleSheet().contains(QtPaint::Token("MenuSurface", "Light").name()));
    EXPECT_TRUE(menu.styleSheet().contains("height: 24px"));
    menu.popup(QPoint(10, 10));
    Pump();
    h.styles.SetTheme("Dark");
    Pump();
    EXPECT_TRUE(menu.styleSheet().contains(QtPaint::Token("MenuSurface", "Dark").name()));
    menu.close();
}

}  // namespace
}  // namespace daduz
