/*
 * Checks the small lookups behind the data panel on values built in memory: which column holds the
 * GTIN, what a row's GTIN is, which row is previewed and which source a label uses. TableGtinIndex
 * gives a column index, the kind of index RowGtin takes. Each lookup has a quiet answer for absent
 * input: -1, an empty text, row 0 or no source.
 */
#include "datapanel/DataPanelReads.h"

#include <gtest/gtest.h>

#include <memory>

#include "core/json/JsonReader.h"

namespace daduz {
namespace {

TableData Table(std::vector<std::string> columns, std::vector<TableData::Row> rows) {
    // One number per row, starting at 2: three rows get 2, 3 and 4. They are counted before the
    // rows are moved away below.
    TableData::Numbers sources;
    for (size_t i = 0; i < rows.size(); ++i)
        sources.push_back(static_cast<int32_t>(i + 2));
    return TableData::Make(std::move(columns), std::move(rows), std::move(sources));
}

TEST(DataPanelReadsTest, TheGtinColumnIsFoundByItsHeader) {
    // Case and outer spaces do not matter, Cyrillic included, and the first match wins. It is not
    // a plain search for the word: "Код (GTIN)" matches, "GTIN-14" does not.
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
    // The message guards against back() on the case with no columns.
    for (const Case& c : cases)
        EXPECT_EQ(DataPanelReads::TableGtinIndex(Table(c.columns, {})), c.index)
            << (c.columns.empty() ? "" : c.columns.back());
}

TEST(DataPanelReadsTest, AShortGtinIsPaddedToFourteenDigits) {
    // Only plain ASCII digits are padded, after trimming: " 42 " gets twelve zeros. A dash or
    // full-width digits leave the text as it is, and an empty cell stays empty instead of becoming
    // fourteen zeros.
    const TableData table = Table(
        {"GTIN"},
        {{"4607001234567"}, {"123"}, {"04607001234567"}, {"4607-001"}, {""}, {" 42 "}, {"１２３"}});
    const std::vector<std::string> expected = {
        "04607001234567", "00000000000123", "04607001234567", "4607-001", "",
        "00000000000042", "１２３"};
    for (int32_t row = 0; row < static_cast<int32_t>(expected.size()); ++row)
        EXPECT_EQ(DataPanelReads::RowGtin(table, row, 0), expected[static_cast<size_t>(row)])
            << row;
    // Past the rows or the row's cells: the empty text.
    EXPECT_EQ(DataPanelReads::RowGtin(table, 99, 0), "");
    EXPECT_EQ(DataPanelReads::RowGtin(table, 0, 3), "");
}

TEST(DataPanelReadsTest, ThePreviewRowStaysInsideTheTable) {
    const JsonValue label = JsonReader::Parse(R"({"id":"L"})");
    const TableData three = Table({"a"}, {{"1"}, {"2"}, {"3"}});
    PreviewRows rows;
    EXPECT_EQ(DataPanelReads::CurrentRow(rows, label, three), 0);
    // Row 7 of a three-row table becomes the last index, 2.
    rows.Set("L", 7);
    EXPECT_EQ(DataPanelReads::CurrentRow(rows, label, three), 2);
    rows.Set("L", -4);
    EXPECT_EQ(DataPanelReads::CurrentRow(rows, label, three), 0);
    rows.Set("L", 1);
    EXPECT_EQ(DataPanelReads::CurrentRow(rows, label, Table({"a"}, {})), 0);
    // The empty table gave 0 without changing the stored row, so 1 is back with the full table.
    EXPECT_EQ(DataPanelReads::CurrentRow(rows, label, three), 1);
}

TEST(DataPanelReadsTest, TheChosenSourceIsTheLabelsMainDataSet) {
    const JsonValue label = JsonReader::Parse(R"({"id":"L"})");
    const std::vector<JsonValue> library = {JsonReader::Parse(R"({"id":"a","name":"Прайс"})"),
                                            JsonReader::Parse(R"({"id":"b","name":"Склад"})")};
    const auto list = [](std::vector<std::string> items) {
        return std::make_shared<const std::vector<std::string>>(std::move(items));
    };
    // The main id decides, not the library's order or the listed "a".
    const DaduzChoice main{"b", list({"a"}), list({}), list({})};
    const auto chosen = DataPanelReads::ChosenSource(&label, library, main);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(DataPanelReads::SourceName(*chosen), "Склад");
    EXPECT_FALSE(DataPanelReads::ChosenSource(nullptr, library, main));
    EXPECT_FALSE(DataPanelReads::ChosenSource(&label, {}, main));
    EXPECT_FALSE(DataPanelReads::ChosenSource(&label, library, std::nullopt));
    // An empty main id gives no source; the listed "a" does not step in, though the library has
    // it.
    EXPECT_FALSE(DataPanelReads::ChosenSource(&label, library,
                                              DaduzChoice{"", list({"a"}), list({}), list({})}));
    EXPECT_FALSE(DataPanelReads::ChosenSource(&label, library,
                                              DaduzChoice{"gone", list({}), list({}), list({})}));
}

}  // namespace
}  // namespace daduz
