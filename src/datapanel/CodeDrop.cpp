/*
 * Turns a dropped product into a field token written to a barcode's value. Apply first finds the
 * target and the product's field, and its own refusals all come before the first write, so they
 * leave the label as it was. It then fills either the existing barcode in place or a local copy of
 * the new element. New fields and elements are appended last.
 */
#include "datapanel/CodeDrop.h"

#include <cmath>

#include "core/base/Errors.h"
#include "core/document/AuthoringValues.h"
#include "core/document/DocumentFields.h"
#include "core/document/ElementKinds.h"
#include "data/FieldDrop.h"

namespace daduz {

namespace {

// A non-object, a missing key and a non-string value all read as empty text.
std::string TextOf(const JsonValue& object, std::string_view key) {
    const JsonValue* v = object.IsObject() ? object.Find(key) : nullptr;
    return v && v->IsString() ? v->AsString() : std::string();
}

JsonValue* ElementById(JsonValue& document, std::string_view id) {
    JsonValue* elements = document.Find("elements");
    if (!elements || !elements->IsArray())
        return nullptr;
    for (JsonValue& element : elements->Items())
        if (TextOf(element, "id") == id)
            return &element;
    return nullptr;
}

// Rounds to two decimals: 12.346 becomes 1234.6, then 1235, then 12.35.
double Round2(double value) { return std::nearbyint(value * 100) / 100; }

}  // namespace

CodeDrop::Outcome CodeDrop::Apply(JsonValue& document, const Request& request) {
    JsonValue* barcode = nullptr;
    if (request.element) {
        JsonValue* under = ElementById(document, *request.element);
        if (!under)
            throw PraloError("STALE_TEXT", "");
        // Any other kind of element leaves barcode null, so the drop makes a new symbol at the
        // pointer instead.
        if (ElementKinds::IsBarcodeKind(TextOf(*under, "kind"))) {
            // A barcode the user locked or hid takes no field, as with every other drop.
            if (!AuthoringValues::Editable(*under))
                return {false,
                        "«" + TextOf(*under, "name") + "» заблокирован. Снимите блокировку в «Слоях»",
                        {}};
            barcode = under;
        }
    }
    std::string name;
    std::optional<JsonValue> made;
    for (const JsonValue* variable : DocumentFields::List(document))
        if (DocumentFields::IsHonestSign(*variable) && TextOf(*variable, "gtin") == request.gtin) {
            name = TextOf(*variable, "name");
            break;
        }
    // A reused field skips the limit check, so a full label still takes a product it already has a
    // named field for.
    if (name.empty()) {
        if (DocumentFields::List(document).size() >= DocumentFields::kMaxVariables)
            throw InvalidDataError(FieldDrop::FieldLimitText());
        name = FieldDrop::UniqueName(document, kFieldName);
        made = FieldDrop::NewField("honestSign", name);
        made->Set("gtin", JsonValue::String(request.gtin));
    }
    const std::string token = DocumentFields::Token(name);

    JsonValue fresh;
    JsonValue* target = barcode;
    if (!target) {
        fresh = request.newElement;
        fresh.Set("xMM", JsonValue::Number(Round2(request.xMM)));
        fresh.Set("yMM", JsonValue::Number(Round2(request.yMM)));
        target = &fresh;
    }
    // A barcode already of this kind keeps its own keepAspect setting.
    if (TextOf(*target, "kind") != request.matrixKind) {
        target->Set("kind", JsonValue::String(request.matrixKind));
        target->Set("keepAspect", JsonValue::Bool(true));
    }
    // The token replaces the whole former value.
    target->Set("barcodeValue", JsonValue::String(token));
    // The id is copied now because fresh is moved from below, and target is not used after the
    // document starts to grow.
    const std::string select = TextOf(*target, "id");
    if (made) {
        JsonValue* variables = document.Find("variables");
        // A missing or non-array member is replaced by an empty array before the push.
        if (!variables || !variables->IsArray())
            variables = &document.Set("variables", JsonValue::MakeArray());
        variables->Push(std::move(*made));
    }
    if (!barcode) {
        JsonValue* elements = document.Find("elements");
        if (!elements || !elements->IsArray())
            elements = &document.Set("elements", JsonValue::MakeArray());
        elements->Push(std::move(fresh));
    }
    return {true, {}, select};
}

}  // namespace daduz
