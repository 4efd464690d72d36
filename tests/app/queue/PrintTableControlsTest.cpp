/*
 * Drives the column menu and column head of a print table as live Qt widgets, finding their parts
 * by object name. The tests build a one-column table, open its menu or click its head, and check
 * the widgets or the PrintChoices that the fixture shares with them. Ticks stay inside the menu
 * until apply is clicked, while a sort choice takes effect at once. Effects may arrive only after
 * the event loop has run, so they are awaited with PumpUntil before being checked.
 */
#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

#include "app/queue/PrintTableControls.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/controls/UField.h"
#include "ui/qt/windows/DesignKit.h"
#include "ui/qt/windows/WindowsFixture.h"
#include "ui/qt/base/QtChildren.h"

namespace daduz {
namespace {

using testing_windows::ById;
using testing_windows::Pump;
using testing_windows::PumpUntil;
using testing_windows::Windows;

// One column of `count` distinct values "v0".."v<count-1>" and an empty cell.
TableData Values(int count) {
    std::vector<TableData::Row> rows;
    TableData::Numbers sourceRows;
    for (int i = 0; i < count; ++i) {
        rows.push_back({"v" + std::to_string(i)});
        // Source row numbers start at 2 and run on through the empty cell: Values(3) gives v0, v1,
        // v2 and "" the numbers 2, 3, 4 and 5.
        sourceRows.push_back(i + 2);
    }
    rows.push_back({""});
    sourceRows.push_back(count + 2);
    return TableData::Make({"Цвет"}, std::move(rows), std::move(sourceRows));
}

// Probes ids from 0 until one is missing, so a gap in the numbering would end the count early.
int Checks(QWidget* menu) {
    int n = 0;
    while (ById<UButton>(menu, "editor.print.colmenu.v." + std::to_string(n)))
        ++n;
    return n;
}

UButton* Check(QWidget* menu, int i) { return ById<UButton>(menu, "editor.print.colmenu.v." + std::to_string(i)); }

class PrintTableControlsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Owned by w_.owner through Qt's parent link, so the fixture does not delete it.
        anchor_ = new QWidget(&w_.owner);
        anchor_->setGeometry(10, 10, 120, 30);
        anchor_->show();
        Pump();
    }
    QWidget* Open(const TableData& table) {
        // Lets a test open several menus and count from zero for each.
        changes_ = 0;
        QWidget* menu = PrintTableControls::OpenColumnMenu(w_.builder, *anchor_, "Цвет", choices_, table,
                                                            [this] { ++changes_; });
        PumpUntil([&] { return menu->isVisible(); }, 2000);
        return menu;
    }

    Windows w_;
    QWidget* anchor_ = nullptr;
    std::shared_ptr<PrintChoices> choices_ = std::make_shared<PrintChoices>();
    int changes_ = 0;
};

TEST_F(PrintTableControlsTest, AMenuOfManyValuesShowsTheFirst300AndActsOnAll) {
    const TableData table = Values(1000);
    // QPointer turns null once the widget is destroyed, which is how the tests see that the menu
    // has closed; a plain pointer would dangle.
    QPointer<QWidget> menu = Open(table);
    EXPECT_EQ(Checks(menu), 300);
    auto* note = menu->findChild<TokenText*>("editor.print.colmenu.note");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->Text(), "Показаны первые 300 — уточните поиск");
    // No filter: every value ticked, "Выбрать все" too; the empty cell reads "(пусто)".
    auto* all = ById<UButton>(menu, "editor.print.colmenu.all");
    ASSERT_NE(all, nullptr);
    EXPECT_TRUE(all->Selected());
    EXPECT_EQ(Check(menu, 0)->Daduz(), "(пусто)");
    EXPECT_TRUE(Check(menu, 0)->Selected());

    // The search narrows what shows; "Выбрать все" still unticks every value.
    auto* search = ById<UField>(menu, "editor.print.colmenu.search");
    ASSERT_NE(search, nullptr);
    search->SetText("v99");
    // Eleven of the 1001 values contain "v99": v99 itself and v990 to v999. That is under the 300
    // limit, so the note goes too.
    ASSERT_TRUE(PumpUntil([&] { return Checks(menu) == 11; }, 2000)) << Checks(menu);
    EXPECT_EQ(menu->findChild<TokenText*>("editor.print.colmenu.note"), nullptr);
    all->click();
    // Looked up again on each poll, so the check does not rely on the clicked button outliving the
    // click.
    ASSERT_TRUE(PumpUntil([&] { return !ById<UButton>(menu, "editor.print.colmenu.all")->Selected(); }, 2000));
    search->SetText("");
    ASSERT_TRUE(PumpUntil([&] { return Checks(menu) == 300; }, 2000));
    EXPECT_FALSE(Check(menu, 5)->Selected());
    // Tick one back and apply: the filter holds that one value alone.
    Check(menu, 0)->click();
    ASSERT_TRUE(PumpUntil([&] { return Check(menu, 0) && Check(menu, 0)->Selected(); }, 2000));
    // A row selection planted before applying, so that the last check proves a new filter clears
    // it.
    choices_->Selected = {3};
    ById<UButton>(menu, "editor.print.colmenu.apply")->click();
    ASSERT_TRUE(PumpUntil([&] { return menu.isNull(); }, 2000));
    PumpUntil([&] { return changes_ == 1; }, 2000);
    EXPECT_EQ(changes_, 1);
    ASSERT_TRUE(choices_->Filters.contains("Цвет"));
    // The filter stores the cell's raw empty text, not the "(пусто)" caption shown for it.
    EXPECT_EQ(choices_->Filters.at("Цвет"), std::set<std::string>{""});
    EXPECT_TRUE(choices_->Selected.empty());
}

