/*
 * Drops a marking code on a label held as JSON and checks what CodeDrop::Apply does to it. Apply
 * edits the label in place and returns an outcome: whether it changed, which element to select and
 * what to tell the user. A drop on a barcode converts that element; one on text or bare paper adds
 * a new matrix. Both bind the barcode to a label field that carries the product's GTIN. Locked
 * elements are refused through the outcome, stale elements and a full field list by exceptions,
 * and in each refusal the label must stay the same to the byte.
 */
#include "datapanel/CodeDrop.h"

#include <gtest/gtest.h>

#include "core/base/Errors.h"
#include "core/document/DocumentFields.h"
#include "core/json/JsonWriter.h"
#include "core/json/StrictJson.h"
#include "core/json/ValueRules.h"

namespace daduz {
namespace {

const char* kGtin = "04600000000008";

// The argument is pasted into the JSON as it is, so it must be the text of a whole array.
JsonValue Label(const std::string& variables = "[]") {
    return StrictJson::ParseComposition(
        R"({"id":"L1","daduz":{"widthMM":58,"heightMM":40},"elements":[
            {"id":"q","kind":"qr","name":"QR","barcodeValue":"https://example.org"},
            {"id":"m","kind":"gs1DataMatrix","name":"Код","barcodeValue":"x"},
            {"id":"k","kind":"code128","name":"Замок","barcodeValue":"1","locked":true},
            {"id":"h","kind":"code128","name":"Скрытый","barcodeValue":"1","hidden":true},
            {"id":"t","kind":"text","name":"Подпись","text":"Цена"}],"variables":)" +
        variables + "}");
}

// An empty element means bare paper. The default point has three decimals on purpose: 10.004 must
// be stored as 10.0 and 5.126 as 5.13.
CodeDrop::Request Drop(std::optional<std::string> element, double x = 10.004, double y = 5.126) {
    CodeDrop::Request request;
    request.gtin = kGtin;
    request.matrixKind = "gs1DataMatrix";
    request.element = std::move(element);
    request.xMM = x;
    request.yMM = y;
    // A template for the case where an element has to be added: Apply is expected to fill in the
    // zero position and the empty barcode value.
    request.newElement = StrictJson::ParseComposition(
        R"({"id":"new","kind":"gs1DataMatrix","widthMM":12,"heightMM":12,"xMM":0,"yMM":0,"barcodeValue":""})");
    return request;
}

// The reference points into the label, so look the element up again after another Apply. An
// unknown id throws, which fails the test at once.
const JsonValue& Element(const JsonValue& label, std::string_view id) {
    for (const JsonValue& e : label.Find("elements")->Items())
        if (ValueRules::S(e, "id") == id)
            return e;
    throw std::logic_error("no element");
}

TEST(CodeDropTest, TheCodeGoesIntoABarcodeAsTheStoresMatrixKind) {
    JsonValue label = Label();
    CodeDrop::Outcome outcome = CodeDrop::Apply(label, Drop("q"));
    ASSERT_TRUE(outcome.changed);
    EXPECT_EQ(outcome.message, "");
    // The id stays the same: the QR element is converted in place, not replaced.
    EXPECT_EQ(outcome.select, "q");
    const JsonValue& qr = Element(label, "q");
    EXPECT_EQ(ValueRules::S(qr, "kind"), "gs1DataMatrix");
    // The QR element had no such setting; it gets one because its kind changed.
    EXPECT_TRUE(qr.Find("keepAspect")->AsBool());
    // The barcode holds the field's name in braces, not the code itself. The GTIN is kept in the
    // field, checked below.
    EXPECT_EQ(ValueRules::S(qr, "barcodeValue"), "{Код Честного знака}");
    const JsonValue& field = label.Find("variables")->Items().at(0);
    EXPECT_EQ(ValueRules::S(field, "kind"), "honestSign");
    EXPECT_EQ(ValueRules::S(field, "gtin"), kGtin);

    // A matrix of the kind already keeps its own aspect setting; the field is reused.
    outcome = CodeDrop::Apply(label, Drop("m"));
    ASSERT_TRUE(outcome.changed);
    EXPECT_EQ(Element(label, "m").Find("keepAspect"), nullptr);
    EXPECT_EQ(ValueRules::S(Element(label, "m"), "barcodeValue"), "{Код Честного знака}");
    // The second drop has the same GTIN, so it must find the field made by the first.
    EXPECT_EQ(label.Find("variables")->Size(), 1u);
}

