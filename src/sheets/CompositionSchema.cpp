/*
 * Checks a whole composition tree before it is accepted and changes nothing in it: the first
 * broken rule ends the walk with an exception. Validate goes from the top-level fields through the
 * sheets, with their templates, blocked cells and placements, to the imported sources and the
 * lists that refer to sources or panels. Each level first settles which keys exist, and the later
 * steps dereference those fields without asking again, so the order of the checks matters.
 * Placement ids and the placement count are carried from sheet to sheet. Label documents
 * themselves are judged by the validator passed in by the caller.
 */
#include "sheets/CompositionSchema.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <set>
#include <string>
#include <unordered_set>

#include "core/base/Base64.h"
#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/base/HexDigit.h"
#include "core/base/TextScan.h"
#include "core/base/Utf8.h"
#include "core/json/ValueRules.h"
#include "sheets/SheetLayout.h"

namespace daduz {

namespace {

// Being noreturn, it lets the code after a failed check rely on the condition, such as
// dereferencing an optional just tested.
[[noreturn]] void Fail(const std::string& message) {
    throw InvalidDataError(message);
}

// The words of a space-separated list, in order.
template <class F>
void EachWord(std::string_view list, F&& f) {
    // The callback returns true to stop early. For "id name" the words end at 2 and 7; i then
    // becomes 8, past the size, and the loop ends. Doubled spaces give an empty stretch, which is
    // skipped.
    size_t i = 0;
    while (i < list.size()) {
        const size_t end = std::min(list.find(' ', i), list.size());
        if (end > i && f(list.substr(i, end - i))) {
            return;
        }
        i = end + 1;
    }
}

// Compares whole words, so a key that is merely part of a listed name, such as "cell" in
// "cellWidthMM", is not found.
bool InList(std::string_view list, std::string_view word) {
    bool found = false;
    EachWord(list, [&](std::string_view w) { return found = w == word; });
    return found;
}

// GUIDs compared as values, so that digits of either case name one id.
Guid::Bytes GuidValue(const std::string& text) {
    // The optional is dereferenced unchecked, so the text must have passed Id first.
    return Guid::ParseHyphenated(text)->Value();
}

// A text with no characters counts as blank too, because the flag starts true and only a character
// that is not white space clears it.
bool IsBlank(const std::string& text) {
    bool blank = true;
    Utf8::ForEachCodePoint(text, [&](char32_t c) { blank = blank && TextScan::IsWhiteSpace(c); });
    return blank;
}

// Accepts # with six or eight hex digits, such as #008EFF. The length is tested first, so reading
// text[0] is valid.
bool IsColor(const std::string& text) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') {
        return false;
    }
    for (size_t i = 1; i < text.size(); ++i) {
        if (HexDigit(text[i]) < 0) {
            return false;
        }
    }
    return true;
}

// A JSON number whose value is a whole number in [low, high].
bool WholeIn(const JsonValue& value, double low, double high) {
    if (!value.IsNumber()) {
        return false;
    }
    const std::optional<double> v = value.ToDouble();
    // Compared by value, so 2.5 fails because its floor is 2. Both bounds are included.
    return v && *v == std::floor(*v) && *v >= low && *v <= high;
}

// The field may be absent. When present it must be 0, 1, 2 or 3, the range that the modulo in
// Composition::Turn produces.
void Rotation(const JsonValue& placement, std::string_view key) {
    if (!ValueRules::Present(placement, key)) {
        return;
    }
    const double v = ValueRules::N(placement, key);
    if (v < 0 || v > 3 || v != std::floor(v)) {
        Fail("Неверный поворот");
    }
}

// Shared by sources and placements, which each carry a document. The validator's result is not
// read, so it has to report a bad label by throwing.
void Document(const JsonValue& owner, const LabelValidator& validator) {
    const JsonValue* document = owner.Find("document");
    if (document == nullptr || !document->IsObject()) {
        throw PraloError("INVALID_OBJECT", "document");
    }
    validator(*document);
}

