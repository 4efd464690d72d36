/*
 * Pins down which colour edits go to the working colours kept for new shapes and which go to
 * elements already in a document. Targets picks elements as borrowed pointers, and their ids then
 * go to Paint along with a separate copy of the document, so the original stays available for
 * comparison. New shapes take another path: Set stores a colour and ApplyTo writes it into an
 * element of a fitting kind.
 */
#include "authoring/WorkingColors.h"

#include <gtest/gtest.h>

#include "core/json/JsonReader.h"

namespace daduz {
namespace {

const JsonValue kRed = JsonReader::Parse(R"({"r": 1, "g": 0, "b": 0, "a": 1})");

JsonValue Doc() {
    // The order matters, because the paint test reads items by position: 0 is qr, 1 is ean, 2 is
    // text and 3 is locked.
    return JsonReader::Parse(R"({"elements": [
        {"id": "qr", "kind": "qr", "barcodeTextColor": {"r": 0, "g": 0, "b": 0, "a": 1}},
        {"id": "ean", "kind": "ean13"},
        {"id": "text", "kind": "text", "foreground": {"r": 0, "g": 0, "b": 1, "a": 1}},
        {"id": "locked", "kind": "text", "locked": true},
        {"id": "hidden", "kind": "rectangle", "hidden": true},
        {"id": "box", "kind": "rectangle"}]})");
}

std::vector<std::string> Ids(const std::vector<const JsonValue*>& elements) {
    std::vector<std::string> ids;
    for (const JsonValue* e : elements) {
        ids.push_back(e->Find("id")->AsString());
    }
    return ids;
}

std::vector<const JsonValue*> All(const JsonValue& doc) {
    std::vector<const JsonValue*> out;
    // The pointers refer into doc, so doc must outlive the result and keep its element list
    // unchanged.
    for (const JsonValue& e : doc.Find("elements")->Items()) {
        out.push_back(&e);
    }
    return out;
}

TEST(WorkingColors, EditsGoToTheWorkingColoursOnlyForShapesWithoutASelectionOrWithAShapeTool) {
    struct Case {
        const char* field;
        bool open, selected;
        const char* tool;
        bool working;
    };
    // With a selection, a shape tool such as "line" keeps the edit on the working colours, while
    // "text" or no tool sends it elsewhere. The text colour stays out even with a shape tool and
    // no selection.
    const Case cases[] = {
        {"fill", true, false, "", true},
        {"stroke", true, true, "rectangle", true},
        {"fill", true, true, "line", true},
        {"fill", true, true, "text", false},
        {"fill", true, true, "", false},
        {"fill", false, false, "", false},
        {"text.foreground", true, false, "rectangle", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WorkingColors::Uses(c.field, c.open, c.selected, c.tool), c.working)
            << c.field << " " << c.selected << " " << c.tool;
    }
}

TEST(WorkingColors, TextColourReachesLinearBarcodesAndTextsButNoMatrixCodesOrLockedElements) {
    const JsonValue doc = Doc();
    const auto text = WorkingColors::Targets(All(doc), "text.foreground");
    EXPECT_EQ(Ids(text), (std::vector<std::string>{"ean", "text"}));
    EXPECT_EQ(WorkingColors::Property(*text[0], "text.foreground"), "barcodeTextColor");
    EXPECT_EQ(WorkingColors::Property(*text[1], "text.foreground"), "foreground");
    EXPECT_EQ(Ids(WorkingColors::Targets(All(doc), "fill")), (std::vector<std::string>{"box"}));
    // The first target's own colour, else its foreground, else black.
    EXPECT_EQ(WorkingColors::Initial(*text[1], "text.foreground"), *text[1]->Find("foreground"));
    // The ean element has neither barcodeTextColor nor foreground, so this reaches the black
    // fallback.
    EXPECT_EQ(WorkingColors::Initial(*text[0], "text.foreground"),
              JsonReader::Parse(R"({"r": 0, "g": 0, "b": 0, "a": 1})"));

    JsonValue edited = doc;
    WorkingColors::Paint(edited, Ids(text), "text.foreground", kRed);
    const auto& items = edited.Find("elements")->Items();
    EXPECT_EQ(*items[1].Find("barcodeTextColor"), kRed);
    // Painting a barcode must not leave a second, unused text colour beside barcodeTextColor.
    EXPECT_EQ(items[1].Find("foreground"), nullptr);
    EXPECT_EQ(*items[2].Find("foreground"), kRed);
    EXPECT_EQ(items[0], doc.Find("elements")->Items()[0]);
    EXPECT_EQ(items[3], doc.Find("elements")->Items()[3]);
}

TEST(WorkingColors, NewShapesTakeTheWorkingColoursAndOthersStayAsDrawn) {
    WorkingColors working;
    EXPECT_EQ(working.Revision(), 0u);
    working.Set("fill", kRed);
    EXPECT_EQ(working.Revision(), 1u);
    EXPECT_EQ(working.Working("fill"), kRed);

    JsonValue rect = JsonReader::Parse(R"({"kind": "rectangle", "fillEnabled": false})");
    working.ApplyTo(rect);
    EXPECT_EQ(*rect.Find("fill"), kRed);
    // Find is dereferenced, so the key must still be there: the false is replaced by null, not
    // removed.
    EXPECT_TRUE(rect.Find("fillEnabled")->IsNull());
    EXPECT_EQ(*rect.Find("stroke"), working.Working("stroke"));

    JsonValue line = JsonReader::Parse(R"({"kind": "line"})");
    working.ApplyTo(line);
    // A line has no interior, so it gains a stroke and no fill key at all.
    EXPECT_EQ(line.Find("fill"), nullptr);
    EXPECT_NE(line.Find("stroke"), nullptr);

    JsonValue text = JsonReader::Parse(R"({"kind": "text"})");
    const JsonValue before = text;
    working.ApplyTo(text);
    EXPECT_EQ(text, before);
}

}  // namespace
}  // namespace daduz
