/*
 * Sorts template records into sidebar sections, filters them by a search and builds edited copies
 * of them. Listed picks the records first; Count and Shown then both decide membership through
 * InSection, so a section's number and its unsearched list agree. The methods keep no state:
 * favourites, categories and the query come in as arguments, and an edit returns a changed copy
 * while the caller's record stays as it was. Category membership lives in each record's
 * categoryIDs array, which is read through CategoryIds and rewritten through WithCategories.
 */
#include "templates/TemplateSections.h"

#include "core/base/Errors.h"
#include "core/base/TextForms.h"
#include "core/base/Utf8.h"
#include "core/document/AuthoringValues.h"
#include "core/document/DocumentText.h"
#include "core/json/ValueRules.h"
#include "templates/TemplateLibrary.h"
#include "templates/TemplateTexts.h"

namespace daduz {

namespace {

bool KindIs(const JsonValue& record, std::string_view kind) {
    const JsonValue* v = record.Find("kind");
    return v && v->IsString() && v->AsString() == kind;
}

bool TypeIs(const JsonValue& record, std::string_view type) {
    const JsonValue* v = record.Find("type");
    return v && v->IsString() && v->AsString() == type;
}

// A missing list, or one that is not an array, reads as no categories. Entries that are not texts
// are skipped, so they disappear when the result is written back through WithCategories.
std::vector<std::string> CategoryIds(const JsonValue& record) {
    std::vector<std::string> ids;
    const JsonValue* list = record.Find("categoryIDs");
    if (list && list->IsArray())
        for (const JsonValue& id : list->Items())
            if (id.IsString())
                ids.push_back(id.AsString());
    return ids;
}

// Replaces the whole list. With no ids left the member stays as an empty array and is not removed.
JsonValue WithCategories(const JsonValue& record, const std::vector<std::string>& ids) {
    JsonValue copy = record;
    JsonValue list = JsonValue::MakeArray();
    for (const std::string& id : ids)
        list.Push(JsonValue::String(id));
    copy.Set("categoryIDs", std::move(list));
    return copy;
}

}  // namespace

const std::array<TemplateSections::Section, 5>& TemplateSections::All() {
    static const std::array<Section, 5> sections{{{"all", "Все"},
                                                  {"favorites", "Избранное"},
                                                  {"a4", "Листы A4 с этикетками"},
                                                  {"full", "Целый лист"},
                                                  {"own", "Мои шаблоны"}}};
    return sections;
}

std::vector<JsonValue> TemplateSections::Listed(const std::vector<JsonValue>& library,
                                                const JsonValue* temporary) {
    std::vector<JsonValue> records;
    for (const JsonValue& record : library)
        if (!KindIs(record, "document") && TypeIs(record, "sheet"))
            records.push_back(record);
    // The unsaved record goes last and skips the kind and type tests above.
    if (temporary)
        records.push_back(*temporary);
    return records;
}

// A missing or non-text id gives an empty string, so callers can look it up or compare it without
// a separate test.
std::string TemplateSections::Id(const JsonValue& record) {
    const JsonValue* id = record.Find("id");
    return id && id->IsString() ? id->AsString() : std::string();
}

bool TemplateSections::Builtin(const JsonValue& record) {
    return AuthoringValues::Flag(record, "builtin", false);
}

double TemplateSections::Cells(const JsonValue& record) {
    const JsonValue* sheet = record.Find("sheet");
    if (!sheet || !sheet->IsObject())
        return 0;
    // Multiplied as doubles, so a huge grid cannot overflow an integer here; Columns and Rows can
    // still throw for a single count that is too large.
    return static_cast<double>(TemplateTexts::Columns(*sheet)) *
           static_cast<double>(TemplateTexts::Rows(*sheet));
}

bool TemplateSections::InCategory(const JsonValue& record, std::string_view categoryId) {
    for (const std::string& id : CategoryIds(record))
        if (id == categoryId)
            return true;
    return false;
}

// Built-in layouts split between "a4" and "full" by their cell count: 3 × 8 gives 24 and goes to
// "a4", 1 × 1 gives 1 and goes to "full", and a record without a sheet object counts 0 and also
// goes to "full". The two tests must stay complementary, or a built-in layout would show in both
// sections or in neither.
bool TemplateSections::InSection(const JsonValue& record, std::string_view section,
                                 const std::set<std::string>& favorites) {
    if (section == "all")
        return true;
    if (section == "favorites")
        return favorites.contains(Id(record));
    if (section == "a4")
        return Builtin(record) && Cells(record) > 1;
    if (section == "full")
        return Builtin(record) && Cells(record) <= 1;
    if (section == "own")
        return !Builtin(record);
    // The rest of the key after the prefix is the category id, so "cat:x1" asks for "x1". Built-in
    // records are kept out even if they list that id.
    if (section.starts_with(kCategoryPrefix))
        return !Builtin(record) && InCategory(record, section.substr(kCategoryPrefix.size()));
    // An unknown key behaves like "all".
    return true;
}

size_t TemplateSections::Count(const std::vector<JsonValue>& records, std::string_view section,
                               const std::set<std::string>& favorites) {
    size_t n = 0;
    for (const JsonValue& record : records)
        n += InSection(record, section, favorites) ? 1 : 0;
    return n;
}

std::vector<JsonValue> TemplateSections::Shown(const std::vector<JsonValue>& records,
                                               std::string_view section, std::string_view query,
                                               const std::set<std::string>& favorites) {
    std::vector<JsonValue> shown;
    // Normalized once before the loop, as the query is the same for each record. It can become
    // empty here, for a query of spaces, and then the search lets every record of the section
    // through.
    const std::string wanted = TemplateTexts::Normalize(query);
    for (const JsonValue& record : records) {
        // Tested before the search text is built, which is costlier and throws for a record
        // without a label.
        if (!InSection(record, section, favorites))
            continue;
        if (wanted.empty() ||
            TemplateTexts::Normalize(TemplateTexts::SearchText(record)).find(wanted) !=
                std::string::npos)
            shown.push_back(record);
    }
    return shown;
}

TemplateSections::EmptyTexts TemplateSections::EmptyList(std::string_view query,
                                                         std::string_view section) {
    // A typed query wins over the section: an empty search in the favourites asks to change the
    // query, not to mark favourites.
    if (!query.empty())
        return {"Ничего не найдено", "Измените запрос или раздел."};
    if (section == "favorites")
        return {"В избранном нет шаблонов",
                "Отметьте шаблон звёздочкой ☆, чтобы он появился здесь."};
    return {"Нет шаблонов", "Добавьте шаблон"};
}

std::vector<TemplateSections::MenuItem> TemplateSections::RowMenu(
    const JsonValue& record, const std::vector<JsonValue>& categories) {
    std::vector<MenuItem> items{{"edit", "Изменить", true, ""},
                                {"rename", "Переименовать", true, ""},
                                {"delete", "Удалить", true, ""}};
    // Without categories the menu ends here, so no separator or heading hangs below the three
    // commands.
    if (categories.empty())
        return items;
    items.push_back({"-", "", true, ""});
    // A heading, disabled so that it cannot be chosen.
    items.push_back({"#categories", "Категории", false, ""});
    for (const JsonValue& category : categories) {
        const std::string id = Id(category);
        const std::string& name = ValueRules::S(category, "name");
        // The hash prefix keeps the element id short but cannot be turned back into the category
        // id, so the full id travels in the item's last member. The spaces stand in for the tick
        // to keep the names in line.
        items.push_back({"category." + ValueRules::Hash(id).substr(0, 12),
                         (InCategory(record, id) ? "✓ " : "     ") + name, true, id});
    }
    return items;
}

// The name is held twice, on the record and inside its sheet object, and both must change
// together. A record without a sheet object gets only the outer one.
JsonValue TemplateSections::Renamed(const JsonValue& record, const std::string& name) {
    JsonValue copy = record;
    copy.Set("name", JsonValue::String(name));
    if (JsonValue* sheet = copy.Find("sheet"); sheet && sheet->IsObject())
        sheet->Set("name", JsonValue::String(name));
    return copy;
}

JsonValue TemplateSections::ToggledCategory(const JsonValue& record,
                                            const std::string& categoryId) {
    std::vector<std::string> ids = CategoryIds(record);
    // std::erase returns how many entries it removed, and zero means the record was not in the
    // category. Toggling b turns [a, b] into [a], and toggling it again gives [a, b]; a repeated
    // id goes away in one step.
    if (std::erase(ids, categoryId) == 0)
        ids.push_back(categoryId);
    return WithCategories(record, ids);
}

// Unlike the toggle this never adds the id, so it can be applied to records that are not in the
// category.
JsonValue TemplateSections::WithoutCategory(const JsonValue& record,
                                            const std::string& categoryId) {
    std::vector<std::string> ids = CategoryIds(record);
    std::erase(ids, categoryId);
    return WithCategories(record, ids);
}

std::optional<std::string> TemplateSections::CategoryName(
    const std::optional<std::string>& answer) {
    if (!answer || DocumentText::IsBlank(*answer))
        return std::nullopt;
    std::string name = TextForms::TrimWhiteSpace(*answer);
    // Measured after trimming, so outer white space does not count, and in UTF-16 units, where a
    // character beyond U+FFFF such as most emoji counts as two.
    if (Utf8::Utf16Length(name) > TemplateLibrary::kCategoryNameMax)
        throw InvalidDataError("Название категории слишком длинное");
    return name;
}

std::string TemplateSections::DeleteCategoryQuestion(const std::string& name,
                                                     bool holdsTemplates) {
    std::string text = "Удалить категорию «" + name + "»?";
    if (holdsTemplates)
        text += "\nШаблоны из неё останутся в «Мои шаблоны».";
    return text;
}

std::string TemplateSections::DeleteQuestion(size_t count) {
    return "Удалить выбранные шаблоны (" + std::to_string(count) + ")?";
}

}  // namespace daduz
