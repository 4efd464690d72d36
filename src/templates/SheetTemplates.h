#pragma once

#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// The glue between sheet templates and label documents: the label a sheet cell holds, the
// complete sheet template a chosen record stands for, and the new own layout the templates
// window starts from.
class SheetTemplates {
  public:
    // The "daduz" object of a blank 58 × 40 mm label sized to one cell of `sheet`, named after
    // it and carrying its grid keys; the value rules' failures for a missing number.
    static JsonValue SheetDaduz(const JsonValue& sheet);
    // The default template with the record's "sheet" values over the keys it has, and the
    // record's "id" and "name".
    static JsonValue MergeSheetTemplate(const JsonValue& record);
    // A new own sheet template (kind "format") with a fresh id, starting from `layout`'s
    // numbers (the default layout when none), in the category when one is given.
    static JsonValue NewLayout(const JsonValue* layout, const std::string* categoryId);
    static constexpr const char* kNewName = "Мой шаблон";

    // The ids the program asks the catalogue for: a sheet template per built-in sheet size
    // of the new-label wizard and the roll label the wizard starts with.
    static const std::vector<std::string_view>& RequiredIds();
};

}  // namespace daduz
