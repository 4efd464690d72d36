/*
 * Checks the template catalogue first and the diagram colours second, and turns a std::exception
 * thrown by their readers or validators into a PraloError that begins with the damaged file's
 * name. The first fault ends the check, so a later one is reported only once the earlier is gone.
 * What is read is not kept: success is a plain return.
 */
#include "templates/TemplateResources.h"

#include <set>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/culture/R.h"
#include "core/document/CompleteValues.h"
#include "core/json/ValueRules.h"
#include "templates/SheetTemplates.h"
#include "templates/TemplateDiagram.h"
#include "templates/TemplateLibrary.h"

namespace daduz {

namespace {

[[noreturn]] void Damaged(const char* file, const std::string& why) {
    throw PraloError(TemplateResources::kCode, std::string(file) + ": " + why);
}

// A coded refusal or broken JSON in the words of the catalogue, with where the JSON broke;
// anything else says it in its own.
std::string Why(const std::exception& e) {
    if (const auto* json = dynamic_cast<const JsonFormatError*>(&e))
        return R::Error(&e) + " (байт " + std::to_string(json->Offset()) + ")";
    return dynamic_cast<const PraloError*>(&e) ? R::Error(&e) : std::string(e.what());
}

}  // namespace

void TemplateResources::CheckCatalogue(const std::filesystem::path& file) {
    std::vector<JsonValue> records;
    try {
        records = TemplateLibrary::ReadCatalogue(file);
    } catch (const std::exception& e) {
        Damaged(TemplateLibrary::kCatalogueFile, Why(e));
    }
    // The transparent comparison lets the string_view ids of the last loop be looked up without
    // building strings.
    std::set<std::string, std::less<>> ids;
    for (const JsonValue& record : records) {
        const JsonValue* id = record.Find("id");
        const std::string shown = id && id->IsString() ? id->AsString() : "?";
        // insert reports false for an id already seen, so a repeated id fails here together with a
        // missing or non-text one.
        if (!id || !id->IsString() || !ids.insert(id->AsString()).second)
            Damaged(TemplateLibrary::kCatalogueFile, "шаблон «" + shown + "» без своего id");
        const JsonValue* builtin = record.Find("builtin");
        if (!builtin || !builtin->IsBool() || !builtin->AsBool())
            Damaged(TemplateLibrary::kCatalogueFile, "шаблон «" + shown + "» не встроенный");
        try {
            TemplateLibrary::Validate(TemplateLibrary::CopyOf(record, Guid::New().Hyphenated()),
                                      &CompleteValues::Validate);
        } catch (const std::exception& e) {
            Damaged(TemplateLibrary::kCatalogueFile, "шаблон «" + shown + "»: " + Why(e));
        }
    }
    // Has to follow the loop, since ids is complete only then.
    for (std::string_view id : SheetTemplates::RequiredIds())
        if (!ids.contains(id))
            Damaged(TemplateLibrary::kCatalogueFile, "нет шаблона «" + std::string(id) + "»");
}

void TemplateResources::Check(const std::filesystem::path& resources) {
    // Stays outside the try: its failure already names the catalogue, and the handler below would
    // report it again under the colours file.
    CheckCatalogue(resources / TemplateLibrary::kCatalogueFile);
    try {
        TemplateDiagram::ReadColors(resources / TemplateDiagram::kColorsFile);
    } catch (const std::exception& e) {
        Damaged(TemplateDiagram::kColorsFile, Why(e));
    }
}

}  // namespace daduz
