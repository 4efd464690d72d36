// The checks of a label against its table before printing: the note groups and their
// texts, the badge and the popover's lines, the saved list, the print confirmations' notes,
// the canvas badges, the free-code counts and when the row picture is built again.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/base/Errors.h"

#include "core/base/Utf8.h"
#include "core/json/StrictJson.h"
#include "data/TableData.h"
#include "datapanel/CanvasBadges.h"
#include "datapanel/DataNotes.h"
#include "datapanel/RowScenes.h"

namespace daduz {
namespace {

using Lines = std::vector<DataNoteGroup::Line>;

// Rows 2, 3 and 4 of a file with its header on line 1.
TableData Table(std::vector<std::string> columns, std::vector<TableData::Row> rows) {
    // Numbers run parallel to the rows: index 0 gets number 2, index 2 gets number 4. Notes print
    // the number while the second member of a Line holds the index, so "Строка 3" goes with 1
    // throughout these tests.
    TableData::Numbers numbers;
    for (size_t at = 0; at < rows.size(); ++at)
        numbers.push_back(static_cast<int32_t>(at) + 2);
    return TableData::Make(std::move(columns), std::move(rows), std::move(numbers));
}

// Both arguments are the inner JSON of an array, objects separated by commas, and either may be
// empty. The id is fixed as "L", which the expected row picture keys below rely on.
JsonValue Label(const std::string& elements, const std::string& variables) {
    return StrictJson::ParseDocument(R"({"id":"L","elements":[)" + elements + R"(],"variables":[)" + variables +
                                     "]}");
}

// The field has the same name as its column, so {Наименование} in a text reads the column of that
// name.
const std::string kNameField = R"({"id":"1","name":"Наименование","kind":"column","column":"Наименование"})";
const std::string kCodeField = R"({"id":"2","name":"Штрихкод","kind":"column","column":"Штрихкод"})";

// Accepted numbers come back trimmed and padded with zeros to 14 digits, so one product compares
// equal however its cell was typed. For 4607001234562 the weighted sum of the first twelve digits
// is 88, which makes the check digit 2; the same number ending in 3 is therefore refused.
TEST(DataNotesTest, ProductGtinTakesOnlyProductNumbers) {
    const struct {
        std::string text;
        std::optional<std::string> gtin;
    } cases[] = {
        {"4607001234562", "04607001234562"},
        {" 4607001234562\t", "04607001234562"},
        {"04607001234562", "04607001234562"},
        {"460700123456", std::nullopt},  // 12 digits, a wrong check digit
        {"46000002", "00000046000002"},
        // Internal numbers are refused even with a good check digit.
        {"2000000000015", std::nullopt},
        {"02000000000015", std::nullopt},
        {"4607001234563", std::nullopt},
        {"460700123456a", std::nullopt},
        {"４６０７００１２３４５６２", std::nullopt},  // full-width digits
        {"1234567", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DataNotes::ProductGtin(c.text), c.gtin) << c.text;
}

// Up to five items are listed in full, the last one joined by "и". From six on the first five are
// separated by commas and the rest become a number, so seven items end in "и ещё 2".
TEST(DataNotesTest, ListedNamesFiveAndCountsTheRest) {
    const struct {
        std::vector<std::string> items;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{"a"}, "a"},
        {{"a", "b"}, "a и b"},
        {{"a", "b", "c", "d", "e"}, "a, b, c, d и e"},
        {{"a", "b", "c", "d", "e", "f"}, "a, b, c, d, e и ещё 1"},
        {{"1", "2", "3", "4", "5", "6", "7"}, "1, 2, 3, 4, 5 и ещё 2"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DataNotes::Listed(c.items), c.text);
}

TEST(DataNotesTest, EmptyValuesOnlyWhereTheTextSaysMoreThanTheValue) {
    // The second row has a cell of spaces and the third has no cells at all. Both count as empty,
    // and the missing cells must not be read out of range.
    const TableData table = Table({"Наименование", "Штрихкод"}, {{"Чай", "1"}, {"  ", "2"}, {}});
    const struct {
        std::string text;
        Lines lines;
    } cases[] = {
        {"{Наименование}", {}},
        {"  {Наименование} ", {}},
        {"Товар: {Наименование}",
         {{"Строка 3 — на этикетке «Товар: »", 1}, {"Строка 4 — на этикетке «Товар: »", 2}}},
    };
    for (const auto& c : cases) {
        const JsonValue label =
            Label(R"({"id":"t","kind":"text","text":")" + c.text + R"("})", kNameField);
        // The last argument tells whether the table comes from a shop; it changes the wording and
        // not which rows are found.
        const DataNoteGroups groups = DataNotes::SourceNoteGroups(label, table, false);
        if (c.lines.empty()) {
            // A text made of the field alone, even with spaces around it, leaves nothing
            // misleading on the label when the value is missing, so no group is made.
            EXPECT_TRUE(groups.empty()) << c.text;
            continue;
        }
        ASSERT_EQ(groups.size(), 1u) << c.text;
        EXPECT_EQ(groups[0].Kind, "empty");
        // A missing value is a warning. The mismatch and nofree groups below are errors.
        EXPECT_FALSE(groups[0].Error);
        EXPECT_EQ(groups[0].Title, "Нет значения «Наименование»");
        EXPECT_EQ(groups[0].Explain, "На этикетке останется текст без значения. Заполните ячейки в таблице.");
        // The quoted text has the blank value removed, so the cell of two spaces in row 3 and the
        // absent cell in row 4 read the same. EmptyValueNotes below keeps the spaces instead.
        EXPECT_EQ(groups[0].Rows, c.lines);
        EXPECT_EQ(groups[0].Columns, std::vector<std::string>{"Наименование"});
    }
    // No elements, or no rows: nothing to check.
    EXPECT_TRUE(DataNotes::SourceNoteGroups(StrictJson::ParseDocument(R"({"id":"L"})"), table, false).empty());
    EXPECT_TRUE(DataNotes::SourceNoteGroups(Label(R"({"id":"t","kind":"text","text":"a {Наименование}"})",
                                                  kNameField),
                                            Table({"Наименование"}, {}), false)
                    .empty());
}

TEST(DataNotesTest, DuplicateBarcodesNameTheOtherRows) {
    const TableData table =
        Table({"Наименование", "Штрихкод"}, {{"Чай", "4607001234562"}, {"", "4607001234562"}, {"Кофе", "4607001234562"}});
    // Two barcodes on one column make one group.
    const JsonValue label = Label(R"({"id":"b","kind":"code128","barcodeValue":"{Штрихкод}"},
                                     {"id":"c","kind":"ean13","barcodeValue":"{Штрихкод}"})",
                                  kCodeField);
    const struct {
        // Selects how rows are named and where the reader is sent to correct them. The indices in
        // the lines are the same either way.
        bool shop;
        Lines lines;
        std::string explain;
    } cases[] = {
        {false,
         {{"Строка 2 — штрихкод 4607001234562, как в строках 3 и 4", 0},
          {"Строка 3 — штрихкод 4607001234562, как в строках 2 и 4", 1},
          {"Строка 4 — штрихкод 4607001234562, как в строках 2 и 3", 2}},
         "Один штрихкод стоит у разных товаров. Проверьте штрихкоды в таблице."},
        // Shop goods are named by their name; one without a name by its row.
        {true,
         {{"«Чай» — штрихкод 4607001234562, как у Строка 3 и «Кофе»", 0},
          {"Строка 3 — штрихкод 4607001234562, как у «Чай» и «Кофе»", 1},
          {"«Кофе» — штрихкод 4607001234562, как у «Чай» и Строка 3", 2}},
         "Один штрихкод стоит у разных товаров. Проверьте штрихкоды товаров в кабинете магазина."},
    };
    for (const auto& c : cases) {
        const DataNoteGroups groups = DataNotes::SourceNoteGroups(label, table, c.shop);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].Kind, "duplicate");
        EXPECT_EQ(groups[0].Title, "Одинаковые штрихкоды");
        EXPECT_EQ(groups[0].Explain, c.explain);
        // A row is left out of its own list: with three equal barcodes each line names the other
        // two.
        EXPECT_EQ(groups[0].Rows, c.lines);
        EXPECT_EQ(groups[0].Columns, std::vector<std::string>{"Штрихкод"});
    }
    // Two rows: "как в строке"; the groups' lines come in row order.
    const TableData pairs = Table({"Штрихкод"}, {{"1"}, {"2"}, {"1"}, {"2"}, {""}, {""}});
    // Empty cells are not duplicates of each other, so rows 6 and 7 get no line. The values 1 and
    // 2 alternate, so listing value by value would give rows 2, 4, 3, 5 instead of the order
    // expected here.
    const DataNoteGroups groups = DataNotes::SourceNoteGroups(label, pairs, false);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].Rows, (Lines{{"Строка 2 — штрихкод 1, как в строке 4", 0},
                                    {"Строка 3 — штрихкод 2, как в строке 5", 1},
                                    {"Строка 4 — штрихкод 1, как в строке 2", 2},
                                    {"Строка 5 — штрихкод 2, как в строке 3", 3}}));
}

