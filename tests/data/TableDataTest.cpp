/*
 * Checks the rules for an imported table: which import options go together, which structure
 * Validate accepts, and how tables derived from one another share their lists. Project,
 * WithImport, WithRows, WithJoin and WithWithheldCells return a new table and leave the input
 * unchanged, passing on the lists they do not alter. Equality looks at the identity of those
 * lists, so the tests often compare shared pointers rather than contents. Failures are compared by
 * message through FailureOf, which gives "no error" when nothing is thrown.
 */
#include "data/TableData.h"

#include <gtest/gtest.h>

#include "data/DataTestSupport.h"

namespace daduz {
namespace {

using test::FailureOf;

// One message serves the different structural faults, so a failing case is told apart by its name
// and not by this text. The column limit tested below is not mentioned in it.
const char kStructure[] =
    "Не удалось прочитать таблицу. Проверьте её структуру и размер: до 100 000 строк данных и "
    "до 1 000 000 ячеек. Если данных больше, разделите таблицу на файлы.";

// Valid CSV options that the tests change one field at a time. The sheet path and name are left
// unset, as CSV requires.
TableImportOptions Csv() { return TableImportOptions::Csv("utf8", "comma", true, 1); }
// Valid options for the sheet "Лист1", with encoding and delimiter unset. The path can be given to
// try a bad one.
TableImportOptions Xlsx(std::string path = "xl/worksheets/sheet1.xml") {
    return TableImportOptions::Xlsx(std::move(path), "Лист1", true, 1);
}

TEST(TableImportOptionsTest, ValidationRulesInOrder) {
    struct Case {
        const char* name;
        // Works on a copy of base, so a case states just what it changes.
        std::function<void(TableImportOptions&)> change;
        TableImportOptions base;
        std::string message;
    };
    const std::string row = "Неверная первая строка таблицы";
    const std::string csv = "Несовместимые сохранённые параметры CSV";
    const std::string xlsx = "Несовместимые сохранённые параметры листа XLSX";
    const std::string kind = "Неизвестный вид источника таблицы";
    // The first row must lie in 1 to 1,048,576. CSV needs a known encoding and delimiter in their
    // exact spelling and no sheet fields, where even an empty name counts as present. XLSX needs a
    // sheet name and a relative path with forward slashes, without a colon or a segment that is
    // empty, "." or "..", and neither encoding nor delimiter. A kind other than the exact "csv" or
    // "xlsx" has its own message.
    const Case cases[] = {
        {"csv as made", [](auto&) {}, Csv(), "no error"},
        {"xlsx as made", [](auto&) {}, Xlsx(), "no error"},
        {"first row 1", [](auto& o) { o.FirstRow = 1; }, Csv(), "no error"},
        {"first row 1048576", [](auto& o) { o.FirstRow = 1'048'576; }, Csv(), "no error"},
        {"first row 0", [](auto& o) { o.FirstRow = 0; }, Csv(), row},
        {"first row 1048577", [](auto& o) { o.FirstRow = 1'048'577; }, Csv(), row},
        {"row check comes first",
         [](auto& o) {
             // Two faults at once: the message about the row shows that the row is checked before
             // the fields of the kind.
             o.FirstRow = 0;
             o.Encoding = "koi8";
         },
         Csv(), row},
        {"csv with an empty sheet name", [](auto& o) { o.SheetName = ""; }, Csv(), csv},
        {"csv with a sheet path", [](auto& o) { o.SheetPath = "xl/a.xml"; }, Csv(), csv},
        {"csv without encoding", [](auto& o) { o.Encoding.reset(); }, Csv(), csv},
        {"csv with an empty encoding", [](auto& o) { o.Encoding = ""; }, Csv(), csv},
        {"csv encodings", [](auto& o) { o.Encoding = "utf16"; }, Csv(), "no error"},
        {"csv windows1251", [](auto& o) { o.Encoding = "windows1251"; }, Csv(), "no error"},
        {"csv delimiter tab", [](auto& o) { o.Delimiter = "tab"; }, Csv(), "no error"},
        {"csv delimiter name case", [](auto& o) { o.Delimiter = "Comma"; }, Csv(), csv},
        {"xlsx path a//b", [](auto& o) { o.SheetPath = "xl//b.xml"; }, Xlsx(), xlsx},
        {"xlsx path with .", [](auto& o) { o.SheetPath = "xl/./b.xml"; }, Xlsx(), xlsx},
        {"xlsx path with ..", [](auto& o) { o.SheetPath = "xl/../b.xml"; }, Xlsx(), xlsx},
        {"xlsx leading /", [](auto& o) { o.SheetPath = "/xl/b.xml"; }, Xlsx(), xlsx},
        {"xlsx backslash", [](auto& o) { o.SheetPath = "xl\\b.xml"; }, Xlsx(), xlsx},
        {"xlsx colon", [](auto& o) { o.SheetPath = "C:b.xml"; }, Xlsx(), xlsx},
        {"xlsx trailing /", [](auto& o) { o.SheetPath = "xl/b/"; }, Xlsx(), xlsx},
        {"xlsx empty name", [](auto& o) { o.SheetName = ""; }, Xlsx(), xlsx},
        {"xlsx without path", [](auto& o) { o.SheetPath.reset(); }, Xlsx(), xlsx},
        {"xlsx with encoding", [](auto& o) { o.Encoding = "utf8"; }, Xlsx(), xlsx},
        {"xlsx with delimiter", [](auto& o) { o.Delimiter = "tab"; }, Xlsx(), xlsx},
        {"kind CSV upper case", [](auto& o) { o.Kind = "CSV"; }, Csv(), kind},
        {"kind absent", [](auto& o) { o.Kind.reset(); }, Csv(), kind},
    };
    for (const Case& c : cases) {
        // The cases are const, and Validate has to see the changed options.
        TableImportOptions options = c.base;
        c.change(options);
        EXPECT_EQ(FailureOf([&] { options.Validate(); }), c.message) << c.name;
    }
}

TEST(TableImportOptionsTest, EqualityByValueAndText) {
    EXPECT_EQ(Csv(), Csv());
    // Equal options must hash alike, or a hashed container would not find them again.
    EXPECT_EQ(Csv().Hash(), Csv().Hash());
    TableImportOptions other = Csv();
    other.Header = false;
    EXPECT_NE(Csv(), other);
    TableImportOptions empty = Csv();
    empty.SheetName = "";
    EXPECT_NE(Csv(), empty);  // an empty text is not the same as absent
    // Unset texts print as nothing after the equals sign, and the flag prints as True with a
    // capital.
    EXPECT_EQ(Csv().ToString(),
              "TableImportOptions { Kind = csv, SheetPath = , SheetName = , Encoding = utf8, "
              "Delimiter = comma, Header = True, FirstRow = 1 }");
}

// Builds a table of the given size with empty cells, for cases where just the dimensions matter.
// Names are distinct (c0, c1 and so on), so a refusal comes from the size and not from a repeated
// name. Zero rows or zero columns are allowed here and left for Validate to judge.
TableData Grid(int rows, int columns, std::string sheet = {}) {
    TableData::Texts names;
    for (int c = 0; c < columns; ++c)
        names.push_back("c" + std::to_string(c));
    std::vector<TableData::Row> data(rows, TableData::Row(columns));
    TableData::Numbers numbers;
    // Data row 0 gets source row 2, as if the header stood in row 1. The numbers are distinct and
    // above zero, as Validate demands.
    for (int r = 0; r < rows; ++r)
        numbers.push_back(r + 2);
    return TableData::Make(std::move(names), std::move(data), std::move(numbers), 0,
                           std::move(sheet));
}

TEST(TableDataTest, StructureAndLimits) {
    struct Case {
        const char* name;
        // A function rather than a finished table, so the building runs inside FailureOf and an
        // exception thrown there is compared in the same way as one from Validate.
        std::function<TableData()> make;
        std::string message;
    };
    // The limits are tried on both sides. 100,000 rows of 10 columns are exactly 1,000,000 cells
    // and pass; 1,000 rows of 1,001 columns are 1,001,000 and fail though rows and columns are
    // each within bounds. 16,385 columns without rows have no cells at all and fail on the column
    // limit alone. Column names must be distinct with case counted, and source rows distinct and
    // between 1 and 1,048,576.
    const Case cases[] = {
        {"100,000 rows of 10 columns", [] { return Grid(100'000, 10); }, "no error"},
        {"100,001 rows", [] { return Grid(100'001, 1); }, kStructure},
        {"1,000 rows of 1,001 columns", [] { return Grid(1'000, 1'001); }, kStructure},
        {"16,384 columns", [] { return Grid(1, 16'384); }, "no error"},
        {"16,385 columns", [] { return Grid(0, 16'385); }, kStructure},
        {"no columns", [] { return Grid(0, 0); }, kStructure},
        {"Цена beside цена",
         [] { return TableData::Make({"Цена", "цена"}, {{"1", "2"}}, {2}); }, "no error"},
        {"repeated column",
         [] { return TableData::Make({"Цена", "Цена"}, {{"1", "2"}}, {2}); }, kStructure},
        {"short row", [] { return TableData::Make({"a", "b"}, {{"1"}}, {2}); }, kStructure},
        {"rows without numbers", [] { return TableData::Make({"a"}, {{"1"}}, {}); }, kStructure},
        {"repeated source row",
         [] { return TableData::Make({"a"}, {{"1"}, {"2"}}, {3, 3}); }, kStructure},
        {"source row 0", [] { return TableData::Make({"a"}, {{"1"}}, {0}); }, kStructure},
        {"source row 1,048,576",
         [] { return TableData::Make({"a"}, {{"1"}}, {1'048'576}); }, "no error"},
        {"source row 1,048,577",
         [] { return TableData::Make({"a"}, {{"1"}}, {1'048'577}); }, kStructure},
        {"csv with a sheet name",
         [] { return Grid(1, 1, "Лист1").WithImport(Csv()); },
         "Сохранённые параметры не соответствуют листу таблицы"},
        {"xlsx of another sheet",
         [] { return Grid(1, 1, "Лист2").WithImport(Xlsx()); },
         "Сохранённые параметры не соответствуют листу таблицы"},
        {"xlsx of its sheet", [] { return Grid(1, 1, "Лист1").WithImport(Xlsx()); }, "no error"},
        {"import checked first",
         [] { return Grid(0, 0).WithImport(Xlsx("/xl/a.xml")); },
         "Несовместимые сохранённые параметры листа XLSX"},
        {"projection of a projection", [] { return Grid(1, 3).Project({2, 0}).Project({1}); },
         "no error"},
    };
    // Import options must also match the table: CSV wants no sheet name, XLSX the very name in the
    // options. Where both the options and the structure are bad, the fault in the options is the
    // one reported.
    for (const Case& c : cases)
        EXPECT_EQ(FailureOf([&] { c.make().Validate(); }), c.message) << c.name;
}

TEST(TableDataTest, SourceIndicesAndSchema) {
    const TableData base = Grid(1, 3);
    // Calls the constructor directly, because Project refuses repeated or out-of-range columns and
    // could not produce the broken index lists needed here. The columns, rows and row numbers stay
    // those of base, so a failure can come just from the indices or the schema.
    auto with = [&](TableData::Numbers indices, std::optional<TableData::Texts> schema) {
        return TableData(base.SharedColumns(), base.SharedRowList(), base.SharedSourceRows(), 0,
                         "", std::make_shared<const TableData::Numbers>(std::move(indices)),
                         schema ? std::make_shared<const TableData::Texts>(*schema) : nullptr,
                         std::nullopt, 0);
    };
    // The indices say which column of the schema each present column came from: one per column,
    // without repeats, and within the schema.
    EXPECT_EQ(FailureOf([&] { with({0, 1, 2}, TableData::Texts{"a", "b", "c"}).Validate(); }),
              "no error");
    // Two indices for three columns. The next lines try a repeated index, index 3 in a schema of 0
    // to 2, indices without a schema, and a schema with a repeated name.
    EXPECT_EQ(FailureOf([&] { with({0, 1}, TableData::Texts{"a", "b", "c"}).Validate(); }), kStructure);
    EXPECT_EQ(FailureOf([&] { with({0, 1, 1}, TableData::Texts{"a", "b", "c"}).Validate(); }), kStructure);
    EXPECT_EQ(FailureOf([&] { with({0, 1, 3}, TableData::Texts{"a", "b", "c"}).Validate(); }), kStructure);
    EXPECT_EQ(FailureOf([&] { with({0, 1, 2}, std::nullopt).Validate(); }), kStructure);
    EXPECT_EQ(FailureOf([&] { with({0, 1, 2}, TableData::Texts{"a", "a", "c"}).Validate(); }), kStructure);
}

TEST(TableDataTest, ProjectKeepsTheLinkToTheColumnsAsRead) {
    // Carries one missing formula value and import options so that the projections below can show
    // that both are passed on. The sheet name is empty because the options are for CSV.
    const TableData table =
        TableData::Make({"a", "b", "c"}, {{"1", "2", "3"}, {"4", "5", "6"}}, {2, 3}, 1, "")
            .WithImport(Csv());
    // In turn: no column at all, a repeat, a negative index, and 3, which is one past the last
    // column.
    for (const std::vector<int32_t>& bad :
         {std::vector<int32_t>{}, std::vector<int32_t>{0, 0}, std::vector<int32_t>{-1},
          std::vector<int32_t>{3}})
        EXPECT_EQ(FailureOf([&] { (void)table.Project(bad); }),
                  "Выберите столбцы из таблицы без повторов.");

    // Taking every column in order gives the same content, but the result now records its source
    // indices and schema, which is enough to make it unequal to the table.
    const TableData same = table.Project({0, 1, 2});
    EXPECT_EQ(same.Columns(), table.Columns());
    EXPECT_EQ(same.Rows(), table.Rows());
    EXPECT_EQ(*same.SourceIndices(), (TableData::Numbers{0, 1, 2}));
    EXPECT_EQ(same.SourceSchema(), table.SharedColumns());  // the old list itself
    EXPECT_NE(same, table);

    // The order is the one asked for, not that of the table: the row 4, 5, 6 becomes 6, 4. The
    // source row numbers are the same shared list, since the rows themselves do not move.
    const TableData once = table.Project({2, 0});
    EXPECT_EQ(once.Columns(), (TableData::Texts{"c", "a"}));
    EXPECT_EQ(once.Rows()[1], (TableData::Row{"6", "4"}));
    EXPECT_EQ(once.SharedSourceRows(), table.SharedSourceRows());
    EXPECT_EQ(once.MissingFormulaValues(), 1);
    EXPECT_EQ(once.Import(), table.Import());
    // Index 1 counts within once, whose columns are c and a, so it picks a. The recorded index is
    // then translated through {2, 0} to 0, its place among the columns as read, and the schema
    // stays the full a, b, c instead of shrinking to the two of once.
    const TableData twice = once.Project({1});
    EXPECT_EQ(twice.Columns(), (TableData::Texts{"a"}));
    EXPECT_EQ(*twice.SourceIndices(), (TableData::Numbers{0}));
    EXPECT_EQ(*twice.SourceSchema(), (TableData::Texts{"a", "b", "c"}));
}

TEST(TableDataTest, EqualityIsIdentityOfTheLists) {
    // Two tables with equal content but separately built lists, so they do not compare equal; a
    // copy shares the lists of a and does.
    const TableData a = TableData::Make({"a"}, {{"1"}}, {2});
    const TableData b = TableData::Make({"a"}, {{"1"}}, {2});
    EXPECT_NE(a, b);  // two reads of the same content
    const TableData copy = a;
    EXPECT_EQ(copy, a);
    EXPECT_EQ(copy.Hash(), a.Hash());
    EXPECT_NE(a.WithImport(Csv()), a);
    EXPECT_EQ(a.WithImport(Csv()).WithImport(std::nullopt), a);  // Import compares by value
    // The rows have the same content, but copying them into a new list gives it a new identity,
    // and that alone makes the tables differ.
    EXPECT_NE(a.WithRows(std::make_shared<const std::vector<TableData::Row>>(a.Rows())), a);
}

TEST(TableDataTest, WithheldCellsAndJoinConflicts) {
    const TableData plain = TableData::Make({"a", "b"}, {{"1", ""}, {"3", "4"}}, {2, 3});
    // With nothing withheld there is nothing to write, and no new row list is made, so the result
    // still equals its input.
    EXPECT_EQ(plain.WithWithheldCells(), plain);  // the very same lists
    EXPECT_EQ(FailureOf([&] { plain.RequireJoinedRow(0); }), "no error");

    // The join adds two maps beside the rows: a conflict message by row index, counted from 0, and
    // a withheld value by row and column. The cell at row 0, column 1 itself stays empty in the
    // rows.
    const TableData joined = plain.WithJoin(
        plain.SharedRowList(),
        std::make_shared<const TableData::ConflictMap>(
            TableData::ConflictMap{{0, "Штрихкод строки 2 не совпадает с прайсом."}}),
        std::make_shared<const TableData::CellMap>(TableData::CellMap{{{0, 1}, "4607"}}));
    // The stored message becomes the error when that row is asked for. A row without an entry
    // passes, even 99, which lies outside the table, so this is not a range check.
    EXPECT_EQ(FailureOf([&] { joined.RequireJoinedRow(0); }),
              "Штрихкод строки 2 не совпадает с прайсом.");
    EXPECT_EQ(FailureOf([&] { joined.RequireJoinedRow(1); }), "no error");
    EXPECT_EQ(FailureOf([&] { joined.RequireJoinedRow(99); }), "no error");

    // Writes the withheld values into a fresh row list: row 0 turns from "1", "" into "1", "4607".
    // Both maps are passed on, so the filled table still knows which cells were withheld.
    const TableData shown = joined.WithWithheldCells();
    EXPECT_EQ(shown.Rows()[0], (TableData::Row{"1", "4607"}));
    EXPECT_EQ(joined.Rows()[0], (TableData::Row{"1", ""}));  // the input is unchanged
    EXPECT_EQ(shown.SharedWithheldCells(), joined.SharedWithheldCells());
    EXPECT_EQ(shown.SharedJoinConflicts(), joined.SharedJoinConflicts());

    // Conflicts are keyed by row, and a projection leaves rows in place, so the same map is kept.
    // Withheld cells are keyed by column too: the old column 1 is column 0 here, so the key (0, 1)
    // would no longer name its cell, and the map is dropped.
    const TableData projected = joined.Project({1});
    EXPECT_EQ(projected.SharedJoinConflicts(), joined.SharedJoinConflicts());
    EXPECT_TRUE(projected.WithheldCells().empty());
}

}  // namespace
}  // namespace daduz
