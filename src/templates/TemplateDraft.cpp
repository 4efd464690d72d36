/*
 * Turns the "sheet" numbers of a template record into form texts and applies edited texts back to
 * a copy of that record. Load and Read both follow the Fields table, where a field's Kind decides
 * whether its number is scaled by the unit. No state is kept between calls: the caller holds the
 * Inputs and must hand Read the same unit that Load was given. Read refuses with an exception at
 * the first problem, so a draft is returned only after its checks have passed.
 */
#include "templates/TemplateDraft.h"

#include <cmath>

#include "core/base/Errors.h"
#include "core/base/TextForms.h"
#include "core/document/AuthoringValues.h"
#include "core/document/CompleteValues.h"
#include "core/document/DocumentText.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"
#include "settings/HostJson.h"
#include "sheets/SheetLayout.h"
#include "templates/SheetTemplates.h"
#include "templates/TypedNumbers.h"

namespace daduz {

namespace {

// The pointer leads into the given record, so writes through it change that record. A "sheet" that
// is absent, null or of another type is refused alike.
JsonValue* SheetOf(JsonValue& record) {
    JsonValue* sheet = record.Find("sheet");
    if (!sheet || !sheet->IsObject())
        throw InvalidDataError("В шаблоне листа нет раскладки");
    return sheet;
}

}  // namespace

const std::vector<TemplateDraft::Group>& TemplateDraft::Groups() {
    static const std::vector<Group> groups{{"page", "Размер листа"},
                                           {"margins", "Поля листа"},
                                           {"gaps", "Интервалы между этикетками"},
                                           {"cell", "Размер этикетки"},
                                           {"count", "Количество этикеток"}};
    return groups;
}

// The order here is also the order of Inputs::Texts after Load, and so the order in which Read
// meets a wrong number first.
const std::vector<TemplateDraft::Field>& TemplateDraft::Fields() {
    static const std::vector<Field> fields{
        {"page", "pageWidthMM", "Ширина", Kind::Length},
        {"page", "pageHeightMM", "Высота", Kind::Length},
        {"margins", "marginLeftMM", "Слева", Kind::Margin},
        {"margins", "marginRightMM", "Справа", Kind::Margin},
        {"margins", "marginTopMM", "Сверху", Kind::Margin},
        {"margins", "marginBottomMM", "Снизу", Kind::Margin},
        {"margins", "automaticallyCentersGrid", "Автоматическая центровка", Kind::Toggle},
        {"gaps", "horizontalGapMM", "Между столбцами", Kind::Margin},
        {"gaps", "verticalGapMM", "Между рядами", Kind::Margin},
        {"cell", "cellWidthMM", "Ширина", Kind::Length},
        {"cell", "cellHeightMM", "Высота", Kind::Length},
        {"count", "columns", "Столбцов", Kind::Count},
        {"count", "rows", "Рядов", Kind::Count}};
    return fields;
}

// The result points into the static table, so it stays valid after the call; an unknown key gives
// null.
const TemplateDraft::Field* TemplateDraft::Find(std::string_view key) {
    for (const Field& field : Fields())
        if (field.Key == key)
            return &field;
    return nullptr;
}

double TemplateDraft::Unit(std::string_view units) {
    if (units == "cm")
        return 10;
    if (units == "in")
        return 25.4;
    return 1;
}

std::string TemplateDraft::UnitCaption(std::string_view units) {
    if (units == "cm")
        return "см";
    if (units == "in")
        return "дюйм";
    return "мм";
}

// The unit is a divisor and must not be 0: 254 with the unit 25.4 is shown as 10.
std::string TemplateDraft::Shown(double value, double unit) {
    return TypedNumbers::Shown(value / unit);
}

// A built-in record yields its name alone, with Texts, Given and Toggles left empty.
TemplateDraft::Inputs TemplateDraft::Load(const JsonValue& record, double unit, bool builtin) {
    Inputs in;
    in.Name = ValueRules::S(record, "name");
    if (builtin)
        return in;
    const JsonValue* sheet = record.Find("sheet");
    if (!sheet || !sheet->IsObject())
        throw InvalidDataError("В шаблоне листа нет раскладки");
    for (const Field& field : Fields()) {
        const std::string key(field.Key);
        if (field.Type == Kind::Toggle) {
            in.Toggles[key] = AuthoringValues::Flag(*sheet, field.Key, false);
            continue;
        }
        const double value = ValueRules::N(*sheet, field.Key);
        // Counts are divided by 1, so 3 columns stay 3 in inches too.
        const std::string text = Shown(value, field.Type == Kind::Count ? 1 : unit);
        in.Texts.emplace_back(key, text);
        // The shown text is rounded, so the exact number is kept with it. 100.46 mm in inches
        // shows as 3,9551, and 3.9551 * 25.4 would give back only 100.45954.
        in.Given[key] = {text, value};
    }
    return in;
}

bool TemplateDraft::Marked(std::string_view key, std::string_view text) {
    const std::optional<double> value = TypedNumbers::Float(text);
    if (!value || *value < 0)
        return true;
    const Field* field = Find(key);
    // Zero passes for a Margin field only; "0" is marked for "columns" and for a key the table
    // does not know.
    return *value == 0 && !(field && field->Type == Kind::Margin);
}

JsonValue TemplateDraft::Read(const JsonValue* record, const Inputs& in, double unit,
                              bool builtin) {
    if (!record)
        throw InvalidDataError("Выберите шаблон");
    // Edits go to a copy, so a refusal halfway leaves the caller's record as it was.
    JsonValue draft = *record;
    if (!builtin) {
        JsonValue* target = SheetOf(draft);
        for (const auto& [key, text] : in.Texts) {
            const Field* field = Find(key);
            if (!field)
                continue;
            const std::optional<double> number = TypedNumbers::Float(text);
            if (!number)
                throw InvalidDataError("Введите корректное число: " + std::string(field->Caption));
            double value = *number;
            if (field->Type == Kind::Count) {
                // A count is a plain number that the unit never multiplies, and a fraction such as
                // 2,5 is refused.
                if (value != std::floor(value))
                    throw InvalidDataError("Введите целое количество");
            } else {
                // An untouched text takes the exact number from Given; an edited one is multiplied
                // by the unit, so 2 in centimetres becomes 20.
                const auto given = in.Given.find(key);
                value = given != in.Given.end() && given->second.first == text
                            ? given->second.second
                            : value * unit;
            }
            // Negative zero equals 0, so a typed "-0" is stored as plain 0.
            target->Set(key, JsonValue::Number(value == 0 ? 0.0 : value));
        }
        const std::string name = TextForms::TrimWhiteSpace(in.Name);
        if (DocumentText::IsBlank(name))
            throw InvalidDataError("Введите название шаблона");
        draft.Set("name", JsonValue::String(name));
        target->Set("name", JsonValue::String(name));
        // A missing switch counts as off.
        const auto centring = in.Toggles.find("automaticallyCentersGrid");
        const bool centred = centring != in.Toggles.end() && centring->second;
        target->Set("automaticallyCentersGrid", JsonValue::Bool(centred));
        // Centring needs the typed numbers already in the layout, and it runs before Validate so
        // that the check covers the final values.
        if (centred)
            SheetLayout::Center(*target);
        SheetLayout::Validate(*target);
        JsonValue* document = draft.Find("document");
        if (!document || !document->IsObject())
            throw InvalidDataError("В шаблоне нет документа этикетки");
        // Derived from the layout after it has been checked; whatever "daduz" held before is
        // replaced.
        document->Set("daduz", SheetTemplates::SheetDaduz(*target));
    }
    // A built-in record comes straight here: its document is still checked, but nothing in it is
    // changed.
    const JsonValue* document = draft.Find("document");
    if (!document || !document->IsObject())
        throw InvalidDataError("В шаблоне нет документа этикетки");
    CompleteValues::Validate(*document);
    return draft;
}

std::vector<std::pair<std::string, std::string>> TemplateDraft::CentredMargins(
    const JsonValue& draft, double unit) {
    std::vector<std::pair<std::string, std::string>> margins;
    const JsonValue* sheet = draft.Find("sheet");
    if (!sheet || !sheet->IsObject())
        return margins;
    // The keys are those of the four margin lengths in Fields, so the texts can be matched to
    // their form fields by key.
    for (const char* key : {"marginLeftMM", "marginRightMM", "marginTopMM", "marginBottomMM"})
        margins.emplace_back(key, Shown(ValueRules::N(*sheet, key), unit));
    return margins;
}

// Texts enter exactly as typed, so "10" and "10,0" give different signatures though they mean the
// same number. The record contributes nothing but its label shape.
std::string TemplateDraft::Signature(const JsonValue* record, const Inputs& in) {
    DictionaryStringString fields;
    for (const auto& [key, text] : in.Texts)
        fields.Set(key, text);
    DictionaryStringBoolean choices;
    for (const auto& [key, on] : in.Toggles)
        choices.Set(key, on);
    std::optional<std::string> shape;
    if (record) {
        const JsonValue* document = record->Find("document");
        // The shape stays unset when the record, its document, "daduz" or "shape" is absent.
        const JsonValue* label = document && document->IsObject() ? document->Find("daduz") : nullptr;
        if (const JsonValue* s = label && label->IsObject() ? label->Find("shape") : nullptr)
            shape = JsonWriter::Compact(*s);
    }
    return HostJson::TemplateSignatureRow().ToText(
        TemplateSignatureRow(in.Name, std::move(fields), std::move(choices), shape));
}

}  // namespace daduz