TEST(CodeDropTest, OnTextOrPaperANewMatrixIsPlacedAtThePoint) {
    // Text cannot hold a matrix, so a drop on it must end just like a drop on paper.
    for (const std::optional<std::string> target : {std::optional<std::string>("t"), std::optional<std::string>()}) {
        // This field has the wanted name but another GTIN, so it cannot be reused and its name is
        // taken.
        JsonValue label = Label(R"([{"id":"f","name":"Код Честного знака","kind":"honestSign","gtin":"04600000000015"}])");
        const CodeDrop::Outcome outcome = CodeDrop::Apply(label, Drop(target));
        ASSERT_TRUE(outcome.changed);
        EXPECT_EQ(outcome.select, "new");
        const JsonValue& made = Element(label, "new");
        EXPECT_EQ(made.Find("xMM")->ToDouble(), 10.0);
        EXPECT_EQ(made.Find("yMM")->ToDouble(), 5.13);
        // Another product's field keeps its name: the new one is made unique.
        EXPECT_EQ(ValueRules::S(made, "barcodeValue"), "{Код Честного знака 2}");
        EXPECT_EQ(ValueRules::S(Element(label, "t"), "text"), "Цена");
        // The five elements of Label plus the new one.
        EXPECT_EQ(label.Find("elements")->Size(), 6u);
    }
}

TEST(CodeDropTest, RefusalsLeaveTheLabelAsItWas) {
    // The first is locked, the second hidden, and both are refused with the same message.
    for (const char* locked : {"k", "h"}) {
        JsonValue label = Label();
        // Comparing the whole label as text also catches a stray field or a setting left behind by
        // a refused drop.
        const std::string before = JsonWriter::Compact(label);
        const CodeDrop::Outcome outcome = CodeDrop::Apply(label, Drop(locked));
        EXPECT_FALSE(outcome.changed);
        EXPECT_EQ(outcome.message, "«" + ValueRules::S(Element(label, locked), "name") +
                                       "» заблокирован. Снимите блокировку в «Слоях»");
        EXPECT_EQ(JsonWriter::Compact(label), before);
    }
    JsonValue label = Label();
    const std::string before = JsonWriter::Compact(label);
    try {
        CodeDrop::Apply(label, Drop("gone"));
        ADD_FAILURE() << "a drop on a deleted element went through";
    } catch (const PraloError& e) {
        // An element that has gone is an exception with a code, unlike a locked one, because the
        // request was made against a label that has since changed.
        EXPECT_EQ(e.Code(), "STALE_TEXT");
    }
    EXPECT_EQ(JsonWriter::Compact(label), before);

    std::string many = "[";
    // Fills the list to its limit of 64. None of these fields is of the honestSign kind, so none
    // can be reused and the drop needs a 65th.
    for (int i = 0; i < 64; ++i)
        many += std::string(i ? "," : "") + R"({"id":"v)" + std::to_string(i) + R"(","name":"П)" +
                std::to_string(i) + R"(","kind":"printDate","format":"dd.MM.yyyy"})";
    JsonValue full = Label(many + "]");
    const std::string fullBefore = JsonWriter::Compact(full);
    try {
        CodeDrop::Apply(full, Drop(std::nullopt));
        ADD_FAILURE() << "a 65th field was made";
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "На этикетке уже 64 поля. Удалите ненужное поле, чтобы добавить новое.");
    }
    // This drop would have added an element as well as a field; neither may remain after the
    // failure.
    EXPECT_EQ(JsonWriter::Compact(full), fullBefore);
}

}  // namespace
}  // namespace daduz
