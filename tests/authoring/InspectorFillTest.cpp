/*
 * Checks how InspectorFill::Fill turns a document tree, a list of picked elements and a display
 * unit into one state per inspector row: its text, caption, unit, placeholder and tooltip, and
 * whether it is shown and enabled. Make parses a small JSON document, Pick takes pointers to its
 * elements, Fill reads both, and State finds the row under test by key. The pointers lead into the
 * tree held by Doc, so that Doc must stay alive, with its element list unchanged, until Fill
 * returns. The last test covers InspectorFill::Same, which compares one key across several
 * elements.
 */
#include "authoring/InspectorFill.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json/JsonReader.h"

namespace daduz {
namespace {

// Returns a reference into the given vector, so the vector must outlive its use. A key with no row
// throws, which fails the test with that key in the message.
const InspectorFieldState& State(const std::vector<InspectorFieldState>& states, std::string_view key) {
    for (const InspectorFieldState& s : states) {
        if (s.Key == key) {
            return s;
        }
    }
    throw std::logic_error("no field " + std::string(key));
}

struct Doc {
    JsonValue tree;
    // Indexes count from 0 in document order and must lie inside the element list, as nothing here
    // checks them.
    std::vector<const JsonValue*> Pick(std::vector<size_t> indexes) const {
        std::vector<const JsonValue*> out;
        for (size_t i : indexes) {
            out.push_back(&tree.Find("elements")->Items()[i]);
        }
        return out;
    }
};

// Both arguments are raw JSON text: daduz is a complete object, elements is the inside of an
// array. An empty elements string therefore gives a document with an empty list and nothing to
// pick.
Doc Make(std::string_view daduz, std::string_view elements) {
    return {JsonReader::Parse("{\"id\":\"d1\",\"daduz\":" + std::string(daduz) +
                              ",\"elements\":[" + std::string(elements) + "]}")};
}

TEST(InspectorFillTest, WithoutADocumentEveryFieldIsEmptyAndDisabled) {
    auto states = InspectorFill::Fill({});
    ASSERT_EQ(states.size(), InspectorFill::Rows().size());
    for (const InspectorFieldState& s : states) {
        SCOPED_TRACE(s.Key);
        EXPECT_FALSE(s.Enabled);
        EXPECT_EQ(s.Text, "");
        // Barcode sizing rows are the exception: they are hidden when there is no document. The
        // prefix takes in the bar width and bar height rows; the fit, spacing and bottom offset
        // keys do not begin with it and are named separately.
        bool sizing = s.Key.starts_with("object.barcodeBar") || s.Key == "object.barcodeFitMM" ||
                      s.Key == "object.barcodeSpacing" || s.Key == "object.barcodeBottomOffsetMM";
        EXPECT_EQ(s.Shown, !sizing);
    }
    // With no element to read a linked flag from, the corner rows take their unlinked form:
    // separate rows, the first captioned as the top left corner.
    EXPECT_EQ(State(states, "object.cornerTopLeftMM").Caption, "Левый верхний");
    EXPECT_TRUE(State(states, "object.cornerBottomLeftMM").Shown);
}

// A missing cornerRadiiLinked counts as true. While linked, the top left row stands for the four
// corners under the general caption and the other three are hidden. Unlinked, it takes its own
// corner's caption and they appear. Its text comes from cornerTopLeftMM either way.
TEST(InspectorFillTest, CornerRowsFollowTheLinkedFlag) {
    struct Case {
        const char* extra;
        bool othersShown;
        const char* caption;
    } cases[] = {
        {"", false, "Скругление"},
        {",\"cornerRadiiLinked\":true", false, "Скругление"},
        {",\"cornerRadiiLinked\":false", true, "Левый верхний"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        Doc d = Make("{\"widthMM\":58,\"heightMM\":40}",
                     std::string("{\"id\":\"r\",\"kind\":\"rectangle\",\"xMM\":1,\"yMM\":2,\"widthMM\":10,"
                                 "\"heightMM\":5,\"cornerTopLeftMM\":1.5") + c.extra + "}");
        auto states = InspectorFill::Fill({&d.tree, d.Pick({0})});
        EXPECT_EQ(State(states, "object.cornerTopLeftMM").Caption, c.caption);
        EXPECT_EQ(State(states, "object.cornerTopLeftMM").Text, "1,5");
        for (const char* key : {"object.cornerTopRightMM", "object.cornerBottomRightMM",
                                "object.cornerBottomLeftMM"}) {
            EXPECT_EQ(State(states, key).Shown, c.othersShown) << key;
        }
    }
}

TEST(InspectorFillTest, MixedValuesAndTheBoundingBoxOfSeveralElements) {
    Doc d = Make("{\"widthMM\":58,\"heightMM\":40}",
                 "{\"id\":\"a\",\"kind\":\"text\",\"xMM\":2,\"yMM\":3,\"widthMM\":10,\"heightMM\":5,\"fontSizePt\":8},"
                 "{\"id\":\"b\",\"kind\":\"text\",\"xMM\":20,\"yMM\":1,\"widthMM\":5,\"heightMM\":20,\"fontSizePt\":12},"
                 "{\"id\":\"c\",\"kind\":\"text\",\"xMM\":4,\"yMM\":10,\"widthMM\":4.25,\"heightMM\":4,\"fontSizePt\":12}");
    // The frames span x 2 to 12, 20 to 25 and 4 to 8.25, and y 3 to 8, 1 to 21 and 10 to 14. Their
    // union starts at 2 and 1 and measures 25 - 2 = 23 by 21 - 1 = 20.
    auto three = InspectorFill::Fill({&d.tree, d.Pick({0, 1, 2})});
    // The sizes 8, 12 and 12 differ, so no single number can stand in the field; the placeholder
    // tells this apart from a value that is missing.
    EXPECT_EQ(State(three, "object.fontSizePt").Text, "");
    EXPECT_EQ(State(three, "object.fontSizePt").Placeholder, "Разные значения");
    EXPECT_EQ(State(three, "object.xMM").Text, "2");
    EXPECT_EQ(State(three, "object.yMM").Text, "1");
    EXPECT_EQ(State(three, "object.widthMM").Text, "23");
    EXPECT_EQ(State(three, "object.heightMM").Text, "20");
    // The widths 10, 5 and 4.25 differ as well, but the row shows the one width of the union and
    // so carries no mixed placeholder.
    EXPECT_EQ(State(three, "object.widthMM").Placeholder, "");

    auto same = InspectorFill::Fill({&d.tree, d.Pick({1, 2})});
    EXPECT_EQ(State(same, "object.fontSizePt").Text, "12");
    EXPECT_FALSE(State(same, "object.fontSizePt").Mixed);
}

TEST(InspectorFillTest, LengthsShowInTheDisplayUnitWithADecimalComma) {
    // The tree holds millimetres whatever the display unit: 58 / 10 = 5.8 cm, and 58 / 25.4 =
    // 2.28346, shown to four places. The name contains "1.5" to catch a comma swap applied to
    // plain text.
    Doc d = Make("{\"widthMM\":58,\"heightMM\":40,\"name\":\"Коробка 1.5\"}", "");
    struct Case {
        const char* units;
        const char* width;
        const char* unit;
    } cases[] = {{"mm", "58", "мм"}, {"cm", "5,8", "см"}, {"in", "2,2835", "дюйм"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.units);
        auto states = InspectorFill::Fill({&d.tree, {}, c.units});
        EXPECT_EQ(State(states, "daduz.widthMM").Text, c.width);
        EXPECT_EQ(State(states, "daduz.widthMM").Unit, c.unit);
        EXPECT_EQ(State(states, "daduz.name").Text, "Коробка 1.5");  // the name keeps its point
        // Rotation is an angle, so its unit does not follow the length unit.
        EXPECT_EQ(State(states, "object.rotation").Unit, "°");
    }
}

TEST(InspectorFillTest, LockedOnlySelectionLeavesObjectFieldsEmpty) {
    // Locked elements are not eligible: the caller passes none.
    Doc d = Make("{\"widthMM\":58,\"heightMM\":40}", "");
    auto states = InspectorFill::Fill({&d.tree, {}});
    for (const InspectorFieldState& s : states) {
        if (s.Key.starts_with("object.")) {
            EXPECT_FALSE(s.Enabled) << s.Key;
            EXPECT_EQ(s.Text, "") << s.Key;
        }
    }
    // Document rows read the tree and not the selection, so they stay enabled while the object
    // rows are off.
    EXPECT_TRUE(State(states, "daduz.widthMM").Enabled);
}

// barcodeUseCustomSize reveals the sizing rows, but the kind of code decides which of them can be
// edited. For a QR code the bar width stays editable, while bar height and spacing are shown
// disabled, with a tooltip that gives the reason.
TEST(InspectorFillTest, BarcodeSizingRowsOfTwoDimensionalCodes) {
    Doc on = Make("{\"widthMM\":58,\"heightMM\":40}",
                  "{\"id\":\"q\",\"kind\":\"qr\",\"xMM\":1,\"yMM\":1,\"widthMM\":20,\"heightMM\":20,"
                  "\"barcodeUseCustomSize\":true}");
    auto states = InspectorFill::Fill({&on.tree, on.Pick({0})});
    const auto& height = State(states, "object.barcodeBarHeightMM");
    EXPECT_TRUE(height.Shown);
    EXPECT_FALSE(height.Enabled);
    EXPECT_EQ(height.Tooltip, "Для этого вида кода высота задаётся рамкой");
    // The frame is 20 mm high, so 0.75 × 20 = 15; a disabled row still carries its text.
    EXPECT_EQ(height.Text, "15");  // 0.75 × the frame height when unset
    EXPECT_EQ(State(states, "object.barcodeBarWidthMM").Text, "0,33");
    EXPECT_TRUE(State(states, "object.barcodeBarWidthMM").Enabled);
    EXPECT_FALSE(State(states, "object.barcodeSpacing").Enabled);
    EXPECT_EQ(State(states, "object.barcodeSpacing").Tooltip, "Не применяется к этому формату");

    Doc off = Make("{\"widthMM\":58,\"heightMM\":40}",
                   "{\"id\":\"q\",\"kind\":\"qr\",\"xMM\":1,\"yMM\":1,\"widthMM\":20,\"heightMM\":20}");
    for (const auto& s : InspectorFill::Fill({&off.tree, off.Pick({0})})) {
        if (s.Key.starts_with("object.barcode")) {
            EXPECT_FALSE(s.Shown) << s.Key;
        }
    }
}

TEST(InspectorFillTest, LabelCornerRadiusOnlyForRoundedRectangles) {
    // A label without a shape is treated like a rounded rectangle, so its radius stays editable.
    for (auto [shape, enabled] : std::vector<std::pair<std::string, bool>>{
             {"", true}, {",\"shape\":\"roundedRectangle\"", true}, {",\"shape\":\"ellipse\"", false},
             {",\"shape\":\"circle\"", false}}) {
        Doc d = Make("{\"widthMM\":58,\"heightMM\":40" + shape + "}", "");
        // The vector from Fill is a temporary that lives until the end of the full expression.
        // Enabled must be read here; keeping State's reference for later would leave it dangling.
        EXPECT_EQ(State(InspectorFill::Fill({&d.tree, {}}), "daduz.cornerRadiusMM").Enabled, enabled)
            << shape;
    }
}

TEST(InspectorFillTest, SameComparesMissingAndPresentValuesDeeply) {
    JsonValue a = JsonReader::Parse(R"({"fill":{"r":1,"g":0}})");
    JsonValue b = JsonReader::Parse(R"({"fill":{"r":1,"g":0}})");
    JsonValue c = JsonReader::Parse(R"({})");
    // An empty list gives false. a and b are parsed separately, so their match is by content, down
    // into the nested object. A key missing on both sides counts as equal, on one side as
    // different.
    EXPECT_FALSE(InspectorFill::Same({}, "fill"));
    EXPECT_TRUE(InspectorFill::Same({&a, &b}, "fill"));
    EXPECT_FALSE(InspectorFill::Same({&a, &c}, "fill"));
    EXPECT_TRUE(InspectorFill::Same({&c, &c}, "fill"));
}

}  // namespace
}  // namespace daduz
