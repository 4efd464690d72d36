// Resolution of appearance values and the theme.
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/base/Errors.h"
#include "ui/model/appearance/BoundControl.h"
#include "ui/model/appearance/InterfaceStyles.h"
#include "ui/model/appearance/UiBinding.h"
#include "ui/model/appearance/UiContracts.h"
#include "ui/model/appearance/UiDefaults.h"
#include "ui/model/appearance/UiProfileRules.h"

namespace daduz {

// The elements whose resolution is under way, innermost first. A catalogue read from a
// file may link elements in a circle (two style owners naming each other); a rule that
// would resolve an element already on the trail is passed over instead of recursing
// without end.
struct InterfaceStyles::Trail {
    // Each link is a local of one running ResolveIn call and points at the link of its caller, so
    // the chain needs no allocation but must not outlive those calls.
    const Trail* up;
    std::string_view id;

    bool Holds(std::string_view other) const {
        // The walk starts with this link, so an element that names itself is caught as well.
        for (const Trail* t = this; t; t = t->up) {
            if (t->id == other) {
                return true;
            }
        }
        return false;
    }
};

namespace {

// ResolveIn tests whether a row's provenance starts with the first word of this text. Rewording it
// would change which captions take their row's colour.
constexpr std::string_view kBuiltIn = "Исходное оформление · ";
constexpr std::string_view kCompactBuiltIn = "Базовое компактное оформление · ";

// Builds the address of one stored value in the order theme, target, part, state, property. For
// example, the font size of group g1 in the Light theme is "Light|@g1|font|normal|size".
void AppendKey(std::string& key, std::string_view theme, std::string_view target,
               std::string_view part, std::string_view state, std::string_view property) {
    // Clearing first lets a caller reuse one buffer for a whole series of lookups.
    key.clear();
    key.reserve(theme.size() + target.size() + part.size() + state.size() + property.size() + 5);
    key.append(theme).append(1, '|').append(target).append(1, '|').append(part);
    key.append(1, '|').append(state).append(1, '|').append(property);
}

std::string Joined(std::string_view a, std::string_view b) {
    std::string out;
    out.reserve(a.size() + b.size());
    out.append(a).append(b);
    return out;
}

// Puts one more step in front of an inner provenance, so a value reached through several elements
// reads as a path from the element asked about to the source. The 4 extra bytes are the separator:
// two spaces and the two UTF-8 bytes of the dot.
std::string Nested(std::string_view head, std::string_view name, const std::string& inner) {
    std::string out;
    out.reserve(head.size() + name.size() + inner.size() + 4);
    out.append(head).append(name).append(" \xC2\xB7 ").append(inner);  // " · "
    return out;
}

}  // namespace

std::string InterfaceStyles::Key(std::string_view theme, std::string_view target,
                                 std::string_view part, std::string_view state,
                                 std::string_view property) {
    std::string key;
    AppendKey(key, theme, target, part, state, property);
    return key;
}

// Starts with an empty trail; ResolveIn adds the elements as it goes.
InterfaceStyles::Resolved InterfaceStyles::Resolve(const UiDescriptor& descriptor,
                                                   std::string_view part, std::string_view state,
                                                   std::string_view property) const {
    return ResolveIn(descriptor, part, state, property, nullptr);
}

// Tries the rules from the most specific source to the built-in value and returns at the first one
// that answers, so their order is the precedence. The result carries the value together with a
// text saying where it came from.
InterfaceStyles::Resolved InterfaceStyles::ResolveIn(const UiDescriptor& d, std::string_view part,
                                                     std::string_view state,
                                                     std::string_view property,
                                                     const Trail* up) const {
    // Set up before any rule runs, so each recursive call below receives a trail that already
    // includes this element.
    const Trail here{up, d.Id()};
    const InterfaceProfile& profile = Read();
    const DictionaryStringPaintValue& values = profile.Values();
    std::string key;

    // 1. The element's own value.
    if (!values.empty()) {
        AppendKey(key, theme_, d.Id(), part, state, property);
        if (const PaintValue* v = values.Find(key)) {
            return {*v, Joined("Локально: ", d.Id())};
        }
    }

    // 2. The element whose values it shares.
    if (d.StyleOwner()) {
        const UiDescriptor* owner = catalogue_.Find(*d.StyleOwner());
        // An owner that is missing, already on the trail or without support for this part,
        // property and state is passed over, and the later rules still apply.
        if (owner && !here.Holds(owner->Id()) &&
            UiContracts::Supports(*owner, part, property, state)) {
            // The owner's answer is final even when it is only the owner's built-in value: this
            // element's own group and ancestors are then not consulted.
            Resolved r = ResolveIn(*owner, part, state, property, &here);
            return {std::move(r.Value), Nested("Общий владелец: ", owner->Id(), r.Provenance)};
        }
    }

    // 3. Its group in this theme.
    if (!values.empty() && !profile.Membership().empty()) {
        // Membership is keyed by theme and element, so one element can belong to different groups
        // in different themes.
        const std::string member = Joined(theme_ + "|", d.Id());
        if (const std::string* groupId = profile.Membership().Find(member)) {
            if (const StyleGroup* group = profile.Groups().Find(*groupId)) {
                // Group values share the table with element values; the "@" in front of the group
                // id tells the two apart.
                AppendKey(key, theme_, "@" + *groupId, part, state, property);
                if (const PaintValue* v = values.Find(key)) {
                    return {*v, Joined("Группа: ", group->Name())};
                }
            }
        }
    }

    // 4. The icon beside a selected row's text follows that text.
    if (d.RoleIs("rowAccessory") && part == "icon" && state != "disabled" && d.Parent()) {
        const UiDescriptor* row = catalogue_.Find(*d.Parent());
        if (row && row->Family() == "row" && !here.Holds(row->Id())) {
            if (const auto binding = Find(row->Id())) {
                if (const BoundControl* control = binding->View()) {
                    const auto button = control->Button();
                    // Without a live, selected button the icon falls through to the later rules
                    // like any other part.
                    if (button && button->Selected) {
                        // Both part and state are switched: the icon takes the row's "text" in the
                        // state its button is painted in, not the state asked for.
                        Resolved r = ResolveIn(*row, "text", button->PaintState, property, &here);
                        return {std::move(r.Value),
                                Nested("От строки: ", row->Name(), r.Provenance)};
                    }
                }
            }
        }
    }

    // 5. A row's caption takes the row's text colour where the row has one of its own.
    if (d.Family() == "rowCaption" && part == "text" && d.Parent()) {
        const UiDescriptor* row = catalogue_.Find(*d.Parent());
        if (row && (row->Family() == "row" || row->Family() == "tab") && !here.Holds(row->Id()) &&
            UiContracts::Supports(*row, part, property, state)) {
            Resolved r = ResolveIn(*row, part, state, property, &here);
            const bool contentRow = row->RoleIs("contentRow") || row->RoleIs("formatRow");
            // A row value that did not come from the row's built-in look wins in every state. A
            // built-in one is taken only outside "normal", and not from content or format rows.
            if (!r.Provenance.starts_with("Исходное") || (state != "normal" && !contentRow)) {
                return {std::move(r.Value), Nested("Текст строки: ", row->Name(), r.Provenance)};
            }
            if ((state == "selected" || state == "inactive") && contentRow) {
                // A content or format row with only a built-in colour leaves its selected or
                // inactive caption looking as it does in "normal". The call passes up, not here,
                // because it resolves the same element again; it cannot come back to this line,
                // since the state is now "normal".
                return ResolveIn(d, part, "normal", property, up);
            }
        }
    }

    // 6. Fonts, and text colours (not of Light fields), flow down from the ancestors.
    const bool inherits =
        state == "normal" &&
        (part == "font" || (part == "text" && !(theme_ == "Light" && d.Family() == "field")));
    if (inherits && !values.empty()) {
        // Starts with the element itself, so a parent chain that leads back to it stops the walk.
        std::vector<std::string_view> visited{d.Id()};
        const std::string themeBar = theme_ + "|";
        // Points at the parent link inside each descriptor, so moving up a level copies no
        // strings.
        const std::optional<std::string>* next = &d.Parent();
        while (*next) {
            const std::string& ancestor = **next;
            bool seen = false;
            for (const std::string_view v : visited) {
                seen = seen || v == ancestor;
            }
            // The count includes the element, so with a limit of N at most N - 1 ancestors are
            // looked at.
            if (seen || visited.size() + 1 > kAncestorWalk) {
                break;
            }
            visited.push_back(ancestor);
            // The nearest ancestor wins, and on each level its own value comes before that of its
            // group.
            AppendKey(key, theme_, ancestor, part, "normal", property);
            if (const PaintValue* v = values.Find(key)) {
                return {*v, Joined("Родитель: ", ancestor)};
            }
            if (const std::string* groupId = profile.Membership().Find(themeBar + ancestor)) {
                if (const StyleGroup* group = profile.Groups().Find(*groupId)) {
                    AppendKey(key, theme_, "@" + *groupId, part, "normal", property);
                    if (const PaintValue* v = values.Find(key)) {
                        return {*v, Joined("Группа родителя: ", group->Name())};
                    }
                }
            }
            // An ancestor absent from the catalogue still had its stored values tried above, but
            // its parent is unknown, so the walk ends here.
            const UiDescriptor* entry = catalogue_.Find(ancestor);
            if (!entry) {
                break;
            }
            next = &entry->Parent();
        }
    }

    // 7. The built-in value.
    const std::string_view role = d.Role() ? std::string_view(*d.Role()) : std::string_view();
    return {BaseValue(d, part, state, property),
            Joined(CompactWindow(d.Window()) ? kCompactBuiltIn : kBuiltIn, role)};
}

// The last resort of ResolveIn. A compact window replaces a few font and layout defaults, unless
// the tables hold a frozen value for exactly this request, which then stands.
PaintValue InterfaceStyles::BaseValue(const UiDescriptor& d, std::string_view part,
                                      std::string_view state, std::string_view property) const {
    const UiReferenceTables& tables = Tables();
    PaintValue v = UiDefaults::Value(tables, d, theme_, part, state, property);
    if (!CompactWindow(d.Window()) ||
        UiDefaults::HasFrozen(tables, d, theme_, part, state, property)) {
        return v;
    }
    if (part == "font" && property == "size") {
        // In a compact window titles get size 14 and all other roles 13.
        return PaintValue::Num(d.RoleIs("title") ? 14 : 13);
    }
    // Only the bodies of inspector sections are tightened, matched by both ends of the id; layout
    // properties not listed here keep the default.
    if (part == "layout" && d.Id().starts_with("editor.inspector.") && d.Id().ends_with(".body")) {
        if (property == "gap") {
            return PaintValue::Num(4);
        }
        if (property == "paddingLeft" || property == "paddingRight") {
            return PaintValue::Num(8);
        }
        if (property == "paddingTop") {
            return PaintValue::Num(2);
        }
        if (property == "paddingBottom") {
            return PaintValue::Num(6);
        }
    }
    return v;
}

// Returns the given ids followed by all their descendants, each once. If B is a child of A and C a
// child of B, {A} gives {A, B, C}. Given ids unknown to the catalogue are kept too.
std::vector<std::string> InterfaceStyles::Inheritors(const std::vector<std::string>& ids) const {
    std::unordered_map<std::string_view, std::vector<std::string_view>> children;
    catalogue_.ForEach([&](const UiDescriptor& d) {
        if (d.Parent()) {
            children[*d.Parent()].push_back(d.Id());
        }
    });
    std::vector<std::string> out;
    std::unordered_set<std::string> seen;
    for (const std::string& id : ids) {
        if (seen.insert(id).second) {
            out.push_back(id);
        }
    }
    // The list grows while it is walked, which is what reaches grandchildren. It is indexed
    // because growth would invalidate iterators; the seen set makes circular parent links end.
    for (size_t i = 0; i < out.size(); ++i) {
        const auto it = children.find(out[i]);
        if (it == children.end()) {
            continue;
        }
        for (const std::string_view child : it->second) {
            if (seen.emplace(child).second) {
                out.emplace_back(child);
            }
        }
    }
    return out;
}

// An unknown theme is refused before anything changes. The picker is ended while the old theme is
// still set, and handlers are told last, when the new theme and both epochs are in place.
void InterfaceStyles::SetTheme(std::string_view theme) {
    if (!UiProfileRules::KnownTheme(theme)) {
        throw InvalidDataError("Неизвестная тема оформления: " + std::string(theme));
    }
    EndPicker("theme-change");
    theme_ = std::string(theme);
    ++contextEpoch_;
    ++paintEpoch_;
    Queue(catalogue_.Ids(), true);
    ContextChanged.Raise();
}

// Only records the flag, queuing no repaint and raising no event; BaseValue sees it at the next
// resolution.
void InterfaceStyles::SetCompactWindow(const std::string& window, bool compact) {
    compact_[window] = compact;
}

// A window that was never registered counts as not compact.
bool InterfaceStyles::CompactWindow(std::string_view window) const {
    if (compact_.empty()) {
        return false;
    }
    const auto it = compact_.find(window);
    return it != compact_.end() && it->second;
}

}  // namespace daduz
