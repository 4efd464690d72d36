#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"

namespace daduz {

// What the sheet layouts window lists and how it sorts records into its sidebar: the five
// sections, the own categories ("cat:" + id), the search, the empty list's texts and the
// row menu of an own layout. No toolkit; records are the library's (validated) ones.
class TemplateSections {
  public:
    struct Section {
        std::string_view Key;
        std::string_view Caption;
    };
    static const std::array<Section, 5>& All();
    static constexpr std::string_view kCategoryPrefix = "cat:";

    // The library's records the window lists (sheet layouts that are not ready templates),
    // then the unsaved new one.
    static std::vector<JsonValue> Listed(const std::vector<JsonValue>& library,
                                         const JsonValue* temporary);
    static bool InSection(const JsonValue& record, std::string_view section,
                          const std::set<std::string>& favorites);
    static bool InCategory(const JsonValue& record, std::string_view categoryId);
    static size_t Count(const std::vector<JsonValue>& records, std::string_view section,
                        const std::set<std::string>& favorites);
    // The records of the section that match the query, in order.
    static std::vector<JsonValue> Shown(const std::vector<JsonValue>& records,
                                        std::string_view section, std::string_view query,
                                        const std::set<std::string>& favorites);
    // Columns × rows of a record's layout; 0 without one.
    static double Cells(const JsonValue& record);
    static bool Builtin(const JsonValue& record);
    static std::string Id(const JsonValue& record);

    struct EmptyTexts {
        std::string Title;
        std::string Caption;
        bool operator==(const EmptyTexts&) const = default;
    };
    static EmptyTexts EmptyList(std::string_view query, std::string_view section);

    struct MenuItem {
        std::string Id;
        std::string Caption;
        bool Enabled = true;
        std::string Category;  // the category a membership row toggles
        bool operator==(const MenuItem&) const = default;
    };
    // The context menu of an own layout: edit, rename, delete, then a row per category
    // (its element id from the short form of the category id).
    static std::vector<MenuItem> RowMenu(const JsonValue& record,
                                         const std::vector<JsonValue>& categories);

    // Copies the window stores through the library.
    static JsonValue Renamed(const JsonValue& record, const std::string& name);
    static JsonValue ToggledCategory(const JsonValue& record, const std::string& categoryId);
    static JsonValue WithoutCategory(const JsonValue& record, const std::string& categoryId);

    // A category name as stored: trimmed; none for a blank answer; too long is refused.
    static std::optional<std::string> CategoryName(const std::optional<std::string>& answer);
    static std::string DeleteCategoryQuestion(const std::string& name, bool holdsTemplates);
    static std::string DeleteQuestion(size_t count);
};

}  // namespace daduz
