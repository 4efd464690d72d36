// Taking one field off one element: what the slot keeps, when the field leaves the label,
// and that a marking code never stays behind in the design.
#include <gtest/gtest.h>

#include "codes/FieldNumbering.h"
#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/document/DocumentFields.h"
#include "core/json/Json.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "datapanel/FieldUnbinding.h"

namespace daduz {
namespace {

constexpr const char* kLabel = R"({"id":"d","elements":[
  {"id":"t1","kind":"text","text":" Цена: {Цена} "},
  {"id":"t2","kind":"text","text":"{Цена}"},
  {"id":"t3","kind":"text","text":"{Дата}"},
  {"id":"t4","kind":"text","text":"{Дата}","locked":true},
  {"id":"b1","kind":"gs1DataMatrix","barcodeValue":"{КМ}"},
  {"id":"b2","kind":"ean13","barcodeValue":"{Цена}{Цена}"}],
 "variables":[
  {"id":"v1","name":"Цена","kind":"column","column":"Цена","sample":"100"},
  {"id":"v2","name":"КМ","kind":"honestSign","gtin":"04601234567893"},
  {"id":"v3","name":"Дата","kind":"printDate"}]})";

std::string Slot(const JsonValue& tree, std::string_view id, std::string_view key) {
    for (const JsonValue& e : tree.Find("elements")->Items())
        if (e.Find("id")->AsString() == id)
            return e.Find(key)->AsString();
    return "?";
}

std::vector<std::string> FieldIds(const JsonValue& tree) {
    std::vector<std::string> ids;
    if (const JsonValue* list = tree.Find("variables"))
        for (const JsonValue& v : list->Items())
            ids.push_back(v.Find("id")->AsString());
    return ids;
}

TEST(FieldUnbindingTest, SlotKeepsTextOrPrintedValueAndUnusedFieldsLeave) {
    const FieldUnbinding::Values now = {{"Цена", "250"}, {"КМ", "0104601234567893215abc\x1D" "93dGVz"},
                                        {"Дата", "14.03.2026"}};
    const struct {
        const char* element;
        const char* field;
        FieldUnbinding::Values values;
        const char* slot;
        std::string kept;
        std::vector<std::string> fields;
        std::optional<std::string> label;
    } cases[] = {
        // Text loses the token and is trimmed; the field stays while t2 and b2 use it.
        {"t1", "v1", now, "text", "Цена:", {"v1", "v2", "v3"}, "Цена"},
        // A text left empty shows the field's label; the locked t4 still uses the field.
        {"t3", "v3", now, "text", "Дата", {"v1", "v2", "v3"}, "Дата"},
        // A barcode keeps what the column prints now, so it still encodes.
        {"b2", "v1", now, "barcodeValue", "250250", {"v1", "v2", "v3"}, "Цена"},
        // An empty row value falls back to the column's sample.
        {"b2", "v1", {}, "barcodeValue", "100100", {"v1", "v2", "v3"}, "Цена"},
        // No marking code is baked into the design, not even a sample one.
        {"b1", "v2", now, "barcodeValue", "", {"v1", "v3"}, "КМ"},
        // A field the element does not use changes nothing there.
        {"t1", "v3", now, "text", " Цена: {Цена} ", {"v1", "v2", "v3"}, "Дата"},
        // A locked element keeps its binding.
        {"t4", "v3", now, "text", "{Дата}", {"v1", "v2", "v3"}, std::nullopt},
        // An unknown field: nothing to do.
        {"t1", "v9", now, "text", " Цена: {Цена} ", {"v1", "v2", "v3"}, std::nullopt},
    };
    for (const auto& c : cases) {
        JsonValue tree = JsonReader::Parse(kLabel);
        const auto label = FieldUnbinding::Remove(tree, c.element, c.field, c.values);
        EXPECT_EQ(label, c.label) << c.element << " " << c.field;
        EXPECT_EQ(Slot(tree, c.element, c.slot), c.kept) << c.element << " " << c.field;
        EXPECT_EQ(FieldIds(tree), c.fields) << c.element << " " << c.field;
    }
}

TEST(FieldUnbindingTest, LastFieldRemovedDropsTheListAndGoneElementFails) {
    JsonValue tree = JsonReader::Parse(kLabel);
    for (const char* element : {"t1", "t2", "b2"})
        FieldUnbinding::Remove(tree, element, "v1", {});
    FieldUnbinding::Remove(tree, "b1", "v2", {});
    FieldUnbinding::Remove(tree, "t3", "v3", {});
    EXPECT_EQ(FieldIds(tree), std::vector<std::string>{"v3"});  // the locked t4 still uses it
    tree.Find("elements")->Items()[3].Set("locked", JsonValue::Bool(false));
    FieldUnbinding::Remove(tree, "t4", "v3", {});
    EXPECT_EQ(tree.Find("variables"), nullptr);
    EXPECT_EQ(Slot(tree, "t2", "text"), "Цена");

    JsonValue fresh = JsonReader::Parse(kLabel);
    const std::string before = JsonWriter::Compact(fresh);
    try {
        FieldUnbinding::Remove(fresh, "gone", "v1", {});
        ADD_FAILURE() << "a gone element must fail";
    } catch (const PraloError& e) {
        EXPECT_EQ(e.Code(), "STALE_TEXT");
    }
    EXPECT_EQ(JsonWriter::Compact(fresh), before);
    EXPECT_EQ(FieldUnbinding::Message("Цена"), "Поле «Цена» убрано с этикетки. Отменить — Ctrl+Z.");
}

// The shipped marking-code label: its only code field taken off its DataMatrix leaves no code
// written into the design, so print-time numbering finds nothing to print as a code.
TEST(FieldUnbindingTest, MarkingCodeLeavesNoCodeInTheDesign) {
    JsonValue tree = JsonReader::Parse(FileBytes::ReadAll(std::string(DADUZ_TEST_DATA) + "/labels/honest-sign.qx", 1 << 24));
    const JsonValue& matrix = tree.Find("elements")->Items()[0];
    const std::string element = matrix.Find("id")->AsString();
    const std::string field = tree.Find("variables")->Items()[0].Find("id")->AsString();
    const FieldUnbinding::Values now = {{"Код маркировки", DocumentFields::HonestSample("04600000000008")}};
    EXPECT_EQ(FieldUnbinding::Remove(tree, element, field, now), "Код маркировки");
    EXPECT_EQ(Slot(tree, element, "barcodeValue"), "");
    EXPECT_EQ(tree.Find("variables"), nullptr);
    EXPECT_TRUE(FieldNumbering::MatrixValues(tree).empty());
}

}  // namespace
}  // namespace daduz
