/*
 * Opens context menus at a small anchor widget and checks what their rows show and run. Tests pass
 * the same five row descriptions to LocalMenu::Open, find the resulting actions by object name and
 * trigger them in code, with no mouse or key input. A row's work is a coroutine that either raises
 * the shared run counter or throws. The event loop is pumped between triggering a row and reading
 * what came of it.
 */
#include "app/commands/LocalMenu.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>

#include "core/base/Errors.h"
#include "ui/qt/controls/ControlsFixture.h"
#include "ui/qt/windows/QtDialogWindow.h"
#include "ui/qt/windows/QtDialogs.h"

namespace daduz {
namespace {

using namespace testing_controls;

Task<void> Count(int* runs) {
    ++*runs;
    co_return;
}

// The co_return makes this a coroutine, so the exception goes into the task instead of leaving the
// row's callback.
Task<void> Fail(bool program) {
    if (program)
        throw InvalidDataError("Шаблон не найден");
    co_return;
}

class LocalMenuTest : public testing::Test {
  protected:
    // The anchor is a child of the window, which deletes it, so the fixture keeps a plain pointer.
    void SetUp() override {
        c.context.SetDialogHost(&dialogs);
        c.ShowActive();
        anchor = new QWidget(&c.window);
        anchor->setGeometry(10, 10, 80, 24);
        anchor->show();
    }
    // Compares the full object name, which is the menu id, a dot and the row id. The "#" of
    // "#info" is not part of it: that row is found as "editor.tabs.menu.info".
    QAction* Row(QMenu* menu, const std::string& name) {
        for (QAction* a : menu->actions())
            if (a->objectName().toStdString() == name)
                return a;
        return nullptr;
    }
    // The "#info" row is passed as enabled and with work that would count, so a test can see that
    // the "#" overrides both.
    std::vector<LocalMenuRow> Rows() {
        return {{"rename", "Переименовать", [this] { return Count(&runs); }, true},
                {"-", "", nullptr, true},
                {"#info", "Только для чтения", [this] { return Count(&runs); }, true},
                {"off", "Недоступно", [this] { return Count(&runs); }, false},
                {"fails", "Вставить", [] { return Fail(true); }, true}};
    }
    // Must stay above dialogs, whose initializer takes c.builder.
    Controls c{"editor"};
    QtDialogs dialogs{c.builder};
    QWidget* anchor = nullptr;
    int runs = 0;
};

TEST_F(LocalMenuTest, RowsSeparatorsInformationChecksAndKeys) {
    LocalMenu::Options options;
    options.Shortcut = [](const std::string& id) { return id == "rename" ? "F2" : ""; };
    options.Checked = [](const std::string& id) { return id == "off"; };
    QMenu* menu = LocalMenu::Open(c.builder, c.window, anchor, "editor.tabs.menu", Rows(),
                                  nullptr, options);
    // The separator counts as an action too. The assertion also guards the index used below.
    ASSERT_EQ(menu->actions().size(), 5);
    for (const char* name : {"editor.tabs.menu.rename", "editor.tabs.menu.info", "editor.tabs.menu.off"})
        ASSERT_NE(Row(menu, name), nullptr) << name;
    EXPECT_TRUE(menu->actions()[1]->isSeparator());
    EXPECT_EQ(Row(menu, "editor.tabs.menu.rename")->text().toStdString(), "Переименовать\tF2");
    QAction* info = Row(menu, "editor.tabs.menu.info");
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->isEnabled());  // whatever its row says
    EXPECT_FALSE(Row(menu, "editor.tabs.menu.off")->isEnabled());
    EXPECT_TRUE(Row(menu, "editor.tabs.menu.off")->isChecked());
    EXPECT_GE(menu->minimumWidth(), LocalMenu::kShortcutWidth);

    // A second menu at the same control closes the first.
    QPointer<QMenu> first(menu);
    EXPECT_TRUE(first->isVisible());
    QPointer<QMenu> second(
        LocalMenu::Open(c.builder, c.window, anchor, "editor.tabs.menu", Rows(), nullptr));
    // A QPointer reads as null once its menu is deleted, so deleted and hidden both pass as
    // closed.
    EXPECT_TRUE(!first || !first->isVisible());
    EXPECT_TRUE(second->isVisible());

    Row(second, "editor.tabs.menu.rename")->trigger();
    Row(second, "editor.tabs.menu.info")->trigger();
    // A disabled action ignores trigger(), so the two triggers add up to one run.
    testing_qt::PumpUntil([&] { return runs > 0; });
    EXPECT_EQ(runs, 1);
    if (second)
        second->close();
}

TEST_F(LocalMenuTest, ARowForAChangedDocumentDoesNothing) {
    std::string workspace = "w1";
    int64_t version = 4;
    // The predicate holds on to w1 and 4, the values at its creation, and calls both getters again
    // at each check.
    auto valid = LocalMenu::WhileUnchanged([&] { return workspace; }, [&] { return version; });
    EXPECT_TRUE(valid());
    version = 5;
    EXPECT_FALSE(valid());
    // Closed, and another document opened in its place with the same version: still stale.
    version = 4;
    workspace = "w2";
    EXPECT_FALSE(valid());
    workspace = "w1";

    QMenu* menu = LocalMenu::Open(c.builder, c.window, anchor, "editor.objects.context", Rows(),
                                  valid);
    // The version moves after the menu has opened, so the check has to happen when the row is
    // triggered.
    version = 6;
    Row(menu, "editor.objects.context.rename")->trigger();
    testing_qt::Pump();
    EXPECT_EQ(runs, 0);
    menu->close();
}

TEST_F(LocalMenuTest, AProgramErrorOfARowIsShownOverTheOwner) {
    QMenu* menu = LocalMenu::Open(c.builder, c.window, anchor, "editor.objects.context", Rows(),
                                  nullptr);
    Row(menu, "editor.objects.context.fails")->trigger();
    QtDialogWindow* shown = nullptr;
    // Nothing returns the error dialog to the test, so it is looked for among the top-level
    // widgets on each pass of the loop.
    ASSERT_TRUE(testing_qt::PumpUntil([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<QtDialogWindow*>(w); d && d->isVisible())
                shown = d;
        return shown != nullptr;
    }, 3000));
    EXPECT_NE(shown->MessageText().find("Шаблон не найден"), std::string::npos)
        << shown->MessageText();
    shown->Close();
}

}  // namespace
}  // namespace daduz
