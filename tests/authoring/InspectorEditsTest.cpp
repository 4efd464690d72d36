/*
 * Follows typed inspector text until it becomes a change in the label's JSON. InspectorNumbers
 * reads and shows numbers, InspectorEdits::Changes turns the differing rows into values in
 * millimetres and refuses bad ones, and Mutation packs those values into a function that edits a
 * tree. The range checks happen in Changes, so a refused value never gets as far as the tree. The
 * later tests run that function and look at which elements changed and how.
 */
#include "authoring/InspectorEdits.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "authoring/InspectorNumbers.h"
#include "core/json/JsonReader.h"

namespace daduz {
namespace {

// The returned pointers lead into the tree's own elements, so the tree must outlive them and its
// elements array must not be changed meanwhile.
std::vector<const JsonValue*> Pick(const JsonValue& tree, std::vector<size_t> indexes) {
    std::vector<const JsonValue*> out;
    for (size_t i : indexes) {
        out.push_back(&tree.Find("elements")->Items()[i]);
    }
    return out;
}

// Both the key and a numeric value must be there, since neither is checked. Tests for an absent
// key use Find and compare with nullptr.
double N(const JsonValue& tree, size_t element, std::string_view key) {
    return *tree.Find("elements")->Items()[element].Find(key)->ToDouble();
}

TEST(InspectorEditsTest, TypedNumbersReadByRussianRulesOnly) {
    struct Case {
        const char* text;
        bool reads;
        double value;
    } cases[] = {
        {"12,5", true, 12.5},  {"12.5", true, 12.5},   {" 7 ", true, 7},     {"-3,25", true, -3.25},
        {"+4", true, 4},       {"2,5e3", true, 2500},  {",5", true, 0.5},    {"-0", true, 0},
        {"", false, 0},        {"abc", false, 0},      {"1 2", false, 0},    {"1e999", false, 0},
        {"NaN", false, 0},     {"inf", false, 0},      {"∞", false, 0},      {"1,2,3", false, 0},
        {"0x10", false, 0},    {"1e", false, 0},       {"1 000", false, 0},  {"5мм", false, 0},
        {"1234567890123456789012345678901234567890", false, 0},
    };
    // The process locale must not matter.
    std::setlocale(LC_NUMERIC, "ru_RU.UTF-8");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Reads answers without throwing and has to agree with Parse on every row. Parse reports
        // the failure together with the field name it was given.
        EXPECT_EQ(InspectorNumbers::Reads(c.text), c.reads);
        if (c.reads) {
            EXPECT_DOUBLE_EQ(InspectorNumbers::Parse(c.text, "widthMM"), c.value);
        } else {
            try {
                InspectorNumbers::Parse(c.text, "widthMM");
                ADD_FAILURE() << "read";
            } catch (const PraloError& e) {
                EXPECT_EQ(e.Code(), "INVALID_NUMBER");
                EXPECT_EQ(e.Field(), "widthMM");
            }
        }
    }
    EXPECT_FALSE(InspectorNumbers::Reads(std::string(10000, '9')));
    std::setlocale(LC_NUMERIC, "C");
    // A negative zero is shown without its sign, and fractions are rounded to four places with a
    // decimal comma.
    EXPECT_EQ(InspectorNumbers::Show(-0.0), "0");
    EXPECT_EQ(InspectorNumbers::Show(2.28346), "2,2835");
}

TEST(InspectorEditsTest, ChangesConvertUnitsAndRefuseBadSizes) {
    JsonValue tree = JsonReader::Parse(
        R"({"daduz":{},"elements":[{"id":"r","kind":"rectangle","xMM":0,"yMM":0,"widthMM":5,"heightMM":5},
            {"id":"l","kind":"line","xMM":0,"yMM":0,"widthMM":5,"heightMM":0}]})");
    // The same edit can be fine for one selection and refused for another, so the tests keep a
    // rectangle and a line at hand.
    auto rect = Pick(tree, {0});
    auto line = Pick(tree, {1});
    // A row gives the key, the typed text and the text shown before, with an optional flag for
    // visibility. The second string is what decides whether the row changed.
    auto changes = InspectorEdits::Changes({{"object.widthMM", "12,5", "5"}}, "mm", rect);
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_DOUBLE_EQ(*changes[0].Value.ToDouble(), 12.5);
    // Values leave Changes in millimetres whatever the unit: 2,5 cm becomes 25.
    EXPECT_DOUBLE_EQ(*InspectorEdits::Changes({{"object.xMM", "2,5", ""}}, "cm", rect)[0].Value.ToDouble(), 25);
    // Unchanged or hidden rows are not part of the edit.
    EXPECT_TRUE(InspectorEdits::Changes({{"object.widthMM", "5", "5"}}, "mm", rect).empty());
    EXPECT_TRUE(InspectorEdits::Changes({{"object.widthMM", "7", "5", false}}, "mm", rect).empty());
    EXPECT_EQ(InspectorEdits::Changes({{"daduz.name", "Новая", "Старая"}}, "mm", rect)[0].Value.AsString(),
              "Новая");
    // The upper bound of the label's width is included; 1000 passes here, while 40 in, which is
    // 1016 mm, is refused in the table below.
    EXPECT_DOUBLE_EQ(*InspectorEdits::Changes({{"daduz.widthMM", "1000", "5"}}, "mm", rect)[0].Value.ToDouble(),
                     1000);

    struct Refusal {
        const char* key;
        const char* text;
        const char* units;
        bool lineSelected;
        const char* expect;  // error code, or message text
    } refusals[] = {
        {"object.widthMM", "1 2", "mm", false, "INVALID_NUMBER"},
        {"object.widthMM", "10000,0001", "mm", false, "Положение и размер объекта: не больше 10 000 мм."},
        {"object.xMM", "-10001", "mm", false, "Положение и размер объекта: не больше 10 000 мм."},
        {"object.xMM", "393,8", "in", false, "Положение и размер объекта: не больше 10 000 мм."},
        {"object.widthMM", "2,5e3", "in", false, "Положение и размер объекта: не больше 10 000 мм."},
        {"daduz.widthMM", "1e307", "in", false, "INVALID_NUMBER"},  // overflows as millimetres
        {"object.widthMM", "0", "mm", false, "EMPTY_GEOMETRY"},
        {"object.heightMM", "-0", "mm", false, "EMPTY_GEOMETRY"},
        {"object.heightMM", "0,05", "mm", true, "EMPTY_GEOMETRY"},
        // The label's own sizes are named in their ranges, not as a faulty label file.
        {"daduz.widthMM", "-5", "mm", false, "Ширина этикетки: больше 0 и не больше 1000 мм."},
        {"daduz.heightMM", "0", "mm", false, "Высота этикетки: больше 0 и не больше 1000 мм."},
        {"daduz.widthMM", "40", "in", false, "Ширина этикетки: больше 0 и не больше 1000 мм."},
        {"daduz.columns", "0", "mm", false, "Колонок на листе: целое число не меньше 1."},
        {"daduz.rows", "1,5", "mm", false, "Рядов на листе: целое число не меньше 1."},
        {"daduz.marginTopMM", "-1", "mm", false, "Поле сверху: от 0 до 1000 мм."},
        {"daduz.cornerRadiusMM", "1001", "mm", false, "Скругление углов: от 0 до 1000 мм."},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(std::string(r.key) + " " + r.text + " " + r.units);
        try {
            InspectorEdits::Changes({{r.key, r.text, "5"}}, r.units, r.lineSelected ? line : rect);
            ADD_FAILURE() << "accepted";
        } catch (const PraloError& e) {
            EXPECT_EQ(e.Code(), r.expect);
        } catch (const InvalidDataError& e) {
            EXPECT_STREQ(e.what(), r.expect);
        }
    }
    // This is the zero width from the table again, caught by its narrower type.
    // InspectorFieldProblem is also a PraloError, and adds the key of the row at fault and a note
    // to show beside it.
    try {
        InspectorEdits::Changes({{"object.widthMM", "0", "5"}}, "mm", rect);
    } catch (const InspectorFieldProblem& p) {
        EXPECT_EQ(p.Key(), "object.widthMM");
        EXPECT_EQ(p.Note(), "Ширина должна быть не меньше 0,1 мм");
    }
    try {
        InspectorEdits::Changes({{"object.heightMM", "0,05", "5"}}, "mm", line);
    } catch (const InspectorFieldProblem& p) {
        EXPECT_EQ(p.Note(), "Высота линии должна быть 0 или не меньше 0,1 мм");
    }
    // A line may have no extent in one direction, so zero is accepted for its width where a
    // rectangle is refused. Values between 0 and 0,1 mm are still too small for it.
    EXPECT_EQ(*InspectorEdits::Changes({{"object.widthMM", "0", "5"}}, "mm", line)[0].Value.ToDouble(), 0);
}

