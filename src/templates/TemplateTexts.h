#pragma once

#include <string>
#include <string_view>

#include "core/json/Json.h"

namespace daduz {

// The texts a template shows in lists and is found by. Records come validated from the
// library; a missing document or size fails with the value rules' errors.
class TemplateTexts {
  public:
    // "Универсальная термоэтикетка", "Мой шаблон · 58 × 40 мм",
    // "3 столбца × 8 рядов · 24 этикетки" (with "Мой шаблон · " before it for own ones).
    static std::string ListDetail(const JsonValue& record);
    // What a search looks in: name, detail, label name, size, maker, number, kind word.
    static std::string SearchText(const JsonValue& record);
    // Lower case (invariant), "×" as "x", ordinary spaces gone: "58 × 40" and "58x40" meet.
    static std::string Normalize(std::string_view text);
    static bool Matches(const JsonValue& record, std::string_view query);

    // A row of the templates window: its name kept from breaking inside a size, the line
    // under it, and the caption the row reports (name, line break, label size).
    static std::string RowName(const JsonValue& record);
    // "3 × 8 · 24 шт." for a sheet layout, the list detail otherwise; empty when the name
    // already gives "(3 × 8)".
    static std::string RowDetail(const JsonValue& record);
    static std::string RowCaption(const JsonValue& record);

    // The label object of the record's document.
    static const JsonValue& Label(const JsonValue& record);
    // The columns and rows of a sheet object, cut toward zero.
    static int64_t Columns(const JsonValue& sheet);
    static int64_t Rows(const JsonValue& sheet);
};

}  // namespace daduz
