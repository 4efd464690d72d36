// The design-token decision, the Gray theme's colours and the design number fields.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "AppearanceFixtures.h"
#include "ui/model/appearance/UiDefaults.h"

using namespace daduz;
using daduz::testing::Element;
using daduz::testing::Shown;

namespace {

// Holds no role at all, which the rules treat differently from the empty role. With it, the normal
// backing of settings.autosave yields no token; with an empty role the same request yields Field.
const std::optional<std::string> kNoRole;

// Each rule in order, with the cases that show where it stops.
TEST(UiDefaultsDesignValue, TheRulesInOrder) {
    // Rows follow the rule order, and several rows share a rule so that its answers and refusals
    // stand side by side. Order matters because an earlier rule that matches decides first:
    // data.columns.3 is a button whose hover backing gives Panel at rule 17, while
    // data.actions.import, a button that gets as far as rule 25, gives Hover.
    struct Case {
        // Used in the trace text and in no assertion. DesignValue returns a token without saying
        // which rule chose it, so this number has to be kept in step by hand when rules move.
        int rule;
        const char* id;
        const char* family;
        std::optional<std::string> role;
        // The part can decide between a token and none. Under selected, the backing of home.open
        // gives Soft and its border FieldLine, while its focus gives no token.
        const char* part;
        const char* state;
        // None is a result in its own right: the focus part of editor.toolbar.right under selected
        // must produce no token, and a change that lets it fall through to some later token fails
        // the row.
        const char* token;  // nullptr: none
    } cases[] = {
        {1, "home.preview.backing", "panel", "", "backing", "normal", "Chrome"},
        {1, "data.preview.backing", "panel", "", "backing", "hover", "Chrome"},
        {2, "editor.left.line", "separator", "", "backing", "normal", "Line"},
        {3, "editor.barcode.info.surface", "panel", "link", "backing", "hover", "Field"},
        // Its other parts go on through the rules (here to rule 29).
        {3, "editor.barcode.info.surface", "panel", "", "text", "disabled", "Disabled"},
        {4, "editor.toolbar.root", "panel", "", "backing", "normal", "Panel"},
        {4, "editor.tab.root", "panel", "", "backing", "pressed", "Panel"},
        {5, "editor.tab.active", "tab", "", "backing", "hover", "Hover"},
        {5, "editor.tab.active", "tab", "", "backing", "selectedHover", "Soft"},
        {6, "editor.toolbar.grid", "button", "", "backing", "selected", "Soft"},
        {6, "editor.toolbar.rulers", "button", "", "border", "inactive", "Soft"},
        {6, "editor.toolbar.left", "button", "", "icon", "selectedHover", "SoftText"},
        {6, "editor.toolbar.right", "button", "", "focus", "selected", nullptr},
        {7, "editor.tab.title", "caption", "tabText", "text", "hover", "Text"},
        {8, "editor.left.layers.viewport", "panel", "", "backing", "normal", "Panel"},
        {9, "templates.items.a4", "row", "", "backing", "selectedHover", "Soft"},
        {9, "shortcuts.items.save", "row", "", "text", "inactive", "SoftText"},
        {9, "printers.items.1", "row", "", "focus", "selected", nullptr},
        {9, "notices.items.1", "row", "", "backing", "normal", "Panel"},
        {9, "appearance.items.1", "row", "", "backing", "pressed", "Hover"},
        {9, "templates.items.a4", "row", "", "backing", "disabled", nullptr},
        {10, "templates.items.a4.caption", "rowCaption", "", "text", "selectedHover", "SoftText"},
        {10, "templates.items.a4.caption", "rowCaption", "", "text", "inactive", nullptr},
        {11, "settings.autosave", "toggle", "", "backing", "inactive", "Soft"},
        {11, "settings.autosave", "toggle", "", "icon", "selected", "SoftText"},
        {11, "settings.autosave", "toggle", "", "border", "selected", nullptr},
        {11, "settings.autosave", "toggle", "", "backing", "normal", "Field"},
        {11, "settings.autosave", "toggle", "", "backing", "hover", "Hover"},
        // An absent role is not the empty role.
        {11, "settings.autosave", "toggle", kNoRole, "backing", "normal", nullptr},
        {12, "sheets.placed", "panel", "sheetPlacedWell", "backing", "normal", "Panel"},
        {13, "home.help", "button", "link", "text", "hover", "Accent"},
        {14, "appearance.catalogue.scroll", "panel", "", "backing", "normal", "Panel"},
        {14, "appearance.other", "panel", "", "backing", "normal", nullptr},
        {15, "templates.footer", "panel", "templateFooter", "backing", "normal", "Panel"},
        {16, "templates.preview", "panel", "", "backing", "normal", "Chrome"},
        {17, "data.configuration.enclosure", "panel", "", "backing", "normal", "Field"},
        {17, "data.table.well", "panel", "", "backing", "normal", "Panel"},
        {17, "data.columns.3", "button", "dataColumnHeaderCenter", "backing", "hover", "Panel"},
        {18, "data.preview.well", "panel", "", "backing", "normal", "Chrome"},
        {19, "reference.table", "panel", "tableStripe", "backing", "normal", "Panel"},
        {19, "reference.table.row", "row", "tableStripe", "backing", "normal", nullptr},
        {20, "reference.table.head", "caption", "tableHeader", "text", "normal", "TextMuted"},
        {21, "data.configuration.rows", "row", "dataConfigurationRow", "backing", "hover", "Panel"},
        {22, "data.mapping.items.3", "button", "", "border", "normal", "FieldLine"},
        {22, "data.mapping.items.3", "button", "", "backing", "pressed", "Hover"},
        {22, "data.quantity.column", "button", "", "backing", "selectedHover", "Field"},
        {23, "notices.text", "panel", "", "border", "normal", "Panel"},
        {24, "export.png", "button", "exportChoice", "backing", "hover", "Hover"},
        {24, "export.png", "button", "exportChoice", "border", "hover", "FieldLine"},
        {25, "data.actions.import", "button", "", "icon", "normal", "Icon"},
        {25, "data.actions.import", "button", "", "backing", "hover", "Hover"},
        {25, "data.actions.import", "button", "", "border", "normal", "Panel"},
        {26, "data.datasets.items.4", "row", "", "backing", "inactive", "Soft"},
        {26, "data.datasets.items.4", "row", "", "border", "hover", "Hover"},
        {26, "data.datasets.items.4", "row", "", "backing", "normal", "Panel"},
        {27, "templates.state", "caption", "templateInvalid", "text", "normal", "ErrorText"},
        {27, "templates.state", "caption", "templateValid", "text", "normal", "OkText"},
        {28, "editor.right.title.expand", "button", "", "text", "normal", "Accent"},
        {29, "editor.print", "button", "action", "icon", "disabled", "Disabled"},
        {30, "home.open", "button", "", "backing", "selected", "Soft"},
        {30, "home.open", "button", "", "text", "selectedHover", "SoftText"},
        {30, "home.open", "button", "", "border", "selected", "FieldLine"},
        {30, "home.open", "button", "", "focus", "selected", nullptr},
        {30, "home.open", "button", kNoRole, "backing", "selected", nullptr},
        {31, "home.welcome", "button", "welcome", "backing", "hover", "Hover"},
        {31, "home.welcome", "button", "welcome", "backing", "normal", "Field"},
        {31, "home.welcome", "button", "welcome", "border", "normal", "FieldLine"},
        {32, "home.open", "button", "", "backing", "normal", nullptr},
    };
    // Rows are independent, and the checks inside are EXPECT rather than ASSERT, so one wrong
    // token still lets the later rows run and report.
    for (const auto& c : cases) {
        // Family and role are left out of this text. The two rows for settings.autosave, backing,
        // normal print the same trace though one has an empty role and the other none; the
        // expected result, Field or no token, tells them apart.
        SCOPED_TRACE("rule " + std::to_string(c.rule) + ": " + c.id + " " + c.part + " " + c.state);
        // Light is the theme for the whole table. The result is a token name such as Panel, not a
        // colour, and it is kept in a variable because the failure message below reads it again.
        const auto token =
            UiDefaults::DesignValue(Element(c.id, c.family, c.role), "Light", c.part, c.state);
        // A null expectation must not reach the comparison in the first branch, where it would be
        // read as text.
        if (c.token) {
            EXPECT_EQ(token, c.token);
        } else {
            // The streamed operand is evaluated when the check fails, and that means token holds a
            // value, so an empty optional is not dereferenced.
            EXPECT_EQ(token, std::nullopt) << *token;
        }
    }
}

// Gray is answered with direct colours, not token names, and the call takes no theme. Shown turns
// the colour into text, which makes the opacity part of the comparison: a row's normal backing is
// #000000 at α 0, fully transparent, while a caption's text without a role is the same black at α
// 1.
TEST(UiDefaultsGrayValue, TheGrayTable) {
    struct Case {
        const char* family;
        std::optional<std::string> role;
        const char* part;
        // A plain button's backing darkens by 12 per channel with each step, 222, 210 and 198 for
        // normal, hover and pressed. Disabled goes the other way, to 231, and inactive keeps 222.
        const char* state;
        const char* colour;
    } cases[] = {
        {"button", "", "icon", "disabled", "#A0A0A0 / α 1"},
        {"button", "", "text", "disabled", "#949494 / α 1"},
        {"row", "", "text", "selectedHover", "#FFFFFF / α 1"},
        {"caption", "secondary", "text", "normal", "#5B5B5B / α 1"},
        {"button", "", "icon", "hover", "#303030 / α 1"},
        {"caption", kNoRole, "text", "normal", "#000000 / α 1"},
        {"field", "", "focus", "focus", "#008EFF / α 1"},
        {"field", "", "border", "disabled", "#DFDFDF / α 1"},
        {"field", "", "border", "normal", "#C8C8C8 / α 1"},
        {"separator", "", "backing", "normal", "#DADADA / α 1"},
        {"panel", "chrome", "backing", "normal", "#E9E9E9 / α 1"},
        {"panel", "tableHeader", "backing", "normal", "#E9E9E9 / α 1"},
        {"panel", "titleBackdrop", "backing", "normal", "#E9E9E9 / α 1"},
        {"panel", "header", "backing", "normal", "#DEDEDE / α 1"},
        {"panel", "leftHeader", "backing", "normal", "#DEDEDE / α 1"},
        {"panel", "preview", "backing", "normal", "#ECECEC / α 1"},
        {"panel", "workspace", "backing", "normal", "#ECECEC / α 1"},
        {"panel", "viewport", "backing", "normal", "#F2F2F2 / α 1"},
        {"panel", "tableStripe", "backing", "normal", "#F2F2F2 / α 1"},
        {"panel", "tableBase", "backing", "normal", "#FFFFFF / α 1"},
        {"panel", kNoRole, "backing", "normal", "#FAFAFA / α 1"},
        {"panel", "chrome", "textBacking", "normal", "#E9E9E9 / α 1"},
        // Backings of the pressable families.
        {"button", "primary", "backing", "normal", "#008EFF / α 1"},
        {"button", "primary", "backing", "hover", "#0082EB / α 1"},
        {"button", "primary", "backing", "pressed", "#0075D6 / α 1"},
        {"button", "", "backing", "normal", "#DEDEDE / α 1"},
        {"button", "", "backing", "hover", "#D2D2D2 / α 1"},
        {"button", "", "backing", "pressed", "#C6C6C6 / α 1"},
        {"button", "", "backing", "disabled", "#E7E7E7 / α 1"},
        {"button", "", "backing", "inactive", "#DEDEDE / α 1"},
        {"toggle", "", "backing", "normal", "#DEDEDE / α 1"},
        {"field", "", "backing", "normal", "#FFFFFF / α 1"},
        {"field", "", "backing", "disabled", "#F0F0F0 / α 1"},
        {"row", "", "backing", "normal", "#000000 / α 0"},
        {"icon", "chrome", "backing", "normal", "#000000 / α 0"},
        {"row", "", "backing", "selectedHover", "#0082EB / α 1"},
        {"row", "", "backing", "selected", "#008EFF / α 1"},
        {"tab", "", "backing", "inactive", "#DEDEDE / α 1"},
        // Steppers and disclosures keep the role colour.
        {"stepper", "chrome", "backing", "pressed", "#E9E9E9 / α 1"},
        {"disclosure", "", "backing", "hover", "#FAFAFA / α 1"},
    };
    for (const auto& c : cases) {
        // An absent role prints as (none) and an empty one as nothing, so failing rows that differ
        // in that alone can be told apart.
        SCOPED_TRACE(std::string(c.family) + " " + c.role.value_or("(none)") + " " + c.part + " " +
                     c.state);
        // The id is the same for all rows, so differences between their colours come from family,
        // role, part and state.
        EXPECT_EQ(
            Shown(UiDefaults::GrayValue(Element("settings.x", c.family, c.role), c.part, c.state)),
            c.colour);
    }
}

// Matching works on whole dotted segments and respects case: printers and printers.label.width are
// accepted, printersx and Printers.width are not. Some areas count just below their root, as
// sheets.parameters.columns passes while sheets.parameters itself does not. An empty id is
// refused.
TEST(UiDefaults, DesignNumberFields) {
    struct Case {
        const char* id;
        bool design;
    } cases[] = {
        {"editor.inspector.width", true},
        {"sheets.parameters.columns", true},
        {"sheets.parameters", false},
        {"printers", true},
        {"printersx", false},
        {"printers.label.width", true},
        {"new-label-wizard.width", true},
        {"templates", true},
        {"notices.text", true},
        {"Printers.width", false},
        {"editor", false},
        {"home.recents", false},
        {"", false},
    };
    for (const auto& c : cases) {
        // The id is streamed because this loop sets no trace; the last row, with an empty id,
        // would show up as a failure with no name.
        EXPECT_EQ(UiDefaults::DesignNumberField(c.id), c.design) << c.id;
    }
}

}  // namespace
