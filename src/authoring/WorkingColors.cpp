/*
 * Holds the fill and stroke colours for new shapes, and routes an inspector colour edit to the
 * selected elements. Uses tells whether an edit sets a working colour, Targets filters the
 * selection, Initial reads the colour to start from and Paint writes the new one by element id.
 * The last three take their key from Property, so one field is tested, read and written under the
 * same name for an element.
 */
#include "authoring/WorkingColors.h"

#include <algorithm>

#include "core/document/AuthoringValues.h"
#include "core/document/DocumentValues.h"
#include "core/json/JsonReader.h"

namespace daduz {
namespace {

JsonValue Black() {
    return JsonReader::Parse(R"({"r": 0, "g": 0, "b": 0, "a": 1})");
}

std::string Text(const JsonValue& element, std::string_view key) {
    const JsonValue* v = element.IsObject() ? element.Find(key) : nullptr;
    return v != nullptr && v->IsString() ? v->AsString() : std::string();
}

// Unlike Text, this does not test for an object, so the caller must do so first, as Targets does.
bool Flag(const JsonValue& element, std::string_view key) {
    const JsonValue* v = element.Find(key);
    return v != nullptr && v->IsBool() && v->AsBool();
}

}  // namespace

WorkingColors::WorkingColors() : fill_(Black()), stroke_(Black()) {}

// With an element selected, an armed "rectangle" gives true but an armed "text" gives false.
// "text.foreground" gives false in every case, as there is no working colour for it.
bool WorkingColors::Uses(std::string_view field, bool documentOpen, bool anySelected,
                         std::string_view armedTool) {
    const bool shapeTool = armedTool == "rectangle" || armedTool == "oval" || armedTool == "line";
    return (field == "fill" || field == "stroke") && documentOpen && (!anySelected || shapeTool);
}

std::string WorkingColors::Property(const JsonValue& element, std::string_view field) {
    if (field == "text.foreground") {
        return DocumentValues::IsBarcodeKind(Text(element, "kind")) ? "barcodeTextColor" : "foreground";
    }
    return std::string(field);
}

// The result points into the caller's elements and holds only while those stay in place.
std::vector<const JsonValue*> WorkingColors::Targets(const std::vector<const JsonValue*>& selection,
                                                     std::string_view field) {
    std::vector<const JsonValue*> out;
    for (const JsonValue* e : selection) {
        if (e == nullptr || !e->IsObject() || Flag(*e, "locked") || Flag(*e, "hidden")) {
            continue;
        }
        const std::string kind = Text(*e, "kind");
        const std::string property = Property(*e, field);
        const auto& fields = AuthoringValues::Fields(kind);
        if (std::find(fields.begin(), fields.end(), property) == fields.end()) {
            continue;
        }
        // The list of fields alone does not decide here: a matrix code is left out even if its
        // kind lists this property.
        if (property == "barcodeTextColor" && DocumentValues::Matrix(kind)) {
            continue;
        }
        out.push_back(e);
    }
    return out;
}

// A property that is present is returned as stored, whatever its type; black is used only when
// "foreground" is missing too.
JsonValue WorkingColors::Initial(const JsonValue& target, std::string_view field) {
    const JsonValue* v = target.Find(Property(target, field));
    if (v == nullptr) {
        v = target.Find("foreground");
    }
    return v != nullptr ? *v : Black();
}

// Does not repeat the tests of Targets: a locked or hidden element is painted if its id is listed,
// so `ids` must be filtered beforehand.
void WorkingColors::Paint(JsonValue& root, const std::vector<std::string>& ids,
                          std::string_view field, const JsonValue& color) {
    JsonValue* elements = root.Find("elements");
    if (elements == nullptr || !elements->IsArray()) {
        return;
    }
    for (JsonValue& e : elements->Items()) {
        const std::string id = Text(e, "id");
        // Elements without a text id read as empty and are skipped, even if `ids` contains an
        // empty string.
        if (!id.empty() && std::find(ids.begin(), ids.end(), id) != ids.end()) {
            e.Set(Property(e, field), color);
        }
    }
}

const JsonValue& WorkingColors::Working(std::string_view field) const {
    return field == "fill" ? fill_ : stroke_;
}

// A field other than "fill" sets the stroke, as in Working. The revision rises on each call, even
// when the colour is the same, so a changed number does not prove a changed colour.
void WorkingColors::Set(std::string_view field, JsonValue color) {
    (field == "fill" ? fill_ : stroke_) = std::move(color);
    ++revision_;
}

// Elements of other kinds are left as they are, and a line gets no fill.
void WorkingColors::ApplyTo(JsonValue& element) const {
    const std::string kind = Text(element, "kind");
    if (kind == "rectangle" || kind == "oval") {
        element.Set("fill", fill_);
        // Null lets the fill show whenever its alpha is visible.
        element.Set("fillEnabled", JsonValue::Null());
        element.Set("stroke", stroke_);
    } else if (kind == "line") {
        element.Set("stroke", stroke_);
    }
}

}  // namespace daduz
