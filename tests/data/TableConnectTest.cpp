/*
 * Checks the way from a picked table file to the fields of a label that use its columns. ReadFile
 * yields the table with its sheet names and the chosen sheet, and a ConnectSession starts from
 * such a result, tracks which columns are switched on and swaps in another sheet when its reload
 * finishes. ColumnFields then edits the label document, where elements hold tokens such as {price}
 * and a variable of that name points to a table column. Removing or replacing a column therefore
 * has to keep variables and tokens in step.
 */
#include "data/TableConnect.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/base/Errors.h"
#include "core/json/Json.h"
#include "core/json/StrictJson.h"
#include "data/ColumnFields.h"

namespace daduz {
namespace {

const std::string kTables = std::string(DADUZ_TEST_DATA) + "/tables/";

TEST(TableConnectTest, ReadsCsvAndBooksWithTheirSheets) {
    // A CSV has no sheets, so the list stays empty and the empty sheet name asks for nothing in
    // particular. For a book the same empty name selects the first sheet.
    const TableConnect::Read csv = TableConnect::ReadFile(kTables + "small.csv", "");
    EXPECT_TRUE(csv.sheets.empty());
    // The name is the file name without its extension; a title passed in replaces it, and a book
    // adds the chosen sheet after a dash.
    EXPECT_EQ(TableConnect::Name(kTables + "small.csv", std::nullopt, csv), "small");
    EXPECT_EQ(TableConnect::Name(kTables + "small.csv", std::string("Google Таблица"), csv),
              "Google Таблица");

    const TableConnect::Read book = TableConnect::ReadFile(kTables + "three-sheets.xlsx", "");
    ASSERT_EQ(book.sheets.size(), 3u);
    EXPECT_EQ(book.chosenSheet, book.sheets[0]);
    const TableConnect::Read second =
        TableConnect::ReadFile(kTables + "three-sheets.xlsx", book.sheets[1]);
    EXPECT_EQ(second.chosenSheet, book.sheets[1]);
    EXPECT_EQ(TableConnect::Name(kTables + "three-sheets.xlsx", std::nullopt, second),
              "three-sheets — " + book.sheets[1]);
    // A sheet that is no longer there: the first one is shown.
    EXPECT_EQ(TableConnect::ReadFile(kTables + "three-sheets.xlsx", "нет такого").chosenSheet,
              book.sheets[0]);
}

TEST(TableConnectTest, SummaryNamesTheEncodingTheReaderChose) {
    const struct {
        const char* file;
        const char* encoding;
    } cases[] = {{"small.csv", "UTF-8"},
                 {"small-cp1251.csv", "Windows-1251"},
                 {"small-utf16.csv", "UTF-16"}};
    // The encoding in the summary is the one the reader detected from the bytes, since the call
    // passes none. The 1 is the number of connected columns and is shown against the total.
    for (const auto& c : cases) {
        const TableData t = TableConnect::ReadFile(kTables + c.file, "").table;
        const std::string summary = TableConnect::Summary(t, 1);
        EXPECT_EQ(summary, "Строк: " + std::to_string(t.Rows().size()) +
                               " · подключено столбцов: 1 из " +
                               std::to_string(t.Columns().size()) + " · кодировка: " + c.encoding)
            << c.file;
    }
    // A book has no text encoding to choose, so that part of the summary is left out.
    const TableData book = TableConnect::ReadFile(kTables + "three-sheets.xlsx", "").table;
    EXPECT_EQ(TableConnect::Summary(book, 0).find("кодировка"), std::string::npos);
}

TEST(TableConnectTest, OldFormatsAndRefusedPaths) {
    // The extension decides, in any case of letters. A bare "xls" has no extension and is not an
    // old table.
    for (const char* p : {"a.xls", "B.XLS", "c.Ods"})
        EXPECT_TRUE(TableConnect::OldTable(p)) << p;
    for (const char* p : {"a.xlsx", "a.csv", "xls"})
        EXPECT_FALSE(TableConnect::OldTable(p)) << p;

    const std::filesystem::path dir = ::testing::TempDir() + "table-connect-paths";
    // Leftovers of an aborted run have to go first, because create_symlink throws if the link
    // already exists.
    std::filesystem::remove_all(dir);
    // A directory whose name ends in .csv passes a look at the extension, yet reading it must
    // throw rather than give an empty table.
    std::filesystem::create_directories(dir / "folder.csv");
    // The unnamed stream is closed at the end of this statement, so the file is complete on disk
    // before it is read below.
    std::ofstream(dir / "real.csv") << "a\n1\n";
    std::filesystem::create_symlink(dir / "real.csv", dir / "link.csv");
    for (const char* name : {"folder.csv", "missing.csv"})
        EXPECT_ANY_THROW(TableConnect::ReadFile((dir / name).string(), "")) << name;
    // A link the user picked is read where it leads, as every picked path is.
    EXPECT_EQ(TableConnect::ReadFile((dir / "link.csv").string(), "").table.Columns(),
              std::vector<std::string>{"a"});
    std::filesystem::remove_all(dir);
}

TEST(TableConnectTest, WidthsFollowNamesAndTheFirstRows) {
    // The name is the same in both tables and just the cell grows: 5 characters give 110, 40 give
    // 320. The cells therefore count towards the width, not the name alone.
    const TableData narrow = TableData::Make({"abc"}, {{"12345"}}, {2});
    EXPECT_EQ(TableConnect::Widths(narrow), std::vector<double>{110});
    const TableData wide = TableData::Make({"abc"}, {{std::string(40, 'x')}}, {2});
    EXPECT_EQ(TableConnect::Widths(wide), std::vector<double>{320});
}

TEST(TableConnectTest, SessionTogglesAndDropsStaleReads) {
    const TableData first = TableData::Make({"a", "b"}, {{"1", "2"}}, {2});
    // A new session has both columns switched on, so toggling 0 and 1 leaves none, and with none
    // there is nothing to connect. Toggling 1 again brings it back.
    ConnectSession s({first, {"S1", "S2"}, "S1"});
    EXPECT_TRUE(s.CanConnect());
    s.Toggle(0);
    s.Toggle(1);
    EXPECT_FALSE(s.CanConnect());
    s.Toggle(1);
    EXPECT_EQ(s.Connected(), (std::set<int32_t>{1}));
    s.Toggle(7);  // outside the table: nothing
    EXPECT_EQ(s.Connected(), (std::set<int32_t>{1}));

    // BeginReload returns a ticket and makes the earlier ones stale. Here the read for S2 arrives
    // after S1 was asked for: Finish answers false and leaves the table as it was, so a slow read
    // cannot replace a newer choice. The session also stays not loaded, because the newer read is
    // still pending.
    const int64_t older = s.BeginReload("S2");
    EXPECT_FALSE(s.CanConnect());
    const int64_t newer = s.BeginReload("S1");
    const TableData late = TableData::Make({"x"}, {{"9"}}, {2});
    EXPECT_FALSE(s.Finish(older, {late, {"S1", "S2"}, "S2"}));
    EXPECT_FALSE(s.Loaded());
    EXPECT_EQ(s.Current().table, first);

    // A failed sheet keeps the table in view and the button off.
    EXPECT_TRUE(s.Fail(newer, "Лист не прочитан."));
    EXPECT_EQ(s.Current().table, first);
    EXPECT_EQ(s.Error(), std::optional<std::string>("Лист не прочитан."));
    EXPECT_FALSE(s.CanConnect());

    // A new reload is the way out of a failure. Its success swaps the table, clears the error and
    // switches on the columns of the new table, so the earlier choice {1} becomes {0}, the one
    // column there is.
    const int64_t again = s.BeginReload("S2");
    EXPECT_TRUE(s.Finish(again, {late, {"S1", "S2"}, "S2"}));
    EXPECT_EQ(s.Current().table, late);
    EXPECT_EQ(s.Connected(), (std::set<int32_t>{0}));
    EXPECT_FALSE(s.Error());
    EXPECT_TRUE(s.CanConnect());
}

JsonValue Parse(const std::string& text) { return StrictJson::ParseComposition(text); }

TEST(ColumnFieldsTest, RemovingAFieldChangesOnlyTheSlotsThatHeldIt) {
    // The first text has no token and starts with two blanks on purpose, to show that an element
    // which does not use the column keeps its spacing.
    JsonValue doc = Parse(R"({"elements":[
        {"kind":"text","text":"  two spaces first"},
        {"kind":"text","text":" Цена: {price} "},
        {"kind":"code128","barcodeValue":"{price}{sku}"}],
      "variables":[{"id":"1","name":"price","kind":"column","column":"Цена"},
                   {"id":"2","name":"sku","kind":"column","column":"Артикул"}]})");
    // Removal finds the variables bound to the column, cuts their tokens out of the elements and
    // drops the variables. A changed slot is trimmed afterwards: " Цена: {price} " becomes
    // "Цена:", and "{price}{sku}" becomes "{sku}".
    ASSERT_TRUE(ColumnFields::Remove(doc, "Цена"));
    const auto& elements = doc.Find("elements")->Items();
    EXPECT_EQ(elements[0].Find("text")->AsString(), "  two spaces first");
    EXPECT_EQ(elements[1].Find("text")->AsString(), "Цена:");
    EXPECT_EQ(elements[2].Find("barcodeValue")->AsString(), "{sku}");
    ASSERT_EQ(doc.Find("variables")->Size(), 1u);

