// The design-token decision, the Gray theme's colours and the design number fields.

#include <optional>
#include <string_view>

#include "ui/model/appearance/UiDefaults.h"
#include "ui/model/appearance/UiDefaultsAsk.h"

namespace daduz {

namespace {

using Token = std::optional<std::string_view>;

// Puts the shared membership test under a short local name, so the rules below read as plain lists
// of exact words. It matches whole strings and never prefixes; rules that need a prefix call
// starts_with themselves.
bool In(std::string_view value, std::initializer_list<std::string_view> set) {
    return UiDefaultsAsk::In(value, set);
}

bool RoleIs(const UiDescriptor& d, std::string_view role) {
    return d.RoleIs(role);
}

// An element without a role is in no set, not even one that lists the empty string. The presence
// test must come first because the optional is dereferenced right after it.
bool RoleIn(const UiDescriptor& d, std::initializer_list<std::string_view> roles) {
    return d.Role() && In(*d.Role(), roles);
}

// The role is present and empty.
bool EmptyRole(const UiDescriptor& d) {
    return d.Role() && d.Role()->empty();
}

}  // namespace

// The rules are tried from top to bottom and the first one that returns decides, so moving a rule
// can change the colours of elements that match two of them. A rule may also return nullopt, which
// ends the search just as a token does. The returned views point at string literals and so outlive
// the descriptor.
std::optional<std::string_view> UiDefaultsDesignToken(const UiDescriptor& d, std::string_view part,
                                                      std::string_view state) {
    const std::string& id = d.Id();
    const std::string& window = d.Window();
    const std::string& family = d.Family();
    const bool backing = part == "backing";
    // Here "inactive" counts as busy along with the two selected states. Rules 10 and 30 name the
    // selected states themselves instead, so an inactive element passes them by.
    const bool busy = In(state, {"selected", "selectedHover", "inactive"});
    const bool hoverOrPressed = state == "hover" || state == "pressed";
    // The answer for an element in a busy state: soft backing and border, soft text.
    const auto softBusy = [&]() -> Token {
        if (part == "backing" || part == "border") {
            return "Soft";
        }
        if (part == "text" || part == "icon") {
            return "SoftText";
        }
        // Callers return this result directly, so a part such as "focus" on a selected toolbar
        // toggle ends with no token and never reaches the later rules.
        return std::nullopt;
    };
    // Field-like wells: a field line border, a hover backing, else a field backing.
    const auto fieldLike = [&]() -> Token {
        if (part == "border") {
            return "FieldLine";
        }
        // Expects a backing, because each caller lets in only backing and border. The border above
        // ignores the state: a hovered well changes its backing to Hover and keeps FieldLine.
        return hoverOrPressed ? "Hover" : "Field";
    };

    if (backing && (id == "home.preview.backing" || id == "data.preview.backing")) {
        return "Chrome";  // 1
    }
    if (family == "separator" && backing) {
        return "Line";  // 2
    }
    if (id == "editor.barcode.info.surface" && backing) {
        return "Field";  // 3
    }
    if (backing && In(id, {"editor.toolbar.root", "editor.toolbar.scroll", "editor.tab.root"})) {
        return "Panel";  // 4
    }
    // Only the exact state "hover" gives Hover; "selectedHover" and "pressed" stay Soft like the
    // rest.
    if (id == "editor.tab.active" && backing) {
        return state == "hover" ? "Hover" : "Soft";  // 5
    }
    // Outside the busy states these four go on to the later rules. A disabled icon of the editor
    // window, for instance, ends at rule 29 with Disabled.
    if (In(id, {"editor.toolbar.rulers", "editor.toolbar.grid", "editor.toolbar.left",
                "editor.toolbar.right"}) &&
        busy) {
        return softBusy();  // 6
    }
    // The state is not asked, and the rule stands before rule 29, so tab text in the editor stays
    // Text even when disabled.
    if (RoleIs(d, "tabText") && part == "text") {
        return "Text";  // 7
    }
    if ((id == "editor.left.layers.well" || id == "editor.left.layers.viewport") && backing) {
        return "Panel";  // 8
    }
    const bool designWindow = UiDefaults::DesignWindow(window);
    // A busy row is settled here whatever the part, but the other cases may fall through: the
    // border of a normal row or the backing of a disabled one continues to the rules below.
    if (designWindow && family == "row") {  // 9
        if (busy) {
            return softBusy();
        }
        if (backing && state == "normal") {
            return "Panel";
        }
        if (backing && hoverOrPressed) {
            return "Hover";
        }
    }
    if (designWindow && family == "rowCaption" && part == "text" &&
        (state == "selected" || state == "selectedHover")) {
        return "SoftText";  // 10
    }
    // This does not use softBusy because the border differs: a selected toggle gets Soft on its
    // backing and no token on its border. Toggles with an absent role do not enter, since
    // EmptyRole asks for a role that is present and empty.
    if (family == "toggle" && EmptyRole(d)) {  // 11
        if (busy) {
            if (backing) {
                return "Soft";
            }
            if (part == "text" || part == "icon") {
                return "SoftText";
            }
            return std::nullopt;
        }
        if (backing && state == "normal") {
            return "Field";
        }
        if (backing && hoverOrPressed) {
            return "Hover";
        }
    }
    if (RoleIn(d, {"sheetPlacedWell", "sheetListWell"}) && backing) {
        return "Panel";  // 12
    }
    if (RoleIs(d, "link") && part == "text") {
        return "Accent";  // 13
    }
    if (window == "appearance" && backing &&
        In(id, {"appearance.root", "appearance.groups.root", "appearance.body.scroll",
                "appearance.groups.scroll", "appearance.palette.scroll",
                "appearance.catalogue.root", "appearance.properties.root",
                "appearance.catalogue.scroll", "appearance.properties.scroll"})) {
        return "Panel";  // 14
    }
    if (window == "templates" && backing &&
        RoleIn(d, {"templateSidebar", "templateList", "templateBody", "templateFooter"})) {
        return "Panel";  // 15
    }
    if (id == "templates.preview" && backing) {
        return "Chrome";  // 16
    }
    // The window test guards both lists, so a dataColumnHeader role in another window is not
    // answered here. The enclosure is the one id of the group that takes Field.
    if (window == "data" && backing &&
        (RoleIn(d, {"dataColumnHeader", "dataColumnHeaderCenter"}) ||
         In(id, {"data.datasets.well", "data.table.well", "data.mapping.well", "data.quantity.well",
                 "data.configuration.enclosure"}))) {
        return id == "data.configuration.enclosure" ? "Field" : "Panel";  // 17
    }
    if ((id == "data.preview.well" || id == "data.preview.backing") && backing) {
        return "Chrome";  // 18
    }
    // Rows are kept out because this answer ignores the state. Without the family test, a data set
    // row with the role tableStripe would stop here at Panel and lose the Soft and Hover of rule
    // 26.
    if (RoleIn(d, {"tableStripe", "tableHeader", "tableBase"}) && backing && family != "row") {
        return "Panel";  // 19
    }
    if (RoleIs(d, "tableHeader") && part == "text") {
        return "TextMuted";  // 20
    }
    if (window == "data" && RoleIs(d, "dataConfigurationRow") && backing) {
        return "Panel";  // 21
    }
    const bool backingOrBorder = backing || part == "border";
    // The prefix ends in a dot, so it takes the items below "data.mapping.items" and not an
    // element with that bare id.
    if ((id.starts_with("data.mapping.items.") || id == "data.quantity.column") &&
        backingOrBorder) {
        return fieldLike();  // 22
    }
    if (id == "notices.text" && backingOrBorder) {
        return "Panel";  // 23
    }
    if (RoleIs(d, "exportChoice") && backingOrBorder) {
        return fieldLike();  // 24
    }
    if (id == "data.actions.import" && (backingOrBorder || part == "icon")) {  // 25
        if (part == "icon") {
            return "Icon";
        }
        return hoverOrPressed ? "Hover" : "Panel";
    }
    // Backing and border share one token, so the outline follows the fill through each state. Rule
    // 9 does not take these rows first, because "data" is not a design window.
    if (id.starts_with("data.datasets.items.") && family == "row" && backingOrBorder) {  // 26
        if (busy) {
            return "Soft";
        }
        return hoverOrPressed ? "Hover" : "Panel";
    }
    if (RoleIs(d, "templateInvalid") && part == "text") {
        return "ErrorText";  // 27
    }
    if (RoleIs(d, "templateValid") && part == "text") {
        return "OkText";  // 27
    }
    if (id == "editor.right.title.expand" && part == "text") {
        return "Accent";  // 28
    }
    // This general rule comes after the narrower editor ones, so the text of
    // "editor.right.title.expand" keeps Accent when disabled.
    if (window == "editor" && state == "disabled" && (part == "icon" || part == "text")) {
        return "Disabled";  // 29
    }
    // The border is FieldLine here, where softBusy would give Soft, which is why the parts are
    // spelled out again.
    if (family == "button" && EmptyRole(d) &&
        (state == "selected" || state == "selectedHover")) {  // 30
        if (backing) {
            return "Soft";
        }
        if (part == "text" || part == "icon") {
            return "SoftText";
        }
        if (part == "border") {
            return "FieldLine";
        }
        return std::nullopt;
    }
    if (window == "home" && RoleIs(d, "welcome") && backingOrBorder) {
        return fieldLike();  // 31
    }
    return std::nullopt;  // 32
}

// The Process call is made for its effect: it loads the reference tables on first use and throws
// if they could not be loaded, so no token is handed out without them. The unnamed second argument
// plays no part in the result.
std::optional<std::string_view> UiDefaults::DesignValue(const UiDescriptor& descriptor,
                                                        std::string_view, std::string_view part,
                                                        std::string_view state) {
    UiReferenceTables::Process();
    return UiDefaultsDesignToken(descriptor, part, state);
}

// Chooses a hex text by part first, then by state, family and role, and converts it once at the
// end. Each path assigns a colour, so the conversion never sees an unset text; a new branch must
// keep that. The state "selectedHover" sets both selected and hovered.
PaintValue UiDefaults::GrayValue(const UiDescriptor& d, std::string_view part,
                                 std::string_view state) {
    const bool disabled = state == "disabled";
    const bool selected = state == "selected" || state == "selectedHover";
    const bool hovered = state == "hover" || state == "selectedHover";
    const bool pressed = state == "pressed";
    const bool inactive = state == "inactive";
    const std::string& family = d.Family();

    std::string_view colour;
    if (part == "text" || part == "icon") {
        if (disabled) {
            colour = part == "icon" ? "#A0A0A0" : "#949494";
        } else if (selected) {
            colour = "#FFFFFF";
        } else if (RoleIs(d, "secondary")) {
            colour = "#5B5B5B";
        } else {
            colour = part == "icon" ? "#303030" : "#000000";
        }
    } else if (part == "focus") {
        colour = "#008EFF";
    } else if (part == "border") {
        colour = disabled ? "#DFDFDF" : "#C8C8C8";
    } else {
        // Parts other than text, icon, focus and border all arrive here, not only backing. Family
        // is asked before role, so a separator keeps its colour whatever its role.
        if (family == "separator") {
            colour = "#DADADA";
        } else if (RoleIn(d, {"chrome", "tableHeader", "titleBackdrop"})) {
            colour = "#E9E9E9";
        } else if (RoleIn(d, {"header", "leftHeader"})) {
            colour = "#DEDEDE";
        } else if (RoleIn(d, {"preview", "workspace"})) {
            colour = "#ECECEC";
        } else if (RoleIn(d, {"viewport", "tableStripe"})) {
            colour = "#F2F2F2";
        } else if (RoleIs(d, "tableBase")) {
            colour = "#FFFFFF";
        } else {
            colour = "#FAFAFA";
        }
        // For these families the surface colour chosen above is replaced on every path. A normal
        // row with the role tableStripe first gets #F2F2F2 and then #00000000, so whatever lies
        // behind it shows through.
        if (part == "backing" &&
            In(family, {"row", "tab", "icon", "field", "button", "toggle", "iconToggle"})) {
            if (disabled) {
                colour = family == "field" ? "#F0F0F0" : "#E7E7E7";
            } else if (!selected && !RoleIs(d, "primary")) {
                // Inactive is tested before the remaining states and gives a neutral grey, so here
                // it does not look selected, unlike in the busy token rules.
                if (inactive) {
                    colour = "#DEDEDE";
                } else if (pressed) {
                    colour = "#C6C6C6";
                } else if (hovered) {
                    colour = "#D2D2D2";
                } else if (family == "field") {
                    colour = "#FFFFFF";
                } else if (family == "button" || family == "toggle") {
                    colour = "#DEDEDE";
                } else {
                    colour = "#00000000";
                }
            } else if (pressed) {
                colour = "#0075D6";
            } else if (hovered) {
                colour = "#0082EB";
            } else {
                colour = "#008EFF";
            }
        }
    }
    return PaintValue::Color(Hex(colour));
}

bool UiDefaults::DesignWindow(std::string_view window) {
    return In(window,
              {"new-label-wizard", "printers", "templates", "appearance", "shortcuts", "notices"});
}

// Loads the tables first, as DesignValue does, so a failed load throws even for ids that need no
// lookup.
bool UiDefaults::DesignNumberField(std::string_view id) {
    UiReferenceTables::Process();
    if (id.starts_with("editor.") || id.starts_with("sheets.parameters.")) {
        return true;
    }
    // Tests the first segment of the id: "printers.copies" gives "printers" and true,
    // "data.copies" gives "data" and false. Without a dot, find returns npos and the whole id is
    // tested.
    return DesignWindow(id.substr(0, id.find('.')));
}

}  // namespace daduz
