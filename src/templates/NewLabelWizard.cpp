/*
 * Holds the rules for picking or typing a label size and turns the outcome into a template in
 * JSON. WizardState carries the choices between calls, with its lengths in millimetres;
 * WizardUnits converts them to and from the text the user sees. Sizes come from Catalogue and
 * Mine, Groups arranges them into lists, and the Choose methods move the selection. The Check
 * methods parse typed text into the state, after which Template builds the JSON that the preview
 * facts and the saved copies are made from. LoadSaved goes the other way and fills the form from a
 * saved template.
 */
#include "templates/NewLabelWizard.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/base/TextForms.h"
#include "core/base/Utf8.h"
#include "core/culture/CountWords.h"
#include "core/culture/RussianCulture.h"
#include "core/json/ValueRules.h"
#include "sheets/SheetLayout.h"

namespace daduz {

namespace {

// Millimetres. Sizes that went through a unit conversion may differ in their last bits and must
// still compare equal.
constexpr double kSame = 1e-6;

bool Near(double a, double b, double within = kSame) {
    return std::fabs(a - b) <= within;
}

// The inch sign takes several bytes in UTF-8, so the tail is compared as a string and not as one
// char.
bool EndsWithInch(std::string_view text) {
    constexpr std::string_view inch = "″";
    return text.size() >= inch.size() && text.substr(text.size() - inch.size()) == inch;
}

// Digits with at most one decimal point (after commas became points) and at least one
// digit; nothing else.
std::optional<double> PlainNumber(std::string_view typed) {
    // "1,5" and "1.5" both read as 1.5, while "1,5.2" ends up with two points and is refused
    // below. A minus sign is refused too, so no result is negative.
    std::string text = TextForms::ReplaceAll(TextForms::TrimWhiteSpace(typed), ",", ".");
    if (text.empty())
        return std::nullopt;
    size_t points = 0;
    size_t digits = 0;
    for (char c : text) {
        if (c == '.')
            ++points;
        else if (c >= '0' && c <= '9')
            ++digits;
        else
            return std::nullopt;
    }
    if (points > 1 || digits == 0)
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for a double still counts as a number. It comes back as infinity, which
    // the callers' range or finiteness checks then turn down with their own message.
    if (error == std::errc::result_out_of_range)
        return std::numeric_limits<double>::infinity();
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A missing key and a value that isn't a string both give an empty string, so callers can't tell
// the two apart.
std::string Text(const JsonValue& object, std::string_view key) {
    const JsonValue* value = object.Find(key);
    return value && value->IsString() ? value->AsString() : std::string();
}

// The first match wins. The pointer leads into `builtins` and lasts only as long as that vector is
// left alone.
const JsonValue* Builtin(const std::vector<JsonValue>& builtins, std::string_view id) {
    for (const JsonValue& t : builtins)
        if (t.IsObject() && Text(t, "id") == id)
            return &t;
    return nullptr;
}

// Accepts a null object, so the result of Daduz can be passed in without a check.
double Number(const JsonValue* object, std::string_view key, double otherwise = 0) {
    if (!object)
        return otherwise;
    const JsonValue* value = object->Find(key);
    if (!value || !value->IsNumber())
        return otherwise;
    return value->ToDouble().value_or(otherwise);
}

void SetName(JsonValue& templ, const std::string& name) {
    NewLabelWizard::Retitle(templ, name);
}

double RoundTo3(double value) {
    return std::nearbyint(value * 1000) / 1000;
}

std::string Count(int value) {
    return std::to_string(value);
}

}  // namespace

// ---- units -----------------------------------------------------------------------------------

double WizardUnits::Scale() const {
    // Millimetres in one unit. A unit other than "cm" and "in" counts as millimetres.
    if (unit_ == "cm")
        return 10;
    if (unit_ == "in")
        return 25.4;
    return 1;
}

std::string WizardUnits::UnitText() const {
    if (unit_ == "cm")
        return "см";
    if (unit_ == "in")
        return "″";
    return "мм";
}

// The inch sign follows the number directly; the other units are set off by a space.
std::string WizardUnits::U() const {
    if (unit_ == "in")
        return "″";
    return " " + UnitText();
}

std::string WizardUnits::N(double mm) const {
    const double value = mm / Scale();
    if (!std::isfinite(value))
        return "—";
    return RussianCulture::Number(value, unit_ == "mm" ? 1 : 2, true);
}

std::string WizardUnits::Dimensions(double a, double b) const {
    return N(a) + " × " + N(b) + U();
}

// Returns millimetres whatever the unit: "2" typed in inches gives 50.8. Zero is refused here,
// unlike in ParseNonNegative.
std::optional<double> WizardUnits::Parse(std::string_view text) const {
    const std::optional<double> value = PlainNumber(text);
    if (!value || !(*value > 0))
        return std::nullopt;
    return *value * Scale();
}

// Needs no sign check, since PlainNumber accepts no minus.
std::optional<double> WizardUnits::ParseNonNegative(std::string_view text) const {
    const std::optional<double> value = PlainNumber(text);
    if (!value)
        return std::nullopt;
    return *value * Scale();
}

// Both ends count as fitting. An empty value and infinity do not.
bool WizardUnits::Fits(const std::optional<double>& mm) {
    return mm && *mm >= 5 && *mm <= 1000;
}

// ---- catalogue and keys ----------------------------------------------------------------------

std::vector<WizardSize> NewLabelWizard::Catalogue(std::string_view media) {
    // A media name other than "roll" means sheets.
    const std::vector<WizardSize>& table =
        media == "roll" ? BuiltInTables::DaduzSizes() : BuiltInTables::SheetSizes();
    std::vector<WizardSize> out;
    for (size_t i = 0; i < table.size(); ++i) {
        const WizardSize& size = table[i];
        bool twin = false;
        // A size that is an earlier row turned on its side is left out: 40 × 58 goes when 58 × 40
        // came before it. Sizes tied to a sheet stay, since they name a particular layout, and so
        // do squares, which are their own turned form. The search runs over the table and not over
        // `out`, so rows that were dropped count as well.
        if (!size.SheetId && !Near(size.W, size.H))
            for (size_t j = 0; j < i && !twin; ++j)
                twin = Near(table[j].W, size.H) && Near(table[j].H, size.W);
        if (!twin)
            out.push_back(size);
    }
    return out;
}

std::string NewLabelWizard::Shortest(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (error != std::errc())
        return "0";
    return std::string(buffer, end);
}

// Identifies a size inside the wizard, where lists are rebuilt and hold copies. A plain 58 × 40 of
// group G gives "G|58|40||". As the group is part of it, the same dimensions in two groups are two
// sizes. Turned sizes are remembered under this key.
std::string NewLabelWizard::Key(const WizardSize& size) {
    std::string saved;
    if (size.Saved && size.Saved->IsObject())
        saved = Text(*size.Saved, "id");
    return size.Group + "|" + Shortest(size.W) + "|" + Shortest(size.H) + "|" +
           size.SheetId.value_or("") + "|" + saved;
}

// Leaves the group out, unlike Key, so a favourite is the same size wherever it is listed:
// "roll|size:58x40". A saved template goes by its id and a sheet size by its sheet, which keeps
// them favourites when their dimensions change.
std::string NewLabelWizard::FavKey(std::string_view media, const WizardSize& size) {
    std::string key(media);
    key += "|";
    if (size.Saved && size.Saved->IsObject())
        return key + "own:" + Text(*size.Saved, "id");
    if (size.SheetId)
        return key + "sheet:" + *size.SheetId;
    return key + "size:" + Shortest(size.W) + "x" + Shortest(size.H);
}

// Null when any step on the way to document.daduz is missing or isn't an object. The pointer leads
// into `templ`.
const JsonValue* NewLabelWizard::Daduz(const JsonValue& templ) {
    const JsonValue* document = templ.IsObject() ? templ.Find("document") : nullptr;
    const JsonValue* daduz = document && document->IsObject() ? document->Find("daduz") : nullptr;
    return daduz && daduz->IsObject() ? daduz : nullptr;
}

// A name is kept in up to three places: the template, the document's title and the daduz object.
// The last two are written only where those objects exist.
void NewLabelWizard::Retitle(JsonValue& templ, const std::string& name) {
    templ.Set("name", JsonValue::String(name));
    // The document keeps the title of the built-in it was copied from otherwise, and a saved
    // 62 × 38 size would still call itself "Термоэтикетка 58 × 40 мм".
    if (JsonValue* document = templ.IsObject() ? templ.Find("document") : nullptr;
        document && document->IsObject())
        document->Set("title", JsonValue::String(name));
    if (JsonValue* daduz = Daduz(templ))
        daduz->Set("name", JsonValue::String(name));
}

JsonValue* NewLabelWizard::Daduz(JsonValue& templ) {
    // Through the accessors for change: a copy of a template shares its parts with the
    // template until one of them is changed, and a pointer found for reading would change
    // both.
    JsonValue* document = templ.IsObject() ? templ.Find("document") : nullptr;
    JsonValue* daduz = document && document->IsObject() ? document->Find("daduz") : nullptr;
    return daduz && daduz->IsObject() ? daduz : nullptr;
}

std::vector<WizardSize> NewLabelWizard::Mine(const std::vector<JsonValue>& all,
                                             std::string_view media) {
    const std::string type = media == "roll" ? "thermal" : "sheet";
    std::vector<WizardSize> out;
    for (const JsonValue& t : all) {
        if (!t.IsObject())
            continue;
        // Only an explicit true marks a built-in. A missing flag, or one that isn't a boolean,
        // leaves the template among the user's own.
        const JsonValue* builtin = t.Find("builtin");
        if (builtin && builtin->IsBool() && builtin->AsBool())
            continue;
        if (Text(t, "kind") != "format" || Text(t, "type") != type)
            continue;
        const JsonValue* daduz = Daduz(t);
        if (!daduz)
            continue;
        // The whole template travels with the size as `Saved`, which Template, Name and both key
        // methods look at first. A dimension missing from it becomes 0.
        out.push_back(WizardSize{kMineGroup, Number(daduz, "widthMM"), Number(daduz, "heightMM"),
                                 "", std::nullopt, "", t});
    }
    return out;
}

bool NewLabelWizard::In(const JsonValue& saved, const std::string& id) {
    const JsonValue* ids = saved.IsObject() ? saved.Find("categoryIDs") : nullptr;
    if (!ids || !ids->IsArray())
        return false;
    for (const JsonValue& item : ids->Items())
        if (item.IsString() && item.AsString() == id)
            return true;
    return false;
}

std::vector<SizeGroup> NewLabelWizard::Groups(const WizardState& state,
                                              const std::vector<WizardSize>& catalogue,
                                              const std::vector<WizardSize>& mine,
                                              const std::vector<JsonValue>& categories) {
    // The order of the result is fixed: all sizes, favourites, catalogue groups in order of first
    // appearance, the user's own, then the categories.
    std::vector<SizeGroup> groups;
    SizeGroup all{"all", "Все размеры", {}};
    for (const WizardSize& size : catalogue) {
        bool duplicate = false;
        // Equal means the same sheet id and the same sides to a hundredth of a millimetre: 58.001
        // and 58.004 both round to 5800. The first of the equal sizes stays.
        for (const WizardSize& kept : all.Sizes)
            duplicate = duplicate ||
                        (kept.SheetId == size.SheetId &&
                         std::round(kept.W * 100) == std::round(size.W * 100) &&
                         std::round(kept.H * 100) == std::round(size.H * 100));
        if (!duplicate)
            all.Sizes.push_back(size);
    }
    SizeGroup favorites{"favorites", "Избранное", {}};
    // The as_const gives both pointers the same type, which the braced list needs in order to
    // compile.
    for (const std::vector<WizardSize>* list : {&std::as_const(all.Sizes), &mine})
        for (const WizardSize& size : *list)
            if (state.Favorites.count(FavKey(state.Media, size)))
                favorites.Sizes.push_back(size);
    // Moved only now, because the favourites loop above still reads `all.Sizes`.
    groups.push_back(std::move(all));
    groups.push_back(std::move(favorites));
    for (const WizardSize& size : catalogue) {
        // Sizes of these three groups get no list of their own; they appear under all sizes and,
        // if marked, among the favourites.
        if (size.Group == "Небольшие" || size.Group == "Крупные" || size.Group == "Товарные")
            continue;
        // Skips the two fixed groups at the front. The search starts anew for each size because
        // push_back may move the elements.
        auto found = std::find_if(groups.begin() + 2, groups.end(),
                                  [&](const SizeGroup& g) { return g.Id == size.Group; });
        if (found == groups.end())
            groups.push_back(SizeGroup{size.Group, size.Group, {size}});
        else
            found->Sizes.push_back(size);
    }
    groups.push_back(SizeGroup{"mine", kMineGroup, mine});
    // A size belonging to several categories is listed in each, and a category without sizes still
    // gets its empty list.
    for (const JsonValue& category : categories) {
        if (!category.IsObject())
            continue;
        SizeGroup group{Text(category, "id"), Text(category, "name"), {}};
        for (const WizardSize& size : mine)
            if (size.Saved && In(*size.Saved, group.Id))
                group.Sizes.push_back(size);
        groups.push_back(std::move(group));
    }
    return groups;
}

void NewLabelWizard::ChooseUsual(WizardState& state, const std::vector<WizardSize>& catalogue) {
    // A selection already made, or an open form, takes precedence over the default. Without a 58 ×
    // 40 size in the catalogue nothing is selected.
    if (state.Selected || state.FormOpen)
        return;
    for (const WizardSize& size : catalogue)
        if (Near(size.W, 58) && Near(size.H, 40)) {
            state.Selected = size;
            return;
        }
}

void NewLabelWizard::ChooseGroup(WizardState& state, const std::string& id,
                                 const std::vector<SizeGroup>& groups) {
    state.Group = id;
    state.FormOpen = id == "custom";
    // The custom form starts without a selected size and without a template under edit, so what is
    // typed next isn't taken for a change to an earlier saved size.
    if (id == "custom") {
        state.Edited.reset();
        state.Selected.reset();
        return;
    }
    const SizeGroup* group = nullptr;
    for (const SizeGroup& g : groups)
        if (g.Id == id)
            group = &g;
    if (!group) {
        state.Selected.reset();
        return;
    }
    // The selection survives a change of group if the new group holds it too. It is compared by
    // key because groups hold copies. Otherwise the group's first size is taken, or none if the
    // group is empty.
    if (state.Selected) {
        const std::string key = Key(*state.Selected);
        for (const WizardSize& size : group->Sizes)
            if (Key(size) == key)
                return;
    }
    if (group->Sizes.empty())
        state.Selected.reset();
    else
        state.Selected = group->Sizes.front();
}

void NewLabelWizard::ChooseMedia(WizardState& state, const std::string& media) {
    // Choosing the current media again must not lose the selection.
    if (media == state.Media)
        return;
    state.Media = media;
    // Selection and form have to be cleared before ChooseUsual, which does nothing while either is
    // set.
    state.Selected.reset();
    state.FormOpen = false;
    state.Group = "all";
    ChooseUsual(state, Catalogue(media));
}

void NewLabelWizard::ChooseShape(WizardState& state, const std::string& shape) {
    state.Shape = shape;
    if (shape != "circle")
        return;
    // A circle has one diameter, kept in both sides. The typed height is dropped as well, or it
    // would show up again once another shape is chosen.
    state.Height = state.Width;
    state.Typed.erase("custom.height");
}

std::string NewLabelWizard::FieldText(const WizardState& state, const std::string& key,
                                      const std::string& shown) {
    // The height of a circle shows the width field, including text that is typed but not yet
    // accepted. The inner call uses another key, so the recursion ends after one step.
    if (key == "custom.height" && state.Shape == "circle")
        return FieldText(state, "custom.width", WizardUnits(state.Units).N(state.Width));
    const auto typed = state.Typed.find(key);
    return typed != state.Typed.end() ? typed->second : shown;
}

void NewLabelWizard::Remember(WizardState& state, const std::string& key, const std::string& text,
                              const std::string& shown) {
    // A circle's height field only mirrors the width.
    if (key == "custom.height" && state.Shape == "circle")
        return;
    // Text equal to the shown value isn't kept, so the field follows the state again and HasTyped
    // reports false for it.
    if (text == shown)
        state.Typed.erase(key);
    else
        state.Typed[key] = text;
}

bool NewLabelWizard::HasTyped(const WizardState& state, const std::string& key) {
    if (key == "custom.height" && state.Shape == "circle")
        return HasTyped(state, "custom.width");
    return state.Typed.count(key) > 0;
}

// Only labels on a roll can be turned; for sheets a key in the set has no effect.
bool NewLabelWizard::Turned(const WizardState& state, const WizardSize& size) {
    return state.Media == "roll" && state.Turned.count(Key(size)) > 0;
}

// W and H of the size itself stay as listed. The turn is applied on reading, so Key keeps
// matching.
std::pair<double, double> NewLabelWizard::Shown(const WizardState& state, const WizardSize& size) {
    if (Turned(state, size))
        return {size.H, size.W};
    return {size.W, size.H};
}

std::string NewLabelWizard::Name(const WizardState& state, const WizardSize& size) {
    const WizardUnits units(state.Units);
    // A turned size goes by its dimensions alone, even when it is a saved one with its own name,
    // because that name may state the sides in the old order.
    if (Turned(state, size))
        return units.Dimensions(size.H, size.W);
    if (size.Saved && size.Saved->IsObject())
        return Text(*size.Saved, "name");
    // A prefix in inches is already a complete name, so it stands alone when inches are shown and
    // gives way to converted dimensions in other units.
    if (EndsWithInch(size.Prefix))
        return state.Units == "in" ? size.Prefix : units.Dimensions(size.W, size.H);
    std::string name = size.Prefix.empty() ? std::string() : size.Prefix + " · ";
    name += units.Dimensions(size.W, size.H);
    if (!size.Grid.empty())
        name += " · " + size.Grid;
    return name;
}

// Unlike Name, starts with the dimensions even for a saved size. An inch prefix is left out, since
// it would only repeat them.
std::string NewLabelWizard::RowText(const WizardState& state, const WizardSize& size) {
    const auto [w, h] = Shown(state, size);
    std::string text = WizardUnits(state.Units).Dimensions(w, h);
    if (!size.Prefix.empty() && !EndsWithInch(size.Prefix))
        text += " · " + size.Prefix;
    if (!size.Grid.empty())
        text += " · " + size.Grid;
    return text;
}

// ---- the template ----------------------------------------------------------------------------

std::optional<JsonValue> NewLabelWizard::Template(const WizardState& state,
                                                  const std::vector<JsonValue>& builtins) {
    // The cases are tried in order: typed sheet, typed roll label, saved template, built-in sheet,
    // plain size. The first and third return at once; the rest settle `base` or the sides and
    // share the steps at the end. With nothing chosen the sides stay 0 and the result is empty.
    if (state.FormOpen && state.Media == "sheet")
        return SheetTemplate(state, builtins);
    double w = 0;
    double h = 0;
    std::optional<JsonValue> base;
    if (state.FormOpen) {
        w = state.Width;
        h = state.Height;
    } else if (state.Selected && state.Selected->Saved) {
        // A saved template is returned with its own radius, shape and name, untouched by the
        // state's. "kind" and "categoryIDs" are what mark it as a saved size, so the copy loses
        // both.
        JsonValue copy = *state.Selected->Saved;
        copy.Remove("kind");
        copy.Remove("categoryIDs");
        if (Turned(state, *state.Selected))
            if (JsonValue* daduz = Daduz(copy)) {
                // Both sides are copied out before either is written; otherwise the second Set
                // would read the value the first has just replaced.
                const JsonValue width = daduz->Find("widthMM") ? *daduz->Find("widthMM") : JsonValue();
                const JsonValue height = daduz->Find("heightMM") ? *daduz->Find("heightMM") : JsonValue();
                daduz->Set("widthMM", height);
                daduz->Set("heightMM", width);
                SetName(copy, Name(state, *state.Selected));
            }
        return copy;
    } else if (state.Media == "sheet" && state.Selected && state.Selected->SheetId) {
        const JsonValue* sheet = Builtin(builtins, *state.Selected->SheetId);
        if (!sheet || !Daduz(*sheet))
            return std::nullopt;
        // The sheet's label keeps its own dimensions. In this case w and h serve only to limit the
        // corner radius further down.
        base = *sheet;
        w = state.Selected->W;
        h = state.Selected->H;
    } else if (state.Selected) {
        std::tie(w, h) = Shown(state, *state.Selected);
    }
    if (!base) {
        // Written as negated comparisons so that NaN is refused along with zero and negative
        // sides.
        if (!(w > 0) || !(h > 0) || !std::isfinite(w) || !std::isfinite(h))
            return std::nullopt;
        // The first built-in thermal label of the same size is the best base. With none, as for 62
        // × 38, the 58 × 40 one is copied and its sides are overwritten below.
        for (const JsonValue& t : builtins) {
            const JsonValue* daduz = Daduz(t);
            if (!base && daduz && Text(t, "type") == "thermal" &&
                Near(Number(daduz, "widthMM"), w) && Near(Number(daduz, "heightMM"), h))
                base = t;
        }
        if (!base) {
            const JsonValue* usual = Builtin(builtins, "thermal-58x40");
            if (!usual || !Daduz(*usual))
                return std::nullopt;
            base = *usual;
        }
        // Looked up again in the copy: `base` isn't const, so this picks the overload meant for
        // changes and the built-in stays as it was.
        JsonValue* daduz = Daduz(*base);
        daduz->Set("widthMM", JsonValue::Number(w));
        daduz->Set("heightMM", JsonValue::Number(h));
    }
    // Never null here, since each path that sets `base` has already checked for this object.
    JsonValue* daduz = Daduz(*base);
    // A radius can't exceed half the shorter side: 25 on a 58 × 40 label becomes 20.
    daduz->Set("cornerRadiusMM",
               JsonValue::Number(std::clamp(state.Radius, 0.0, std::min(w, h) / 2)));
    // Only the form offers a shape; a size picked from a list keeps the shape of its base. For a
    // circle h follows w, so the name below shows two equal numbers.
    if (state.FormOpen) {
        daduz->Set("shape", JsonValue::String(state.Shape));
        if (state.Shape == "circle") {
            h = w;
            daduz->Set("heightMM", JsonValue::Number(w));
        }
    }
    const std::string name = state.FormOpen || !state.Selected
                                 ? WizardUnits(state.Units).Dimensions(w, h)
                                 : Name(state, *state.Selected);
    SetName(*base, name);
    base->Remove("kind");
    return base;
}

std::optional<JsonValue> NewLabelWizard::SheetTemplate(const WizardState& state,
                                                       const std::vector<JsonValue>& builtins) {
    // One built-in sheet serves as the pattern for typed sheets. Both its label part and its
    // "sheet" object must be there, as they are filled in and not created.
    const JsonValue* avery = Builtin(builtins, "avery-6873");
    if (!avery || !Daduz(*avery) || !avery->Find("sheet") || !avery->Find("sheet")->IsObject())
        return std::nullopt;
    const WizardSheetValues& s = state.Sheet;
    // Right and bottom margins aren't typed; they are what the page leaves over. With a page of
    // 210, a left margin of 5, three columns of 65 and gaps of 2.5, the rest is 210 − 5 − 195 − 5
    // = 5.
    const double right = s.PageWidth - s.MarginLeft - s.Columns * s.CellWidth -
                         (s.Columns - 1) * s.GapX;
    const double bottom = s.PageHeight - s.MarginTop - s.Rows * s.CellHeight -
                          (s.Rows - 1) * s.GapY;
    // Allows a thousandth of a millimetre for rounding, so a grid that fills the page exactly
    // passes. Such a tiny negative rest is stored as 0 below.
    if (!(right >= -0.001) || !(bottom >= -0.001))
        return std::nullopt;
    JsonValue base = *avery;
    JsonValue& sheet = *base.Find("sheet");
    sheet.Set("pageWidthMM", JsonValue::Number(s.PageWidth));
    sheet.Set("pageHeightMM", JsonValue::Number(s.PageHeight));
    sheet.Set("cellWidthMM", JsonValue::Number(s.CellWidth));
    sheet.Set("cellHeightMM", JsonValue::Number(s.CellHeight));
    sheet.Set("columns", JsonValue::Integer(s.Columns));
    sheet.Set("rows", JsonValue::Integer(s.Rows));
    sheet.Set("marginLeftMM", JsonValue::Number(s.MarginLeft));
    sheet.Set("marginTopMM", JsonValue::Number(s.MarginTop));
    sheet.Set("marginRightMM", JsonValue::Number(RoundTo3(right > 0 ? right : 0)));
    sheet.Set("marginBottomMM", JsonValue::Number(RoundTo3(bottom > 0 ? bottom : 0)));
    sheet.Set("horizontalGapMM", JsonValue::Number(s.GapX));
    sheet.Set("verticalGapMM", JsonValue::Number(s.GapY));
    // Only the upright page counts as A4; 297 × 210 is stored as "Custom".
    const bool a4 = Near(s.PageWidth, 210, 0.01) && Near(s.PageHeight, 297, 0.01);
    sheet.Set("format", JsonValue::String(a4 ? "A4" : "Custom"));
    JsonValue* daduz = Daduz(base);
    // The grid is held in both objects. Copying from `sheet` keeps them identical, including the
    // rounded margins.
    for (const char* key : {"columns", "rows", "marginTopMM", "marginLeftMM", "marginRightMM",
                            "marginBottomMM", "horizontalGapMM", "verticalGapMM"})
        daduz->Set(key, *sheet.Find(key));
    daduz->Set("widthMM", JsonValue::Number(s.CellWidth));
    daduz->Set("heightMM", JsonValue::Number(s.CellHeight));
    daduz->Set("cornerRadiusMM",
               JsonValue::Number(std::clamp(state.Radius, 0.0, std::min(s.CellWidth, s.CellHeight) / 2)));
    SetName(base, WizardUnits(state.Units).Dimensions(s.CellWidth, s.CellHeight) + " · " +
                      Count(s.Columns) + " × " + Count(s.Rows));
    base.Remove("kind");
    // The finished sheet goes through the general layout check as well. A refusal there means the
    // same to the caller as a grid that doesn't fit; other exceptions pass through.
    try {
        SheetLayout::Validate(*base.Find("sheet"));
    } catch (const InvalidDataError&) {
        return std::nullopt;
    }
    return base;
}

// A square counts as portrait.
std::string NewLabelWizard::Direction(double width, double height) {
    return height < width ? "landscape" : "portrait";
}

std::string NewLabelWizard::DirectionName(double width, double height) {
    return Direction(width, height) == "landscape" ? "Альбомная" : "Книжная";
}

bool NewLabelWizard::Orient(WizardState& state, const std::string& orientation,
                            const std::vector<JsonValue>& builtins) {
    // The built template, not the state, tells which way the label lies now, because a turn or a
    // circle changes the sides on the way. Without a template there is nothing to turn.
    const std::optional<JsonValue> templ = Template(state, builtins);
    if (!templ)
        return false;
    const JsonValue* daduz = Daduz(*templ);
    const bool landscape = Number(daduz, "widthMM") > Number(daduz, "heightMM") + 1e-6;
    // False tells the caller that nothing has changed. A value other than "landscape" asks for
    // portrait.
    if ((orientation == "landscape") == landscape)
        return false;
    if (state.FormOpen) {
        std::swap(state.Width, state.Height);
        // Text not yet accepted moves along with its side. Both entries are taken out before
        // either is put back, so one can't overwrite the other. With only a width "60" typed, it
        // becomes the height's text and the width shows its value again.
        auto& typed = state.Typed;
        const auto w = typed.extract("custom.width");
        const auto h = typed.extract("custom.height");
        if (w)
            typed["custom.height"] = w.mapped();
        if (h)
            typed["custom.width"] = h.mapped();
        return true;
    }
    if (!state.Selected)
        return false;
    const std::string key = Key(*state.Selected);
    // Works as a switch: a key that was in the set is removed, one that wasn't is added, so a
    // second turn restores the listed sides.
    if (!state.Turned.erase(key))
        state.Turned.insert(key);
    return true;
}

// ---- checks ----------------------------------------------------------------------------------

WizardCheck NewLabelWizard::CheckThermal(WizardState& state, std::string_view width,
                                         std::string_view height, std::string_view radius) {
    // Fields are checked in the order width, height, radius, and the first failure is returned
    // with the key of its field. An empty result means success.
    const WizardUnits units(state.Units);
    const std::string limits = "от " + units.N(5) + " до " + units.N(1000) + units.U();
    const std::optional<double> w = units.Parse(width);
    if (!WizardUnits::Fits(w))
        return {"Ширина — число " + limits, "custom.width"};
    // For a circle the height text is ignored and the width stands in for it.
    const std::optional<double> h = state.Shape == "circle" ? w : units.Parse(height);
    if (!WizardUnits::Fits(h))
        return {"Высота — число " + limits, "custom.height"};
    const std::optional<double> r = units.ParseNonNegative(radius);
    // The radius has no upper bound of its own before the sides are known, so infinity from an
    // overlong number has to be caught here.
    if (!r || !std::isfinite(*r))
        return {kRadiusNumber, "radius"};
    const double half = std::min(*w, *h) / 2;
    // The slack covers rounding in the unit conversion, so a radius typed as exactly half the
    // shorter side is accepted.
    if (*r > half + 1e-9)
        return {"Скругление — не больше " + units.N(half) + units.U() + " (половина меньшей стороны)",
                "radius"};
    // The state changes only after all three fields have passed, so a failed check leaves it as it
    // was.
    state.Width = *w;
    state.Height = *h;
    state.Radius = *r;
    return {};
}

namespace {

struct SheetField {
    const char* Key;
    const char* Caption;
    // True for a whole number from 1 to 100, false for a length in the chosen unit.
    bool Count;
    // Whether a length of 0 is refused. It isn't looked at for counts, which have their own lower
    // limit.
    bool Positive;
};

// The order of the rows is the order of the fields and of the checks, so it decides which error is
// reported first. The key of each length row must be known to LengthOf, whose result is used
// without a null test.
constexpr SheetField kSheetFields[] = {
    {"page.width", "Ширина листа", false, true},
    {"page.height", "Высота листа", false, true},
    {"columns", "Колонок", true, false},
    {"rows", "Рядов", true, false},
    {"cell.width", "Ширина этикетки", false, true},
    {"cell.height", "Высота этикетки", false, true},
    {"radius", "Скругление углов", false, false},
    {"margin.top", "Поле сверху", false, false},
    {"margin.left", "Поле слева", false, false},
    {"gap.x", "Между колонками", false, false},
    {"gap.y", "Между рядами", false, false},
};

// Points into `state`, so writing through the result changes it directly. Null for the two counts
// and for unknown keys. The radius lies in the state itself, as roll labels share it.
double* LengthOf(WizardState& state, std::string_view key) {
    WizardSheetValues& s = state.Sheet;
    if (key == "page.width")
        return &s.PageWidth;
    if (key == "page.height")
        return &s.PageHeight;
    if (key == "cell.width")
        return &s.CellWidth;
    if (key == "cell.height")
        return &s.CellHeight;
    if (key == "radius")
        return &state.Radius;
    if (key == "margin.top")
        return &s.MarginTop;
    if (key == "margin.left")
        return &s.MarginLeft;
    if (key == "gap.x")
        return &s.GapX;
    if (key == "gap.y")
        return &s.GapY;
    return nullptr;
}

// A whole number with an optional sign, white space around it allowed.
std::optional<long> WholeNumber(std::string_view typed) {
    const std::string text = TextForms::TrimWhiteSpace(typed);
    // The length limit keeps strtol to short input. Where long has 32 bits, twelve digits may
    // still exceed it; strtol then gives the largest value, which CheckSheet refuses as over 100.
    if (text.empty() || text.size() > 12)
        return std::nullopt;
    size_t start = text[0] == '+' || text[0] == '-' ? 1 : 0;
    if (start == text.size())
        return std::nullopt;
    for (size_t i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    return std::strtol(text.c_str(), nullptr, 10);
}

}  // namespace

std::string NewLabelWizard::SheetCaption(std::string_view key) {
    for (const SheetField& f : kSheetFields)
        if (key == f.Key)
            return f.Caption;
    // An unknown key serves as its own caption.
    return std::string(key);
}

std::vector<NewLabelWizard::SheetText> NewLabelWizard::SheetTexts(const WizardState& state) {
    const WizardUnits units(state.Units);
    // LengthOf hands out pointers for writing, so it needs a state that isn't const. The copy is
    // only read.
    WizardState copy = state;
    std::vector<SheetText> texts;
    for (const SheetField& f : kSheetFields) {
        std::string text;
        if (f.Count)
            text = Count(std::string_view(f.Key) == "columns" ? state.Sheet.Columns : state.Sheet.Rows);
        else
            text = units.N(*LengthOf(copy, f.Key));
        // Both texts start out equal. CheckSheet later compares them to see which fields the user
        // has changed.
        texts.push_back(SheetText{f.Key, text, text});
    }
    return texts;
}

WizardCheck NewLabelWizard::CheckSheet(WizardState& state, const std::vector<SheetText>& fields,
                                       const std::vector<JsonValue>& builtins) {
    const WizardUnits units(state.Units);
    for (const SheetField& f : kSheetFields) {
        const SheetText* typed = nullptr;
        for (const SheetText& t : fields)
            if (t.Key == f.Key)
                typed = &t;
        // A field that wasn't passed in keeps its value in the state.
        if (!typed)
            continue;
        if (f.Count) {
            const std::optional<long> n = WholeNumber(typed->Text);
            if (!n || *n < 1 || *n > 100)
                return {std::string(f.Caption) + " — целое число от 1 до 100", f.Key};
            (std::string_view(f.Key) == "columns" ? state.Sheet.Columns : state.Sheet.Rows) =
                static_cast<int>(*n);
            // Each accepted value goes into the state at once, so after an error the fields before
            // the failing one already hold their new values.
            continue;
        }
        // An unchanged length is not parsed again, so the stored value isn't replaced by the one
        // its displayed text stands for.
        if (typed->Text == typed->Given)
            continue;
        const std::optional<double> v = units.ParseNonNegative(typed->Text);
        const bool valid = v && *v <= 1000 && (!f.Positive || *v > 0);
        if (!valid)
            return {std::string(f.Caption) + " — число" + (f.Positive ? " больше 0" : ", 0 или больше"),
                    f.Key};
        *LengthOf(state, f.Key) = *v;
    }
    // Values that are fine one by one may not fit together: three columns of 80 don't go on a page
    // of 210. That concerns no single field, so the key stays empty.
    if (!SheetTemplate(state, builtins))
        return {kNoFit, ""};
    return {};
}

// ---- preview facts ---------------------------------------------------------------------------

std::vector<WizardFact> NewLabelWizard::Facts(const WizardState& state, const JsonValue& templ) {
    const WizardUnits units(state.Units);
    const JsonValue* daduz = Daduz(templ);
    const double w = Number(daduz, "widthMM");
    const double r = Number(daduz, "cornerRadiusMM");
    // An oval or a circle has no corners, whatever radius its label still carries.
    const std::string shape = daduz ? Text(*daduz, "shape") : std::string();
    const bool round = shape == "ellipse" || shape == "circle";
    std::vector<WizardFact> facts;
    facts.push_back({"Скругление", r > 0 && !round ? units.N(r) + units.U() : "нет"});
    if (state.Media == "roll") {
        // The tape's width doesn't change when a label is turned. A 58 × 40 label turned has
        // widthMM 40 in its template but still needs a 58 tape, hence the listed W and not w.
        const double d = state.FormOpen ? state.Width : state.Selected ? state.Selected->W : w;
        std::string value = "ширина " + units.N(d) + units.U();
        if (!state.FormOpen && state.Selected && Turned(state, *state.Selected))
            value += " — с поворотом при печати";
        facts.push_back({"На ленте", value});
    } else if (state.FormOpen) {
        facts.push_back({"Лист", "этикетки " + Count(state.Sheet.Columns) + " × " +
                                     Count(state.Sheet.Rows) + ", лист " +
                                     units.Dimensions(state.Sheet.PageWidth, state.Sheet.PageHeight)});
    } else if (state.Selected && !state.Selected->Grid.empty()) {
        facts.push_back({"Лист", "этикетки " + state.Selected->Grid});
    } else {
        // A sheet size without a grid is one label covering the page.
        facts.push_back({"Лист", "целый лист"});
    }
    return facts;
}

std::vector<WizardSheetFacts> NewLabelWizard::SheetFacts(const WizardState& state,
                                                         const JsonValue& sheet) {
    const WizardUnits units(state.Units);
    const double pw = Number(&sheet, "pageWidthMM");
    const double ph = Number(&sheet, "pageHeightMM");
    const double cw = Number(&sheet, "cellWidthMM");
    const double ch = Number(&sheet, "cellHeightMM");
    const double left = Number(&sheet, "marginLeftMM");
    const double top = Number(&sheet, "marginTopMM");
    const double gx = Number(&sheet, "horizontalGapMM");
    const double gy = Number(&sheet, "verticalGapMM");
    const double columns = std::trunc(Number(&sheet, "columns"));
    const double rows = std::trunc(Number(&sheet, "rows"));
    // A margin stored in the sheet wins. A missing one is worked out as the rest of the page, by
    // the same sum as in SheetTemplate, and a negative result is shown as 0.
    double right = sheet.Find("marginRightMM") ? Number(&sheet, "marginRightMM")
                                               : pw - left - columns * cw - (columns - 1) * gx;
    double bottom = sheet.Find("marginBottomMM") ? Number(&sheet, "marginBottomMM")
                                                 : ph - top - rows * ch - (rows - 1) * gy;
    right = std::max(right, 0.0);
    bottom = std::max(bottom, 0.0);
    const std::string unit = units.UnitText();
    auto length = [&](const char* caption, double mm) {
        return WizardSheetFacts::Row{caption, units.N(mm), unit};
    };
    // Counts carry no unit and must not be converted, so they bypass WizardUnits.
    auto count = [&](const char* caption, double n) {
        return WizardSheetFacts::Row{caption, Shortest(n), ""};
    };
    return {
        {"Размер листа", {length("Ширина", pw), length("Высота", ph)}},
        {"Поля листа",
         {length("Слева", left), length("Справа", right), length("Сверху", top),
          length("Снизу", bottom)}},
        {"Интервалы между этикетками", {length("Между столбцами", gx), length("Между рядами", gy)}},
        {"Размер этикетки", {length("Ширина", cw), length("Высота", ch)}},
        {"Количество этикеток", {count("Столбцов", columns), count("Рядов", rows)}},
    };
}

// ---- saved sizes -----------------------------------------------------------------------------

JsonValue NewLabelWizard::SavedCopy(const WizardState& state, const JsonValue& templ) {
    JsonValue c = templ;
    // A new id makes this a separate entry. The "builtin" and "kind" values set next are the ones
    // Mine selects by.
    c.Set("id", JsonValue::String(Guid::New().Hyphenated()));
    c.Set("builtin", JsonValue::Bool(false));
    c.Set("kind", JsonValue::String("format"));
    const std::string typed = TextForms::TrimWhiteSpace(state.SaveName);
    // A blank name falls back to the one the template already has.
    SetName(c, typed.empty() ? Text(templ, "name") : typed);
    // A roll label has no sheet, so one inherited from the template isn't saved with it.
    if (Text(c, "type") == "thermal")
        c.Remove("sheet");
    // "mine" stands for no category and isn't written as an id.
    if (state.Category != "mine")
        c.Set("categoryIDs", JsonValue::MakeArray({JsonValue::String(state.Category)}));
    return c;
}

JsonValue NewLabelWizard::EditedCopy(const WizardState& state, const JsonValue& templ) {
    JsonValue c = templ;
    // Identity and fallback name come from the template under edit, while the dimensions come from
    // `templ`. If nothing is under edit, `templ` provides both.
    const JsonValue& edited = state.Edited ? *state.Edited : templ;
    c.Set("id", JsonValue::String(Text(edited, "id")));
    c.Set("builtin", JsonValue::Bool(false));
    c.Set("kind", JsonValue::String("format"));
    // Here the key has to be removed for "mine", or a category the template was in before could
    // remain.
    if (state.Category == "mine")
        c.Remove("categoryIDs");
    else
        c.Set("categoryIDs", JsonValue::MakeArray({JsonValue::String(state.Category)}));
    const std::string typed = TextForms::TrimWhiteSpace(state.SaveName);
    SetName(c, typed.empty() ? Text(edited, "name") : typed);
    if (Text(c, "type") == "thermal")
        c.Remove("sheet");
    return c;
}

void NewLabelWizard::LoadSaved(WizardState& state, const JsonValue& saved) {
    const JsonValue* daduz = Daduz(saved);
    // A value missing from the template leaves the one already in the form.
    state.Width = Number(daduz, "widthMM", state.Width);
    state.Height = Number(daduz, "heightMM", state.Height);
    state.Radius = Number(daduz, "cornerRadiusMM", state.Radius);
    const std::string shape = daduz ? Text(*daduz, "shape") : std::string();
    state.Typed.clear();
    // Has to follow the loading of Width, because a circle copies it into Height. A shape other
    // than the two round ones becomes a rounded rectangle.
    ChooseShape(state, shape == "ellipse" || shape == "circle" ? shape : "roundedRectangle");
    if (const JsonValue* sheet = saved.Find("sheet"); sheet && sheet->IsObject()) {
        WizardSheetValues& s = state.Sheet;
        s.PageWidth = Number(sheet, "pageWidthMM", s.PageWidth);
        s.PageHeight = Number(sheet, "pageHeightMM", s.PageHeight);
        s.CellWidth = Number(sheet, "cellWidthMM", s.CellWidth);
        s.CellHeight = Number(sheet, "cellHeightMM", s.CellHeight);
        s.MarginLeft = Number(sheet, "marginLeftMM", s.MarginLeft);
        s.MarginTop = Number(sheet, "marginTopMM", s.MarginTop);
        s.GapX = Number(sheet, "horizontalGapMM", s.GapX);
        s.GapY = Number(sheet, "verticalGapMM", s.GapY);
        // Clamped before the cast, since converting a double beyond the range of int is undefined;
        // 1e9 still fits in 32 bits.
        s.Columns = static_cast<int>(std::clamp(std::trunc(Number(sheet, "columns", s.Columns)), -1e9, 1e9));
        s.Rows = static_cast<int>(std::clamp(std::trunc(Number(sheet, "rows", s.Rows)), -1e9, 1e9));
    }
    state.SaveName = Text(saved, "name");
    state.SaveToMine = false;
    state.Edited = saved;
    state.Category = "mine";
    // The form holds one category, so the first in the list is used.
    if (const JsonValue* ids = saved.Find("categoryIDs");
        ids && ids->IsArray() && ids->Size() > 0 && (*ids)[0].IsString())
        state.Category = (*ids)[0].AsString();
    // Set directly and not through ChooseGroup, which would discard `Edited` for "custom".
    state.FormOpen = true;
    state.Group = "custom";
    // Cleared after the last use of `saved`, so a reference into the selected size's own template
    // stays valid until here.
    state.Selected.reset();
}

// Returns a new list and leaves `saved` alone. Toggling "a" in ["a", "b"] gives ["b"], and
// toggling it again gives ["b", "a"]. Items that aren't strings are dropped, and so are repeats of
// the id.
JsonValue NewLabelWizard::ToggledCategories(const JsonValue& saved, const std::string& id) {
    JsonValue::Array ids;
    bool present = false;
    if (const JsonValue* list = saved.Find("categoryIDs"); list && list->IsArray())
        for (const JsonValue& item : list->Items()) {
            if (!item.IsString())
                continue;
            if (item.AsString() == id)
                present = true;
            else
                ids.push_back(item);
        }
    if (!present)
        ids.push_back(JsonValue::String(id));
    return JsonValue::MakeArray(std::move(ids));
}

std::string NewLabelWizard::DeleteCategoryText(const std::string& name, size_t count) {
    std::string text = "Удалить категорию «" + name + "»?";
    if (count > 0) {
        // The noun follows the Russian plural rules: 1 шаблон, 2 шаблона, 5 шаблонов. An empty
        // category gets only the question.
        const auto n = static_cast<int64_t>(count);
        text += "\nВ ней " + std::to_string(n) + " " +
                std::string(CountWords::Word(n, "шаблон", "шаблона", "шаблонов")) +
                ". Шаблоны останутся в «Мои шаблоны».";
    }
    return text;
}

std::optional<std::string> NewLabelWizard::CategoryName(std::string_view answer) {
    std::string name = TextForms::TrimWhiteSpace(answer);
    // A blank answer gives no name, while one that is too long throws, so callers must handle the
    // two differently.
    if (name.empty())
        return std::nullopt;
    // Length is counted in UTF-16 units: a Cyrillic letter counts as one, though it takes two
    // bytes here, and most emoji count as two.
    if (Utf8::Utf16Length(name) > kCategoryNameMax)
        throw InvalidDataError(kCategoryTooLong);
    return name;
}

}  // namespace daduz
