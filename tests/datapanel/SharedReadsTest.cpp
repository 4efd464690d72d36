/*
 * Checks the data panel's small lookups: which column holds the GTIN, what a GTIN cell reads as,
 * which row is previewed and which source is the label's main one. Tables come from one helper and
 * sources from parsed JSON, so the tests need no window or data file. They share no state and can
 * run in any order.
 */
#include "datapanel/DataPanelState.h"
#include "datapanel/GtinColumns.h"
#include "datapanel/RowNavigator.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/json/JsonReader.h"

namespace daduz {
namespace {

TableData Table(std::vector<std::string> columns, std::vector<TableData::Row> rows) {
    TableData::Numbers sources;
    // One source number per row, counted from 2, so three rows get 2, 3 and 4. This runs before
    // rows is moved from, because it needs its size.
    for (size_t i = 0; i < rows.size(); ++i)
        sources.push_back(static_cast<int32_t>(i + 2));
    return TableData::Make(std::move(columns), std::move(rows), std::move(sources));
}

// Letter case and outer spaces do not matter, but GTIN-14 is no match. Of two matching headers the
// first wins.
TEST(SharedReadsTest, TheGtinColumnIsFoundByItsHeader) {
    struct Case {
        std::vector<std::string> columns;
        int32_t index;
    } cases[] = {
        {{"Артикул", "Код (GTIN)"}, 1},
        {{"Артикул", "  gtin  "}, 1},
        {{"ГТИН", "GTIN"}, 0},
        {{"гтин"}, 0},
        {{"GTIN-14"}, -1},
        {{"Штрихкод"}, -1},
        {{}, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GtinColumns::TableGtinIndex(Table(c.columns, {})), c.index)
            << (c.columns.empty() ? "" : c.columns.back());
}

TEST(SharedReadsTest, AShortGtinIsPaddedToFourteenDigits) {
    // Padding applies to ASCII digits only, after trimming: " 42 " becomes twelve zeros and 42,
    // while a dash or full-width digits leave the text as it is.
    const TableData table = Table(
        {"GTIN"},
        {{"4607001234567"}, {"123"}, {"04607001234567"}, {"4607-001"}, {""}, {" 42 "}, {"１２３"}});
    const std::vector<std::string> expected = {
        "04607001234567", "00000000000123", "04607001234567", "4607-001", "",
        "00000000000042", "１２３"};
    for (int32_t row = 0; row < static_cast<int32_t>(expected.size()); ++row)
        EXPECT_EQ(GtinColumns::RowGtin(table, row, 0), expected[static_cast<size_t>(row)])
            << row;
    // Past the rows or the row's cells: the empty text.
    EXPECT_EQ(GtinColumns::RowGtin(table, 99, 0), "");
    EXPECT_EQ(GtinColumns::RowGtin(table, 0, 3), "");
}

// The row is clamped on reading only: 7 in three rows gives 2, and the read over no rows leaves
// the stored 1 for the last check.
TEST(SharedReadsTest, ThePreviewRowStaysInsideTheTable) {
    const TableData three = Table({"a"}, {{"1"}, {"2"}, {"3"}});
    PreviewRowMap rows;
    EXPECT_EQ(RowNavigator::CurrentRow(rows, "L", three.Rows().size()), 0);
    rows["L"] = 7;
    EXPECT_EQ(RowNavigator::CurrentRow(rows, "L", three.Rows().size()), 2);
    rows["L"] = -4;
    EXPECT_EQ(RowNavigator::CurrentRow(rows, "L", three.Rows().size()), 0);
    rows["L"] = 1;
    EXPECT_EQ(RowNavigator::CurrentRow(rows, "L", 0), 0);
    EXPECT_EQ(RowNavigator::CurrentRow(rows, "L", three.Rows().size()), 1);
}

TEST(SharedReadsTest, TheChosenSourceIsTheLabelsMainDataSet) {
    const std::vector<JsonValue> library = {JsonReader::Parse(R"({"id":"a","name":"Прайс"})"),
                                            JsonReader::Parse(R"({"id":"b","name":"Склад"})")};
    const auto list = [](std::vector<std::string> items) {
        return std::make_shared<const std::vector<std::string>>(std::move(items));
    };
    // Main names b while the first list names a, so getting "Склад" shows that the main id decides
    // and not the list.
    const DaduzChoice main{"b", list({"a"}), list({}), list({})};
    const auto chosen = DataPanelState::ChosenSource(main, library);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->Find("name")->AsString(), "Склад");
    EXPECT_FALSE(DataPanelState::ChosenSource(main, {}));
    EXPECT_FALSE(DataPanelState::ChosenSource(std::nullopt, library));
    EXPECT_FALSE(DataPanelState::ChosenSource(DaduzChoice{"", list({"a"}), list({}), list({})}, library));
    EXPECT_FALSE(DataPanelState::ChosenSource(DaduzChoice{"gone", list({}), list({}), list({})}, library));
}

}  // namespace
}  // namespace daduz
