/*
 * Checks the arithmetic of the label grid on a page and how a composition chooses the sheets an
 * action applies to. The layout tests start from the default template, change a few members and
 * compare the resulting sizes, or the message of the first rule broken. The default numbers carry
 * most of the examples: three columns of 58 mm with side margins of 18 fill 210 mm, and seven rows
 * of 40 mm with margins of 8.5 fill 297 mm. The last test builds bare sheets and follows the scope
 * as pages are activated and selected.
 */
#include "sheets/SheetLayout.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/base/Errors.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"
#include "sheets/Composition.h"
#include "sheets/SheetsTestSupport.h"

namespace daduz {
namespace {

// The template and the orientation are all that the grid functions tested here need; there are no
// placements or blocked cells.
JsonValue SheetOf(JsonValue templ, bool landscape = false) {
    JsonValue sheet = JsonValue::MakeObject();
    sheet.Set("template", std::move(templ));
    sheet.Set("landscape", JsonValue::Bool(landscape));
    return sheet;
}

using test::ErrorOf;

TEST(SheetLayoutTest, TheDefaultTemplateInBothOrientations) {
    const JsonValue t = SheetLayout::Default();
    EXPECT_EQ(ErrorOf([&] { SheetLayout::Validate(t); }), "no error");
    const JsonValue portrait = SheetOf(t);
    EXPECT_EQ(SheetLayout::Columns(portrait), 3);
    EXPECT_EQ(SheetLayout::Rows(portrait), 7);
    EXPECT_EQ(SheetLayout::Page(portrait), std::make_pair(210.0, 297.0));
    // Cell 20 is column 2 of row 6: 18 + 2 × 58 = 134 and 8.5 + 6 × 40 = 248.5.
    EXPECT_EQ(SheetLayout::Cell(portrait, 20), (MmRect{134, 248.5, 58, 40}));
    const JsonValue landscape = SheetOf(t, true);
    EXPECT_EQ(SheetLayout::Columns(landscape), 7);
    EXPECT_EQ(SheetLayout::Rows(landscape), 3);
    EXPECT_EQ(SheetLayout::Page(landscape), std::make_pair(297.0, 210.0));
    // Landscape swaps the margins and the cell sides along with the page, so column 1 starts at
    // 8.5 + 40 = 48.5 and the top margin is 18.
    EXPECT_EQ(SheetLayout::Cell(landscape, 1), (MmRect{48.5, 18, 40, 58}));
    for (int32_t i : {-1, 21}) {
        EXPECT_EQ(ErrorOf([&] { SheetLayout::Cell(portrait, i); }), "Ячейка вне листа") << i;
        EXPECT_EQ(ErrorOf([&] { SheetLayout::Cell(landscape, i); }), "Ячейка вне листа") << i;
    }
}

TEST(SheetLayoutTest, ValidationNamesTheFirstRuleBroken) {
    struct Case {
        const char* key;
        double value;
        const char* message;
    };
    // The default grid fills the page exactly, so any larger margin overshoots: 18.0005 is within
    // the tolerance, 18.002 is not. Rows of 10000 pass as a number but make 3 × 10000 cells. A
    // page height of 0 cannot hold the grid either, yet the message about size comes first.
    const Case cases[] = {
        {"marginLeftMM", 10000.5, "Недопустимый параметр листа: marginLeftMM"},
        {"cellWidthMM", -1, "Недопустимый параметр листа: cellWidthMM"},
        {"columns", 2.5, "Лист: требуется 1–10000 ячеек"},
        {"columns", 0, "Лист: требуется 1–10000 ячеек"},
        {"rows", 10000, "Лист: требуется 1–10000 ячеек"},
        {"pageHeightMM", 0, "Размер должен быть положительным"},
        {"marginRightMM", 18.0005, nullptr},  // 0.0005 mm over the page is within tolerance
        {"marginRightMM", 18.002, "Сетка не помещается на листе"},
        {"marginBottomMM", 8.502, "Сетка не помещается на листе"},
    };
    for (const Case& c : cases) {
        JsonValue t = SheetLayout::Default();
        t.Set(c.key, JsonValue::Number(c.value));
        EXPECT_EQ(ErrorOf([&] { SheetLayout::Validate(t); }), c.message ? c.message : "no error")
            << c.key << " " << c.value;
    }
    JsonValue big = SheetLayout::Default();
    // Cells of 1 mm with no left or top margin keep both grids well inside the page, so only the
    // count can fail: 100 × 100 = 10000 is the last allowed, 100 × 101 = 10100 is too many.
    for (const auto& [columns, rows, ok] : {std::tuple{100, 100, true}, {100, 101, false}}) {
        big.Set("columns", JsonValue::Integer(columns));
        big.Set("rows", JsonValue::Integer(rows));
        big.Set("cellWidthMM", JsonValue::Number(1));
        big.Set("cellHeightMM", JsonValue::Number(1));
        big.Set("marginLeftMM", JsonValue::Integer(0));
        big.Set("marginTopMM", JsonValue::Integer(0));
        EXPECT_EQ(ErrorOf([&] { SheetLayout::Validate(big); }),
                  ok ? "no error" : "Лист: требуется 1–10000 ячеек");
    }
    JsonValue missing = SheetLayout::Default();
    missing.Remove("rows");
    EXPECT_EQ(ErrorOf([&] { SheetLayout::Validate(missing); }), "INVALID_NUMBER: rows");
    // A grid too large for 32 bits is no grid.
    JsonValue huge = SheetLayout::Default();
    // 1e308 is a finite double, so a check for infinity would let it through; converting it to a
    // 32-bit integer would be undefined, so the range has to be checked first.
    huge.Set("columns", JsonValue::Number(1e308));
    EXPECT_EQ(ErrorOf([&] { SheetLayout::Columns(SheetOf(huge)); }), "INVALID_NUMBER: columns");
}

TEST(SheetLayoutTest, CenteringAndTheEmptySheet) {
    JsonValue t = SheetLayout::Default();
    t.Set("marginLeftMM", JsonValue::Integer(0));
    t.Set("marginTopMM", JsonValue::Integer(0));
    // Half of what the grid leaves goes to each side: (210 − 174) / 2 = 18 and (297 − 280) / 2 =
    // 8.5.
    SheetLayout::Center(t);
    EXPECT_EQ(ValueRules::N(t, "marginLeftMM"), 18);
    EXPECT_EQ(ValueRules::N(t, "marginRightMM"), 18);
    EXPECT_EQ(ValueRules::N(t, "marginTopMM"), 8.5);
    EXPECT_EQ(ValueRules::N(t, "marginBottomMM"), 8.5);
    // A grid that fills the page, or overshoots it within the tolerance, has no margins.
    for (const double width : {70.0, 70.0 + 0.0005 / 3}) {
        t.Set("cellWidthMM", JsonValue::Number(width));
        SheetLayout::Center(t);
        EXPECT_EQ(ValueRules::N(t, "marginLeftMM"), 0) << width;
        EXPECT_EQ(ValueRules::N(t, "marginRightMM"), 0) << width;
    }
    // 3 × 71 = 213 mm is beyond the tolerance. Center works on the template in place, so the
    // digests confirm that a refusal leaves it unchanged.
    t.Set("cellWidthMM", JsonValue::Number(71));
    const JsonValue before = t;
    EXPECT_EQ(ErrorOf([&] { SheetLayout::Center(t); }), "Невозможно центрировать сетку");
    EXPECT_EQ(ValueRules::Digest(t), ValueRules::Digest(before));

    JsonValue sheet = SheetLayout::Empty();
    EXPECT_EQ(JsonWriter::Compact(sheet),
              "{\"format\":\"zid.eruvezadude.sheet\",\"version\":1,\"template\":" +
                  JsonWriter::Compact(SheetLayout::Default()) +
                  ",\"landscape\":false,\"placements\":{},\"blockedIndices\":[],"
                  "\"printsCutBorder\":false}");
    JsonValue mine = SheetLayout::Default();
    JsonValue own = SheetLayout::Empty(&mine);
    // Empty copies the template it is pointed at, so editing the new sheet leaves the caller's
    // seven rows alone.
    own.Find("template")->Set("rows", JsonValue::Integer(2));
    EXPECT_EQ(ValueRules::N(mine, "rows"), 7);
}

JsonValue Tree(int sheets) {
    JsonValue tree = JsonValue::MakeObject();
    JsonValue list = JsonValue::MakeArray();
    for (int i = 0; i < sheets; ++i) {
        list.Push(SheetOf(SheetLayout::Default()));
    }
    tree.Set("sheets", std::move(list));
    return tree;
}

TEST(CompositionTest, TheScopeIsTheSelectionOrTheCurrentSheet) {
    // The validator accepts everything, as these sheets hold no labels. They carry no ids either,
    // yet PageIds gives one for each.
    Composition c = Composition::FromTree(Tree(4), [](const JsonValue&) {});
    ASSERT_EQ(c.PageIds().size(), 4u);
    c.Activate(2);
    // With no pages selected, true means the current sheet and false means all sheets.
    EXPECT_EQ(c.Scope(true), std::vector<int32_t>{2});
    EXPECT_EQ(c.Scope(false), (std::vector<int32_t>{0, 1, 2, 3}));
    // An id that belongs to no sheet is dropped. Once pages are selected both scopes return them,
    // in sheet order and not in the order given, and the current sheet 2 is left out.
    c.SelectPages({c.PageIds()[3], c.PageIds()[1], "not a sheet"});
    EXPECT_EQ(c.SelectedPages().size(), 2u);
    EXPECT_EQ(c.Scope(true), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(c.Scope(false), (std::vector<int32_t>{1, 3}));
    // An index that is no sheet is ignored.
    c.Activate(4);
    EXPECT_EQ(c.ActiveIndex(), 2);
    // The value is a copy: changing it changes nothing of the composition's.
    JsonValue v = c.Value();
    v.Find("sheets")->Items().clear();
    EXPECT_EQ(c.Value().Find("sheets")->Size(), 4u);
    EXPECT_EQ(
        ErrorOf([] { Composition::FromTree(JsonValue::MakeObject(), [](const JsonValue&) {}); }),
        "INVALID_ARRAY: sheets");
}

}  // namespace
}  // namespace daduz
