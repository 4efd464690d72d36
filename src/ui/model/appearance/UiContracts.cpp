/*
 * Decides which parts, properties and states an element can be styled in, and which values a
 * property takes. Contracts depend on a family name and three flags; the combinations are built
 * once, on first use, and For then hands out the shared arrays. Supports checks an address of
 * part, property and state against a descriptor, while Validate checks only the value. Neither
 * calls the other, so a caller that needs both checks makes both calls.
 */
#include "ui/model/appearance/UiContracts.h"

#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "core/base/Errors.h"
#include "core/base/Utf8.h"
#include "ui/model/appearance/UiNumberText.h"

namespace daduz {

namespace {

constexpr std::array<std::string_view, 15> kFamilies = {
    "panel",  "button",     "caption",    "row",        "tab",
    "field",  "icon",       "stepper",    "disclosure", "separator",
    "toggle", "iconToggle", "rowCaption", "service",    "sheetGrid"};

struct ServicePart {
    std::string_view id;
    std::string_view name;
    int properties;  // 0 none, 1 "color", 2 "color" and "visible"
};

// A 0 keeps the part in the contract but gives it no property, so Supports refuses each address
// under "handle.stroke"; the two rotation parts take a colour but no "visible". LegacyInert names
// these same three parts.
constexpr std::array<ServicePart, 17> kServiceParts = {{
    {"outline", "Рамка выделения", 2},
    {"groupOutline", "Общая рамка", 2},
    {"handle.fill", "Заливка маркеров", 2},
    {"handle.stroke", "Контур маркеров", 0},
    {"rotation.pivot", "Центр поворота", 1},
    {"rotation.guide", "Линия поворота", 1},
    {"marquee.fill", "Заливка области выбора", 2},
    {"marquee.stroke", "Рамка области выбора", 2},
    {"locked", "Заблокированный объект", 2},
    {"guide", "Направляющие", 2},
    {"smart", "Умные направляющие", 2},
    {"grid", "Сетка", 2},
    {"ruler.backing", "Фон линеек", 2},
    {"ruler.text", "Подписи линеек", 2},
    {"ruler.ticks", "Деления линеек", 2},
    {"ruler.edge", "Граница линеек", 2},
    {"ruler.markers", "Маркеры границ выделения", 2},
}};

constexpr std::array<std::string_view, 7> kSheetGridParts = {
    "grid", "blocked", "selected", "focus", "badgeAuto", "badgeManual", "badgeText"};

constexpr std::array<std::string_view, 0> kNoProperties = {};
constexpr std::array<std::string_view, 1> kColor = {"color"};
constexpr std::array<std::string_view, 1> kVisible = {"visible"};
constexpr std::array<std::string_view, 2> kColorVisible = {"color", "visible"};
constexpr std::array<std::string_view, 4> kFont = {"family", "size", "weight", "italic"};
constexpr std::array<std::string_view, 5> kLayout = {"gap", "paddingLeft", "paddingRight",
                                                     "paddingTop", "paddingBottom"};

bool In(std::string_view value, std::initializer_list<std::string_view> set) {
    for (auto item : set) {
        if (value == item) {
            return true;
        }
    }
    return false;
}

StateSet MakeStates(std::initializer_list<const char*> states) {
    StringArray out;
    for (const char* s : states) {
        out.emplace_back(s);
    }
    return StateSet(std::move(out));
}

// The contract tables, built as one object. The state sets are initialised before the constructor
// body runs, where Build needs them. Nothing called from the constructor may go through Get, which
// would enter the same static's initialisation again; Part works on its arguments alone.
struct Tables {
    StateSet normal = MakeStates({"normal"});
    StateSet pressable = MakeStates({"normal", "hover", "pressed", "disabled"});
    StateSet selectable =
        MakeStates({"normal", "hover", "pressed", "selected", "disabled", "inactive"});
    StateSet field = MakeStates({"normal", "disabled", "focus"});
    StateSet disclosure = MakeStates({"normal", "hover", "focus"});
    StateSet iconToggle = MakeStates(
        {"normal", "hover", "pressed", "selected", "selectedHover", "disabled", "inactive"});
    StateSet service = MakeStates({"normal", "inactive"});
    StateSet focusOnly = MakeStates({"focus"});

    // Per family (the 15, then every other name) and per combination of the three flags.
    std::vector<std::vector<Shared<PartContractArray>>> parts;

    Tables() {
        parts.reserve(kFamilies.size() + 1);
        // The <= adds a sixteenth pass, whose row at index 15 serves names outside kFamilies; 16
        // rows of 8 give 128 arrays.
        for (size_t f = 0; f <= kFamilies.size(); ++f) {
            const std::string_view family = f < kFamilies.size() ? kFamilies[f] : "";
            std::vector<Shared<PartContractArray>> byFlags;
            byFlags.reserve(8);
            for (int flags = 0; flags < 8; ++flags) {
                // Bit 1 is icon, 2 is noBorder and 4 is layout, so 5 means icon and layout with a
                // border. For packs the flags the same way, and both must change together.
                byFlags.push_back(Build(family, flags & 1, flags & 2, flags & 4));
            }
            parts.push_back(std::move(byFlags));
        }
    }