// placementIds and placements belong to Validate and grow across the sheets, so an id repeated on
// another sheet is caught and the limit holds for the composition as a whole. The set keeps views
// into the tree's strings, so the tree must outlive it.
void Sheet(const JsonValue& sheet, const LabelValidator& validator,
           std::unordered_set<std::string_view>& placementIds, int64_t& placements) {
    if (!sheet.IsObject()) {
        Fail("Неверный лист");
    }
    static constexpr std::string_view kSheetKeys =
        "format version template landscape placements blockedIndices printsCutBorder";
    // The same list serves as allowed and required: a sheet has exactly these keys. This also
    // makes the unchecked Find calls below valid.
    CompositionSchema::Keys(sheet, kSheetKeys, kSheetKeys);
    if (ValueRules::S(sheet, "format") != CompositionSchema::kFormat ||
        ValueRules::N(sheet, "version") != 1) {
        Fail("Неподдерживаемый лист");
    }
    const JsonValue& templ = *sheet.Find("template");
    if (!templ.IsObject()) {
        throw PraloError("INVALID_OBJECT", "template");
    }
    // Must come before the cell count, which multiplies columns and rows taken from this template.
    CompositionSchema::Template(templ);
    CompositionSchema::Boolean(sheet, "landscape");
    CompositionSchema::Boolean(sheet, "printsCutBorder");
    // The template passed, so the grid holds 1 to 10,000 cells.
    const int32_t cells = SheetLayout::Columns(sheet) * SheetLayout::Rows(sheet);

    const JsonValue& blocked = *sheet.Find("blockedIndices");
    if (!blocked.IsArray()) {
        Fail("Неверная блокировка ячейки");
    }
    std::set<double> seenBlocked;
    for (const JsonValue& index : blocked.Items()) {
        // WholeIn runs first because the dereference after it needs a number. With 12 cells, 0 to
        // 11 pass; 12 or a second 3 fails.
        if (!WholeIn(index, 0, cells - 1) || !seenBlocked.insert(*index.ToDouble()).second) {
            Fail("Неверная блокировка ячейки");
        }
    }

    const JsonValue& placed = *sheet.Find("placements");
    if (!placed.IsObject()) {
        Fail("Неверная ячейка размещения");
    }
    for (const auto& [key, placement] : placed.Members()) {
        const std::optional<int32_t> cell = CompositionSchema::CellKey(*key);
        // CellKey accepts negative numbers, so the lower bound has to be tested here as well.
        if (!cell || *cell < 0 || *cell >= cells || !placement.IsObject()) {
            Fail("Неверная ячейка размещения");
        }
        CompositionSchema::Placement(placement, validator);
        if (!placementIds.insert(placement.Find("id")->AsString()).second) {
            Fail("Повторный идентификатор размещения");
        }
        if (++placements > CompositionSchema::kMaxPlacements) {
            Fail(
                "В раскладке больше 100 000 размещений. Уменьшите число этикеток или "
                "разделите раскладку на части.");
        }
    }
}

// The ids of the imported sources, as GUID values.
std::set<Guid::Bytes> Sources(const JsonValue& imported, const LabelValidator& validator) {
    if (!imported.IsArray() || imported.Size() > CompositionSchema::kMaxSources) {
        Fail("Неверный список источников");
    }
    std::set<Guid::Bytes> ids;
    for (const JsonValue& source : imported.Items()) {
        if (!source.IsObject()) {
            Fail("Неверный источник");
        }
        // The category, sizes and file path are optional. contentScale is not allowed in a source,
        // since a scale belongs to a placement in a cell.
        CompositionSchema::Keys(source,
                                "id name kind document previewPNGBase64 sourceCategory "
                                "sourceWidthMM sourceHeightMM sourceFilePath",
                                "id name kind document previewPNGBase64");
        // Proves that the id parses before GuidValue dereferences the result on the next step.
        CompositionSchema::Id(source, "id");
        if (!ids.insert(GuidValue(ValueRules::S(source, "id"))).second) {
            Fail("Повторный источник");
        }
        // Called for the check alone; the returned texts are dropped.
        ValueRules::S(source, "name");
        ValueRules::S(source, "kind");
        if (ValueRules::Present(source, "sourceFilePath")) {
            ValueRules::S(source, "sourceFilePath");
        }
        Document(source, validator);
        CompositionSchema::Preview(source);
        CompositionSchema::Physical(source, false);
    }
    return ids;
}

// Only form, number and repetition are checked; an id here need not belong to an imported source.
// Comparing parsed values catches a repeat written in other letter case.
void Hidden(const JsonValue& hidden) {
    if (!hidden.IsArray() || hidden.Size() > CompositionSchema::kMaxHidden) {
        Fail("Неверные скрытые источники");
    }
    std::set<Guid::Bytes> seen;
    for (const JsonValue& id : hidden.Items()) {
        const std::optional<Guid> guid =
            id.IsString() ? Guid::ParseHyphenated(id.AsString()) : std::nullopt;
        if (!guid || !seen.insert(guid->Value()).second) {
            Fail("Неверный скрытый источник");
        }
    }
}

