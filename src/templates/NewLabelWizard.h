#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "authoring/BuiltInTables.h"
#include "core/json/Json.h"

namespace daduz {

// Lengths as the new-label wizard shows and reads them: kept in millimetres, shown in the
// main window's unit ("mm", "cm" or "in").
class WizardUnits {
  public:
    explicit WizardUnits(std::string unit) : unit_(std::move(unit)) {}
    const std::string& Unit() const { return unit_; }
    // Millimetres per unit.
    double Scale() const;
    // "мм", "см" or "″".
    std::string UnitText() const;
    // The unit after a number: "″" right after it, else a space and UnitText.
    std::string U() const;
    // A length in the unit, "0.#" for millimetres and "0.##" otherwise, decimal comma.
    std::string N(double mm) const;
    // "58 × 40 мм".
    std::string Dimensions(double a, double b) const;
    // A typed length in millimetres: digits with at most one decimal point or comma, no
    // sign, exponent or grouping, greater than 0; none otherwise.
    std::optional<double> Parse(std::string_view text) const;
    // As Parse, but 0 in any written form is a value too.
    std::optional<double> ParseNonNegative(std::string_view text) const;
    // A parse result within 5 to 1000 mm.
    static bool Fits(const std::optional<double>& mm);

  private:
    std::string unit_;
};

// A size group of the catalogue form.
struct SizeGroup {
    std::string Id;
    std::string Title;
    std::vector<WizardSize> Sizes;
};

// The custom sheet of the sheet form, in millimetres.
struct WizardSheetValues {
    double PageWidth = 210;
    double PageHeight = 297;
    double CellWidth = 63.5;
    double CellHeight = 38.1;
    double GapX = 0;
    double GapY = 0;
    double MarginTop = 15.15;
    double MarginLeft = 9.75;
    int Columns = 3;
    int Rows = 7;
};

// Everything one wizard window has chosen; the window's operations read and change it.
struct WizardState {
    bool Direct = false;
    std::string Media = "roll";
    std::string Units = "mm";
    std::string Group = "all";
    std::optional<WizardSize> Selected;
    bool FormOpen = false;
    bool SaveToMine = false;
    std::string Category = "mine";
    std::string SaveName;
    std::optional<JsonValue> Edited;
    std::set<std::string> Turned;
    std::set<std::string> Favorites;
    std::string Shape = "roundedRectangle";
    double Width = 58;
    double Height = 40;
    double Radius = 1.5;
    WizardSheetValues Sheet;
    // The custom forms' texts as typed where they differ from the values shown, by field key
    // ("custom.width", "radius", "sheet.columns", ...). A rebuilt form shows them again: a
    // value only reaches the state while its whole form checks, so the state may still hold
    // what an earlier keystroke gave (6 on the way to 60).
    std::map<std::string, std::string> Typed;
};

// The outcome of checking a custom form: the first message and the field it marks.
struct WizardCheck {
    std::string Message;
    std::string Field;  // the field key ("custom.width", "columns", ...), empty for none
    bool Ok() const { return Message.empty(); }
};

// One line of the preview's facts.
struct WizardFact {
    std::string Caption;
    std::string Value;
};

// A group of the read-only sheet facts beside a sheet preview.
struct WizardSheetFacts {
    std::string Title;
    struct Row {
        std::string Caption;
        std::string Value;
        std::string Unit;
    };
    std::vector<Row> Rows;
};

// The new-label wizard's decisions without a toolkit: the size catalogue and its keys, the
// groups, the template of a choice, the custom forms' checks, the saved sizes' records.
class NewLabelWizard {
  public:
    static constexpr const char* kNoFit =
        "Этикетки не помещаются на листе — уменьшите их, поля или интервалы";
    static constexpr const char* kRadiusNumber = "Скругление — число, 0 или больше";
    static constexpr const char* kCategoryTooLong = "Название категории слишком длинное";
    static constexpr size_t kCategoryNameMax = 120;
    static constexpr const char* kMineGroup = "Мои шаблоны";

    // The built-in sizes of a media ("roll" or "sheet"), without a later turned twin of an
    // earlier size.
    static std::vector<WizardSize> Catalogue(std::string_view media);
    // The key of a size among the turned ones.
    static std::string Key(const WizardSize& size);
    // "roll|size:58x40", "sheet|sheet:avery-6873", "roll|own:<id>".
    static std::string FavKey(std::string_view media, const WizardSize& size);
    // A length in its shortest round-trip form with a decimal point.
    static std::string Shortest(double value);