    const StateSet& StatesOf(std::string_view family) const {
        if (In(family, {"row", "tab", "toggle", "rowCaption"})) {
            return selectable;
        }
        if (In(family, {"icon", "button", "stepper"})) {
            return pressable;
        }
        if (family == "field") {
            return field;
        }
        if (family == "disclosure") {
            return disclosure;
        }
        if (family == "iconToggle") {
            return iconToggle;
        }
        return normal;
    }

    // Builds one contract, with its parts in a fixed order. The first three families return early,
    // so the flags change nothing for them. For "button" with an icon the result is backing, text,
    // font, textBacking, icon, border and focus; for a bare "caption" it is text and font.
    PartContractArray Build(std::string_view family, bool icon, bool noBorder, bool layout) const {
        PartContractArray out;
        if (family == "sheetGrid") {
            for (auto id : kSheetGridParts) {
                out.push_back(UiContracts::Part(std::string(id), std::string(id), service, kColor));
            }
            return out;
        }
        if (family == "service") {
            for (const auto& p : kServiceParts) {
                std::span<const std::string_view> props = kNoProperties;
                if (p.properties == 1) {
                    props = kColor;
                } else if (p.properties == 2) {
                    props = kColorVisible;
                }
                out.push_back(
                    UiContracts::Part(std::string(p.id), std::string(p.name), service, props));
            }
            out.push_back(UiContracts::Part("font", "Подписи линеек", normal, kFont));
            return out;
        }
        if (family == "separator") {
            out.push_back(UiContracts::Part("backing", "Структурная линия", normal, kColor));
            return out;
        }
        const StateSet& states = StatesOf(family);
        const bool captionLike = family == "caption" || family == "rowCaption";
        if (!captionLike) {
            out.push_back(UiContracts::Part("backing", "Фон", states, kColorVisible));
        }
        if (In(family, {"row", "tab", "field", "button", "toggle", "caption", "disclosure",
                        "rowCaption"})) {
            out.push_back(
                UiContracts::Part("text", "Текст", family == "caption" ? normal : states, kColor));
            // The font is set for the normal state alone, even where the text has a colour for
            // each state.
            out.push_back(UiContracts::Part("font", "Шрифт", normal, kFont));
        }
        if (In(family, {"button", "row", "tab", "toggle", "disclosure"})) {
            out.push_back(UiContracts::Part("textBacking", "Подложка текста", states, kVisible));
        }
        if (icon || In(family, {"icon", "iconToggle", "stepper"})) {
            out.push_back(UiContracts::Part("icon", "Значок", states, kColor));
        }
        if (!noBorder && !captionLike) {
            out.push_back(UiContracts::Part("border", "Граница", states, kColorVisible));
        }
        if (In(family, {"row", "tab", "icon", "field", "button", "toggle", "stepper", "disclosure",
                        "iconToggle"})) {
            out.push_back(UiContracts::Part("focus", "Фокус", focusOnly, kColor));
        }
        if (layout) {
            out.push_back(UiContracts::Part("layout", "Отступы", normal, kLayout));
        }
        return out;
    }
};

// The static is built on first use, once even with several threads, and references into it last
// until the program exits.
const Tables& Get() {
    static const Tables tables;
    return tables;
}

bool HasControl(std::string_view text) {
    bool found = false;
    // Goes by code points, not bytes: the Cyrillic letter U+0410 is stored as D0 90, and its
    // second byte alone would look like a control character.
    Utf8::ForEachCodePoint(text, [&](char32_t c) {
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
            found = true;
        }
    });
    return found;
}

[[noreturn]] void Fail(const std::string& message) {
    throw InvalidDataError(message);
}

}  // namespace

const StateSet& UiContracts::NormalOnly() {
    return Get().normal;
}
const StateSet& UiContracts::PressableStates() {
    return Get().pressable;
}
const StateSet& UiContracts::SelectableStates() {
    return Get().selectable;
}
const StateSet& UiContracts::FieldStates() {
    return Get().field;
}
const StateSet& UiContracts::DisclosureStates() {
    return Get().disclosure;
}
const StateSet& UiContracts::IconToggleStates() {
    return Get().iconToggle;
}
const StateSet& UiContracts::ServiceStates() {
    return Get().service;
}

std::span<const std::string_view> UiContracts::Families() {
    return kFamilies;
}

bool UiContracts::IsFamily(std::string_view family) {
    for (auto f : kFamilies) {
        if (f == family) {
            return true;
        }
    }
    return false;
}

// Returns the prebuilt array itself, so equal arguments give the same shared object; an unlisted
// family ends at index 15.
Shared<PartContractArray> UiContracts::For(std::string_view family, bool icon, bool noBorder,
                                           bool layout) {
    const Tables& t = Get();
    size_t index = kFamilies.size();
    for (size_t i = 0; i < kFamilies.size(); ++i) {
        if (kFamilies[i] == family) {
            index = i;
            break;
        }
    }
    const int flags = (icon ? 1 : 0) | (noBorder ? 2 : 0) | (layout ? 4 : 0);
    return t.parts[index][flags];
}

