/*
 * Checks the built-in template catalogue as built, then gives TemplateResources::Check damaged
 * copies of it and of the colours file. The first test walks the records from Library().Builtins()
 * and makes an own template of each. The second derives its bad catalogues from the real one,
 * writes both files to a folder in the profile and compares the error's code and field.
 */
#include <gtest/gtest.h>

#include <set>

#include "TemplatesTestSupport.h"
#include "core/base/Guid.h"
#include "core/json/ValueRules.h"
#include "templates/TemplateDiagram.h"
#include "templates/TemplateResources.h"

namespace daduz::test {
namespace {

TEST_F(TemplatesTest, EveryCatalogueEntryIsBuiltInAndItsCopyIsAValidOwnTemplate) {
    const std::vector<JsonValue> records = Library().Builtins();
    std::set<std::string> ids;
    for (const JsonValue& record : records) {
        const std::string id = ValueRules::S(record, "id");
        SCOPED_TRACE(id);
        // insert reports false for an id already in the set, so a duplicate fails here. The set is
        // used again below to look for the required ids.
        EXPECT_TRUE(ids.insert(id).second);
        EXPECT_TRUE(record.Find("builtin")->AsBool());
        // The copy gets a fresh id, as an own template needs one that differs from the built-in
        // entry's. ErrorOf gives "no error" when Validate accepts it.
        EXPECT_EQ(ErrorOf([&] { TemplateLibrary::Validate(TemplateLibrary::CopyOf(record, Guid::New().Hyphenated())); }),
                  "no error");
        // Entries without a sheet skip this part. Where there is one, the document's "daduz" part
        // must equal what SheetDaduz derives from the sheet, so the two cannot drift apart.
        if (const JsonValue* sheet = record.Find("sheet")) {
            // The label of a sheet entry is one cell of its sheet.
            EXPECT_EQ(*record.Find("document")->Find("daduz"), SheetTemplates::SheetDaduz(*sheet));
            EXPECT_EQ(ValueRules::S(*sheet, "id"), id);
        }
    }
    for (std::string_view id : SheetTemplates::RequiredIds())
        EXPECT_TRUE(ids.contains(std::string(id))) << id;
    for (const JsonValue& record : records)
        if (ValueRules::S(record, "id") == "generic-58x40") {
            EXPECT_EQ(*record.Find("sheet"), SheetLayout::Default());
        }
    EXPECT_NO_THROW(TemplateResources::Check(fs::path(DADUZ_BUILD_DIR) / "Resources"));
}

// Each bad catalogue is the real one, parsed, altered in one place and written again, so the
// expected message can name exactly that entry.
TEST_F(TemplatesTest, ADamagedTemplateResourceIsRefusedNamingTheFileAndTheFault) {
    const fs::path resources = profile_ / "Resources";
    const std::string catalogue = Slurp(Catalogue());
    const std::string colors = Slurp(fs::path(DADUZ_BUILD_DIR) / "Resources" / TemplateDiagram::kColorsFile);
    std::string withoutAvery;
    {
        JsonValue all = Parse(catalogue);
        std::erase_if(all.Items(), [](const JsonValue& r) { return ValueRules::S(r, "id") == "avery-6873"; });
        withoutAvery = JsonWriter::Compact(all);
    }
    std::string twice;
    {
        JsonValue all = Parse(catalogue);
        // The first entry is added again at the end. Both copies are valid by themselves; only the
        // repeated id is refused.
        all.Push(all[0]);
        twice = JsonWriter::Compact(all);
    }
    std::string ownEntry;
    {
        JsonValue all = Parse(catalogue);
        all[3].Set("builtin", JsonValue::Bool(false));
        ownEntry = JsonWriter::Compact(all);
    }
    std::string badGrid;
    {
        JsonValue all = Parse(catalogue);
        // Three columns of the first entry's labels are wider than its page, which breaks the grid
        // while the JSON stays well formed.
        all[0].Find("sheet")->Set("columns", JsonValue::Integer(3));
        badGrid = JsonWriter::Compact(all);
    }
    struct Case {
        const char* what;
        std::string catalogue;
        std::string colors;
        std::string field;
    };
    // In "[{]" the wrong character is the third one, reported as byte 2 because the count starts
    // at 0. The row with three channels has all four colour names, so nothing but the channel
    // count can refuse it.
    const std::vector<Case> cases{
        {"no array", "{}", colors, "Complete template catalogue.json: Каталог шаблонов должен быть массивом JSON"},
        {"broken JSON", "[{]", colors,
         "Complete template catalogue.json: Файл повреждён или не является файлом программы (байт 2)"},
        {"a required id missing", withoutAvery, colors, "Complete template catalogue.json: нет шаблона «avery-6873»"},
        {"an id twice", twice, colors, "Complete template catalogue.json: шаблон «generic-210x148.5» без своего id"},
        {"an entry not built in", ownEntry, colors, "Complete template catalogue.json: шаблон «generic-105x74» не встроенный"},
        {"a grid off its page", badGrid, colors,
         "Complete template catalogue.json: шаблон «generic-210x148.5»: Сетка не помещается на листе"},
        {"colours without one name", catalogue, R"({"dark":{"sheetBorder":[0,0,0,1]}})",
         "template-source-colors.json: нет цвета «thermalBorder»"},
        {"a colour of three channels", catalogue,
         R"({"dark":{"sheetBorder":[0,0,0],"thermalBorder":[0,0,0,1],"sheetGrid":[0,0,0,1],"invalid":[0,0,0,1]}})",
         "template-source-colors.json: цвет «sheetBorder» должен иметь четыре канала от 0 до 1"},
        {"colours not an object", catalogue, "[]", "template-source-colors.json: ожидается объект JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are written for every row, so a damaged file from the row before cannot cause
        // the error of this one.
        Put(resources / TemplateLibrary::kCatalogueFile, c.catalogue);
        Put(resources / TemplateDiagram::kColorsFile, c.colors);
        try {
            TemplateResources::Check(resources);
            ADD_FAILURE() << "accepted";
        } catch (const PraloError& e) {
            // The code is the same for every damage; the field tells the file and the reason, so
            // it is compared in full.
            EXPECT_EQ(e.Code(), TemplateResources::kCode);
            EXPECT_EQ(e.Field(), c.field);
        }
    }
    // The good catalogue is put back, which leaves the missing colours file as the only reason to
    // refuse. Just the error type is checked here, not its text.
    fs::remove(resources / TemplateDiagram::kColorsFile);
    Put(resources / TemplateLibrary::kCatalogueFile, catalogue);
    EXPECT_THROW(TemplateResources::Check(resources), PraloError);
}

}  // namespace
}  // namespace daduz::test