    EXPECT_TRUE(ColumnFields::Remove(doc, "Артикул"));
    EXPECT_EQ(doc.Find("variables"), nullptr);  // the last one: the key goes
    // False tells the caller that no field used the column and nothing changed.
    EXPECT_FALSE(ColumnFields::Remove(doc, "Артикул"));
}

TEST(ColumnFieldsTest, ReplacingKeepsNamesAndTokens) {
    // Two variables share one column and the third, a counter, has none, so a replacement must
    // reach both of the first and leave the counter alone.
    JsonValue doc = Parse(R"({"elements":[{"kind":"text","text":"{price}"}],
      "variables":[{"id":"1","name":"price","kind":"column","column":"Цена"},
                   {"id":"2","name":"p2","kind":"column","column":"Цена"},
                   {"id":"3","name":"n","kind":"counter","start":1,"step":1,"digits":0}]})");
    // Just the column of the variables is rewritten. Their names stay, so the token {price} in the
    // element remains valid without being touched.
    EXPECT_TRUE(ColumnFields::Replace(doc, "Цена", "Стоимость"));
    EXPECT_EQ(ColumnFields::FieldsOf(doc, "Стоимость"), (std::vector<std::string>{"price", "p2"}));
    EXPECT_EQ(doc.Find("elements")->Items()[0].Find("text")->AsString(), "{price}");
    EXPECT_FALSE(ColumnFields::Replace(doc, "Цена", "X"));
}