    // The saved sizes of the media among the library's templates, in library order.
    static std::vector<WizardSize> Mine(const std::vector<JsonValue>& all, std::string_view media);
    static std::vector<SizeGroup> Groups(const WizardState& state,
                                         const std::vector<WizardSize>& catalogue,
                                         const std::vector<WizardSize>& mine,
                                         const std::vector<JsonValue>& categories);
    // Selects the first 58 × 40 size when nothing is selected and the form is closed.
    static void ChooseUsual(WizardState& state, const std::vector<WizardSize>& catalogue);
    // A group row clicked: the group selected, its size kept when it holds one of the same key.
    static void ChooseGroup(WizardState& state, const std::string& id,
                            const std::vector<SizeGroup>& groups);
    // The other media chosen: "all" and its usual size.
    static void ChooseMedia(WizardState& state, const std::string& media);
    // The custom shape chosen; a circle takes its width as its height.
    static void ChooseShape(WizardState& state, const std::string& shape);

    // The text a custom form's field shows: what was typed there, else `shown` (the state's
    // value). A circle's height field shows the width's text.
    static std::string FieldText(const WizardState& state, const std::string& key,
                                 const std::string& shown);
    // A field's text changed: kept as typed unless it is the text the value shows.
    static void Remember(WizardState& state, const std::string& key, const std::string& text,
                         const std::string& shown);
    // Whether a custom form's field of this key holds a typed text.
    static bool HasTyped(const WizardState& state, const std::string& key);

    static bool Turned(const WizardState& state, const WizardSize& size);
    static std::pair<double, double> Shown(const WizardState& state, const WizardSize& size);
    // The name of a size as lists and new labels carry it.
    static std::string Name(const WizardState& state, const WizardSize& size);
    // The text of a size row.
    static std::string RowText(const WizardState& state, const WizardSize& size);

    // The template for the current choice, or none when there is no valid choice. `builtins`
    // are the library's built-in templates.
    static std::optional<JsonValue> Template(const WizardState& state,
                                             const std::vector<JsonValue>& builtins);
    static std::optional<JsonValue> SheetTemplate(const WizardState& state,
                                                  const std::vector<JsonValue>& builtins);

    // "landscape" when the height is below the width, else "portrait".
    static std::string Direction(double width, double height);
    static std::string DirectionName(double width, double height);
    // The orientation of the preview's top bar chosen: the custom size swapped, or the
    // selected size turned. False when it already showed that orientation.
    static bool Orient(WizardState& state, const std::string& orientation,
                       const std::vector<JsonValue>& builtins);

    // The thermal form's check of the three typed texts; valid values go into the state. A
    // circle's height is its width, whatever the height text says.
    static WizardCheck CheckThermal(WizardState& state, std::string_view width,
                                    std::string_view height, std::string_view radius);
    // One typed field of the sheet form: its key and text, and the text it was given.
    struct SheetText {
        std::string Key;
        std::string Text;
        std::string Given;
    };
    // The sheet form's fields in their order, as the state gives them.
    static std::vector<SheetText> SheetTexts(const WizardState& state);
    static std::string SheetCaption(std::string_view key);
    static WizardCheck CheckSheet(WizardState& state, const std::vector<SheetText>& fields,
                                  const std::vector<JsonValue>& builtins);

    // The preview's facts and, for a sheet with the form closed, the sheet's own.
    static std::vector<WizardFact> Facts(const WizardState& state, const JsonValue& templ);
    static std::vector<WizardSheetFacts> SheetFacts(const WizardState& state,
                                                    const JsonValue& sheet);

    // The record a typed size is saved under in "Мои шаблоны" (a new id).
    static JsonValue SavedCopy(const WizardState& state, const JsonValue& templ);
    // The record an edited saved size is stored as, over the edited one.
    static JsonValue EditedCopy(const WizardState& state, const JsonValue& templ);
    // A saved size loaded into the form for editing.
    static void LoadSaved(WizardState& state, const JsonValue& saved);
    // The saved size's categories with the id taken out, or put at the end.
    static JsonValue ToggledCategories(const JsonValue& saved, const std::string& id);
    static bool In(const JsonValue& saved, const std::string& id);
    // The question before a category is deleted that holds `count` templates.
    static std::string DeleteCategoryText(const std::string& name, size_t count);
    // A category name typed: trimmed; InvalidDataError past 120 characters; none when blank.
    static std::optional<std::string> CategoryName(std::string_view answer);
    // The template, its label and its document all named `name`.
    static void Retitle(JsonValue& templ, const std::string& name);
    // The label object of a template's document, or none.
    static const JsonValue* Daduz(const JsonValue& templ);
    static JsonValue* Daduz(JsonValue& templ);
};

}  // namespace daduz
