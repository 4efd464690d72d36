// The sheet-cells clipboard document: the group of selected placed cells relative to its
// bounding box, and the paste plan from the anchor with every refusal before any change.
#include "sheets/SheetCells.h"

#include <gtest/gtest.h>

#include "core/json/ValueRules.h"
#include "sheets/Composition.h"
#include "sheets/SheetsTestSupport.h"

namespace daduz {
namespace {

using test::ErrorOf;
using test::Id;

// A 3 × 4 sheet with placements in `cells` (ids Id(cell)) and `blocked` cells.
Composition Sheet(const std::vector<int>& cells, const std::vector<int>& blocked = {}) {
    JsonValue tree = test::Tree(1);
    JsonValue& sheet = test::SheetAt(tree, 0);
    // Four rows of three columns give cells 0 to 11, and cell n lies in row n / 3, column n % 3.
    // The offsets and targets below rest on this.
    sheet.Find("template")->Set("rows", JsonValue::Integer(4));
    for (int c : cells) {
        sheet.Find("placements")->Set(std::to_string(c), test::Placed(Id(c)));
    }
    for (int b : blocked) {
        sheet.Find("blockedIndices")->Push(JsonValue::Integer(b));
    }
    return Composition::FromTree(std::move(tree), test::kValidator);
}

// "row,column" of each cell of a document.
std::string Offsets(const std::string& bytes) {
    std::string out;
    const JsonValue root = test::Parse(bytes);
    for (const JsonValue& cell : root.Find("cells")->Items()) {
        out += (out.empty() ? "" : " ") + test::Text(*cell.Find("row")) + "," +
               test::Text(*cell.Find("column"));
    }
    return out;
}

std::string Targets(const SheetCells::Plan& plan) {
    std::string out;
    for (const auto& [target, p] : plan.Targets) {
        out += (out.empty() ? "" : " ") + std::to_string(target);
    }
    return out;
}

// A clipboard document of the given cells ({row, column, placement} each).
std::string Document(const std::string& cells, const std::string& extra = "",
                     const std::string& version = "1") {
    // `extra` goes in after the cells array, so it must bring its own leading comma, as in ,"x":1.
    // The version is raw text, not a checked number, so that a wrong one can be written.
    return R"({"format":"application/x-labelpexton-sheet-cells+json","version":)" + version +
           R"(,"cells":[)" + cells + "]" + extra + "}";
}

// Row, column and placement are raw JSON, which lets a case write 0.5, 1e0 or a quoted "1" where
// an integer belongs.
std::string Cell(const std::string& row, const std::string& column,
                 const std::string& placement = test::Text(test::Placed(Id(1)))) {
    return R"({"row":)" + row + R"(,"column":)" + column + R"(,"placement":)" + placement + "}";
}

TEST(SheetCellsTest, TheGroupKeepsItsArrangement) {
    Composition c = Sheet({1, 2, 3, 7}, {5});
    // Cells 1 and 7 are (0, 1) and (2, 1). Their box starts at row 0, column 1, which is
    // subtracted from both to give 0,0 and 2,0. The document lists them by cell, not in the order
    // selected here.
    c.Selection({7, 1});
    const std::string bytes = *SheetCells::Document(c);
    EXPECT_EQ(Offsets(bytes), "0,0 2,0");
    const JsonValue root = test::Parse(bytes);
    EXPECT_EQ(ValueRules::S(root, "format"), "application/x-labelpexton-sheet-cells+json");
    EXPECT_EQ(test::Text(*root.Find("cells")->Items()[1].Find("placement")),
              test::Text(test::Placed(Id(7))));
    // Row 0 column 2 and row 1 column 0: the box starts at (0, 0), the gap stays.
    c.Selection({2, 3});
    EXPECT_EQ(Offsets(*SheetCells::Document(c)), "0,2 1,0");
    // Only empty or blocked cells: nothing to copy.
    c.Selection({0, 5, 11});
    EXPECT_FALSE(SheetCells::Document(c));

    // Pasted at cell 4, cells 1 and 7 land on 4 and 10.
    Composition target = Sheet({10});
    // Toggling the cell makes it the anchor that Paste counts from. Cell 4 is (1, 1), so the
    // offset 2,0 lands on (3, 1), which is cell 10.
    target.ToggleCell(4, false, false);
    // Paste only works out a plan; the tree changes in Apply. Occupied names the targets that
    // already hold a label, so a caller can tell what would be overwritten.
    const SheetCells::Plan plan = SheetCells::Paste(target, bytes);
    EXPECT_EQ(Targets(plan), "4 10");
    EXPECT_EQ(plan.Occupied, std::vector<int32_t>{10});
    SheetCells::Apply(target, plan, 0);
    // The label in cell 10 was replaced, so there are two placements and not three, and the whole
    // group is one undo step.
    EXPECT_EQ(test::Placements(target, 0).Size(), 2u);
    EXPECT_EQ(target.UndoCount(), 1u);

    // The same group twice, on another sheet: new ids each time, and the tree takes both.
    target.AddPage();
    target.ToggleCell(0, false, false);
    // The last argument is the index of the sheet to change, here the added page. The bytes are
    // parsed and planned anew for each paste, which is where new ids are expected.
    SheetCells::Apply(target, SheetCells::Paste(target, bytes), 1);
    target.ToggleCell(2, false, false);
    SheetCells::Apply(target, SheetCells::Paste(target, bytes), 1);
    std::set<std::string> ids;
    for (size_t s = 0; s < 2; ++s) {
        for (const auto& [key, p] : test::Placements(target, s).Members()) {
            ids.insert(ValueRules::S(p, "id"));
        }
    }
    // Two placements on the first sheet and four on the second. A repeated id would make the set
    // smaller than six.
    EXPECT_EQ(ids.size(), 6u);
    EXPECT_FALSE(ids.contains(Id(1)));

    // The cut's edit.
    SheetCells::Remove(c, {1, 7}, 0);
    EXPECT_EQ(test::Text(*c.CurrentSheet().Find("placements")).find("\"1\""), std::string::npos);
    EXPECT_EQ(test::Placements(c, 0).Size(), 2u);
}

TEST(SheetCellsTest, PasteRefusals) {
    const std::string one = test::Text(test::Placed(Id(1)));
    // One byte more than 4 MiB (4 × 1,048,576 = 4,194,304).
    std::string over(4'194'305, ' ');
    std::string many;
    // These cells share one offset and have empty placements, faults of their own, so the expected
    // message shows that the number of cells is checked before their content.
    for (int i = 0; i < 10'001; ++i) {
        many += (i ? "," : "") + Cell("0", "0", "{}");
    }
    struct Case {
        const char* what;
        std::optional<std::string> bytes;
        int32_t anchor;
        // Null means that some error must come but its wording is left open, as for the text that
        // is not JSON.
        const char* message;
    };
    // Each case should meet just the rule it names. From anchor 2, the last column, an offset of
    // one column leaves the grid; from anchor 3, in row 1, an offset of three rows gives row 4,
    // past the last row 3; offset 1,1 from anchor 0 is the blocked cell 4. 1e0 equals 1 but is
    // refused, since an offset has to be written as a plain integer.
    const Case cases[] = {
        {"nothing on the clipboard", std::nullopt, 0, "В буфере нет ячеек Daduz Dorvane"},
        {"4 MiB + 1", over, 0, "В буфере нет ячеек Daduz Dorvane"},
        {"not JSON", std::string("{"), 0, nullptr},
        {"a root array", std::string("[]"), 0, "Неверная компоновка"},
        {"a fourth root key", Document(Cell("0", "0"), R"(,"x":1)"), 0,
         "Неизвестное поле буфера ячеек"},
        {"two root keys", std::string(R"({"format":"x","cells":[]})"), 0,
         "Неизвестное поле буфера ячеек"},
        {"version 2", Document(Cell("0", "0"), "", "2"), 0, "Неподдерживаемый буфер ячеек"},
        {"a format that is a number", std::string(R"({"format":1,"version":1,"cells":[]})"), 0,
         "INVALID_STRING: format"},
        {"no cells", Document(""), 0, "Неподдерживаемый буфер ячеек"},
        {"10,001 cells", Document(many), 0, "Неподдерживаемый буфер ячеек"},
        {"a cell with a fourth key", Document(R"({"row":0,"column":0,"placement":{},"x":1})"), 0,
         "Неверная ячейка буфера"},
        {"a cell that is a number", Document("1"), 0, "Неверная ячейка буфера"},
        {"a fractional offset", Document(Cell("0.5", "0")), 0, "Неверная ячейка буфера"},
        {"an offset written 1e0", Document(Cell("1e0", "0")), 0, "Неверная ячейка буфера"},
        {"an offset that is text", Document(Cell("\"1\"", "0")), 0, "Неверная ячейка буфера"},
        {"row 10000", Document(Cell("10000", "0")), 0, "Неверные промежутки группы ячеек"},
        {"column -1", Document(Cell("0", "-1")), 0, "Неверные промежутки группы ячеек"},
        {"two columns from the last column", Document(Cell("0", "0") + "," + Cell("0", "1")), 2,
         "Группа не помещается от выбранной ячейки"},
        {"a row below the sheet", Document(Cell("3", "0")), 3,
         "Группа не помещается от выбранной ячейки"},
        {"onto a blocked cell", Document(Cell("1", "1")), 0,
         "Группа пересекает заблокированную ячейку"},
        {"two cells at one offset", Document(Cell("0", "0") + "," + Cell("0", "0")), 0,
         "Группа пересекает заблокированную ячейку"},
        {"a placement that is text", Document(Cell("0", "0", "\"p\"")), 0,
         "Неверная ячейка буфера"},
        {"a placement the format refuses",
         Document(Cell(
             "0", "0",
             one.substr(0, one.find("#008EFF")) + "#08F" + one.substr(one.find("#008EFF") + 7))),
         0, "Неверный цвет размещения"},
        {"a label the validator refuses",
         Document(Cell("0", "0",
                       [] {
                           JsonValue p = test::Placed(Id(1));
                           p.Set("document", test::Label(1, 1, "bad"));
                           return test::Text(p);
                       }())),
         0, "INVALID_DOCUMENT: title"},
    };
    for (const Case& k : cases) {
        Composition c = Sheet({0}, {4});
        // The anchor is set before the state is recorded, otherwise the selection itself would
        // count as a change. Cell 0 is occupied, but that alone is no reason to refuse.
        c.ToggleCell(k.anchor, false, false);
        const test::State before = test::StateOf(c);
        const std::string error = ErrorOf([&] { SheetCells::Paste(c, k.bytes); });
        if (k.message) {
            EXPECT_EQ(error, k.message) << k.what;
        } else {
            EXPECT_NE(error, "no error") << k.what;
        }
        EXPECT_TRUE(test::StateOf(c) == before) << k.what;
    }
}

TEST(SheetCellsTest, AGroupTooLargeToCopy) {
    Composition c = Sheet({0});
    // The preview alone is 4 MiB, so the rest of the document's text is sure to carry it over the
    // limit that a paste accepts.
    c.Edit([](JsonValue& tree, std::vector<std::string>&) {
        test::SheetAt(tree, 0)
            .Find("placements")
            ->Find("0")
            ->Set("previewPNGBase64", JsonValue::String(std::string(4'194'304, 'A')));
    });
    c.Selection({0});
    // A group that is too large is an error, unlike an empty one, for which Document returns no
    // value.
    EXPECT_EQ(ErrorOf([&] { SheetCells::Document(c); }), "Слишком много данных");
}

}  // namespace
}  // namespace daduz
