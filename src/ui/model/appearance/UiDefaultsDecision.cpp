// The decision of the built-in values: its stages in order, and the generic values with
// their adjustments.

#include <string>

#include "ui/model/appearance/DesignTokens.h"
#include "ui/model/appearance/UiDefaults.h"
#include "ui/model/appearance/UiDefaultsAsk.h"

namespace daduz {

namespace {

// The toolkit brush keys the rules pass, with the fallbacks their callers compute.
constexpr std::string_view kThumbHoverKeys =
    "ScrollBarThumbFillColorPointerOverBrush|SystemControlForegroundBaseMediumBrush";
// NativeBrush tries these left to right, so the second key counts only when the first is absent or
// not a solid brush.
constexpr std::string_view kThumbKeys =
    "ScrollBarThumbFillColorBrush|SystemControlForegroundBaseMediumLowBrush";
constexpr std::string_view kSeparatorKeys = "SystemControlForegroundBaseLowBrush";
constexpr std::string_view kDisabledTextKeys =
    "TextFillColorDisabledBrush|SystemControlDisabledBaseMediumLowBrush";
constexpr std::string_view kAccentKeys =
    "SystemControlHighlightAccentBrush|SystemControlHighlightAccentBrush";
constexpr std::string_view kSecondaryTextKeys =
    "TextFillColorSecondaryBrush|SystemControlForegroundBaseMediumBrush";
constexpr std::string_view kPrimaryTextKeys =
    "TextFillColorPrimaryBrush|SystemControlForegroundBaseHighBrush";

// Arguments are evaluated before the call, so a caller's tables.Cal fallback is read even when the
// platform brush exists; a table without that key throws either way.
PaintValue Native(const UiDefaultsAsk& a, std::string_view keys, const RgbaArray& fallback) {
    return PaintValue::Color(UiDefaults::NativeBrush(keys, a.theme, fallback));
}

// Changes a copy, since the channels may belong to a shared calibrated array. The alpha is
// replaced, not multiplied. The caller must pass a value that holds a colour, because Rgba() is
// dereferenced untested; fewer than four channels make at(3) throw.
PaintValue WithAlpha(const PaintValue& colour, double alpha) {
    DoubleArray channels = **colour.Rgba();
    channels.at(3) = alpha;
    return PaintValue::Color(RgbaArray(std::move(channels)));
}

// Reads neither the state nor, beyond visible, the property: any other question gets a colour. The
// theme matters only for parts not named here, where Gray takes the Light colour.
PaintValue SheetGrid(const UiDefaultsAsk& a) {
    if (a.Visible()) {
        return PaintValue::Bool(true);
    }
    if (a.part == "selected") {
        return PaintValue::Color(0, 142 / 255.0, 1, 48 / 255.0);
    }
    if (a.part == "focus") {
        return UiDefaultsAsk::Hex("#008EFF");
    }
    if (a.part == "blocked") {
        return UiDefaultsAsk::Hex("#80808070");
    }
    return UiDefaultsAsk::Hex(a.Dark() ? "#748090" : "#DADADA");
}

// Step 13.5: the backing by role, then by family.
PaintValue Backing(const UiDefaultsAsk& a) {
    using A = UiDefaultsAsk;
    const bool dark = a.Dark();
    // Worked out before the family is looked at, so in Dark the role's calibrated key is read even
    // when a state colour replaces it later; an icon with no listed role still needs "field" in
    // the table.
    PaintValue colour = [&] {
        if (a.RoleIn({"body", "leftBody", "tableBase", "tableHeader", "tableStripe"})) {
            return A::Fixed(dark ? UiDefaults::SurfaceDark() : UiDefaults::SurfaceLight());
        }
        if (a.Role("panel")) {
            return dark ? a.Cal("panel") : A::Fixed(UiDefaults::SurfaceLight());
        }
        if (a.RoleIn({"chrome", "workspace"})) {
            return dark ? a.Cal("chrome") : A::Fixed(UiDefaults::ChromeLight());
        }
        if (a.RoleIn({"header", "leftHeader"})) {
            return A::Fixed(dark ? UiDefaults::HeaderDark() : UiDefaults::HeaderLight());
        }
        if (a.Role("preview")) {
            return dark ? a.Cal("chrome") : A::Hex("#ECF7FF");
        }
        if (a.Role("viewport")) {
            return A::Fixed(dark ? UiDefaults::WellDark() : UiDefaults::WellLight());
        }
        if (a.Role("inspectorBody")) {
            return dark ? a.Cal("row") : A::Fixed(UiDefaults::SurfaceLight());
        }
        if (a.Role("panelSecondary")) {
            return dark ? a.Cal("panelSecondary") : A::Fixed(UiDefaults::SurfaceLight());
        }
        return dark ? a.Cal("field") : A::Fixed(UiDefaults::ChromeLight());
    }();

    const std::string& family = a.d.Family();
    if (!a.FamilyIn({"row", "tab", "icon", "field", "button", "toggle", "stepper", "disclosure",
                     "iconToggle"})) {
        return colour;
    }
    if (family == "field") {
        if (dark) {
            return a.Cal("field");
        }
        return A::Hex(a.Disabled() ? "#F3F6F9" : "#FFFFFF");
    }
    // Light accent for primary and selected elements. Selected() excludes pressed, so #0075D6 is
    // reached only through the primary role.
    const auto blue = [&] {
        if (a.state == "pressed") {
            return A::Hex("#0075D6");
        }
        return A::Hex(a.Hovered() ? "#0082EB" : "#008EFF");
    };
    // Comes before the primary and selected tests, so a disabled primary button loses its accent.
    if (a.Disabled()) {
        if (family == "icon" || family == "iconToggle") {
            return A::Clear();
        }
        return dark ? a.Cal("row") : A::Hex("#F3F6F9");
    }
    if (a.Role("primary")) {
        if (dark) {
            return a.Cal(a.state == "pressed" ? "pressed" : "accent");
        }
        return blue();
    }
    if (a.Selected()) {
        if (dark) {
            return a.Cal(family == "iconToggle" && a.Hovered() ? "selectionBlend10" : "accent");
        }
        return blue();
    }
    if (a.state == "inactive") {
        return dark ? a.Cal("row") : A::Hex("#E3EFFA");
    }
    if (a.state == "pressed") {
        return dark ? a.Cal("hover") : A::Hex("#ADD8FE");
    }
    if (a.state == "hover") {
        return dark ? a.Cal("hover") : A::Hex("#F1F8FE");
    }
    // Only normal and states without a rule above get here. These four families are clear at rest
    // and let what lies behind show; button, toggle, stepper and disclosure fall back to the
    // role's colour.
    if (a.FamilyIn({"icon", "iconToggle", "row", "tab"})) {
        return A::Clear();
    }
    return colour;
}

// Step 13: the generic colour of a part, before the adjustments.
PaintValue GenericColour(const UiDefaultsAsk& a) {
    using A = UiDefaultsAsk;
    const bool dark = a.Dark();
    if (a.part == "text" || a.part == "icon") {
        const bool icon = a.part == "icon";
        if (a.Disabled()) {
            return dark ? a.Cal("disabled") : A::Hex(icon ? "#94A8B8" : "#8D9DAA");
        }
        // White suits the accent that selected and primary buttons get from Backing. An inactive
        // selection is not Selected() and keeps the ordinary text colour on its own backing.
        if (a.Selected() || a.Role("primary")) {
            return A::Hex("#FFFFFF");
        }
        if (a.Role("secondary")) {
            return dark ? a.Cal("secondary") : A::Hex("#475B6B");
        }
        return dark ? a.Cal("text") : A::Hex(icon ? "#233747" : "#000000");
    }
    if (a.part == "focus") {
        return dark ? a.Cal("accent") : A::Hex("#008EFF");
    }
    if (a.part == "border") {
        if (dark) {
            return a.Cal("border");
        }
        return A::Hex(a.Hovered() ? "#A9D1F7" : "#ADD8FE");
    }
    // Reached only for parts other than text, icon, focus and border, so a separator's backing
    // never goes through Backing.
    if (a.d.Family() == "separator") {
        return dark ? Native(a, kSeparatorKeys, a.tables.Cal("border")) : A::Hex("#B8CCDC");
    }
    if (a.part == "backing") {
        return Backing(a);
    }
    return A::Clear();
}

// Step 14: the adjustments, in order, each replacing the colour when its condition holds.
PaintValue Adjust(const UiDefaultsAsk& a, PaintValue colour) {
    using A = UiDefaultsAsk;
    // The rules are not exclusive and a later one wins, so their order matters. For the text of a
    // selected contentRow of family row in Dark, with an id under "editor.layers.", rule 5 sets
    // the calibrated "text" and rule 7 then replaces it with the platform's primary text brush, if
    // there is one.
    const bool dark = a.Dark();
    const std::string& id = a.d.Id();
    const std::string& family = a.d.Family();

    if ((id.starts_with("editor.toolbar.") || id.starts_with("editor.tools.")) &&
        a.part == "icon") {  // 1
        // toolbarOff is tested ahead of Selected(), so that role keeps its muted icon even when
        // selected. The final branch also replaces the white that GenericColour gave a primary
        // icon.
        if (a.Disabled()) {
            colour =
                dark ? Native(a, kDisabledTextKeys, a.tables.Cal("disabled")) : A::Hex("#9AAEBD");
        } else if (a.Role("toolbarOff")) {
            colour = dark ? a.Cal("secondary") : A::Hex("#475B6B");
        } else if (a.Selected()) {
            colour = A::Hex("#FFFFFF");
        } else {
            colour = A::Hex(dark ? "#E0E1E2" : "#263D50");
        }
    }
    // A disabled button's backing is already the calibrated "row" here; only its alpha changes,
    // and Light stays opaque.
    if (dark && a.Disabled() && family == "button" && a.part == "backing") {  // 2
        colour = WithAlpha(colour, 0.72);
    }
    if (a.Role("numericField") && a.part == "focus") {  // 3
        colour = Native(a, kAccentKeys, dark ? a.tables.Cal("accent") : UiDefaults::Hex("#008EFF"));
    }
    if (a.Role("welcome") && a.part == "backing" && a.state == "normal") {  // 4
        colour = dark ? a.Cal("row") : A::Fixed(UiDefaults::ChromeLight());
    }
    // Chosen() takes inactive but not selectedHover, so selected and inactive rows look alike,
    // while a hovered selection keeps what Backing and GenericColour chose. The text has to be
    // reset because GenericColour made it white for selected, which would be hard to read on
    // #C3E4FC.
    if (a.RoleIn({"contentRow", "formatRow"}) && a.Chosen()) {  // 5
        if (a.part == "backing") {
            colour = dark ? a.Cal("selectionSoft") : A::Hex("#C3E4FC");
        } else if (a.part == "border") {
            colour = dark ? a.Cal("selectionBorder") : A::Hex("#008EFF");
        } else if (a.part == "text" || a.part == "icon") {
            colour = dark ? a.Cal("text") : A::Hex("#000000");
        }
    }
    if (a.Role("numericDivider") && a.part == "backing") {  // 6
        colour = A::Hex(dark ? "#414A55" : "#C4D6E5");
    }
    // Light keeps its fixed text colours. The exception spares a selected rowCaption, whose white
    // from GenericColour would otherwise become the platform's ordinary text brush.
    if (dark && a.part == "text" &&
        (a.FamilyIn({"caption", "rowCaption", "field", "disclosure"}) ||
         id.starts_with("editor.layers.")) &&
        !(family == "rowCaption" && a.Selected())) {  // 7
        if (a.Disabled()) {
            colour = Native(a, kDisabledTextKeys, a.tables.Cal("disabled"));
        } else if (a.Role("secondary")) {
            colour = Native(a, kSecondaryTextKeys, a.tables.Cal("secondary"));
        } else {
            colour = Native(a, kPrimaryTextKeys, a.tables.Cal("text"));
        }
    }
    // Placed after rule 7, which would otherwise turn a Dark caption with this role back to the
    // platform text colour. White holds in every state, disabled included.
    if (a.Role("tabText") && a.part == "text") {  // 8
        colour = A::Hex("#FFFFFF");
    }
    if (id == "editor.tab.close" && a.part == "icon") {  // 9
        colour = A::Hex("#FFFFFF");
    }
    if (a.Role("activeTab") && a.part == "backing") {  // 10
        colour = dark ? a.Cal("accent") : A::Hex("#008EFF");
    }
    if (a.Role("headerContent") && a.part == "backing") {  // 11
        colour = A::Clear();
    }
    // Only the normal state is cleared; hover and pressed keep what Backing chose.
    if (a.Role("menuHeading") && a.part == "backing" && a.state == "normal") {  // 12
        colour = A::Clear();
    }
    if (a.Role("numericHalf")) {  // 13
        if (a.part == "backing") {
            if (dark) {
                colour = A::Hex(a.state == "pressed" ? "#4A5665"
                                : a.Hovered()        ? "#414C59"
                                                     : "#20252C");
            } else {
                colour = A::Hex(a.state == "pressed" ? "#CDD5DE"
                                : a.Hovered()        ? "#E2E6EB"
                                                     : "#FFFFFF");
            }
        } else if (a.part == "icon") {
            colour = A::Hex(dark ? "#E0E1E2" : "#405365");
            // The icon colour was just reset, dropping the "disabled" colour of GenericColour, so
            // fading to 0.4 is what marks the state. The backing has no disabled colour of its own
            // and uses the resting one.
            if (a.Disabled()) {
                colour = WithAlpha(colour, 0.4);
            }
        }
    }
    return colour;
}

// Stage 8: the generic values.
PaintValue Generic(const UiDefaultsAsk& a) {
    using A = UiDefaultsAsk;
    const bool dark = a.Dark();
    const std::string& family = a.d.Family();
    if (family == "sheetGrid") {
        return SheetGrid(a);
    }
    if (family == "service") {
        if (a.Visible()) {  // 1
            return PaintValue::Bool(a.part != "groupOutline" && a.part != "marquee.fill");
        }
        // Gray questions reach this family because stage 6 of BaseValue lets it through; the ruler
        // backing is the one service part with its own Gray colour, and the others take the Light
        // one.
        if (a.part.starts_with("ruler.")) {  // 2
            if (a.part == "ruler.backing") {
                return dark ? a.Cal("chrome") : A::Hex(a.Gray() ? "#FAFAFA" : "#E3EFFA");
            }
            if (a.part == "ruler.text") {
                return dark ? a.Cal("text") : A::Hex("#666666");
            }
            return dark ? a.Cal("border") : A::Hex("#BDBDBD");
        }
        if (a.part == "grid") {  // 3
            return PaintValue::Color(0.68, 0.68, 0.68, 0.16);
        }
        if (a.Color()) {  // 4
            if (a.part == "handle.fill") {
                return A::Hex("#FFFFFF");
            }
            if (a.part == "marquee.fill") {
                return PaintValue::Color(0, 0.56, 1, 0.14);
            }
            if (a.part == "locked" || a.state == "inactive") {
                return A::Hex("#8D9DAA");
            }
            return A::Hex("#008EFF");
        }
    }
    // Has to precede the generic colour, where Backing would fill these roles with its default for
    // unlisted roles.
    if (a.RoleIn({"scrollHost", "scrollTrack"}) && a.Color()) {  // 5
        return A::Clear();
    }
    if (a.Role("scrollThumb") && a.Color()) {  // 6
        if (dark) {
            return Native(a, a.HoverOrPressed() ? kThumbHoverKeys : kThumbKeys,
                          a.tables.Cal("secondary"));
        }
        return A::Hex(a.HoverOrPressed() ? "#82B4DB" : "#ADC9DE");
    }
    if (a.property == "family") {  // 7
        // Codes and serial numbers line up in the system's fixed-width face.
        if (a.Role("code")) {
            return PaintValue::Str("monospace");
        }
        return PaintValue::Str("System");
    }
    if (a.property == "size") {  // 8
        if (a.Role("symbolsTitle")) {
            return PaintValue::Num(16);
        }
        if (a.RoleIn({"symbolsCount", "tableHeader"})) {
            return PaintValue::Num(12);
        }
        if (a.Role("title")) {
            return PaintValue::Num(14.5);
        }
        if (a.RoleIn({"subtitle", "headerContent"})) {
            return PaintValue::Num(13.5);
        }
        if (a.Role("leftHeader")) {
            return PaintValue::Num(dark ? 13 : 13.5);
        }
        return PaintValue::Num(13);
    }
    if (a.property == "weight") {  // 9
        if (a.Role("title")) {
            return PaintValue::Num(600);
        }
        if (a.RoleIn({"group", "symbolsTitle"})) {
            return PaintValue::Num(500);
        }
        return PaintValue::Num(400);
    }
    if (a.property == "italic") {  // 10
        return PaintValue::Bool(false);
    }
    if (a.part == "layout") {  // 11
        // Without metrics, or without one of this name, the answer is 0. Family, size, weight and
        // italic were answered above, so a metric with one of those names is not reached.
        double value = 0;
        if (const auto& metrics = a.d.Metrics()) {
            if (const double* found = (*metrics)->Find(a.property)) {
                value = *found;
            }
        }
        return PaintValue::Num(value);
    }
    if (a.Visible()) {  // 12
        if (a.part == "border") {
            // Matches rule 5 of Adjust, which colours the border in these two states. Under
            // selectedHover the border is hidden again unless the family is field.
            if (a.RoleIn({"contentRow", "formatRow"}) &&
                (a.state == "selected" || a.state == "inactive")) {
                return PaintValue::Bool(true);
            }
            return PaintValue::Bool(family == "field");
        }
        return PaintValue::Bool(family != "caption");
    }
    // A property that no rule above names also ends up here and gets a colour.
    return Adjust(a, GenericColour(a));  // 13, 14
}

}  // namespace

PaintValue UiDefaults::BaseValue(const UiDescriptor& descriptor, std::string_view theme,
                                 std::string_view part, std::string_view state,
                                 std::string_view property) {
    return BaseValue(UiReferenceTables::Process(), descriptor, theme, part, state, property);
}

// The first stage to answer ends the decision, so moving one changes which rule wins: design
// tokens and group A beat a frozen value, and a frozen value beats group B, Gray and everything
// after. Generic always answers, so there is no empty result. The question object holds references
// and views into the arguments and is good only during this call.
PaintValue UiDefaults::BaseValue(const UiReferenceTables& tables, const UiDescriptor& d,
                                 std::string_view theme, std::string_view part,
                                 std::string_view state, std::string_view property) {
    const UiDefaultsAsk a{tables, d, theme, part, state, property};

    // 1. Early visibility rules.
    if (a.Is("textBacking", "visible")) {
        // Stands ahead of the frozen table, so no stored value can show a text backing.
        return PaintValue::Bool(false);
    }
    // Without this, the generic rule would hide the border of any family but field.
    if (d.Window() == "home" && a.Role("welcome") && a.BorderVisible()) {
        return PaintValue::Bool(true);
    }
    if (a.Role("link") && (a.BorderVisible() || a.BackingVisible())) {
        return PaintValue::Bool(false);
    }
    // 2. Design tokens.
    if ((a.Light() || a.Dark()) && a.Color()) {
        if (auto token = UiDefaultsDesignToken(d, part, state)) {
            return PaintValue::Color(DesignTokens::Rgba(*token, theme, 1));
        }
    }
    // 3. Element rows, group A.
    if (auto answer = UiDefaultsGroupA(a)) {
        return *answer;
    }
    // 4. Frozen values.
    if (tables.HasFrozenValues()) {
        std::string key;
        // Five texts and four bars: the key "Dark|editor.tab.close|icon|normal|color" takes 4 + 16
        // + 4 + 6 + 5 + 4 = 39 characters.
        key.reserve(theme.size() + d.Id().size() + part.size() + state.size() + property.size() +
                    4);
        key.append(theme).append("|").append(d.Id()).append("|").append(part);
        key.append("|").append(state).append("|").append(property);
        if (const PaintValue* frozen = tables.Frozen(key)) {
            return *frozen;
        }
    }
    // 5. Element rows, group B.
    if (auto answer = UiDefaultsGroupB(a)) {
        return *answer;
    }
    // 6. The Gray theme's colours.
    if (a.Gray() && a.Color() && d.Family() != "service" && d.Family() != "sheetGrid") {
        // GrayValue always answers, so no Gray colour outside these two families reaches group C
        // or the generic colours.
        return GrayValue(d, part, state);
    }
    // 7. Element rows, group C.
    if (auto answer = UiDefaultsGroupC(a)) {
        return *answer;
    }
    // 8. Generic values.
    return Generic(a);
}

}  // namespace daduz
