// The parameter rows' commit: typed texts in the user's unit, the 0–100 mm range, no-op
// commits, centring in the same undo step, template rules refused as a whole, and resets.
#include "sheetviews/SheetParameters.h"

#include <cmath>

#include "sheets/SheetLayout.h"
#include "sheetviews/SheetViewsTestSupport.h"

namespace daduz {
namespace {

using V = SheetParameters::Verdict;

// Decide has three answers: Change carries the new millimetres, Nothing means the text equals the
// stored value, and Redraw means the text is refused and the field should show the stored value
// again.
TEST(SheetParameters, CommitOfTypedTexts) {
    struct Case {
        std::string text;
        double stored;
        // The range applies after conversion: 10,1 at 10 mm per unit is 101 mm and refused, while
        // 1,5 is 15 mm and accepted.
        double mmPerUnit;
        V verdict;
        // Compared for Change alone; in the other rows it is a filler.
        double mm;
    } cases[] = {
        {"12,5", 18, 1, V::Change, 12.5},
        {"12.5", 18, 1, V::Change, 12.5},
        {"  7 ", 18, 1, V::Change, 7},
        {"1,5", 18, 10, V::Change, 15},      // centimetres
        {"1e1", 18, 1, V::Change, 10},
        {"+3", 18, 1, V::Change, 3},
        {"0,5", 0, 25.4, V::Change, 12.7},   // inches
        {"18", 18, 1, V::Nothing, 18},
        {"18,0000000001", 18, 1, V::Nothing, 18},
        {"-0", 0, 1, V::Nothing, 0},
        {"100", 18, 1, V::Change, 100},
        {"0", 18, 1, V::Change, 0},
        {"101", 18, 1, V::Redraw, 0},
        {"100,0001", 18, 1, V::Redraw, 0},
        {"10,1", 18, 10, V::Redraw, 0},      // 101 mm
        {"-1", 18, 1, V::Redraw, 0},
        {"abc", 18, 1, V::Redraw, 0},
        {"", 18, 1, V::Redraw, 0},
        {"1e309", 18, 1, V::Redraw, 0},
        {"NaN", 18, 1, V::Redraw, 0},
        {"Infinity", 18, 1, V::Redraw, 0},
        {"1 000", 18, 1, V::Redraw, 0},
        {"1,2,3", 18, 1, V::Redraw, 0},
        {"5мм", 18, 1, V::Redraw, 0},
        {"e5", 18, 1, V::Redraw, 0},
    };
    for (const Case& c : cases) {
        // The comparison with the stored value has a tolerance: 18,0000000001 is 1e-10 away from
        // 18 and counts as no change, so it makes no undo step.
        const auto got = SheetParameters::Decide(c.text, c.stored, c.mmPerUnit);
        EXPECT_EQ(got.Kind, c.verdict) << "'" << c.text << "'";
        if (c.verdict == V::Change) {
            EXPECT_NEAR(got.MM, c.mm, 1e-12) << c.text;
            // −0 equals 0 in the comparison above, so the sign bit needs its own check.
            EXPECT_FALSE(std::signbit(got.MM)) << c.text;
        }
    }
}

// Rounding comes before the sign and the trailing zeros are dropped: 0.00004 becomes 0, −0.0 loses
// its minus, and 1.23456 becomes 1,2346.
TEST(SheetParameters, NumbersShowWithACommaAndFourPlaces) {
    struct Case {
        double value;
        std::string text;
    } cases[] = {{1.5, "1,5"},   {15, "15"},       {-0.0, "0"},      {0.00004, "0"},
                 {2.54, "2,54"}, {1.23456, "1,2346"}, {100, "100"}, {-3.25, "-3,25"}};
    for (const Case& c : cases) {
        EXPECT_EQ(SheetParameters::Text(c.value), c.text) << c.value;
    }
    EXPECT_EQ(SheetParameters::UnitCaption("cm"), "см");
    EXPECT_EQ(SheetParameters::UnitCaption("in"), "дюйм");
    EXPECT_EQ(SheetParameters::UnitCaption("mm"), "мм");
    // An unknown unit is captioned as millimetres.
    EXPECT_EQ(SheetParameters::UnitCaption("furlong"), "мм");
}

// The starting grid is 3 × 58 = 174 mm wide with no gap, on a page of 210. Centred, it leaves (210
// − 174) / 2 = 18 on each side, which replaces the 12.5 typed first.
TEST(SheetParameters, ChangeIsOneUndoStepAndCentresWhenAsked) {
    Composition c(test::kValidator);
    SheetParameters::Change(c, [](JsonValue& t) {
        t.Set("marginLeftMM", JsonValue::Number(12.5));
    });
    EXPECT_EQ(SheetParameters::Stored(c, "marginLeftMM"), 12.5);
    EXPECT_EQ(c.UndoCount(), 1u);

    // Switching centring on centres the grid in the same step.
    SheetParameters::Change(c, [](JsonValue& t) {
        t.Set("automaticallyCentersGrid", JsonValue::Bool(true));
    });
    EXPECT_EQ(c.UndoCount(), 2u);
    EXPECT_DOUBLE_EQ(SheetParameters::Stored(c, "marginLeftMM"), 18);
    EXPECT_DOUBLE_EQ(SheetParameters::Stored(c, "marginRightMM"), 18);

    // With centring on, a margin typed is centred away again; a gap moves the margins.
    SheetParameters::Change(c, [](JsonValue& t) {
        t.Set("horizontalGapMM", JsonValue::Number(2));
    });
    // Two gaps of 2 widen the grid to 178 mm, which leaves 32, or 16 on each side.
    EXPECT_DOUBLE_EQ(SheetParameters::Stored(c, "marginLeftMM"), 16);
    EXPECT_DOUBLE_EQ(SheetParameters::Stored(c, "marginRightMM"), 16);
    c.Undo(false);
    // One undo brings back the gap and both effects of centring, since they were made in a single
    // step.
    EXPECT_DOUBLE_EQ(SheetParameters::Stored(c, "horizontalGapMM"), 0);
    EXPECT_DOUBLE_EQ(SheetParameters::Stored(c, "marginLeftMM"), 18);
}

TEST(SheetParameters, ATemplateThatBreaksARuleChangesNothing) {
    Composition c(test::kValidator);
    // A snapshot from before the edit, to show that the refused change left no trace, not even in
    // part.
    const test::State before = test::StateOf(c);
    // 3 × 58 mm with 20 mm gaps no longer fit on 210 mm.
    const std::string error = test::ErrorOf([&] {
        SheetParameters::Change(c, [](JsonValue& t) {
            t.Set("horizontalGapMM", JsonValue::Number(20));
        });
    });
    // 3 × 58 + 2 × 20 = 214 mm, wider than the page even without margins.
    EXPECT_EQ(error, "Сетка не помещается на листе");
    EXPECT_TRUE(test::StateOf(c) == before);
}

TEST(SheetParameters, ResetsCopyFromTheLibraryTemplateOfTheSameId) {
    // Copied out while the temporary sheet still exists; a pointer kept from Find would dangle
    // after this statement.
    JsonValue current = *SheetLayout::Empty().Find("template");
    current.Set("marginLeftMM", JsonValue::Number(3));
    JsonValue record = JsonValue::MakeObject();
    record.Set("id", JsonValue::String("generic-58x40"));
    record.Set("sheet", *SheetLayout::Empty().Find("template"));
    // The copy keeps the record's own id and changes the id inside its sheet. Since it must not
    // match, the lookup has to go by the sheet's id and not by the record's.
    JsonValue other = record;
    other.Find("sheet")->Set("id", JsonValue::String("other"));
    // Each source has its own margin, so the result tells which was used: 1 for the wrong record,
    // 3 for the current template, 18 for the right record.
    other.Find("sheet")->Set("marginLeftMM", JsonValue::Number(1));
    // The wrong record comes first, so taking the first entry would give 1.
    EXPECT_EQ(ValueRules::N(SheetParameters::Baseline({other, record}, current), "marginLeftMM"),
              18);
    // No record of that id: the template itself, so a reset changes nothing.
    EXPECT_EQ(ValueRules::N(SheetParameters::Baseline({other}, current), "marginLeftMM"), 3);
}

}  // namespace
}  // namespace daduz
