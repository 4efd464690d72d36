/*
 * Reads and edits the guide data of a label document held as a JSON tree, builds the menu from it
 * and converts the numbers its dialogs show and accept. A dialog round runs from OpenDraft, which
 * turns millimetres into the display unit, through ApplyPosition, which checks the typed text, to
 * ApplyDraft, which converts back and writes. Stored positions are in millimetres, a draft's
 * position in the display unit. Members of the wrong JSON type are read as if absent, and the lock
 * stops Clear and Delete.
 */
#include "authoring/GuideRules.h"

#include <algorithm>
#include <cmath>

#include "authoring/DisplayUnits.h"
#include "authoring/InspectorNumbers.h"
#include "core/base/Errors.h"
#include "core/json/JsonReader.h"
#include "core/base/Guid.h"
#include "core/culture/RussianCulture.h"

namespace daduz {
namespace {

bool FlagOr(const JsonValue& root, std::string_view key, bool fallback) {
    const JsonValue* v = root.Find(key);
    return v != nullptr && v->IsBool() ? v->AsBool() : fallback;
}

// Puts an empty array in place of a missing or non-array "guides", so it is for edits; reads use
// Find and Count, which leave the root alone.
JsonValue::Array& GuideArray(JsonValue& root) {
    JsonValue* guides = root.Find("guides");
    if (guides == nullptr || !guides->IsArray()) {
        guides = &root.Set("guides", JsonValue::MakeArray());
    }
    return guides->Items();
}

// An entry that is not an object, or whose id is not a string, matches nothing, so a malformed
// entry does not stop a search.
bool IdIs(const JsonValue& guide, std::string_view id) {
    const JsonValue* v = guide.IsObject() ? guide.Find("id") : nullptr;
    return v != nullptr && v->IsString() && v->AsString() == id;
}

}  // namespace

JsonValue GuideRules::DefaultColor() {
    return JsonReader::Parse(R"({"r": 0.18, "g": 0.48, "b": 0.95, "a": 1})");
}

JsonValue GuideRules::Color(const JsonValue& root) {
    const JsonValue* c = root.Find("guideColor");
    return c != nullptr && c->IsObject() ? *c : DefaultColor();
}

bool GuideRules::Visible(const JsonValue& root) { return FlagOr(root, "guidesVisible", true); }
bool GuideRules::Locked(const JsonValue& root) { return FlagOr(root, "guidesLocked", false); }

size_t GuideRules::Count(const JsonValue& root) {
    const JsonValue* g = root.Find("guides");
    return g != nullptr && g->IsArray() ? g->Size() : 0;
}

// The result points into the root's own array, so use it before that array is changed.
const JsonValue* GuideRules::Find(const JsonValue& root, std::string_view id) {
    const JsonValue* g = root.Find("guides");
    if (g == nullptr || !g->IsArray()) {
        return nullptr;
    }
    for (const JsonValue& guide : g->Items()) {
        if (IdIs(guide, id)) {
            return &guide;
        }
    }
    return nullptr;
}

bool GuideRules::KnownAction(std::string_view action) {
    static constexpr std::string_view kActions[] = {"new",    "edit",  "layout", "visible", "locked",
                                                    "delete", "clear", "smart",  "color",   "grid-step"};
    return std::find(std::begin(kActions), std::end(kActions), action) != std::end(kActions);
}

std::vector<GuideRules::MenuItem> GuideRules::Menu(const JsonValue& root, bool guideSelected,
                                                   bool smart) {
    // The lock greys out the two deleting items only; adding a guide or a layout stays enabled.
    const bool editable = !Locked(root);
    return {
        {"visible", "Показать направляющие", true, Visible(root), true},
        {"locked", "Закрепить направляющие", true, Locked(root), true},
        {"smart", "Умные направляющие", true, smart, true},
        {},
        {"new", "Новая направляющая", false, false, true},
        {"layout", "Новый макет направляющих", false, false, true},
        {},
        {"delete", "Удалить выбранную направляющую", false, false, editable && guideSelected},
        {"clear", "Удалить все направляющие", false, false, editable && Count(root) > 0},
    };
}

// A document without the flag counts as visible, so its first toggle stores false. ToggleLocked
// starts from false and stores true.
void GuideRules::ToggleVisible(JsonValue& root) {
    root.Set("guidesVisible", JsonValue::Bool(!Visible(root)));
}

void GuideRules::ToggleLocked(JsonValue& root) {
    root.Set("guidesLocked", JsonValue::Bool(!Locked(root)));
}

bool GuideRules::Clear(JsonValue& root) {
    if (Locked(root)) {
        return false;
    }
    root.Set("guides", JsonValue::MakeArray());
    return true;
}

std::string GuideRules::PositionText(double value, std::string_view unit) {
    const int places = unit == "in" ? 4 : unit == "cm" ? 3 : 0;
    std::string text = RussianCulture::Number(value, places, true);
    // A small negative value can round to "-0": -0.3 mm with no decimal places is shown as "0".
    return text == "-0" ? "0" : text;
}

std::optional<double> GuideRules::ReadNumber(std::string_view text) {
    if (!InspectorNumbers::Reads(text)) {
        return std::nullopt;
    }
    const double v = InspectorNumbers::Parse(text, "");
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

GuideRules::Draft GuideRules::OpenDraft(const JsonValue& root, const JsonValue* guide,
                                        std::string_view unit) {
    Draft draft;
    draft.Color = Color(root);
    if (guide != nullptr) {
        const JsonValue* o = guide->Find("orientation");
        draft.Orientation = o != nullptr && o->IsString() ? o->AsString() : "vertical";
        const JsonValue* p = guide->Find("positionMM");
        const double mm = p != nullptr && p->IsNumber() ? p->ToDouble().value_or(0) : 0;
        // Kept unrounded, because ApplyPosition hands this value back when the shown text was not
        // edited.
        draft.Position = DisplayUnits::FromMM(mm, unit);
    }
    return draft;
}

double GuideRules::ApplyPosition(std::string_view typed, std::string_view shown, double position,
                                 std::string_view unit) {
    const std::optional<double> v = ReadNumber(typed);
    if (!v || std::fabs(DisplayUnits::ToMM(*v, unit)) > kLimitMM) {
        throw InvalidDataError(kNumberMessage);
    }
    // The text is validated even when unchanged. A guide at 12.4 mm is shown as "12"; leaving "12"
    // alone returns 12.4, while typing "13" returns 13.
    return typed == shown ? position : *v;
}

std::string GuideRules::ApplyDraft(JsonValue& root, const Draft& draft, std::string_view id,
                                   std::string_view unit) {
    const double mm = DisplayUnits::ToMM(draft.Position, unit);
    if (!std::isfinite(mm) || std::fabs(mm) > kLimitMM) {
        throw InvalidDataError(kNumberMessage);
    }
    // An array created here is empty, so the limit refusal below cannot follow its creation, and a
    // refused edit leaves the root as it was.
    JsonValue::Array& guides = GuideArray(root);
    // An empty id means a new guide, so it must not match a stored guide whose id happens to be
    // empty.
    auto found = std::find_if(guides.begin(), guides.end(),
                              [&](const JsonValue& g) { return !id.empty() && IdIs(g, id); });
    // Moving an existing guide adds nothing and is allowed at the limit; with 999 guides one more
    // fits, with 1000 it is refused.
    if (found == guides.end() && guides.size() >= kGuideLimit) {
        throw InvalidDataError(kLimitMessage);
    }
    std::string guideId;
    if (found != guides.end()) {
        found->Set("orientation", JsonValue::String(draft.Orientation));
        found->Set("positionMM", JsonValue::Number(mm));
        guideId = std::string(id);
    } else {
        JsonValue guide = NewGuide(draft.Orientation, mm);
        // An id that is no longer in the document is kept for the appended guide, so the caller's
        // reference to it still holds.
        if (!id.empty()) {
            guide.Set("id", JsonValue::String(std::string(id)));
        }
        guideId = guide.Find("id")->AsString();
        guides.push_back(std::move(guide));
    }
    root.Set("guideColor", draft.Color.IsObject() ? draft.Color : DefaultColor());
    root.Set("guidesVisible", JsonValue::Bool(true));
    return guideId;
}

bool GuideRules::Delete(JsonValue& root, std::string_view id) {
    // Finding the guide first guarantees that the search below succeeds, since erasing the end
    // iterator is undefined. Both searches take the first match, so of two guides sharing an id
    // one remains.
    if (Locked(root) || Find(root, id) == nullptr) {
        return false;
    }
    JsonValue::Array& guides = GuideArray(root);
    guides.erase(std::find_if(guides.begin(), guides.end(),
                              [&](const JsonValue& g) { return IdIs(g, id); }));
    return true;
}

std::string GuideRules::GridStepText(double gridMM, std::string_view unit) {
    std::string text = RussianCulture::Number(DisplayUnits::FromMM(gridMM, unit), 4, true);
    std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

double GuideRules::ReadGridStep(std::string_view typed, std::string_view unit) {
    const std::optional<double> v = ReadNumber(typed);
    const double mm = v ? DisplayUnits::ToMM(*v, unit) : 0;
    // Written as !(mm > 0) so that NaN is refused as well. The upper bound is inclusive: 1000 cm
    // is 10000 mm and passes, 1001 cm does not.
    if (!v || !(mm > 0) || mm > kLimitMM) {
        throw InvalidDataError(kGridMessage);
    }
    return mm;
}

JsonValue GuideRules::NewGuide(std::string_view orientation, double positionMM) {
    JsonValue guide = JsonValue::MakeObject();
    guide.Set("id", JsonValue::String(Guid::New().Hyphenated()));
    guide.Set("orientation", JsonValue::String(std::string(orientation)));
    guide.Set("positionMM", JsonValue::Number(positionMM));
    return guide;
}

}  // namespace daduz
