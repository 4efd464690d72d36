#include <gtest/gtest.h>

#include <QMenu>
#include <QMouseEvent>
#include <QTest>

#include "core/base/Task.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/windows/DataWindowChrome.h"
#include "WindowsFixture.h"

namespace daduz {
namespace {

using testing_windows::Pump;
using testing_windows::PumpUntil;
using testing_windows::Windows;

struct Picking : Windows {
    UButton* anchor = builder.Button("owner.pick", "Принтер", [] {}, std::nullopt, "button", "",
                                     32, &owner);
    std::optional<std::optional<std::string>> result;
    Picking() { anchor->setGeometry(20, 20, 160, 32); }

    void Start(PickEntry::Choices choices, std::optional<PickEntry::Tips> tips = std::nullopt) {
        auto run = [](Picking& p, PickEntry::Choices c,
                      std::optional<PickEntry::Tips> t) -> Task<void> {
            p.result = co_await DataWindowChrome::Pick(p.owner, *p.anchor, p.builder,
                                                       "owner.pick.menu", std::move(c),
                                                       std::move(t));
        };
        daduz::Start(run(*this, std::move(choices), std::move(tips)));
    }
    QMenu* Menu() const { return DataWindowChrome::OpenMenu(*anchor); }
};

TEST(Pick, EntriesTheirStatesAndTheChosenKey) {
    Picking p;
    p.Start({{"-", ""}, {"#Принтеры", "Принтеры"}, {"!x", "Нет & кодов"}, {"tsc", "TSC TE200"}},
            PickEntry::Tips{{"x", "<b>Файл</b> пуст"}});
    QMenu* menu = p.Menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_GE(menu->minimumWidth(), p.anchor->width());
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_TRUE(actions[0]->isSeparator());
    EXPECT_EQ(actions[1]->objectName(), "owner.pick.menu.group.1");
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_EQ(actions[2]->objectName(), "owner.pick.menu.x");
    EXPECT_FALSE(actions[2]->isEnabled());
    EXPECT_EQ(actions[2]->text(), "Нет && кодов");
    EXPECT_TRUE(actions[2]->toolTip().contains("&lt;b&gt;"));
    EXPECT_TRUE(menu->toolTipsVisible());
    EXPECT_TRUE(actions[3]->isEnabled());
    actions[3]->trigger();
    menu->close();
    ASSERT_TRUE(PumpUntil([&] { return p.result.has_value(); }, 2000));
    EXPECT_EQ(*p.result, std::optional<std::string>("tsc"));
    Pump();
    EXPECT_EQ(*p.result, std::optional<std::string>("tsc")) << "completed exactly once";
}

TEST(Pick, PressingTheAnchorAgainClosesAndYieldsNone) {
    Picking p;
    p.Start({{"a", "Первый"}});
    QMenu* menu = p.Menu();
    ASSERT_NE(menu, nullptr);
    // The press on the anchor closes the popup; its click would open the menu again.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), p.anchor->mapToGlobal(QPointF(5, 5)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(p.anchor, &press);
    menu->close();
    ASSERT_TRUE(PumpUntil([&] { return p.result.has_value(); }, 2000));
    EXPECT_EQ(*p.result, std::nullopt);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5),
                        p.anchor->mapToGlobal(QPointF(5, 5)), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(p.anchor, &release);
    // The click of that press asks for the menu again: it stays closed.
    p.result.reset();
    p.Start({{"a", "Первый"}});
    ASSERT_TRUE(PumpUntil([&] { return p.result.has_value(); }, 2000));
    EXPECT_EQ(*p.result, std::nullopt);
    EXPECT_EQ(p.Menu(), nullptr);
}

TEST(Pick, ClosingTheWindowYieldsNone) {
    Picking p;
    p.Start({{"a", "Первый"}});
    ASSERT_NE(p.Menu(), nullptr);
    p.owner.Close();
    ASSERT_TRUE(PumpUntil([&] { return p.result.has_value(); }, 2000));
    EXPECT_EQ(*p.result, std::nullopt);
}

TEST(Pick, FiveThousandChoicesOpenScrollAndClose) {
    Picking p;
    PickEntry::Choices many;
    for (int i = 0; i < 5000; ++i)
        many.emplace_back("k" + std::to_string(i), "Выбор " + std::to_string(i));
    p.Start(many);
    QMenu* menu = p.Menu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().size(), 5000);
    Pump();
    QTest::keyClick(menu, Qt::Key_End);
    QTest::keyClick(menu, Qt::Key_PageUp);
    menu->close();
    ASSERT_TRUE(PumpUntil([&] { return p.result.has_value(); }, 5000));
    EXPECT_EQ(*p.result, std::nullopt);
}

}  // namespace
}  // namespace daduz
