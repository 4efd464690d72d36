/*
 * Builds the JSON records that join a sheet's grid to the label in its cells. A new layout starts
 * from a sheet object, gives it a fresh identity, and only then derives the label document from
 * it, so the label's name and size agree with the sheet stored beside it. The functions are static
 * and share no mutable state.
 */
#include "templates/SheetTemplates.h"

#include "core/base/Guid.h"
#include "core/json/ValueRules.h"
#include "editor/ElementOperations.h"
#include "sheets/SheetLayout.h"

namespace daduz {

JsonValue SheetTemplates::SheetDaduz(const JsonValue& sheet) {
    // The blank document is a temporary, so its "daduz" object is copied out within this
    // statement; a pointer kept to it would dangle.
    JsonValue daduz = *ElementOperations::Blank(58, 40).Find("daduz");
    daduz.Set("name", JsonValue::String(ValueRules::S(sheet, "name")));
    daduz.Set("widthMM", JsonValue::Number(ValueRules::N(sheet, "cellWidthMM")));
    daduz.Set("heightMM", JsonValue::Number(ValueRules::N(sheet, "cellHeightMM")));
    for (const char* key : {"columns", "rows", "marginLeftMM", "marginRightMM", "marginTopMM",
                            "marginBottomMM", "horizontalGapMM", "verticalGapMM"}) {
        const JsonValue* value = sheet.Find(key);
        if (!value || !value->IsNumber())
            ValueRules::N(sheet, key);  // the value rules' own refusal
        // The JSON value itself is copied, not a double read from it.
        daduz.Set(key, *value);
    }
    return daduz;
}

JsonValue SheetTemplates::MergeSheetTemplate(const JsonValue& record) {
    return SheetLayout::FromRecord(record);
}

JsonValue SheetTemplates::NewLayout(const JsonValue* layout, const std::string* categoryId) {
    // Works on a copy, so the caller's layout stays unchanged; null or a non-object gives the
    // default.
    JsonValue sheet = layout && layout->IsObject() ? *layout : SheetLayout::Default();
    const std::string id = Guid::New().Hyphenated();
    sheet.Set("id", JsonValue::String(id));
    sheet.Set("name", JsonValue::String(kNewName));
    sheet.Set("isBuiltIn", JsonValue::Bool(false));
    sheet.Set("manufacturer", JsonValue::String(""));
    sheet.Set("number", JsonValue::String(""));
    JsonValue document = ElementOperations::Blank(58, 40);
    document.Set("title", JsonValue::String(kNewName));
    // Must follow the sheet's renaming, since the label takes its name from there. A 70 × 37 cell
    // replaces the blank's 58 × 40 here.
    document.Set("daduz", SheetDaduz(sheet));
    JsonValue record = JsonValue::MakeObject();
    record.Set("id", JsonValue::String(id));
    record.Set("name", JsonValue::String(kNewName));
    record.Set("type", JsonValue::String("sheet"));
    record.Set("kind", JsonValue::String("format"));
    record.Set("builtin", JsonValue::Bool(false));
    record.Set("document", std::move(document));
    // Moved last, once the label has been derived from it.
    record.Set("sheet", std::move(sheet));
    // Without a category the key is left out, not stored as an empty array.
    if (categoryId) {
        JsonValue ids = JsonValue::MakeArray();
        ids.Push(JsonValue::String(*categoryId));
        record.Set("categoryIDs", std::move(ids));
    }
    return record;
}

const std::vector<std::string_view>& SheetTemplates::RequiredIds() {
    // Built once, on the first call; the views point at string literals, so they stay valid.
    static const std::vector<std::string_view> ids{
        "generic-210x148.5", "generic-105x148.5", "generic-105x99",  "generic-105x74",
        "generic-100x50",    "generic-105x57",    "generic-105x48",  "generic-105x42.3",
        "generic-105x37",    "generic-58x40",     "avery-6873",      "generic-70x42.3",
        "generic-70x37",     "generic-70x29.7",   "generic-70x25.4", "generic-52.5x29.7",
        "generic-38x21.2",   "generic-a4",        "generic-a5",      "generic-a3",
        "thermal-58x40"};
    return ids;
}

}  // namespace daduz