TEST_F(PrintTableControlsTest, ApplyingEveryValueDropsTheFilterAndCancelChangesNothing) {
    const TableData table = Values(3);
    choices_->Filters["Цвет"] = {"v1"};
    QPointer<QWidget> menu = Open(table);
    // Only v1 of the four values passes the filter, so "all" starts unticked and one click ticks
    // everything.
    EXPECT_FALSE(ById<UButton>(menu, "editor.print.colmenu.all")->Selected());
    ById<UButton>(menu, "editor.print.colmenu.all")->click();
    ASSERT_TRUE(PumpUntil([&] { return ById<UButton>(menu, "editor.print.colmenu.all")->Selected(); }, 2000));
    ById<UButton>(menu, "editor.print.colmenu.cancel")->click();
    ASSERT_TRUE(PumpUntil([&] { return menu.isNull(); }, 2000));
    EXPECT_EQ(changes_, 0);
    EXPECT_EQ(choices_->Filters.at("Цвет"), std::set<std::string>{"v1"});

    // Cancel kept the v1 filter, so this menu starts from the same state as the first.
    menu = Open(table);
    ById<UButton>(menu, "editor.print.colmenu.all")->click();
    ASSERT_TRUE(PumpUntil([&] { return ById<UButton>(menu, "editor.print.colmenu.all")->Selected(); }, 2000));
    ById<UButton>(menu, "editor.print.colmenu.apply")->click();
    ASSERT_TRUE(PumpUntil([&] { return menu.isNull(); }, 2000));
    // With every value ticked the column's entry is removed, rather than kept as a set of all four
    // values.
    EXPECT_FALSE(choices_->Filters.contains("Цвет"));

    menu = Open(table);
    // Sorting closes the menu by itself, with no click on apply.
    ById<UButton>(menu, "editor.print.colmenu.desc")->click();
    ASSERT_TRUE(PumpUntil([&] { return menu.isNull(); }, 2000));
    EXPECT_EQ(choices_->SortColumn, "Цвет");
    EXPECT_FALSE(choices_->Ascending);
}

TEST_F(PrintTableControlsTest, TheHeadMarksSortAndFilterAndOpensItsMenu) {
    // Two values and the empty cell make the three entries counted in the menu at the end; the
    // filter unticks values but does not remove them from the list.
    const TableData table = Values(2);
    choices_->Filters["Цвет"] = {"v0"};
    choices_->SortColumn = "Цвет";
    // The getter returns the address of the local table, so it is valid only while the test body
    // runs.
    QWidget* head = PrintTableControls::ColumnHead(
        w_.builder, "Цвет", choices_, [&table] { return &table; }, 150, [] {});
    auto* host = new QWidget(&w_.owner);
    (new QVBoxLayout(host))->addWidget(head);
    host->setGeometry(20, 60, 200, 40);
    host->show();
    Pump();
    auto* name = head->findChild<TokenText*>("editor.print.colhead.name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->Token(), "Accent");
    EXPECT_NE(ChildOf<Funnel>(*head), nullptr);
    auto* sort = head->findChild<TokenText*>("editor.print.colhead.sort");
    ASSERT_NE(sort, nullptr);
    // Ascending is not set here, so the up arrow also pins its default.
    EXPECT_EQ(sort->Text(), "↑");

    QTest::mouseClick(head, Qt::LeftButton, {}, QPoint(10, head->height() / 2));
    QWidget* menu = nullptr;
    // The click hands back no pointer, so the menu is found among the top-level widgets by its
    // object name.
    ASSERT_TRUE(PumpUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == PrintTableControls::kMenuId && top->isVisible())
                menu = top;
        return menu != nullptr;
    }, 2000));
    // The filter's one value ticked, the other not.
    EXPECT_EQ(Checks(menu), 3);
    menu->close();
}

}  // namespace
}  // namespace daduz