TEST(InspectorEditsTest, GroupXMovesTheBoundingBoxKeepingRelativePositions) {
    JsonValue tree = JsonReader::Parse(
        R"({"daduz":{"widthMM":100,"heightMM":100},"elements":[
            {"id":"a","kind":"rectangle","xMM":10,"yMM":10,"widthMM":5,"heightMM":5},
            {"id":"b","kind":"rectangle","xMM":20,"yMM":30,"widthMM":5,"heightMM":5},
            {"id":"c","kind":"oval","xMM":15,"yMM":5,"widthMM":10,"heightMM":10}]})");
    auto eligible = Pick(tree, {0, 1, 2});
    // The X of several objects is the left edge of their common box, here the smallest of 10, 20
    // and 15. Typing 40 therefore shifts all three by 30, to 40, 50 and 45, and leaves Y alone.
    auto edit = InspectorEdits::Mutation(InspectorEdits::Changes({{"object.xMM", "40", "10"}}, "mm", eligible),
                                         eligible);
    // The edit runs on a copy while the eligible pointers still lead into the first tree, so the
    // function has to find its elements in the tree it is given.
    JsonValue after = tree;
    edit(after);
    EXPECT_DOUBLE_EQ(N(after, 0, "xMM"), 40);
    EXPECT_DOUBLE_EQ(N(after, 1, "xMM"), 50);
    EXPECT_DOUBLE_EQ(N(after, 2, "xMM"), 45);
    EXPECT_DOUBLE_EQ(N(after, 1, "yMM"), 30);
}

