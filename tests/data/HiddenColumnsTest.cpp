/*
 * Checks the choice of table columns hidden from the label's fields: how it is stored per table,
 * what stays visible, how one column is toggled, how wide columns are drawn, and what happens when
 * the stored file cannot be used. A choice goes in through SetHidden under a table's id and is
 * read back by VisibleColumns, which matches it against the table's real columns. The file, the
 * messages and the reset count come from the shared fixture.
 */
#include "data/HiddenColumns.h"

#include <gtest/gtest.h>

#include "core/base/Sha256.h"
#include "data/DataTestState.h"

namespace daduz::testing {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kNotSavedText = "Выбор столбцов не сохранён: ";

// Every cell gets the same text. Row numbers start at 2, so three rows are numbered 2, 3 and 4.
TableData Table(std::vector<std::string> columns, size_t rows, std::string cell = "x") {
    std::vector<TableData::Row> list(rows, TableData::Row(columns.size(), cell));
    std::vector<int32_t> numbers;
    for (size_t i = 0; i < rows; ++i)
        numbers.push_back(static_cast<int32_t>(i + 2));
    return TableData::Make(std::move(columns), std::move(list), std::move(numbers));
}

JsonValue Record(const std::string& id) {
    JsonValue record = JsonValue::MakeObject();
    record.Set("id", JsonValue::String(id));
    return record;
}

using HiddenColumnsTest = DataStateTest;

TEST_F(HiddenColumnsTest, VisibleColumnsFollowTheStoredChoice) {
    HiddenColumns& hidden = state_->Hidden();
    const TableData table = Table({"Артикул", "Цена", "Цвет"}, 10);
    struct Case {
        std::vector<std::string> hidden;
        std::vector<std::string> visible;
    };
    const Case cases[] = {
        {{}, {"Артикул", "Цена", "Цвет"}},
        {{"Цена"}, {"Артикул", "Цвет"}},
        {{"Цена", "Цена", "Нет такого"}, {"Артикул", "Цвет"}},
        {{"Артикул", "Цена", "Цвет"}, {"Артикул", "Цена", "Цвет"}},  // none left: all of them
        {{"цена"}, {"Артикул", "Цена", "Цвет"}},                       // ordinal
    };
    // The same id is used throughout, so each choice must replace the one before rather than add
    // to it.
    for (const Case& c : cases) {
        hidden.SetHidden("t1", c.hidden);
        EXPECT_EQ(hidden.VisibleColumns(Record("t1"), table), c.visible);
    }
    // One reset for each of the five SetHidden calls.
    EXPECT_EQ(columnResets_, 5);
    hidden.SetHidden("t1", {"Цена", "Цена"});
    EXPECT_EQ(hidden.Hidden("t1"), std::vector<std::string>{"Цена"});
    // Unknown names do not count: three columns less one real hidden one gives 2 of 3.
    EXPECT_EQ(HiddenColumns::StatusText(table, {"Цена", "Нет такого"}),
              "Строк: 10 · в полях этикетки столбцов: 2 из 3");
    // Showing every column again removes the entry.
    hidden.SetHidden("t1", {});
    EXPECT_EQ(Get(profile_ + "/table-columns.json"), "{\"version\":1,\"hidden\":{}}");
    EXPECT_TRUE(messages_.empty());

    // Toggling: the last shown column stays.
    std::vector<std::string> said;
    const auto say = [&](const std::string& m) { said.push_back(m); };
    const TableData two = Table({"a", "b"}, 1);
    // Toggle returns the new set and leaves storing it to the caller; an empty result means the
    // change was refused and the reason said.
    auto next = HiddenColumns::Toggle(two, {}, "a", say);
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, std::set<std::string>{"a"});
    EXPECT_FALSE(HiddenColumns::Toggle(two, *next, "b", say));
    EXPECT_EQ(said, std::vector<std::string>{"Хотя бы один столбец должен остаться в полях"});
    EXPECT_EQ(*HiddenColumns::Toggle(two, *next, "a", say), std::set<std::string>{});
}

TEST_F(HiddenColumnsTest, ViewWidths) {
    // The heading sets this width: ten characters at 8.5 plus 70 make 155. "Колонка" below gives 7
    // × 8.5 + 70 = 129.5, so characters are counted, not UTF-8 bytes. Short columns stay at 110
    // and the 40-character cell ends at 320.
    EXPECT_EQ(HiddenColumns::Widths(Table({"ABCDEFGHIJ"}, 3, "abcd")), std::vector<double>{155});
    EXPECT_EQ(HiddenColumns::Widths(Table({"AB"}, 3, std::string(40, 'x'))), std::vector<double>{320});
    EXPECT_EQ(HiddenColumns::Widths(Table({"ABC"}, 3, "abcde")), std::vector<double>{110});
    EXPECT_EQ(HiddenColumns::Widths(Table({"Колонка"}, 0)), std::vector<double>{129.5});
    EXPECT_EQ(HiddenColumns::Widths(Table({"a"}, 0)), std::vector<double>{110});
}

TEST_F(HiddenColumnsTest, AnUnusableFileIsNeitherUsedNorOverwritten) {
    const std::string file = profile_ + "/table-columns.json";
    // In turn: another version, an unknown key, a number for a name, a string for a list, and
    // valid JSON that trailing spaces push over the size limit.
    const std::string cases[] = {
        "{\"version\":2,\"hidden\":{\"t1\":[\"a\"]}}",
        "{\"version\":1,\"hidden\":{\"t1\":[\"a\"]},\"x\":1}",
        "{\"version\":1,\"hidden\":{\"t1\":[1]}}",
        "{\"version\":1,\"hidden\":{\"t1\":\"a\"}}",
        "{\"version\":1,\"hidden\":{\"t1\":[\"a\"]}}" + std::string(HiddenColumns::kLimit, ' '),
    };
    for (const std::string& text : cases) {
        Put(file, text);
        // Taken before the object exists, so a write during loading would show as well as one
        // during SetHidden.
        const std::string digest = Sha256::Hex(Get(file));
        messages_.clear();
        HiddenColumns hidden(profile_, [this](const std::string& m) { messages_.push_back(m); }, {});
        EXPECT_TRUE(hidden.Hidden("t1").empty()) << text.substr(0, 60);
        hidden.SetHidden("t1", {"b"});
        ASSERT_EQ(messages_.size(), 1u);
        // Finding the text at position 0 means the message starts with it; what follows is left
        // open.
        EXPECT_EQ(messages_[0].rfind(kNotSavedText, 0), 0u);
        EXPECT_EQ(hidden.Hidden("t1"), std::vector<std::string>{"b"});  // for this session
        EXPECT_EQ(Sha256::Hex(Get(file)), digest);
    }
}

}  // namespace
}  // namespace daduz::testing
