#include "queue/ColumnMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace daduz {
namespace {

TableData Colours(const std::vector<std::string>& cells) {
    std::vector<TableData::Row> rows;
    TableData::Numbers sourceRows;
    for (const std::string& cell : cells) {
        rows.push_back(cell == "<missing>" ? TableData::Row{"A"} : TableData::Row{"A", cell});
        sourceRows.push_back(static_cast<int32_t>(sourceRows.size() + 2));
    }
    return TableData::Make({"Артикул", "Цвет"}, std::move(rows), std::move(sourceRows));
}

TEST(ColumnMenuTest, WithoutAFilterEverythingIsTickedAndApplyingChangesNothing) {
    const TableData table = Colours({"red", "10", "9", "red", "", "<missing>"});
    PrintChoices choices;
    choices.Selected = {1};
    ColumnMenu menu(choices, table, "Цвет");
    EXPECT_EQ(menu.Values(), (std::vector<std::string>{"", "9", "10", "red"}));
    EXPECT_TRUE(menu.AllTicked());
    EXPECT_EQ(ColumnMenu::Caption(""), "(пусто)");
    EXPECT_EQ(menu.Note(), std::nullopt);
    menu.Apply(choices);
    EXPECT_FALSE(choices.Filters.contains("Цвет"));
    EXPECT_TRUE(choices.Selected.empty());
}

TEST(ColumnMenuTest, UntickingFiltersAndTickingAgainRemovesTheFilter) {
    const TableData table = Colours({"red", "blue", "", "(пусто)"});
    PrintChoices choices;
    {
        ColumnMenu menu(choices, table, "Цвет");
        menu.Toggle("");  // the empty value filters like any other
        EXPECT_FALSE(menu.AllTicked());
        menu.Apply(choices);
        EXPECT_EQ(choices.Filters.at("Цвет"), (std::set<std::string>{"(пусто)", "blue", "red"}));
        EXPECT_EQ(PrintTable::Ordered(choices, table), (std::vector<int32_t>{0, 1, 3}));
    }
    {
        ColumnMenu menu(choices, table, "Цвет");  // reopened: the filter's ticks
        EXPECT_FALSE(menu.Ticked(""));
        EXPECT_TRUE(menu.Ticked("(пусто)"));
        menu.Toggle("");
        menu.Apply(choices);
        EXPECT_FALSE(choices.Filters.contains("Цвет"));
    }
}

TEST(ColumnMenuTest, AThousandValuesShowThreeHundredButSelectAllActsOnAll) {
    std::vector<std::string> cells;
    for (int i = 0; i < 1000; ++i) {
        cells.push_back("Товар " + std::to_string(i));
    }
    const TableData table = Colours(cells);
    PrintChoices choices;
    ColumnMenu menu(choices, table, "Цвет");
    EXPECT_EQ(menu.Shown().size(), 300u);
    EXPECT_EQ(menu.Note(), "Показаны первые 300 — уточните поиск");

    menu.Search("ТОВАР 99");  // ignoring case: 99 and 990..999
    EXPECT_EQ(menu.Shown().size(), 11u);
    EXPECT_EQ(menu.Note(), std::nullopt);

    menu.ToggleAll();
    EXPECT_TRUE(menu.Ticked().empty());
    menu.ToggleAll();
    EXPECT_EQ(menu.Ticked().size(), 1000u);
    menu.Toggle("Товар 5");
    menu.ToggleAll();  // not all ticked: ticks all
    EXPECT_TRUE(menu.AllTicked());
}

TEST(ColumnMenuTest, SortRowsAndAMissingColumn) {
    const TableData table = Colours({"b", "a"});
    PrintChoices choices;
    ColumnMenu(choices, table, "Цвет").Sort(choices, false);
    EXPECT_EQ(choices.SortColumn, "Цвет");
    EXPECT_FALSE(choices.Ascending);

    ColumnMenu missing(choices, table, "Размер");
    EXPECT_TRUE(missing.Values().empty());
    EXPECT_TRUE(missing.AllTicked());
}

TEST(StepperTakeTest, ClampsOrPutsTheCurrentValueBack) {
    struct Case {
        const char* typed;
        int64_t current;
        std::string text;
        std::optional<int64_t> value;
    } cases[] = {
        {"0", 5, "1", 1},
        {"250000", 5, "100000", 100000},
        {" 7 ", 5, "7", 7},
        {"+7", 5, "7", 7},
        {"5", 5, "5", std::nullopt},
        {"250000", 100000, "100000", std::nullopt},  // clamped to the current value: no call
        {"abc", 5, "5", std::nullopt},
        {"", 5, "5", std::nullopt},
        {"4,5", 5, "5", std::nullopt},
        {"1e3", 5, "5", std::nullopt},
        {"+-3", 5, "5", std::nullopt},
        {"-3", 5, "1", 1},
        {"99999999999999999999", 5, "5", std::nullopt},  // not a 32-bit integer
        {"１２", 5, "5", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(StepperTake::Of(c.typed, c.current, 1, 100000), (StepperTake{c.text, c.value}))
            << c.typed;
    }
}

}  // namespace
}  // namespace daduz