TEST(DataNotesTest, CodesOfAnotherProductAreFound) {
    const std::string gs = "\x1D";
    // The separator is a string of its own because "\x1D93" in one literal would be read as a
    // longer hex escape. The code consists of 01 with the GTIN, then 21 with the serial ABCDEF,
    // and after the separator 93 with its value.
    const std::string code = "010460000000000821ABCDEF" + gs + "93ZZZZ";  // GTIN 04600000000008
    const std::string honest = R"({"id":"3","name":"ЧЗ","kind":"honestSign","gtin":"04607001234579"})";
    const struct {
        std::string name;
        JsonValue label;
        TableData table;
        bool shop;
        // Rows that agree or cannot be compared must give no line. In the first case 4607001234579
        // equals the field's 04607001234579 once padded, 2000000000015 is an internal number and
        // "нет" is no number, which leaves only row 2. In the matrix case the code is recognised
        // even inside quotation marks.
        Lines lines;
        // The column that the code was compared with, not the one the code came from: the matrix
        // case expects "GTIN" although its code stands in "Код".
        std::vector<std::string> columns;
    } cases[] = {
        // Without a GTIN column, the field's product against the linear barcode.
        {"field against barcode",
         Label(R"({"id":"b","kind":"ean13","barcodeValue":"{Штрихкод}"},
                  {"id":"d","kind":"gs1DataMatrix","barcodeValue":"{ЧЗ}"})",
               kCodeField + "," + honest),
         Table({"Штрихкод"}, {{"4607001234562"}, {"4607001234579"}, {"2000000000015"}, {"нет"}}), false,
         {{"Строка 2 — в коде 04607001234579, на этикетке 4607001234562", 0}}, {"Штрихкод"}},
        {"shop card",
         Label(R"({"id":"b","kind":"ean13","barcodeValue":"{Штрихкод}"},
                  {"id":"d","kind":"gs1DataMatrix","barcodeValue":"{ЧЗ}"})",
               kCodeField + "," + honest),
         Table({"Штрихкод"}, {{"4607001234562"}}), true,
         {{"Строка 2 — в коде 04607001234579, на карточке 4607001234562", 0}}, {"Штрихкод"}},
        // A code from a column read out of the matrix, against the GTIN column; a value
        // that is not a code gives nothing, a number for internal use is not checked.
        {"matrix against column",
         Label(R"({"id":"d","kind":"dataMatrix","barcodeValue":"{Код}"})",
               R"({"id":"4","name":"Код","kind":"column","column":"Код"})"),
         Table({"GTIN", "Код"}, {{"4607001234562", "\"" + code + "\""},
                                 {"4600000000008", code},
                                 {"4607001234562", "не код"},
                                 {"2000000000015", code}}),
         false, {{"Строка 2 — в коде 04600000000008, в столбце «GTIN» 4607001234562", 0}}, {"GTIN"}},
    };
    for (const auto& c : cases) {
        const DataNoteGroups groups = DataNotes::SourceNoteGroups(c.label, c.table, c.shop);
        ASSERT_EQ(groups.size(), 1u) << c.name;
        EXPECT_EQ(groups[0].Kind, "mismatch") << c.name;
        // Unlike an empty value or a repeated barcode, a code of another product is an error,
        // whichever source the table has.
        EXPECT_TRUE(groups[0].Error);
        EXPECT_EQ(groups[0].Title, "Код «Честного знака» другого товара");
        EXPECT_EQ(groups[0].Explain, std::string("GTIN в коде не совпадает со штрихкодом товара. ") +
                                         (c.shop ? "Проверьте коды или штрихкод в кабинете магазина."
                                                 : "Проверьте коды или штрихкод."));
        EXPECT_EQ(groups[0].Rows, c.lines) << c.name;
        EXPECT_EQ(groups[0].Columns, c.columns) << c.name;
    }
}