TEST(InspectorEditsTest, PropertiesReachTheKindsThatCarryThem) {
    JsonValue tree = JsonReader::Parse(
        R"({"daduz":{"widthMM":58,"heightMM":40},"elements":[
            {"id":"t","kind":"text","xMM":1,"yMM":1,"widthMM":20,"heightMM":5,"text":"x","fontSizePt":8},
            {"id":"b","kind":"code128","xMM":1,"yMM":10,"widthMM":30,"heightMM":10,"barcodeValue":"123",
             "barcodeCaptionFontAuto":true},
            {"id":"r","kind":"rectangle","xMM":1,"yMM":25,"widthMM":10,"heightMM":10,"cornerTopLeftMM":0},
            {"id":"u","kind":"rectangle","xMM":1,"yMM":25,"widthMM":10,"heightMM":10,"cornerRadiiLinked":false}]})");
    auto all = Pick(tree, {0, 1, 2, 3});
    JsonValue after = tree;
    // Two rows are applied to four elements at once, and each element takes just the properties
    // its kind carries. Objects without the property must not gain the key, which the nullptr
    // checks below make sure of.
    InspectorEdits::Mutation(
        InspectorEdits::Changes({{"object.fontSizePt", "11", ""}, {"object.cornerTopLeftMM", "2", ""}}, "mm", all),
        all)(after);
    EXPECT_DOUBLE_EQ(N(after, 0, "fontSizePt"), 11);
    // The barcode had no font size and used an automatic caption font. A typed size is added to it
    // and turns the automatic choice off, or the size would have no effect.
    EXPECT_DOUBLE_EQ(N(after, 1, "fontSizePt"), 11);
    EXPECT_FALSE(after.Find("elements")->Items()[1].Find("barcodeCaptionFontAuto")->AsBool());
    EXPECT_EQ(after.Find("elements")->Items()[2].Find("fontSizePt"), nullptr);
    // Without the linked flag the corners count as linked, so one typed corner sets all four. The
    // last rectangle has the flag set to false and gets the typed corner alone.
    for (const char* corner : {"cornerTopLeftMM", "cornerTopRightMM", "cornerBottomRightMM", "cornerBottomLeftMM"}) {
        EXPECT_DOUBLE_EQ(N(after, 2, corner), 2) << corner;
    }
    EXPECT_DOUBLE_EQ(N(after, 3, "cornerTopLeftMM"), 2);
    EXPECT_EQ(after.Find("elements")->Items()[3].Find("cornerTopRightMM"), nullptr);
    EXPECT_EQ(after.Find("elements")->Items()[0].Find("cornerTopLeftMM"), nullptr);
}

TEST(InspectorEditsTest, RoundLabelsKeepWidthAndHeightEqual) {
    struct Case {
        const char* shape;
        const char* key;
        double width, height;
    } cases[] = {
        {"circle", "daduz.widthMM", 30, 30},
        {"circle", "daduz.heightMM", 25, 25},
        {"ellipse", "daduz.widthMM", 30, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shape) + c.key);
        JsonValue tree = JsonReader::Parse(std::string(R"({"daduz":{"widthMM":58,"heightMM":40,"shape":")") +
                                           c.shape + R"("},"elements":[]})");
        std::string text = std::string(c.key) == "daduz.widthMM" ? "30" : "25";
        // The selection is empty because these keys belong to the label itself and not to an
        // element.
        InspectorEdits::Mutation(InspectorEdits::Changes({{c.key, text, "58"}}, "mm", {}), {})(tree);
        EXPECT_DOUBLE_EQ(*tree.Find("daduz")->Find("widthMM")->ToDouble(), c.width);
        EXPECT_DOUBLE_EQ(*tree.Find("daduz")->Find("heightMM")->ToDouble(), c.height);
    }
}

}  // namespace
}  // namespace daduz
