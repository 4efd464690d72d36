/*
 * Checks how the quantities in a table become labels to print. InputRows passes over rows it
 * cannot print and lists one row index per label, while RowsPlan takes the rows it is given and
 * fails on a problem. The helpers build a small table, choices that read copies from its quantity
 * column, and the text of a failure. Row indexes count from 0, the messages from 1.
 */
#include "queue/TableRowsPlan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/base/Errors.h"
#include "core/json/StrictJson.h"
#include "print/sheets/PrintPageLayout.h"

namespace daduz {
namespace {

// Columns "Артикул", "Наименование", "Кол-во"; `quantities` one row each.
TableData Goods(const std::vector<std::string>& quantities) {
    std::vector<TableData::Row> rows;
    TableData::Numbers sourceRows;
    for (size_t i = 0; i < quantities.size(); ++i) {
        rows.push_back({"A-" + std::to_string(i + 1), "Товар", quantities[i]});
        // Source numbers start at 2, but messages go by the place in the table: index 2 is named
        // "Строка 3", though its source number is 4.
        sourceRows.push_back(static_cast<int32_t>(i + 2));
    }
    return TableData::Make({"Артикул", "Наименование", "Кол-во"}, std::move(rows),
                           std::move(sourceRows));
}

PrintChoices ByColumn() {
    PrintChoices choices;
    choices.CopiesMode = "column";
    choices.CopiesColumn = "Кол-во";
    return choices;
}

// Catches only InvalidDataError; another exception passes through and fails the test.
std::string Failure(const std::function<void()>& run) {
    try {
        run();
    } catch (const InvalidDataError& e) {
        return e.what();
    }
    return "(no failure)";
}

TEST(TableInputRowsTest, RowsExpandToTheirCopiesAndRepeatAsAWhole) {
    PrintChoices choices = ByColumn();
    choices.Repeat = 2;
    choices.Off = {1};
    // Row 2 has a problem, row 3 none to print, row 1 is off.
    const TableData table = Goods({"2", "5", "x", "0", "1"});
    const TableInputRows input = TableRowsPlan::InputRows(choices, table);
    EXPECT_EQ(input.printable, (std::vector<int32_t>{0, 4}));
    // The whole sequence 0, 0, 4 is repeated, rather than each row being doubled in place.
    EXPECT_EQ(input.labels, (std::vector<int32_t>{0, 0, 4, 0, 0, 4}));

    // A repeat of 0 prints the set once, not zero times.
    choices.Repeat = 0;
    EXPECT_EQ(TableRowsPlan::InputRows(choices, table).labels, (std::vector<int32_t>{0, 0, 4}));

    // The sheet plan picks label indexes per cell; indexes it cannot map are dropped.
    const auto sheet = TableRowsPlan::InputRows(choices, table, [](int32_t count) {
        return std::vector<int32_t>{2, 0, count};
    });
    // The plan is given a count of 3 for the labels 0, 0, 4. Index 2 picks row 4, index 0 picks
    // row 0, and index 3 lies past the end.
    EXPECT_EQ(sheet.labels, (std::vector<int32_t>{4, 0}));
}

TEST(TableInputRowsTest, AMillionLabelsPassOneMoreIsTooMany) {
    PrintChoices choices = ByColumn();
    std::vector<std::string> quantities(10, "100000");
    // Ten rows of 100,000 copies reach the limit exactly, and it is still allowed.
    EXPECT_EQ(TableRowsPlan::InputRows(choices, Goods(quantities)).labels.size(), 1'000'000u);

    quantities.push_back("1");
    EXPECT_EQ(Failure([&] { TableRowsPlan::InputRows(choices, Goods(quantities)); }),
              PrintPageLayout::TooMany(1'000'001));

    // A huge repeat does not wrap round into a small count.
    choices.Repeat = INT32_MAX;
    // The true product, 200,000 times INT32_MAX, is far beyond 32 bits and has to be judged before
    // it is narrowed.
    EXPECT_NE(Failure([&] {
                  TableRowsPlan::InputRows(choices, Goods({"100000", "100000"}));
              }).find("Слишком много этикеток"),
              std::string::npos);
}

TEST(PrintRowsPlanTest, CopiesProblemsNameTheirRowAndNothingToPrintIsSaid) {
    const PrintChoices choices = ByColumn();
    EXPECT_EQ(Failure([&] {
                  TableRowsPlan::RowsPlan(choices, Goods({"1", "2", " "}), {0, 1, 2});
              }),
              "Строка 3: в столбце «Кол-во» пусто");
    EXPECT_EQ(Failure([&] {
                  TableRowsPlan::RowsPlan(choices, Goods({"0", "0"}), {0, 1});
              }),
              "Нечего печатать: у отмеченных строк 0 копий.");

    PrintChoices twice = choices;
    twice.Repeat = 2;
    const PrintRowsPlan plan = TableRowsPlan::RowsPlan(twice, Goods({"3", "0", "1"}), {2, 0, 1});
    // The rows keep the order given, 2 then 0, once per repeat. Row 1 has 0 copies and is left out
    // of the run, yet its "0" stays among the copies.
    EXPECT_EQ(plan.runRows, (std::vector<int32_t>{2, 0, 2, 0}));
    EXPECT_EQ(plan.copies, (std::map<int32_t, std::string>{{0, "3"}, {1, "0"}, {2, "1"}}));
}

TEST(PrintRowsPlanTest, TitlesMappingsAndTheGtinCount) {
    const TableData goods = Goods({"1"});
    EXPECT_EQ(TableRowsPlan::RowTitle(goods, 0), "A-1 (строка 1)");
    const TableData plain = TableData::Make({"Наименование"}, {{"Чай"}, {"Кофе"}}, {2, 3});
    EXPECT_EQ(TableRowsPlan::RowTitle(plain, 1), "Строка 2");

    const JsonValue label = StrictJson::ParseDocument(
        R"({"id":"L","elements":[)"
        R"({"id":"fixed","kind":"text","text":"Чай"},)"
        R"({"id":"filled","kind":"text","text":"{Цена} руб."},)"
        R"({"id":"code","kind":"code128","barcodeValue":"123"},)"
        R"({"id":"box","kind":"rectangle"}],)"
        R"("variables":[{"id":"1","name":"Цена","kind":"column","column":"Цена"}]})");
    // Only elements with fixed content are listed: "filled" takes its text from a column, and the
    // rectangle has no text or code.
    EXPECT_EQ(TableRowsPlan::SkipMappings(label), (std::vector<std::string>{"fixed", "code"}));

    EXPECT_NO_THROW(TableRowsPlan::RequireGtinMatch(3, 3));
    EXPECT_EQ(Failure([] { TableRowsPlan::RequireGtinMatch(2, 3); }),
              "Не удалось сопоставить строки и коды «Честного знака». Печать не начата.");
}

}  // namespace
}  // namespace daduz