// Names must be distinct strings within the limit; they are not compared with any list of known
// panels.
void Panels(const JsonValue& panels) {
    if (!panels.IsArray() || panels.Size() > CompositionSchema::kMaxPanels) {
        Fail("Неверный порядок панелей");
    }
    std::set<std::string_view> seen;
    for (const JsonValue& name : panels.Items()) {
        if (!name.IsString() || !seen.insert(name.AsString()).second) {
            Fail("Неверный порядок панелей");
        }
    }
}

}  // namespace

// Unknown keys are reported before missing ones. Only the object's own members are looked at, so
// nested objects need their own call.
void CompositionSchema::Keys(const JsonValue& object, std::string_view allowed,
                             std::string_view required) {
    for (const auto& member : object.Members()) {
        if (!InList(allowed, *member.first)) {
            Fail("Неизвестное поле компоновки: " + *member.first);
        }
    }
    EachWord(required, [&](std::string_view key) {
        if (!ValueRules::Present(object, key)) {
            Fail("Отсутствует поле компоновки: " + std::string(key));
        }
        // False keeps EachWord going to the next required key.
        return false;
    });
}

void CompositionSchema::Id(const JsonValue& object, std::string_view key) {
    if (!Guid::ParseHyphenated(ValueRules::S(object, key))) {
        Fail("Неверный идентификатор: " + std::string(key));
    }
}

void CompositionSchema::Preview(const JsonValue& object) {
    const std::string& text = ValueRules::S(object, "previewPNGBase64");
    // Base64 is ASCII, so a text longer in bytes is either too long or not Base64.
    if (text.size() > kMaxPreview || !Base64::Decode(text)) {
        Fail("Неверный снимок предпросмотра");
    }
}

void CompositionSchema::Physical(const JsonValue& object, bool withScale) {
    for (std::string_view key : {"sourceWidthMM", "sourceHeightMM", "contentScale"}) {
        // contentScale stands last in the list, so leaving the loop here still covers both sizes.
        if (key == "contentScale" && !withScale) {
            break;
        }
        // Written as a negated comparison so that NaN is refused along with zero and negative
        // values.
        if (ValueRules::Present(object, key) && !(ValueRules::N(object, key) > 0)) {
            Fail("Неверный физический размер: " + std::string(key));
        }
    }
    // A scale that is finite alone can still take the drawing past its numbers (1e300).
    if (withScale && ValueRules::Present(object, "contentScale")) {
        // The larger side decides: 50 × 80 mm at scale 2 gives 160 to compare with the limit.
        // Starting at 1 means that without stored sizes the scale itself is bounded, and sides
        // under 1 mm do not loosen the limit.
        double side = 1;
        for (std::string_view key : {"sourceWidthMM", "sourceHeightMM"}) {
            if (ValueRules::Present(object, key)) {
                side = std::max(side, ValueRules::N(object, key));
            }
        }
        if (!(ValueRules::N(object, "contentScale") * side <= kMaxDrawnMM)) {
            Fail("Неверный физический размер: contentScale");
        }
    }
    if (ValueRules::Present(object, "sourceCategory")) {
        ValueRules::S(object, "sourceCategory");
    }
}

void CompositionSchema::Template(const JsonValue& t) {
    static constexpr std::string_view kRequired =
        "id name manufacturer number pageWidthMM pageHeightMM cellWidthMM cellHeightMM columns "
        "rows marginLeftMM marginRightMM marginTopMM marginBottomMM horizontalGapMM "
        "verticalGapMM isBuiltIn";
    // Joined once and kept for later calls. The leading space separates the one optional key from
    // the last required one.
    static const std::string kAllowed = std::string(kRequired) + " automaticallyCentersGrid";
    Keys(t, kAllowed, kRequired);
    for (std::string_view key : {"id", "name", "manufacturer", "number"}) {
        ValueRules::S(t, key);
    }
    if (IsBlank(ValueRules::S(t, "name"))) {
        Fail("Введите название формата");
    }
    Boolean(t, "isBuiltIn");
    if (ValueRules::Present(t, "automaticallyCentersGrid")) {
        Boolean(t, "automaticallyCentersGrid");
    }
    // Runs last, when the required fields are known to be there; the measurements and the grid are
    // judged by SheetLayout.
    SheetLayout::Validate(t);
}

