#include "datapanel/FieldUnbinding.h"

#include "core/base/Errors.h"
#include "core/base/TextForms.h"
#include "core/document/AuthoringValues.h"
#include "core/document/DocumentFields.h"
#include "core/json/Json.h"
#include "data/ColumnFields.h"

namespace daduz {

namespace {

std::string Text(const JsonValue& node, std::string_view key) {
    const JsonValue* value = node.Find(key);
    return value && value->IsString() ? value->AsString() : "";
}

std::string ReplaceAll(std::string text, const std::string& token, const std::string& with) {
    for (size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + with.size()))
        text.replace(at, token.size(), with);
    return text;
}

}  // namespace

std::optional<std::string> FieldUnbinding::Remove(JsonValue& tree, std::string_view elementId,
                                                  std::string_view fieldId, const Values& values) {
    const JsonValue* field = nullptr;
    for (const JsonValue* v : DocumentFields::List(tree))
        if (Text(*v, "id") == fieldId)
            field = v;
    if (!field)
        return std::nullopt;
    const std::string name = Text(*field, "name");
    const bool column = DocumentFields::IsColumn(*field);
    const bool code = DocumentFields::IsHonestSign(*field);
    const std::string label = column ? Text(*field, "column") : name;

    JsonValue* element = nullptr;
    if (JsonValue* elements = tree.Find("elements"); elements && elements->IsArray())
        for (JsonValue& e : elements->Items())
            if (Text(e, "id") == elementId) {
                element = &e;
                break;
            }
    if (!element)
        throw PraloError("STALE_TEXT", "");
    const auto slot = DocumentFields::Slot(*element);
    // A locked or hidden element keeps its binding, as every other edit leaves it alone.
    if (!slot || !AuthoringValues::Editable(*element))
        return std::nullopt;
    const std::string key(*slot);
    const std::string token = DocumentFields::Token(name);
    // A stale tag on an element that no longer holds the token: leave its text as typed.
    if (Text(*element, key).find(token) == std::string::npos)
        return label;

    std::string sample;
    // A marking code leaves nothing behind: any code written into a DataMatrix, a sample
    // one too, is read as a marking code at print time and printed when the store does not
    // know it, so a code never issued would reach the goods.
    if (key == "barcodeValue" && !code) {
        if (const auto found = values.find(name); found != values.end())
            sample = found->second;
        if (sample.empty() && column)
            sample = Text(*field, "sample");
    }
    std::string value = TextForms::TrimWhiteSpace(ReplaceAll(Text(*element, key), token, sample));
    if (value.empty() && key == "text")
        value = label;
    element->Set(key, JsonValue::String(std::move(value)));

    if (!DocumentFields::Uses(tree, name)) {
        const std::string id(fieldId);
        if (JsonValue* list = tree.Find("variables"); list && list->IsArray()) {
            auto& items = list->Items();
            std::erase_if(items, [&](const JsonValue& v) { return Text(v, "id") == id; });
            if (items.empty())
                tree.Remove("variables");
        }
    }
    return label;
}

std::string FieldUnbinding::Message(std::string_view label) { return ColumnFields::RemovedMessage(label); }

}  // namespace daduz