TEST(DataNotesTest, NoFreeCodesAskOncePerProduct) {
    // Two fields ask for the same product, so that a count of one question below proves that
    // products are merged across fields.
    const JsonValue label = Label(R"({"id":"d","kind":"gs1DataMatrix","barcodeValue":"{ЧЗ}"})",
                                  R"({"id":"3","name":"ЧЗ","kind":"honestSign","gtin":"04607001234579"},
                                     {"id":"4","name":"ЧЗ2","kind":"honestSign","gtin":"04607001234579"})");
    std::map<std::string, int> asked;
    // The callback answers whether a product has a free code: true for 04600000000008, false for
    // every other GTIN. It also counts the questions, since each one may be a lookup in the code
    // store.
    const auto none = [&](const std::string& gtin) {
        ++asked[gtin];
        return gtin == "04600000000008";
    };
    // The first and third cells are the same product once trimmed and padded. "x" and the missing
    // cell hold no GTIN, so they are neither asked about nor noted.
    const TableData table = Table({"GTIN"}, {{"4607001234579"}, {"4600000000008"}, {" 04607001234579 "}, {"x"}, {}});
    DataNoteGroups groups = DataNotes::HonestNoteGroups(label, &table, none);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].Kind, "nofree");
    EXPECT_TRUE(groups[0].Error);
    EXPECT_EQ(groups[0].Title, "Нет свободных кодов");
    // With a GTIN column the note belongs to single rows. Row 3 has a free code and is absent,
    // hence the indices 0 and 2.
    EXPECT_EQ(groups[0].Rows, (Lines{{"Строка 2 — GTIN 04607001234579", 0}, {"Строка 4 — GTIN 04607001234579", 2}}));
    EXPECT_EQ(groups[0].Columns, std::vector<std::string>{"GTIN"});
    EXPECT_EQ(asked, (std::map<std::string, int>{{"04600000000008", 1}, {"04607001234579", 1}}));
    // The badge counts the rows noted.
    EXPECT_EQ(DataNotes::NoteBadge("honest", groups, &table)->Count, 2);

    // Without a GTIN column the fields' products stand for every row; the badge counts the
    // table's rows, without a table its lines.
    asked.clear();
    const TableData plain = Table({"Цена"}, {{"1"}, {"2"}, {"3"}});
    groups = DataNotes::HonestNoteGroups(label, &plain, none);
    ASSERT_EQ(groups.size(), 1u);
    // Index -1 stands for every row, and AllRows reports it. Code that uses a line's index to
    // reach a row has to handle this value first.
    EXPECT_EQ(groups[0].Rows, (Lines{{"Все строки — GTIN 04607001234579", -1}}));
    EXPECT_TRUE(groups[0].AllRows());
    EXPECT_TRUE(groups[0].Columns.empty());
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_EQ(DataNotes::NoteBadge("honest", groups, &plain)->Count, 3);
    // The same single line counts 3 with the table above and 1 here, because without a table there
    // are no rows to count.
    EXPECT_EQ(DataNotes::NoteBadge("honest", DataNotes::HonestNoteGroups(label, nullptr, none), nullptr)->Count, 1);
    EXPECT_TRUE(DataNotes::HonestNoteGroups(label, nullptr, [](const std::string&) { return true; }).empty());
}