void CompositionSchema::Placement(const JsonValue& p, const LabelValidator& validator) {
    if (!p.IsObject()) {
        Fail("Неверная ячейка размещения");
    }
    // The turns, category, sizes and scale are optional. Code that turns or refits placements
    // therefore has to cope with their absence, as Composition::Turn does by testing contentScale.
    Keys(p,
         "id sourceDocumentID sourceName colorHex document previewPNGBase64 "
         "manualRotationQuarterTurns resolvedRotationQuarterTurns sourceCategory sourceWidthMM "
         "sourceHeightMM contentScale",
         "id sourceDocumentID sourceName colorHex document previewPNGBase64");
    Id(p, "id");
    // Only the form is checked, not that such a source is imported: the placement carries its own
    // document and can stand without its source.
    Id(p, "sourceDocumentID");
    ValueRules::S(p, "sourceName");
    if (!IsColor(ValueRules::S(p, "colorHex"))) {
        Fail("Неверный цвет размещения");
    }
    Document(p, validator);
    Preview(p);
    Rotation(p, "manualRotationQuarterTurns");
    Rotation(p, "resolvedRotationQuarterTurns");
    Physical(p, true);
}

void CompositionSchema::Validate(const JsonValue& tree, const LabelValidator& validator) {
    if (!tree.IsObject()) {
        Fail("Неверная компоновка");
    }
    Keys(tree, "format version sheets imported selectedSourceID panelOrder hiddenSourceIDs",
         "format version sheets");
    const JsonValue& sheets = *tree.Find("sheets");
    // The composition is version 2 while each sheet inside it is version 1, both under the same
    // format name. At least one sheet is required.
    if (ValueRules::S(tree, "format") != kFormat || ValueRules::N(tree, "version") != 2 ||
        !sheets.IsArray() || sheets.Size() < 1 || sheets.Size() > size_t(kMaxSheets)) {
        Fail("Неподдерживаемая компоновка");
    }
    std::unordered_set<std::string_view> placementIds;
    int64_t placements = 0;
    for (const JsonValue& sheet : sheets.Items()) {
        Sheet(sheet, validator, placementIds, placements);
    }
    // Stays empty when nothing is imported, so any selectedSourceID is then refused. The sources
    // must be collected before that check.
    std::set<Guid::Bytes> sources;
    if (ValueRules::Present(tree, "imported")) {
        sources = Sources(*tree.Find("imported"), validator);
    }
    if (ValueRules::Present(tree, "selectedSourceID")) {
        Id(tree, "selectedSourceID");
        if (!sources.contains(GuidValue(ValueRules::S(tree, "selectedSourceID")))) {
            Fail("Выбранный источник отсутствует");
        }
    }
    if (ValueRules::Present(tree, "hiddenSourceIDs")) {
        Hidden(*tree.Find("hiddenSourceIDs"));
    }
    if (ValueRules::Present(tree, "panelOrder")) {
        Panels(*tree.Find("panelOrder"));
    }
}

// Returns the value, though the checks above call it only for the exception on a missing or
// non-boolean field.
bool CompositionSchema::Boolean(const JsonValue& object, std::string_view key) {
    const JsonValue* v = object.Find(key);
    if (v == nullptr || !v->IsBool()) {
        throw PraloError("INVALID_BOOLEAN", std::string(key));
    }
    return v->AsBool();
}

std::optional<int32_t> CompositionSchema::CellKey(std::string_view key) {
    // Only the form std::to_string writes: no sign but a minus, no leading zero, no "-0".
    // Checked in place: writing each key out again was most of a walk over 10,000 cells.
    const size_t first = !key.empty() && key[0] == '-' ? 1 : 0;
    // Gives each cell a single spelling, so two keys such as "7" and "07" cannot both name cell 7.
    // "0" and "-5" pass, while "07", "-0", a lone "-" and an empty key do not.
    if (key.size() == first || (key[first] == '0' && (first == 1 || key.size() > 1))) {
        return std::nullopt;
    }
    int32_t value = 0;
    const auto [end, error] = std::from_chars(key.data(), key.data() + key.size(), value);
    // Both tests are needed: "2147483648" overflows and sets the error, while "12a" parses as 12
    // and is caught because the end was not reached.
    if (error != std::errc() || end != key.data() + key.size()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace daduz
