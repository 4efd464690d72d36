/*
 * Drives the template form's logic without a window: Load turns a record into the texts and
 * toggles a user would see, a test edits them, and Read turns them into a draft record or throws a
 * message. The unit given to Load must also be given to Read, since a field counts as untouched
 * when its text is the one Load showed. Signature condenses the same inputs into a text that tells
 * a changed form from an unchanged one.
 */
#include <gtest/gtest.h>

#include "TemplatesTestSupport.h"
#include "core/json/ValueRules.h"
#include "templates/TemplateDraft.h"

namespace daduz::test {
namespace {

using D = TemplateDraft;

// Returns a reference into the inputs, so assigning to it acts as typing in that field. A misspelt
// key throws and fails the test instead of leaving the form unchanged.
std::string& TextOf(D::Inputs& in, const std::string& key) {
    for (auto& [k, text] : in.Texts)
        if (k == key)
            return text;
    throw std::logic_error("no field " + key);
}

double Read(const JsonValue& record, const D::Inputs& in, double unit, const std::string& key) {
    return ValueRules::N(*D::Read(&record, in, unit, false).Find("sheet"), key);
}

TEST_F(TemplatesTest, LengthsShowInTheUnitAndKeepTheirExactMillimetresUntilTouched) {
    JsonValue record = OwnSheet();
    record.Find("sheet")->Set("marginLeftMM", JsonValue::Number(12.345678));
    const double cm = D::Unit("cm");
    D::Inputs in = D::Load(record, cm, false);
    EXPECT_EQ(TextOf(in, "pageWidthMM"), "21");
    // 12.345678 mm is 1.2345678 cm, shown with four decimals. Read still gives the stored
    // 12.345678, not the 12.346 that the text stands for.
    EXPECT_EQ(TextOf(in, "marginLeftMM"), "1,2346");
    EXPECT_EQ(TextOf(in, "columns"), "3");
    EXPECT_EQ(Read(record, in, cm, "pageWidthMM"), 210);
    EXPECT_EQ(Read(record, in, cm, "marginLeftMM"), 12.345678);
    TextOf(in, "pageWidthMM") = "21,0";
    EXPECT_EQ(Read(record, in, cm, "pageWidthMM"), 210);
    // Outer spaces are dropped and a point works like a comma: 1.2 × 10 = 12 mm.
    TextOf(in, "marginLeftMM") = " 1.2 ";
    EXPECT_EQ(Read(record, in, cm, "marginLeftMM"), 12);

    // Inches: 100 mm does not come back from "3,937", so it stays exact while untouched.
    JsonValue wide = OwnSheet();
    wide.Find("sheet")->Set("cellWidthMM", JsonValue::Integer(100));
    // Two columns of 100 mm and two margins of 5 mm make 210 mm, exactly the page width; three
    // such columns would not fit and Read would refuse the grid.
    wide.Find("sheet")->Set("columns", JsonValue::Integer(2));
    wide.Find("sheet")->Set("marginLeftMM", JsonValue::Integer(5));
    wide.Find("sheet")->Set("marginRightMM", JsonValue::Integer(5));
    D::Inputs inches = D::Load(wide, 25.4, false);
    EXPECT_EQ(TextOf(inches, "cellWidthMM"), "3,937");
    EXPECT_EQ(Read(wide, inches, 25.4, "cellWidthMM"), 100);
    // Retyping the shown text counts as untouched, so the exact 100 survives. The same number with
    // one more zero is a different text and is converted: 3.937 × 25.4 = 99.9998.
    TextOf(inches, "cellWidthMM") = "3,937";
    EXPECT_EQ(Read(wide, inches, 25.4, "cellWidthMM"), 100);
    TextOf(inches, "cellWidthMM") = "3,9370";
    EXPECT_NEAR(Read(wide, inches, 25.4, "cellWidthMM"), 99.9998, 1e-9);

    EXPECT_EQ(D::UnitCaption("cm"), "см");
    EXPECT_EQ(D::UnitCaption("in"), "дюйм");
    EXPECT_EQ(D::UnitCaption("pt"), "мм");
}

TEST_F(TemplatesTest, TypedValuesAreCheckedInFormOrderWithTheirMessages) {
    const JsonValue record = OwnSheet();
    struct Case {
        const char* key;
        std::string text;
        std::string error;
    };
    // 1e309 overflows a double and is refused as a number, while 200 nines are a finite double and
    // fail at the range rule instead. A space between digits is refused although outer ones are
    // dropped. 1e1 is read as 10 mm, so the complaint is about the grid, whose cells alone take 3
    // × 58 = 174 mm.
    const std::vector<Case> cases{
        {"columns", "3,5", "Введите целое количество"},
        {"marginLeftMM", "abc", "Введите корректное число: Слева"},
        {"pageWidthMM", "1e309", "Введите корректное число: Ширина"},
        {"pageWidthMM", "NaN", "Введите корректное число: Ширина"},
        {"pageWidthMM", "1 000", "Введите корректное число: Ширина"},
        {"pageWidthMM", "-0", "Размер должен быть положительным"},
        {"pageWidthMM", "10000,5", "Недопустимый параметр листа: pageWidthMM"},
        {"pageWidthMM", std::string(200, '9'), "Недопустимый параметр листа: pageWidthMM"},
        {"pageWidthMM", "100", "Сетка не помещается на листе"},
        {"rows", "0", "Лист: требуется 1–10000 ячеек"},
        {"pageWidthMM", "1e1", "Сетка не помещается на листе"},
        {"marginLeftMM", "12,5", "no error"},
        {"marginLeftMM", "0", "no error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.text.substr(0, 20));
        D::Inputs in = D::Load(record, 1, false);
        TextOf(in, c.key) = c.text;
        EXPECT_EQ(ErrorOf([&] { D::Read(&record, in, 1, false); }), c.error);
    }
    D::Inputs in = D::Load(record, 1, false);
    in.Name = "   ";
    EXPECT_EQ(ErrorOf([&] { D::Read(&record, in, 1, false); }), "Введите название шаблона");
    // The name is still blank here, so this also shows that a missing record is reported before a
    // missing name.
    EXPECT_EQ(ErrorOf([&] { D::Read(nullptr, in, 1, false); }), "Выберите шаблон");

    // The marks the fields show as the user types.
    struct Mark {
        const char* key;
        const char* text;
        bool marked;
    };
    // Margins and gaps may be 0, page sizes and counts may not. A fraction in a count stays
    // unmarked while typing; Read is what refuses it.
    for (const Mark& m : std::vector<Mark>{{"marginLeftMM", "0", false}, {"horizontalGapMM", "0", false},
                                           {"pageWidthMM", "0", true}, {"columns", "0", true},
                                           {"cellWidthMM", "-1", true}, {"marginTopMM", "x", true},
                                           {"rows", "2,5", false}, {"pageWidthMM", "1e309", true}})
        EXPECT_EQ(D::Marked(m.key, m.text), m.marked) << m.key << " " << m.text;
}

TEST_F(TemplatesTest, TheDraftCarriesItsNameCentringAndTheCellLabel) {
    const JsonValue record = OwnSheet();
    D::Inputs in = D::Load(record, 1, false);
    in.Name = "  Склад  ";
    in.Toggles["automaticallyCentersGrid"] = true;
    TextOf(in, "columns") = "2";
    const JsonValue draft = D::Read(&record, in, 1, false);
    const JsonValue& sheet = *draft.Find("sheet");
    EXPECT_EQ(ValueRules::S(draft, "name"), "Склад");
    EXPECT_EQ(ValueRules::S(sheet, "name"), "Склад");
    // Centring replaces the margin the record had: (210 − 116) / 2 = 47 mm, which CentredMargins
    // writes as 4,7 at 10 mm a unit.
    EXPECT_EQ(ValueRules::N(sheet, "marginLeftMM"), (210 - 2 * 58) / 2.0);
    EXPECT_TRUE(sheet.Find("automaticallyCentersGrid")->AsBool());
    EXPECT_EQ(*draft.Find("document")->Find("daduz"), SheetTemplates::SheetDaduz(sheet));
    const auto margins = D::CentredMargins(draft, 10);
    ASSERT_EQ(margins.size(), 4u);
    EXPECT_EQ(margins[0], (std::pair<std::string, std::string>{"marginLeftMM", "4,7"}));

    // A grid larger than the page cannot be centred.
    TextOf(in, "columns") = "4";
    // 4 × 58 = 232 mm is wider than the 210 mm page, so each side margin would be −11 mm.
    EXPECT_EQ(ErrorOf([&] { D::Read(&record, in, 1, false); }), "Невозможно центрировать сетку");

    // A built-in record is the record itself once its document passes.
    JsonValue builtin = record;
    builtin.Set("builtin", JsonValue::Bool(true));
    EXPECT_EQ(D::Read(&builtin, D::Load(builtin, 1, true), 1, true), builtin);
}

TEST_F(TemplatesTest, TheSignatureComesBackWhenAChangeIsUndone) {
    const JsonValue record = OwnSheet();
    D::Inputs in = D::Load(record, 10, false);
    const std::string clean = D::Signature(&record, in);
    TextOf(in, "pageWidthMM") = "22";
    EXPECT_NE(D::Signature(&record, in), clean);
    TextOf(in, "pageWidthMM") = "21";
    EXPECT_EQ(D::Signature(&record, in), clean);
    in.Toggles["automaticallyCentersGrid"] = true;
    EXPECT_NE(D::Signature(&record, in), clean);
    in.Toggles["automaticallyCentersGrid"] = false;
    in.Name = "Другое";
    EXPECT_NE(D::Signature(&record, in), clean);
    EXPECT_NE(clean.find("roundedRectangle"), std::string::npos) << clean;
}

}  // namespace
}  // namespace daduz::test