TEST(DataNotesTest, BadgeTextsAndColours) {
    // Two of the three lines are about row 1, so the badge must say 2: it counts different rows,
    // not lines. The error group below adds row 4, which makes 3 for both together.
    const DataNoteGroup warn{"empty", false, "t", "e", {{"a", 0}, {"b", 1}, {"c", 1}}, {}};
    const DataNoteGroup error{"nofree", true, "t", "e", {{"d", 4}}, {}};
    const TableData table = Table({"a"}, {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}});
    // Without groups there is no badge at all, rather than one that shows zero.
    EXPECT_FALSE(DataNotes::NoteBadge("x", {}, &table));
    const struct {
        DataNoteGroups groups;
        bool error;
        std::string text, tip, accessible;
    } cases[] = {
        {{warn}, false, "! 2", "2 строки с замечаниями. Нажмите, чтобы посмотреть.", "Замечания к данным: 2 строки"},
        {{warn, error}, true, "! 3", "3 строки с замечаниями. Нажмите, чтобы посмотреть.",
         "Замечания к данным: 3 строки"},
        {{error}, true, "! 1", "1 строка с замечаниями. Нажмите, чтобы посмотреть.", "Замечания к данным: 1 строка"},
    };
    for (const auto& c : cases) {
        const auto badge = DataNotes::NoteBadge("ab12", c.groups, &table);
        ASSERT_TRUE(badge);
        EXPECT_EQ(badge->Id, "editor.left.data.notes.ab12");
        // One error group is enough to make the whole badge an error, even beside a warning.
        EXPECT_EQ(badge->Error, c.error);
        EXPECT_EQ(badge->Text, c.text);
        EXPECT_EQ(badge->Tip, c.tip);
        EXPECT_EQ(badge->Accessible, c.accessible);
    }
    // Error groups mark their columns on the field rows.
    std::vector<std::string> marked;
    // The callback receives the column's name, once for the single column of the mismatch group.
    DataNotes::ColumnNotes({warn, DataNoteGroup{"mismatch", true, "", "", {}, {"GTIN"}}},
                           [&](const std::string& column) { marked.push_back(column); });
    EXPECT_EQ(marked, std::vector<std::string>{"GTIN"});
}

TEST(DataNotesTest, PopoverShowsTwoHundredLinesAGroup) {
    DataNoteGroup big{"duplicate", false, "Одинаковые штрихкоды", "e", {}, {}};
    // Five rows more than a group shows, so both the cut at 200 and the number of hidden lines can
    // be checked.
    for (int32_t row = 0; row < 205; ++row)
        big.Rows.push_back({"Строка " + std::to_string(row + 2) + " — штрихкод 1", row});
    const DataNoteGroup all{"nofree", true, "Нет свободных кодов", "e", {{"Все строки — GTIN 1", -1}}, {}};
    // The three lines test the split at the dash: one that starts with it, one without it and one
    // with control characters on both sides of it.
    const DataNoteGroup odd{"empty", false, "t\u202E", "e", {{"— x", 1}, {"без тире", 2}, {"a\u202Eb — c\nd", 3}}, {}};
    std::vector<DataNotes::Group> shown = DataNotes::Popover({big, all, odd}, true);
    ASSERT_EQ(shown.size(), 3u);
    // Only the first group starts open.
    EXPECT_TRUE(shown[0].Open);
    EXPECT_FALSE(shown[1].Open);
    // The count is that of all lines, not of the 200 that are shown.
    EXPECT_EQ(shown[0].Count, "205");
    EXPECT_EQ(shown[0].Lines.size(), 200u);
    EXPECT_EQ(shown[0].More, "И ещё 5. Полный список — «Сохранить список».");
    EXPECT_EQ(shown[0].Lines[3].Left, "Строка 5");
    EXPECT_EQ(shown[0].Lines[3].Middle, "штрихкод 1");
    // The id ends in the group's position and the line's position within it, so it stays unique
    // when several groups hold the same row.
    EXPECT_EQ(shown[0].Lines[3].ShowId, "editor.left.data.notes.show.0.3");
    // A group about every row says so in words, since its single line would otherwise count as 1.
    EXPECT_EQ(shown[1].Count, "все");
    EXPECT_EQ(shown[1].Lines[0].ShowId, "");  // about every row: nothing to show
    EXPECT_EQ(shown[1].More, "");
    // The separator counts only after the first character; texts from outside are one
    // plain line.
    EXPECT_EQ(shown[2].Lines[0].Left, "— x");
    EXPECT_EQ(shown[2].Lines[1].Left, "без тире");
    EXPECT_EQ(shown[2].Lines[1].Middle, "");
    EXPECT_EQ(shown[2].Lines[2].Left, "a\uFFFDb");
    EXPECT_EQ(shown[2].Lines[2].Middle, "c\uFFFDd");
    EXPECT_EQ(shown[2].Title, "t\uFFFD");
    // Without an open label no line offers "Показать".
    EXPECT_EQ(DataNotes::Popover({big}, false)[0].Lines[0].ShowId, "");
    // The noun agrees with the number, so 21 takes the singular "строка".
    EXPECT_EQ(DataNotes::Subtitle("Цены", 21), "Цены · 21 строка");
}