// The listed properties share one state set. Each call wraps a new property map, and contracts
// compare that map by identity, so two calls with equal arguments give unequal contracts.
PartContract UiContracts::Part(std::string id, std::string name, const StateSet& states,
                               std::span<const std::string_view> properties) {
    PartProperties map;
    map.reserve(properties.size());
    for (auto property : properties) {
        map.Set(std::string(property), states);
    }
    return PartContract(std::move(id), std::move(name), Shared<PartProperties>(std::move(map)));
}

// Looks up the part, then the property, then the state, and a miss at any step means false. In a
// "field" contract "font" / "size" passes for "normal" and fails for "hover".
bool UiContracts::Supports(const UiDescriptor& descriptor, std::string_view part,
                           std::string_view property, std::string_view state) {
    const PartContract* found = descriptor.FindPart(part);
    if (!found) {
        return false;
    }
    const StringArray* states = found->StatesOf(property);
    if (!states) {
        return false;
    }
    for (const auto& s : *states) {
        if (s == state) {
            return true;
        }
    }
    return false;
}

// Works both ways round, and says nothing about states: "rowCaption" text has a "hover" state and
// "caption" text does not.
bool UiContracts::CompatibleFamily(std::string_view a, std::string_view b) {
    return a == b || (a == "caption" && b == "rowCaption") || (a == "rowCaption" && b == "caption");
}

// Recognises addresses by family, id and names, without looking at the descriptor's own parts.
// True here does not mean that Supports is true: "handle.stroke" with "color" and "normal" passes
// although the service contract gives that part no property.
bool UiContracts::LegacyInert(const UiDescriptor& descriptor, std::string_view part,
                              std::string_view property, std::string_view state) {
    const std::string& family = descriptor.Family();
    const bool serviceState = state == "normal" || state == "inactive";
    if (family == "service" && part == "handle.stroke" &&
        (property == "color" || property == "visible") && serviceState) {
        return true;
    }
    if (family == "service" && (part == "rotation.pivot" || part == "rotation.guide") &&
        property == "visible" && serviceState) {
        return true;
    }
    const std::string& id = descriptor.Id();
    // Checks against the full "toggle" contract, which still has text and font when ContentField
    // has dropped them from the descriptor. For the id "data.table.items.7.checked", "text" /
    // "color" / "selected" gives true and "font" / "size" / "hover" gives false.
    if (family == "toggle" && id.ends_with(".checked") &&
        (id.starts_with("data.table.items.") || id.starts_with("imported-data.items.")) &&
        (part == "font" || part == "text")) {
        for (const auto& p : *For("toggle")) {
            if (p.Id() != part) {
                continue;
            }
            if (const StringArray* states = p.StatesOf(property)) {
                for (const auto& s : *states) {
                    if (s == state) {
                        return true;
                    }
                }
            }
            return false;
        }
    }
    return false;
}

// Returns normally for a good value and throws InvalidDataError otherwise. It does not ask whether
// the element has such a property; that is for Supports.
void UiContracts::Validate(std::string_view part, std::string_view property,
                           const PaintValue& value) {
    // Comes first, so each branch below tests only for the kind it wants: a colour that also
    // carries a number is refused here.
    if (value.Kinds() != 1) {
        Fail("Некорректное значение оформления.");
    }
    if (property == "color") {
        bool ok = value.Rgba() && (*value.Rgba())->size() == 4;
        if (ok) {
            for (double c : **value.Rgba()) {
                // NaN fails both comparisons, so it is refused with the out-of-range values.
                if (!(c >= 0 && c <= 1)) {
                    ok = false;
                }
            }
        }
        if (!ok) {
            Fail("Каналы RGBA: 0–1.");
        }
        return;
    }
    if (property == "visible" || property == "italic") {
        if (!value.Flag()) {
            Fail("Ожидается переключатель.");
        }
        return;
    }
    if (property == "family") {
        const auto& text = value.Text();
        // The limit counts UTF-16 units, so 100 Cyrillic letters pass though they take 200 bytes,
        // and a character beyond U+FFFF counts as two.
        if (!text || Utf8::Utf16Length(*text) > 128 || HasControl(*text) ||
            text->find_first_of("/\\") != std::string::npos) {
            Fail("Выберите установленный шрифт.");
        }
        return;
    }
    // The default range serves gap and the paddings, and also a property name that no branch
    // knows.
    double low = 0;
    double high = 64;
    if (property == "size") {
        low = 1;
        high = 200;
    } else if (property == "weight") {
        low = 100;
        high = 900;
    }
    const bool layout = part == "layout";
    // So 450 is a good weight and 12.5 a good size, but 12.5 is refused for a padding in "layout".
    const bool whole = layout || property == "weight";
    const auto& number = value.Number();
    const bool ok = number && std::isfinite(*number) && *number >= low && *number <= high &&
                    (!whole || std::trunc(*number) == *number);
    if (!ok) {
        Fail("Допустимо " + UiNumberText::General(low) + "–" + UiNumberText::General(high) +
             (layout ? ", шаг 1 DIP." : "."));
    }
}

}  // namespace daduz
