/*
 * Starts from a blank 58 × 40 mm label, takes three default elements from ElementOperations,
 * overrides their frames and contents, and stores them as the document's element list in one step.
 */
#include "editor/TestPrintDocument.h"

#include "core/culture/R.h"
#include "editor/ElementOperations.h"

namespace daduz {

namespace {

// Gives the new element a frame in whole millimetres and returns it without inserting it. Make
// adds the elements together at the end, so each NewElement call sees the document as it was
// before them.
JsonValue Placed(const JsonValue& document, std::string_view kind, int x, int y, int width,
                 int height) {
    JsonValue element = ElementOperations::NewElement(
        document, kind, [](std::string_view key) { return R::Get(key); });
    element.Set("xMM", JsonValue::Integer(x));
    element.Set("yMM", JsonValue::Integer(y));
    element.Set("widthMM", JsonValue::Integer(width));
    element.Set("heightMM", JsonValue::Integer(height));
    return element;
}

}  // namespace

JsonValue TestPrintDocument::Make() {
    JsonValue document = ElementOperations::Blank(58, 40);
    document.Set("title", JsonValue::String(kTitle));
    JsonValue text = Placed(document, "text", 5, 5, 30, 8);
    text.Set("text", JsonValue::String("Новый текст"));
    JsonValue code = Placed(document, "code128", 5, 10, 42, 18);
    code.Set("barcodeValue", JsonValue::String("ABC-001"));
    JsonValue qr = Placed(document, "qr", 5, 5, 22, 22);
    qr.Set("keepAspect", JsonValue::Bool(true));
    qr.Set("barcodeValue", JsonValue::String(kAddress));
    document.Set("elements",
                 JsonValue::MakeArray({std::move(text), std::move(code), std::move(qr)}));
    return document;
}

}  // namespace daduz