TEST(DataNotesTest, SavedListHoldsEveryLine) {
    DataNoteGroup big{"duplicate", false, "Одинаковые штрихкоды", "Совет.", {}, {}};
    // The same 205 lines as would be cut in the popover; the file has no such limit.
    for (int32_t row = 0; row < 205; ++row)
        big.Rows.push_back({"Строка " + std::to_string(row), row});
    const DataNoteGroup all{"nofree", true, "Нет свободных кодов", "Загрузите.", {{"Все строки — GTIN 1", -1}}, {}};
    // The layout is a heading, then for each group a blank line, its title, its advice and its
    // lines. Every line ends with a newline, the last one too.
    std::string expected = "Замечания к данным · Цены\n\nОдинаковые штрихкоды\nСовет.\n";
    for (int row = 0; row < 205; ++row)
        expected += "Строка " + std::to_string(row) + "\n";
    expected += "\nНет свободных кодов\nЗагрузите.\nВсе строки — GTIN 1\n";
    EXPECT_EQ(DataNotes::SaveText("Цены", {big, all}), expected);

    // The suggested name is one file's name whatever the title holds.
    const struct {
        // Path separators and control characters each become one hyphen, while dots stay:
        // "../../etc/passwd" turns into "..-..-etc-passwd". The third title is built with an
        // explicit length of 3, because otherwise the string would end at its NUL and that
        // character would not be tested.
        std::string title, name;
    } names[] = {
        {"Цены", "Замечания к данным — Цены.txt"},
        {"../../etc/passwd", "Замечания к данным — ..-..-etc-passwd.txt"},
        {std::string("a\0b", 3) + "\t\n\x7F", "Замечания к данным — a-b---.txt"},
        {"a\u0085b", "Замечания к данным — a-b.txt"},
    };
    for (const auto& c : names)
        EXPECT_EQ(DataNotes::SaveName(c.title), c.name);
}

// Turns the outcome of an action into a value a table of cases can compare. An exception of
// another type is not caught here and fails the test that called it.
std::string Code(const std::function<void()>& action) {
    try {
        action();
    } catch (const PraloError& e) {
        return e.Code();
    }
    // No error was thrown. This matches none of the expected codes, so a write that is accepted by
    // mistake shows up as a difference.
    return "";
}

// Reads in binary mode so that line ends are compared as written. A file that cannot be opened
// gives an empty string, which differs from the expected list.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(DataNotesTest, TheListIsWrittenOnlyWhereTheUserMayWrite) {
    namespace fs = std::filesystem;
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/data-notes-XXXXXX";
    const fs::path home = ::mkdtemp(pattern);
    // The program's data root lies under the test's own folder.
    ::setenv("XDG_DATA_HOME", (home / "share").c_str(), 1);
    // The folder has to exist, or the refusal for the data root could not be told from the one for
    // a missing folder.
    fs::create_directories(home / "share" / "Daduz Dorvane" / "runtime" / "profile");
    const DataNoteGroups groups{{"empty", false, "Нет значения «Имя»", "Совет.", {{"Строка 2 — «»", 0}}, {}}};
    const std::string expected = DataNotes::SaveText("Цены", groups);

    const fs::path good = home / "list.txt";
    DataNotes::WriteList(good, "Цены", groups);
    EXPECT_EQ(Slurp(good), expected);
    // Over an older file: replaced whole.
    DataNotes::WriteList(good, "Цены", groups);
    EXPECT_EQ(Slurp(good), expected);

    const fs::path inRoot = home / "share" / "Daduz Dorvane" / "runtime" / "profile" / "notes.txt";
    const struct {
        std::string name;
        std::string path;
        std::string code;
    } refused[] = {
        {"no local path", "", "LOCAL_FILE_REQUIRED"},
        {"a link", "https://example.com/a.txt", "LOCAL_FILE_REQUIRED"},
        {"relative", "list.txt", "LOCAL_FILE_REQUIRED"},
        {"data root", inRoot, "PROTECTED_ROOT"},
        {"no folder", home / "missing" / "a.txt", "DIRECTORY_MISSING"},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(Code([&] { DataNotes::WriteList(c.path, "Цены", groups); }), c.code) << c.name;
    }
    // A refusal must come before anything is created: neither the file in the protected folder nor
    // the missing folder may appear.
    EXPECT_FALSE(fs::exists(inRoot));
    EXPECT_FALSE(fs::exists(home / "missing"));

    // A list over the limit writes nothing, and leaves no staging file behind.
    DataNoteGroup big{"duplicate", false, "t", "e", {}, {}};
    const std::string line(10'000, 'x');
    // Adds lines until their text alone reaches the limit. The newlines and headings then carry
    // the list past it, whatever the value of kSaveLimit.
    for (size_t at = 0; at * line.size() < DataNotes::kSaveLimit; ++at)
        big.Rows.push_back({line, static_cast<int32_t>(at)});
    const fs::path large = home / "large.txt";
    EXPECT_ANY_THROW(DataNotes::WriteList(large, "Цены", {big}));
    EXPECT_FALSE(fs::exists(large));
    // Counting the entries of the folder also catches a leftover whose name the test does not
    // know. The folder must hold just the two entries made earlier.
    size_t left = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(home))
        ++left;
    EXPECT_EQ(left, 2u);  // share/ and list.txt
    fs::remove_all(home);
}

