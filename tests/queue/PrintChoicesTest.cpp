/*
 * Checks how a table's rows are chosen for printing: the copies a row gets, the order and filters
 * applied to rows, and what survives a change of source, table or tab. Small helpers build JSON
 * records and tables, and the cases are largely lists of inputs beside expected results. The
 * keeping tests compare shared pointers as well as contents, since the same object means choices
 * kept and another means choices replaced. Further tests treat the per-row copies as a map that
 * copies of the choices share until a write, on one thread and on two.
 */
#include "queue/PrintChoices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <numeric>
#include <string>
#include <vector>

namespace daduz {
namespace {

// Without a sha the "sha256" field is left out rather than set to an empty text. A version built
// from such a record ends in a bare bar, as in "L1|S1|".
JsonValue Record(const std::string& id, const std::string& sha = {}) {
    JsonValue value = JsonValue::MakeObject();
    value.Set("id", JsonValue::String(id));
    if (!sha.empty()) {
        value.Set("sha256", JsonValue::String(sha));
    }
    return value;
}

// Row 0 gets source row number 2, row 1 gets 3 and so on. Rows may be shorter than the column
// list; several tests rely on that to get missing cells.
TableData Table(TableData::Texts columns, std::vector<TableData::Row> rows) {
    // The count is taken while rows still holds its content, as the return statement moves it
    // away.
    TableData::Numbers sourceRows(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        sourceRows[i] = static_cast<int32_t>(i + 2);
    }
    return TableData::Make(std::move(columns), std::move(rows), std::move(sourceRows));
}

// Turns a list of cells into a table of one column, so a cell's place in the list is also its row
// number in the results.
TableData OneColumn(const std::string& column, const std::vector<std::string>& cells) {
    std::vector<TableData::Row> rows;
    for (const std::string& cell : cells) {
        rows.push_back({cell});
    }
    return Table({column}, std::move(rows));
}

// The expected size is the window's less 80 on each side, held to 900–1400 wide and 600–900 high:
// 1000 x 700 gives 920 x 620, while 2000 x 1200 would give 1920 x 1120 and stops at 1400 x 900.
// The INT32_MIN case also demands that taking off the margin does not overflow.
TEST(PrintScreenSizeTest, FollowsTheMainWindowWithinBounds) {
    struct Case {
        int32_t w, h, width, height;
    } cases[] = {
        {1000, 700, 920, 620},   {2000, 1200, 1400, 900}, {800, 500, 900, 600},
        {980, 680, 900, 600},    {1480, 980, 1400, 900},  {0, 0, 900, 600},
        {INT32_MIN, INT32_MIN, 900, 600}, {INT32_MAX, INT32_MAX, 1400, 900},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintScreenSize::For(c.w, c.h), (PrintScreenSize{c.width, c.height}))
            << c.w << " x " << c.h;
    }
}

// Reduces a comparison result to -1, 0 or 1, because the tests rely on its sign and not on its
// size.
int Sign(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Two cells compare as numbers when both read as one, with comma or point as the decimal mark and
// outer spaces ignored; otherwise both compare as text. So "9" comes before "10" by value, but "1
// 000" comes before "999" as text. The pair of 29-digit numbers differs in the last digit alone,
// which a comparison through double would miss. A missing cell equals an empty one.
TEST(CompareCellsTest, NumbersByValueElseRussianTextIgnoringCase) {
    const std::string forty(40, '9');
    struct Case {
        std::optional<std::string> a, b;
        int sign;
    } cases[] = {
        {"9", "10", -1},
        {"10", "abc", -1},        // a number against a text compares as text
        {"2,5", "2.5", 0},
        {" 2,50 ", "2.5", 0},
        {"1 000", "999", -1},     // a space is no thousands separator: both are texts
        {"-1", "0", -1},
        {"1-", "0", -1},          // a trailing sign
        {"-0", "0", 0},
        {"+-1", "0", -1},         // two signs: texts, "+" before "0"
        {forty, "2", 1},          // 40 digits: too large for a decimal, compared as text
        {"1" + std::string(39, '0'), "2", -1},
        {"79228162514264337593543950335", "79228162514264337593543950334", 1},
        {"1e3", "2", -1},         // no exponent: text, "1" before "2"
        {"１２", "2", -1},          // full-width digits are text
        {"яблоко", "Яблоко", 0},
        {"ёж", "жук", -1},
        {"Арбуз", "банан", -1},
        {std::nullopt, "", 0},
        {std::nullopt, "a", -1},
        {"1.2.3", "1.2", 1},
    };
    for (const Case& c : cases) {
        // The views point into the strings of the case, which outlive the call. A missing cell
        // stays nullopt instead of becoming an empty view, so both forms reach the comparison.
        const std::optional<std::string_view> a =
            c.a ? std::optional<std::string_view>(*c.a) : std::nullopt;
        const std::optional<std::string_view> b =
            c.b ? std::optional<std::string_view>(*c.b) : std::nullopt;
        EXPECT_EQ(Sign(PrintTable::CompareCells(a, b)), c.sign)
            << c.a.value_or("(none)") << " vs " << c.b.value_or("(none)");
        // Swapping the cells must flip the sign, and equal cells must stay 0 both ways. A
        // comparison that favoured one side would pass the first check and fail here.
        EXPECT_EQ(Sign(PrintTable::CompareCells(b, a)), -c.sign)
            << c.b.value_or("(none)") << " vs " << c.a.value_or("(none)");
    }
}

// A cell gives either a count without a problem, or a problem text with 0 copies. Zero itself is a
// valid count. Spaces and no-break spaces inside a number are accepted here, unlike in
// CompareCells, and 100 000 is the last count allowed. The sign is reported ahead of the fraction,
// so "-1,5" is called negative, not fractional.
TEST(CopiesOfTest, QuantityColumnCellsAndTheirProblems) {
    // 29 nines are too large to be read as a number at all, while 28 followed by 27 zeros has as
    // many digits and is still read, then refused as over the limit. The two cases fix the border
    // by value, not by length.
    const std::string nines(29, '9');
    struct Case {
        std::string cell;
        std::optional<std::string> problem;
        int32_t copies;
    } cases[] = {
        {"1 000", std::nullopt, 1000},
        {"1\u00a0000", std::nullopt, 1000},
        {"2,0", std::nullopt, 2},
        {" 5 ", std::nullopt, 5},
        {"0", std::nullopt, 0},
        {"-0", std::nullopt, 0},
        {"100 000", std::nullopt, 100000},
        {"", "в столбце «Кол-во» пусто", 0},
        {"  ", "в столбце «Кол-во» пусто", 0},
        {"2,5", "в столбце «Кол-во» дробное число («2,5»)", 0},
        {"-1", "в столбце «Кол-во» отрицательное число («-1»)", 0},
        {"-1,5", "в столбце «Кол-во» отрицательное число («-1,5»)", 0},
        {"100001", "в столбце «Кол-во» больше 100 000 («100001»)", 0},
        {"1 000 000", "в столбце «Кол-во» больше 100 000 («1 000 000»)", 0},
        {"1e3", "в столбце «Кол-во» не число («1e3»)", 0},
        {"NaN", "в столбце «Кол-во» не число («NaN»)", 0},
        {"１２", "в столбце «Кол-во» не число («１２»)", 0},
        {nines, "в столбце «Кол-во» не число («" + nines + "»)", 0},
        {"28" + std::string(27, '0'), "в столбце «Кол-во» больше 100 000 («28" +
                                          std::string(27, '0') + "»)", 0},
        {"шт", "в столбце «Кол-во» не число («шт»)", 0},
    };
    PrintChoices choices;
    choices.CopiesMode = "column";
    choices.CopiesColumn = "Кол-во";
    for (const Case& c : cases) {
        // The cell under test sits in the second column, so reading the first one by mistake would
        // find "A" and report it as no number.
        const TableData table = Table({"Артикул", "Кол-во"}, {{"A", c.cell}});
        const auto [problem, copies] = PrintTable::CopiesOf(choices, table, 0);
        EXPECT_EQ(problem, c.problem) << c.cell;
        EXPECT_EQ(copies, c.copies) << c.cell;
    }
}

// By hand, a row without an entry in RowCopies gets 1 copy. The second row has no quantity cell at
// all, which must read the same as an empty one.
TEST(CopiesOfTest, ByHandAndMissingColumnsOrCells) {
    const TableData table = Table({"Артикул", "Кол-во"}, {{"A", "7"}, {"B"}});
    PrintChoices choices;  // "row"
    choices.RowCopies[1] = 4;
    EXPECT_EQ(PrintTable::CopiesOf(choices, table, 0), std::make_pair(std::optional<std::string>(), 1));
    EXPECT_EQ(PrintTable::CopiesOf(choices, table, 1), std::make_pair(std::optional<std::string>(), 4));

    choices.CopiesMode = "column";  // any mode but "row" reads the column
    choices.CopiesColumn = "Кол-во";
    EXPECT_EQ(PrintTable::CopiesOf(choices, table, 0).second, 7);
    // Row 1 still has 4 copies set by hand, but column mode does not fall back on them: the
    // missing cell is reported as a problem.
    EXPECT_EQ(PrintTable::CopiesOf(choices, table, 1).first, "в столбце «Кол-во» пусто");
    choices.CopiesColumn = "кол-во";  // exact header text only
    EXPECT_EQ(PrintTable::CopiesOf(choices, table, 0),
              std::make_pair(std::optional<std::string>("нет столбца «кол-во»"), 0));
}

// The whole header must match, with outer spaces and letter case ignored, so "Количество, шт" does
// not count. When two headers fit, the leftmost wins. The name comes back as written, spaces
// included, because CopiesOf later looks the column up by its exact text.
TEST(QuantityColumnTest, FirstHeaderNamingAQuantityAsWritten) {
    struct Case {
        TableData::Texts columns;
        std::optional<std::string> column;
    } cases[] = {
        {{"Артикул", "Кол-во "}, "Кол-во "},
        {{"QTY"}, "QTY"},
        {{" qty ", "Количество"}, " qty "},
        {{"КОЛИЧЕСТВО"}, "КОЛИЧЕСТВО"},
        {{"копий", "Копии"}, "копий"},
        {{"Quantity"}, "Quantity"},
        {{"Количество, шт"}, std::nullopt},
        {{"Кол во", "qty2"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintTable::QuantityColumn(Table(c.columns, {})), c.column)
            << (c.columns.empty() ? "(none)" : c.columns[0]);
    }
}

TEST(PrintChoicesKeepingTest, NewChoicesTakeTheQuantityColumn) {
    const JsonValue doc = Record("L1");
    const JsonValue source = Record("S1", "aa");
    const auto withQuantity = PrintTable::NewTableChoices(
        doc, source, Table({"Артикул", "Кол-во "}, {{"A", "2"}, {"B", "3"}}));
    // Version joins the label id, the source id and the source's sha256; Identity leaves out the
    // last. New content in the same source therefore changes Version but not Identity, which is
    // how Refreshed tells an update from a different source.
    EXPECT_EQ(withQuantity->Version, "L1|S1|aa");
    EXPECT_EQ(withQuantity->Identity, "L1|S1");
    EXPECT_EQ(withQuantity->RowCount, 2);
    EXPECT_EQ(withQuantity->CopiesMode, "column");
    EXPECT_EQ(withQuantity->CopiesColumn, "Кол-во ");

    const auto plain = PrintTable::NewTableChoices(doc, source, Table({"Артикул"}, {}));
    EXPECT_EQ(plain->CopiesMode, "row");
    EXPECT_EQ(plain->CopiesColumn, "");
    EXPECT_EQ(plain->RowCount, 0);
}

// Refreshed updates the given choices in place and returns the same pointer when label and source
// ids match, or nullptr when they don't. Row numbers are trusted to mean the same rows only while
// the row count stays equal; the contents of the rows are not part of that test.
TEST(PrintChoicesKeepingTest, RefreshedKeepsRowBoundChoicesOnlyForTheSameRowCount) {
    const JsonValue doc = Record("L1");
    const TableData two = Table({"Артикул", "Цвет"}, {{"A", "red"}, {"B", "blue"}});
    const TableData three =
        Table({"Артикул", "Цвет"}, {{"A", "red"}, {"B", "blue"}, {"C", "red"}});

    // Builds a new object on each call, since Refreshed changes the one it is given and a shared
    // one would carry the effects of one part into the next.
    const auto fill = [&] {
        auto choices = PrintTable::NewTableChoices(doc, Record("S1", "v1"), two);
        choices->RowCopies[1] = 5;
        choices->Off = {0};
        choices->Selected = {1};
        choices->Filters["Цвет"] = {"red"};
        choices->SortColumn = "Артикул";
        choices->Ascending = false;
        choices->Repeat = 3;
        return choices;
    };

    auto same = fill();
    EXPECT_EQ(PrintTable::Refreshed(same, doc, Record("S1", "v2"), two), same);
    EXPECT_EQ(same->Version, "L1|S1|v2");
    EXPECT_EQ(same->RowCopies.at(1), 5);
    EXPECT_EQ(same->Off, std::set<int32_t>{0});
    EXPECT_EQ(same->Selected, std::set<int32_t>{1});

    auto grown = fill();
    EXPECT_EQ(PrintTable::Refreshed(grown, doc, Record("S1", "v2"), three), grown);
    // Copies, switched-off rows and the selection refer to rows by number, so going from 2 rows to
    // 3 drops them. Filters and sorting refer to columns by name, and Repeat to no row, so they
    // stay.
    EXPECT_TRUE(grown->RowCopies.empty());
    EXPECT_TRUE(grown->Off.empty());
    EXPECT_TRUE(grown->Selected.empty());
    EXPECT_EQ(grown->RowCount, 3);
    EXPECT_EQ(grown->Filters.at("Цвет"), std::set<std::string>{"red"});
    EXPECT_EQ(grown->SortColumn, "Артикул");
    EXPECT_FALSE(grown->Ascending);
    EXPECT_EQ(grown->Repeat, 3);

    auto other = fill();
    // Either id alone is enough to refuse: first the source differs, then the label.
    EXPECT_EQ(PrintTable::Refreshed(other, doc, Record("S2", "v1"), two), nullptr);
    EXPECT_EQ(PrintTable::Refreshed(other, Record("L2"), Record("S1", "v1"), two), nullptr);
    EXPECT_EQ(other->Version, "L1|S1|v1");  // untouched when not its own
    EXPECT_EQ(PrintTable::Refreshed(nullptr, doc, Record("S1"), two), nullptr);
}

// ChoicesFor takes the caller's pointer by reference and leaves the result in it. The same source
// returns the object as it is, a new sha refreshes it, and another source puts a new object in its
// place.
TEST(PrintChoicesKeepingTest, ChoicesForKeepsRefreshesOrReplacesTheCurrentOnes) {
    const JsonValue doc = Record("L1");
    const TableData table = Table({"Артикул"}, {{"A"}, {"B"}});
    std::shared_ptr<PrintChoices> current = std::make_shared<PrintChoices>();  // the window's first

    const auto first = PrintTable::ChoicesFor(current, doc, Record("S1", "v1"), table);
    // current is read after the call, so this shows that the slot holds the returned object, not
    // that the window's first object was reused.
    EXPECT_EQ(first, current);
    EXPECT_EQ(first->Version, "L1|S1|v1");
    first->RowCopies[0] = 9;

    EXPECT_EQ(PrintTable::ChoicesFor(current, doc, Record("S1", "v1"), table), first);
    EXPECT_EQ(PrintTable::ChoicesFor(current, doc, Record("S1", "v2"), table), first);
    // The copies set by hand outlive the step from v1 to v2 because the table still has two rows.
    EXPECT_EQ(first->RowCopies.at(0), 9);

    const auto other = PrintTable::ChoicesFor(current, doc, Record("S2", "v1"), table);
    EXPECT_NE(other, first);
    EXPECT_EQ(current, other);
    EXPECT_TRUE(other->RowCopies.empty());

    // An empty slot is valid input and is filled with new choices.
    std::shared_ptr<PrintChoices> none;
    EXPECT_EQ(PrintTable::ChoicesFor(none, doc, Record("S1"), table)->Version, "L1|S1|");
    EXPECT_NE(none, nullptr);
}

// Switch puts the current choices away under the first tab and brings back those of the second, or
// new ones if it has none. Switching a tab to itself must leave the choices in place.
TEST(PrintChoicesKeepingTest, EachTabKeepsItsChoicesOnASwitch) {
    TabChoices tabs;
    const auto first = tabs.Current();
    first->RowCopies[0] = 3;
    tabs.Switch("a", "b");
    EXPECT_NE(tabs.Current(), first);
    EXPECT_TRUE(tabs.Current()->RowCopies.empty());
    const auto second = tabs.Current();
    tabs.Switch("b", "a");
    EXPECT_EQ(tabs.Current(), first);
    EXPECT_EQ(tabs.Kept("b"), second);
    tabs.Switch("a", "a");
    EXPECT_EQ(tabs.Current(), first);
    tabs.Forget("b");
    EXPECT_EQ(tabs.Kept("b"), nullptr);
    tabs.Switch("a", "b");
    // second still owns the forgotten object, so its address can't be reused by the new one and
    // the pointer comparison is reliable.
    EXPECT_NE(tabs.Current(), second);

    // Another tab's kept slot renews like the current choices do.
    const JsonValue doc = Record("L2");
    const TableData table = Table({"Артикул"}, {{"A"}});
    // Kept returns a reference, and it has to: ChoicesFor writes the new object through it. With a
    // copy of the pointer, the next lookup of "c" would still find nothing.
    std::shared_ptr<PrintChoices>& slot = tabs.Kept("c");
    const auto made = PrintTable::ChoicesFor(slot, doc, Record("S1", "v1"), table);
    EXPECT_EQ(tabs.Kept("c"), made);
    EXPECT_EQ(PrintTable::ChoicesFor(tabs.Kept("c"), doc, Record("S1", "v2"), table), made);
}

// Without the rows' own copies everything else is kept, and any other field told apart.
TEST(PrintChoicesKeepingTest, AllButTheRowsOwnCopiesIsKeptAndCompared) {
    // Every field here differs from what its change below sets, so a comparison that skips that
    // field is caught.
    PrintChoices full;
    full.Version = "L|S|v1";
    full.Identity = "L|S";
    full.Off = {1};
    full.CopiesMode = "column";
    full.CopiesColumn = "Кол-во";
    full.RowCopies = {{0, 4}, {7, 2}};
    full.Selected = {3};
    full.Filters["Цвет"] = {"красный"};
    full.SortColumn = "Артикул";
    full.Ascending = false;
    full.RowCount = 9;
    full.Repeat = 2;
    const PrintChoices bare = full.WithoutRowCopies();
    PrintChoices expected = full;
    expected.RowCopies.clear();
    EXPECT_EQ(bare, expected);
    EXPECT_TRUE(full.SameButRowCopies(bare));

    // One change for each field set above except RowCopies. A field added to PrintChoices needs an
    // entry here, or a comparison that overlooks it would go unnoticed.
    const std::vector<std::pair<const char*, void (*)(PrintChoices&)>> changes = {
        {"Version", [](PrintChoices& c) { c.Version += "2"; }},
        {"Identity", [](PrintChoices& c) { c.Identity += "2"; }},
        {"Off", [](PrintChoices& c) { c.Off.insert(2); }},
        {"CopiesMode", [](PrintChoices& c) { c.CopiesMode = "row"; }},
        {"CopiesColumn", [](PrintChoices& c) { c.CopiesColumn = "Штук"; }},
        {"Selected", [](PrintChoices& c) { c.Selected.clear(); }},
        {"Filters", [](PrintChoices& c) { c.Filters["Цвет"].insert("синий"); }},
        {"SortColumn", [](PrintChoices& c) { c.SortColumn.clear(); }},
        {"Ascending", [](PrintChoices& c) { c.Ascending = true; }},
        {"RowCount", [](PrintChoices& c) { c.RowCount = 10; }},
        {"Repeat", [](PrintChoices& c) { c.Repeat = 1; }},
    };
    for (const auto& [field, change] : changes) {
        PrintChoices other = full;
        change(other);
        EXPECT_FALSE(full.SameButRowCopies(other)) << field;
        // Checks the other route to the same answer: stripping the row copies must not also strip
        // the field that was changed.
        EXPECT_FALSE(other.WithoutRowCopies() == bare) << field;
    }
    PrintChoices copiesOnly = full;
    // Row 7 goes from 2 copies to 5, which full equality must see and SameButRowCopies must
    // ignore.
    copiesOnly.RowCopies[7] = 5;
    EXPECT_TRUE(full.SameButRowCopies(copiesOnly));
    EXPECT_FALSE(full == copiesOnly);
}

// Copies of the choices share their rows' copies until one is written: each write reaches
// only the value written, whichever copy it is and whatever holds the others.
TEST(PrintChoicesKeepingTest, CopiesShareTheRowsCopiesUntilOneIsWritten) {
    PrintChoices original;
    // The copies run from 1 to 7, so row 10 holds 4 and row 11 holds 5. The writes below set other
    // values, which makes each one a real change.
    for (int32_t row = 0; row < 1000; ++row)
        original.RowCopies[row] = row % 7 + 1;
    const RowCopyMap::Map before = original.RowCopies.map();

    // One entry for each way of changing the map. Each must give the written map its own storage
    // first; a new changing method on RowCopyMap belongs in this list.
    const std::vector<std::pair<const char*, void (*)(RowCopyMap&)>> writes = {
        {"a new row", [](RowCopyMap& m) { m[5000] = 3; }},
        {"a row's copies", [](RowCopyMap& m) { m[10] = 99; }},
        {"insert_or_assign", [](RowCopyMap& m) { m.insert_or_assign(11, 0); }},
        {"erase by row", [](RowCopyMap& m) { EXPECT_EQ(m.erase(12), 1u); }},
        {"erase by a place found while shared", [](RowCopyMap& m) { m.erase(m.find(13)); }},
        {"clear", [](RowCopyMap& m) { m.clear(); }},
        {"every row filled", [](RowCopyMap& m) { m.Fill(600, 4); }},
    };
    for (const auto& [what, write] : writes) {
        // Runs each write once on the copy and once on the value it was copied from, as neither
        // side may count as the owner of the shared map.
        for (const bool writeTheCopy : {true, false}) {
            PrintChoices one = original;
            PrintChoices copy = one;
            // Equal addresses show that copying the choices did not copy the rows. At this point
            // original holds the same map too, so a write has two other holders to leave alone.
            EXPECT_EQ(&copy.RowCopies.map(), &one.RowCopies.map()) << what;
            EXPECT_EQ(copy, one) << what;
            RowCopyMap::Map expected = before;
            // The probe shares nothing with the others, so applying the write to it gives the
            // expected result without involving the sharing under test.
            RowCopyMap probe(expected);
            write(probe);
            write(writeTheCopy ? copy.RowCopies : one.RowCopies);
            const PrintChoices& written = writeTheCopy ? copy : one;
            const PrintChoices& kept = writeTheCopy ? one : copy;
            EXPECT_EQ(kept.RowCopies, before) << what;
            EXPECT_EQ(written.RowCopies, probe.map()) << what;
            EXPECT_FALSE(written == kept) << what;
            EXPECT_EQ(original.RowCopies, before) << what;
        }
    }
    // Equal rows in maps of their own compare equal; a write that changes nothing too.
    PrintChoices apart;
    // This map has its own storage, so equality can't rest on two values pointing at the same map
    // and must compare the rows.
    apart.RowCopies = RowCopyMap(before);
    EXPECT_EQ(apart, original);
    PrintChoices same = original;
    same.RowCopies[10] = original.RowCopies.at(10);
    EXPECT_EQ(same, original);
    EXPECT_EQ(PrintChoices(), PrintChoices());
    PrintChoices emptied = original;
    emptied.RowCopies.clear();
    EXPECT_EQ(emptied.RowCopies, RowCopyMap());
    // A value moved from is empty, and equals no longer what it held.
    PrintChoices moved = original;
    const PrintChoices taken = std::move(moved);
    // Reading a moved-from value is intended here: RowCopyMap has to be usable and empty after a
    // move, not merely in some unspecified state.
    EXPECT_TRUE(moved.RowCopies.empty());
    EXPECT_FALSE(moved.RowCopies == taken.RowCopies);
    EXPECT_EQ(taken.RowCopies, before);
    EXPECT_TRUE(emptied.RowCopies.empty());
    EXPECT_EQ(emptied.RowCopies.find(3), emptied.RowCopies.end());
}

// Filling the first rows gives what writing each of them would, whatever rows the map
// held around them.
TEST(PrintChoicesKeepingTest, FillingTheRowsSetsThoseAndKeepsTheOthers) {
    // Holds a negative row, rows inside the filled range and two at its far edge. Row -2 must
    // survive every fill.
    const RowCopyMap::Map held = {{-2, 7}, {0, 9}, {5, 2}, {2000, 0}, {2001, 6}};
    // -1 and 0 write nothing. 2000 stops just short of the held row 2000, 2001 overwrites it, 2002
    // also takes row 2001, and 5000 runs past them all.
    for (const int32_t rows : {-1, 0, 1, 3, 2000, 2001, 2002, 5000}) {
        RowCopyMap::Map expected = held;
        for (int32_t row = 0; row < rows; ++row)
            expected[row] = 3;
        RowCopyMap filled(held);
        filled.Fill(rows, 3);
        EXPECT_EQ(filled, expected) << rows;
        RowCopyMap none;
        none.Fill(rows, 3);
        EXPECT_EQ(none.size(), size_t(rows < 0 ? 0 : rows)) << rows;
        EXPECT_EQ(none.empty(), rows <= 0) << rows;
    }
}

// A copy read on another thread while the owner writes its rows keeps what it was copied
// with: the owner writes a map of its own from the first write on.
TEST(PrintChoicesKeepingTest, ACopyReadOnAnotherThreadSeesNoneOfTheOwnersWrites) {
    PrintChoices owner;
    for (int32_t row = 0; row < 20000; ++row)
        owner.RowCopies[row] = 1;
    auto sum = [](const RowCopyMap& rows) {
        int64_t total = 0;
        for (const auto& [row, copies] : rows)
            total += copies;
        return total;
    };
    for (int round = 0; round < 20; ++round) {
        // The copy is made before the reader starts and on the owner's thread, so the two threads
        // share the map but never the act of copying it.
        const auto copy = std::make_shared<const PrintChoices>(owner);
        const int64_t expected = sum(copy->RowCopies);
        std::atomic<bool> changed = false;
        std::thread reader([&] {
            // Several passes give the owner's writes time to overlap the reading. The size grows
            // by one each round, since the owner adds row 20000 + round at the end of each: round
            // 5 starts with 20005 rows.
            for (int pass = 0; pass < 3; ++pass)
                if (sum(copy->RowCopies) != expected || copy->RowCopies.size() != 20000u + round)
                    changed = true;
        });
        for (int32_t row = 0; row < 20000; row += 97)
            owner.RowCopies[row] += 1;
        owner.RowCopies[20000 + round] = 1;
        // The join has to come before the result is read, and before the copy and the flag used by
        // the reader go out of scope.
        reader.join();
        EXPECT_FALSE(changed) << round;
        // Steps of 97 from 0 below 20000 touch 207 rows, the last being 19982, which is what
        // (20000 + 96) / 97 rounds down to. Each adds 1, and so does the new row, so the total
        // grows by 208.
        EXPECT_EQ(sum(owner.RowCopies), expected + (20000 + 96) / 97 + 1) << round;
    }
}

std::vector<int32_t> OrderOf(const PrintChoices& choices, const TableData& table) {
    return PrintTable::Ordered(choices, table);
}

// Ordered returns table row numbers after filtering and sorting. Descending order is not the
// ascending list reversed: rows 1 and 4 hold "9" and "9,0", equal by value, and stay in table
// order both ways. A reversal would give 4 before 1.
TEST(OrderedTest, FiltersThenStableSort) {
    const TableData table = Table({"Артикул", "Цвет", "Цена"}, {
        {"a3", "red", "10"},
        {"a1", "blue", "9"},
        {"a2", "red", "abc"},
        {"a4"},               // short row: missing cells are empty
        {"a5", "red", "9,0"},
        {"a6", "", "2.5"},
    });
    struct Case {
        const char* name;
        std::map<std::string, std::set<std::string>> filters;
        std::string sort;
        bool ascending;
        std::vector<int32_t> rows;
    } cases[] = {
        {"table order", {}, "", true, {0, 1, 2, 3, 4, 5}},
        // The empty cell is text and comes before the digits; equal values keep table order.
        {"numbers by value, equal values keep order", {}, "Цена", true, {3, 5, 1, 4, 0, 2}},
        {"descending", {}, "Цена", false, {2, 0, 1, 4, 5, 3}},
        {"filter", {{"Цвет", {"red"}}}, "", true, {0, 2, 4}},
        {"filter keeps missing cells as empty", {{"Цвет", {""}}}, "", true, {3, 5}},
        {"filters are ordinal", {{"Цвет", {"Red"}}}, "", true, {}},
        {"two filters", {{"Цвет", {"red"}}, {"Цена", {"10", "9,0"}}}, "Цена", true, {4, 0}},
        {"vanished filter column ignored", {{"Размер", {"L"}}}, "", true, {0, 1, 2, 3, 4, 5}},
        {"vanished sort column ignored", {}, "Размер", true, {0, 1, 2, 3, 4, 5}},
        {"empty allowed set keeps nothing", {{"Цвет", {}}}, "", true, {}},
    };
    for (const Case& c : cases) {
        PrintChoices choices;
        // A row must pass all the filters. With "red" and the prices "10" and "9,0", rows 0, 2 and
        // 4 pass the first, row 2 fails the second with "abc", and sorting by price puts 4 before
        // 0.
        choices.Filters = c.filters;
        choices.SortColumn = c.sort;
        choices.Ascending = c.ascending;
        EXPECT_EQ(OrderOf(choices, table), c.rows) << c.name;
    }
}

TEST(OrderedTest, SortsAsCompareCellsDoes) {
    // "2,5" and "2.5" are equal and keep table order as rows 5 and 6; then come 9 and 10 by value,
    // and the words follow the numbers.
    const TableData table = OneColumn("Имя", {"10", "9", "abc", "Банан", "арбуз", "2,5", "2.5"});
    PrintChoices choices;
    choices.SortColumn = "Имя";
    // The Russian order puts Cyrillic before Latin.
    EXPECT_EQ(OrderOf(choices, table), (std::vector<int32_t>{5, 6, 1, 0, 4, 3, 2}));
}

TEST(OrderedTest, CellsThatCompareInACircleStillGiveEveryRowOnce) {
    // 2 < 10 by value, 10 < 1x and 1x < 2 as text: no consistent order exists.
    std::vector<std::string> cells;
    // Gives 1000 of each cell in a repeating pattern, enough rows for a sort that depends on a
    // consistent comparison to go wrong.
    for (int i = 0; i < 3000; ++i) {
        cells.push_back(i % 3 == 0 ? "2" : i % 3 == 1 ? "10" : "1x");
    }
    const TableData table = OneColumn("Цена", cells);
    for (bool ascending : {true, false}) {
        PrintChoices choices;
        choices.SortColumn = "Цена";
        choices.Ascending = ascending;
        std::vector<int32_t> rows = OrderOf(choices, table);
        // Sorts the returned row numbers because no particular order can be expected. What remains
        // to check is that 0 to 2999 each appear once, with none lost or doubled.
        std::sort(rows.begin(), rows.end());
        std::vector<int32_t> all(cells.size());
        std::iota(all.begin(), all.end(), 0);
        EXPECT_EQ(rows, all);
    }
}

}  // namespace
}  // namespace daduz