TEST(ColumnFieldsTest, MenuItems) {
    using Items = ColumnFields::Items;
    // With the first argument true the columns become replacements and there is no item to open
    // the table. With false the columns are ignored and the open item appears, preceded by the
    // remove item when the last number is 2 but not when it is 0.
    EXPECT_EQ(ColumnFields::MenuItems(true, {"A", "B"}, 0),
              (Items{{"replace:A", "Заменить на «A»"},
                     {"replace:B", "Заменить на «B»"},
                     {"remove", "Убрать поле с этикетки"}}));
    EXPECT_EQ(ColumnFields::MenuItems(false, {"A"}, 2),
              (Items{{"remove", "Убрать поле с этикетки"}, {"open", "Открыть таблицу"}}));
    EXPECT_EQ(ColumnFields::MenuItems(false, {}, 0), (Items{{"open", "Открыть таблицу"}}));
    EXPECT_EQ(ColumnFields::RemovedMessage("Цена"),
              "Поле «Цена» убрано с этикетки. Отменить — Ctrl+Z.");
}

TEST(ColumnFieldsTest, ColumnSourceFollowsTheJoinMap) {
    const JsonValue main = Parse(R"({"id":"m"})");
    const std::vector<JsonValue> library = {Parse(R"({"id":"m"})"), Parse(R"({"id":"j"})")};
    // The library has an entry with the same id "m", so the addresses are compared: a column
    // outside the join map must come from the main table object itself, not from its double.
    EXPECT_EQ(&ColumnFields::ColumnSource("a", main, library, {}), &main);
    EXPECT_EQ(ColumnFields::ColumnSource("b", main, library, {{"b", "j"}}).Find("id")->AsString(),
              "j");
    // A mapped id that the library does not hold throws instead of quietly falling back to the
    // main table, which would take the column from the wrong data.
    EXPECT_THROW(ColumnFields::ColumnSource("b", main, library, {{"b", "gone"}}),
                 std::logic_error);
}

}  // namespace
}  // namespace daduz