TEST(DataNotesTest, PrintConfirmationNotes) {
    // The barcode field stands both in a barcode and within a longer text. That lets one label
    // serve the notes on duplicates and those on empty values.
    const JsonValue label = Label(R"({"id":"b","kind":"code128","barcodeValue":"{Штрихкод}"},
                                     {"id":"t","kind":"text","text":"Товар: {Наименование} / {Штрихкод}"})",
                                  kNameField + "," + kCodeField);
    // Longer than the 24 units a note shows, so it is cut and gets an ellipsis. The next value has
    // exactly 24 and is shown whole.
    const std::string v30 = "123456789012345678901234567890";
    const std::string v24 = "123456789012345678901234";
    // A pair of surrogates at units 24 and 25 is not split.
    const std::string emoji = "12345678901234567890123\U0001F600456";
    // The emoji would be cut in half by a limit of 24 units, so the shortened value ends after its
    // 23 digits.
    const struct {
        std::string name;
        TableData table;
        bool shop;
        // Products are listed by name only when each of the rows has one; in "unnamed" a single
        // blank name switches the note to row numbers. The number of products is a word for three,
        // "трёх", and a digit for five.
        std::vector<std::string> notes;
    } cases[] = {
        {"names", Table({"Наименование", "Штрихкод"}, {{"Чай", v30}, {"Кофе", v30}, {"Сахар", v30}}), false,
         {"Штрихкод 123456789012345678901234… стоит у трёх товаров: Чай, Кофе и Сахар. Проверьте штрихкоды в таблице."}},
        {"unnamed", Table({"Наименование", "Штрихкод"}, {{"Чай", v24}, {"", v24}}), true,
         {"Штрихкод " + v24 + " повторяется в строках 2 и 3. Проверьте штрихкоды товаров в кабинете магазина."}},
        {"surrogate", Table({"Штрихкод"}, {{emoji}, {emoji}}), false,
         {"Штрихкод 12345678901234567890123… повторяется в строках 2 и 3. Проверьте штрихкоды в таблице."}},
        {"seven", Table({"Штрихкод"}, {{"7"}, {"7"}, {"7"}, {"7"}, {"7"}, {"7"}, {"7"}}), false,
         {"Штрихкод 7 повторяется в строках 2, 3, 4, 5, 6 и ещё 2. Проверьте штрихкоды в таблице."}},
        {"many", Table({"Товар", "Штрихкод"}, {{"a", "7"}, {"b", "7"}, {"c", "7"}, {"d", "7"}, {"e", "7"}}), false,
         {"Штрихкод 7 стоит у 5 товаров: a, b, c, d и e. Проверьте штрихкоды в таблице."}},
    };
    for (const auto& c : cases) {
        // One note stands for one repeated value, not for one row as in SourceNoteGroups.
        const auto notes = DataNotes::DuplicateBarcodeNotes(label, c.table, c.shop);
        EXPECT_EQ(notes, c.notes) << c.name;
        for (const std::string& note : notes)
            EXPECT_TRUE(Utf8::IsValid(note)) << c.name;
    }

    // The cell of the first empty row as it stands, spaces and all.
    const TableData empty = Table({"Наименование", "Штрихкод"}, {{"Чай", "1"}, {"  ", "2"}, {"", "3"}});
    // Both rows share one note, and its preview comes from row 3. The cell's two spaces stand
    // between the space after the colon and the one before the slash, so four spaces are expected.
    // Trimming the cell would break this text.
    EXPECT_EQ(DataNotes::EmptyValueNotes(label, empty),
              std::vector<std::string>{"Строки 3 и 4: нет значения «Наименование». На этикетке будет: «Товар:    / 2». "
                                       "Заполните ячейки в таблице."});
    // Row 3 lacks both values, so each field gets a note of its own with the same preview.
    const TableData one = Table({"Наименование", "Штрихкод"}, {{"Чай", "1"}, {"", ""}});
    EXPECT_EQ(DataNotes::EmptyValueNotes(label, one),
              (std::vector<std::string>{
                  "Строка 3: нет значения «Наименование». На этикетке будет: «Товар:  / ». Заполните ячейки в таблице.",
                  "Строка 3: нет значения «Штрихкод». На этикетке будет: «Товар:  / ». Заполните ячейки в таблице."}));
    EXPECT_EQ(DataNotes::Confirmation("Пустые значения полей.", {"a", "b"}),
              "Пустые значения полей.\na\nb\nПродолжить печать?");
    // With no notes there is nothing to confirm, and the result is empty rather than a question
    // without reasons.
    EXPECT_FALSE(DataNotes::Confirmation("Пустые значения полей.", {}));
}

TEST(DataNotesTest, LargeTablesStayLinear) {
    // One barcode on 100,000 rows: each line names five others, not all of them.
    std::vector<TableData::Row> rows(100'000, TableData::Row{"Чай", "4607001234562"});
    const TableData table = Table({"Наименование", "Штрихкод"}, std::move(rows));
    const JsonValue label = Label(R"({"id":"b","kind":"code128","barcodeValue":"{Штрихкод}"})", kCodeField);
    const DataNoteGroups groups = DataNotes::SourceNoteGroups(label, table, false);
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].Rows.size(), 100'000u);
    // The row has 99,999 others with its barcode; five are named and 99,994 are counted. Naming
    // all of them on each line would take about ten billion entries for the table.
    EXPECT_EQ(groups[0].Rows[0].Text, "Строка 2 — штрихкод 4607001234562, как в строках 3, 4, 5, 6, 7 и ещё 99994");
    EXPECT_EQ(DataNotes::NoteRowCount(groups, table), 100'000);
    // The whole table shares one value, so the confirmation has a single note.
    EXPECT_EQ(DataNotes::DuplicateBarcodeNotes(label, table, false).size(), 1u);
}

// The rows of tables/notes.csv under labels/notes.qx, as the display check reads them.
TEST(DataNotesTest, TheNotesFixtureHasFourRowsWithNotes) {
    const JsonValue label = Label(R"({"id":"t","kind":"text","text":"Товар: {Наименование}"},
                                     {"id":"b","kind":"code128","barcodeValue":"{Штрихкод}"},
                                     {"id":"d","kind":"dataMatrix","barcodeValue":"{Код}"})",
                                  kNameField + "," + kCodeField + R"(,{"id":"4","name":"Код","kind":"column","column":"Код"})");
    // Each kind of note has its own rows: 2 and 3 share a barcode, 4 has no name, and the code in
    // 5 carries 04607001234562 while its GTIN column says 04600000000008.
    const TableData table = Table({"Наименование", "Штрихкод", "GTIN", "Код"},
                                  {{"Чай", "4607001234562", "04607001234562", "(01)04607001234562(21)CHAI000000001(93)dGVz"},
                                   {"Кофе", "4607001234562", "04607001234579", "(01)04607001234579(21)KOFE000000001(93)dGVz"},
                                   {"", "4607001234586", "04607001234586", "(01)04607001234586(21)NONAME0000001(93)dGVz"},
                                   {"Сахар", "4600000000008", "04600000000008", "(01)04607001234562(21)SAHAR00000001(93)dGVz"}});
    const DataNoteGroups groups = DataNotes::SourceNoteGroups(label, table, false);
    std::vector<std::string> kinds;
    for (const DataNoteGroup& group : groups)
        kinds.push_back(group.Kind);
    // The error group comes first, ahead of both warnings, although its row is the last in the
    // table.
    EXPECT_EQ(kinds, (std::vector<std::string>{"mismatch", "empty", "duplicate"}));
    // Two rows with the duplicate, one without a name and one with the wrong code make four, with
    // no row counted twice.
    EXPECT_EQ(DataNotes::NoteRowCount(groups, table), 4);
}

TEST(CanvasBadgesTest, EachElementNamesItsSource) {
    // Element "a" mixes a date with a column, and the column alone names its badge. "b" has no
    // column, so both of its fields are listed. "e" has no field and "f" no content to bind, so
    // neither may appear in the result.
    const JsonValue label = Label(
        R"({"id":"a","kind":"text","text":"{Дата} {Наименование}"},
           {"id":"b","kind":"text","text":"{Дата} и {Смена}"},
           {"id":"c","kind":"gs1DataMatrix","barcodeValue":"{ЧЗ молоко}"},
           {"id":"d","kind":"code128","barcodeValue":"{Нет}"},
           {"id":"e","kind":"text","text":"просто текст"},
           {"id":"f","kind":"rect"})",
        kNameField + R"(,{"id":"5","name":"Дата","kind":"printDate","format":"dd.MM.yyyy"},
           {"id":"6","name":"Смена","kind":"counter"},
           {"id":"3","name":"ЧЗ молоко","kind":"honestSign","gtin":"04607001234579"},
           {"id":"4","name":"Нет","kind":"column","column":"Нет"})");
    const TableData table = Table({"Наименование"}, {{"Чай"}});
    using Map = CanvasBadges::Map;
    const std::vector<DaduzCodes::Row> codes{{"04607001234579", "Молоко", 1, 1}};
    const struct {
        std::string name;
        // The icon of the main source, which the column badges take over; nullopt means that there
        // is no main source.
        std::optional<std::string> icon;
        const TableData* table;
        std::vector<DaduzCodes::Row> codes;
        // The flag marks a badge whose data is lacking. With a table only "d" has it, since the
        // column "Нет" is not there. With an unreadable source every column has it, and "c" has it
        // there because the list of codes is empty.
        Map badges;
    } cases[] = {
        {"with a table", "source-file", &table, codes,
         {{"a", {"source-file", "Наименование", false}},
          {"b", {"variable", "Дата · Смена", false}},
          {"c", {"source-honest", "Честного знака молоко", false}},
          {"d", {"source-file", "Нет", true}}}},
        {"unreadable shop", "source-market", nullptr, {},
         {{"a", {"source-market", "Наименование", true}},
          {"b", {"variable", "Дата · Смена", false}},
          {"c", {"source-honest", "Честного знака молоко", true}},
          {"d", {"source-market", "Нет", true}}}},
        // No main source: the file icon and nothing flagged.
        {"no source", std::nullopt, nullptr, codes,
         {{"a", {"source-file", "Наименование", false}},
          {"b", {"variable", "Дата · Смена", false}},
          {"c", {"source-honest", "Честного знака молоко", false}},
          {"d", {"source-file", "Нет", false}}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CanvasBadges::For(&label, c.icon, c.table, c.codes), c.badges) << c.name;
    // Without a label the result is an empty map, so the caller needs no check of its own.
    EXPECT_TRUE(CanvasBadges::For(nullptr, std::nullopt, nullptr, {}).empty());
}

TEST(CanvasBadgesTest, FreeCodesTakeTheSmallestCount) {
    // Stands in for the code store: 10 codes without the remark, 3 with it, and an exception for
    // one special GTIN.
    const auto count = [](const std::string& gtin, bool remark) -> int64_t {
        if (gtin == "broken")
            throw std::runtime_error("store");
        return remark ? 3 : 10;
    };
    // Both fields name the same product but differ in the remark, so the counts are 10 and 3. The
    // row can be printed only as often as the scarcer kind allows, hence 3.
    const JsonValue both = Label("", R"({"id":"1","name":"a","kind":"honestSign","gtin":"1"},
                                        {"id":"2","name":"b","kind":"honestSign","gtin":"1","remark":true})");
    const JsonValue plain = Label("", R"({"id":"1","name":"a","kind":"honestSign","gtin":"1"})");
    const JsonValue none = Label("", kNameField);
    EXPECT_EQ(FreeCodeCounts::RowFreeCodes(both, "1", count), 3);
    EXPECT_EQ(FreeCodeCounts::RowFreeCodes(plain, "1", count), 10);
    EXPECT_EQ(FreeCodeCounts::RowFreeCodes(none, "1", count), 0);
    // An exception from the store is turned into 0 and does not reach the caller. The field's own
    // GTIN is "1", so this also shows that the row's GTIN is the one asked about.
    EXPECT_EQ(FreeCodeCounts::RowFreeCodes(plain, "broken", count), 0);
    // The callback would answer 10 for an empty GTIN, so the 0 shows that a row without a product
    // gets no codes.
    EXPECT_EQ(FreeCodeCounts::RowFreeCodes(plain, "", count), 0);
}

TEST(RowScenesTest, BuildsOnlyForANewKey) {
    const JsonValue label = Label(R"({"id":"t","kind":"text","text":"{Наименование}"})", kNameField);
    const JsonValue unbound = Label(R"({"id":"t","kind":"text","text":"x"})", "");
    const TableData table = Table({"Наименование"}, {{"Чай"}, {"Кофе"}});
    const TableData empty = Table({"Наименование"}, {});
    // The key joins the label's id with the other values, and a change in one of them asks for a
    // new picture. The five calls after it give no key: an empty table, a label without fields,
    // the switch turned off, no table and no label.
    EXPECT_EQ(RowScenes::Key(&label, true, &table, "3|4", "v", 1), "L|3|4|v|1");
    EXPECT_FALSE(RowScenes::Key(&label, true, &empty, "3|4", "v", 0));
    EXPECT_FALSE(RowScenes::Key(&unbound, true, &table, "3|4", "v", 0));
    EXPECT_FALSE(RowScenes::Key(&label, false, &table, "3|4", "v", 0));
    EXPECT_FALSE(RowScenes::Key(&label, true, nullptr, "3|4", "v", 0));
    EXPECT_FALSE(RowScenes::Key(nullptr, true, &table, "3|4", "v", 0));

    RowScenes scenes;
    using Step = RowScenes::Step;
    // Refresh only says what to do and remembers the key. The caller then reports the outcome
    // through Built or Failed, and Shown depends on that report.
    EXPECT_EQ(scenes.Refresh("a"), Step::Build);
    scenes.Built();
    EXPECT_EQ(scenes.Refresh("a"), Step::Keep);
    EXPECT_TRUE(scenes.Shown());
    // A failed build is not tried again for its key.
    EXPECT_EQ(scenes.Refresh("b"), Step::Build);
    scenes.Failed();
    EXPECT_EQ(scenes.Refresh("b"), Step::Keep);
    // The picture of "a" no longer counts as shown once the build for "b" has failed.
    EXPECT_FALSE(scenes.Shown());
    EXPECT_EQ(scenes.CurrentKey(), "b");
    // Losing the key clears the remembered one too. That is why the next Refresh with "b" builds
    // again, although the same key had failed before.
    EXPECT_EQ(scenes.Refresh(std::nullopt), Step::Clear);
    EXPECT_EQ(scenes.CurrentKey(), "");
    EXPECT_EQ(scenes.Refresh("b"), Step::Build);
    // The flag is written out as "True", and the picture's whole key is embedded, bars included.
    EXPECT_EQ(RowScenes::ProblemKey("L", "7", "L|1|2|v|0", true), "L|7|L|1|2|v|0|True");
}

}  // namespace
}  // namespace daduz
