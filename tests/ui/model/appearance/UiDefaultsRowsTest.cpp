// The element rows of the built-in values (groups A, B and C), the frozen values and the
// module's small services.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "AppearanceFixtures.h"
#include "ui/model/appearance/UiDefaults.h"
#include "ui/model/appearance/UiThemeResources.h"

using namespace daduz;
using daduz::testing::Channels;
using daduz::testing::Element;

namespace {

// A missing role, which is not the same as an empty one. The border of settings.ok in Light is
// visible with the role "" and not visible with this one.
const std::optional<std::string> kNoRole;

// The tables shared by the whole process. Tests that need other contents build their own
// UiReferenceTables and leave this one unchanged.
const UiReferenceTables& Shipped() {
    return UiReferenceTables::Process();
}

// Widens float constants to double, with alpha 1. The comparisons that use it are exact, and a
// constant such as 0.6998966 written directly as a double is a slightly different number from the
// widened float.
DoubleArray Floats(float r, float g, float b) {
    return DoubleArray{static_cast<double>(r), static_cast<double>(g), static_cast<double>(b), 1};
}

// One question to the lookup together with its two expected answers. Theme, part, state, property
// and descriptor fields all take part in choosing the answer, so cases often differ in just one of
// them to show where a row stops applying.
struct Case {
    // Goes into the failure trace only. Nothing checks that the answer really came from this row,
    // so a label must be kept right by hand.
    const char* row;
    const char* theme;
    const char* id;
    const char* family;
    // An optional, so that a case can tell an empty role from none; the plain "" in the tables
    // means a present, empty role.
    std::optional<std::string> role;
    const char* part;
    const char* state;
    const char* property;
    const char* base;   // UiDefaults::BaseValue, shown
    // Differs from base where Value remaps the colour. In these tables #008EFF becomes #1673CC in
    // Light and #2A78CC in Dark, and stays as it is in Gray, where no case expects a change.
    const char* value;  // UiDefaults::Value, shown; nullptr: as base
};

// Asks both lookups the same question and compares what they display. Neither check is fatal, so a
// failure in the base does not hide one in the final value.
void Check(const Case& c) {
    SCOPED_TRACE(std::string(c.row) + ": " + c.theme + " " + c.id + " " + c.part + " " + c.state +
                 " " + c.property);
    const UiDescriptor d = Element(c.id, c.family, c.role);
    // Display gives colours as a hex triple with alpha, switches as True or False and numbers
    // bare, so one string field can hold the expectation for each kind of property. The hex part
    // is rounded to bytes, and small channel differences do not show; the exact colours are tested
    // separately further down.
    EXPECT_EQ(UiDefaults::BaseValue(Shipped(), d, c.theme, c.part, c.state, c.property).Display(),
              c.base);
    // A null value means that the final answer must equal the base, so the case also fails if a
    // remap starts to touch that colour.
    EXPECT_EQ(UiDefaults::Value(Shipped(), d, c.theme, c.part, c.state, c.property).Display(),
              c.value ? c.value : c.base);
}

// Goes through the rows that answer ahead of the later groups. Several labels appear with a near
// miss beside the match: the header backing under sheets.parameters is invisible while the one
// under sheets.other is visible, and the border of symbol-move.go is visible without a role and
// invisible with the role primary. A change to a row's condition should move only the cases on its
// own side of the line.
TEST(UiDefaultsRows, GroupA) {
    // Alpha is shown unrounded, so a long fraction points to a byte divided by 255: 25 / 255 gives
    // 0.09803921568627451 and 127 / 255 gives 0.4980392156862745. Computing such an alpha in
    // float, or rounding it, would change the text and fail the case.
    const Case cases[] = {
        {"A.1", "Light", "editor.root", "panel", "", "backing", "normal", "color", "#F9FDFF / α 1",
         nullptr},
        {"A.1", "Dark", "editor.left.list", "panel", "leftBody", "backing", "normal", "color",
         "#313841 / α 1", "#2B2F35 / α 1"},
        {"A.1", "Gray", "home.root", "panel", "", "backing", "normal", "color", "#FAFAFA / α 1",
         nullptr},
        {"A.2", "Light", "editor.tools.scroll", "panel", "", "backing", "hover", "color",
         "#F9FDFF / α 1", nullptr},
        {"A.3", "Light", "editor.workspace.scroll.v", "panel", "scrollTrack", "backing", "normal",
         "color", "#D6ECFF / α 1", nullptr},
        // A ruler extension takes the canvas rulers' backing, remapped twice over.
        {"A.4", "Dark", "editor.workspace.ruler.corner", "panel", "rulerExtension", "backing",
         "normal", "color", "#2B2F35 / α 1", nullptr},
        {"A.4", "Light", "editor.workspace.ruler.corner", "panel", "rulerExtension", "backing",
         "normal", "color", "#F9FDFF / α 1", nullptr},
        // Group A comes before the Gray stage.
        {"A.5", "Gray", "editor.left.divider", "panel", "", "backing", "normal", "color",
         "#C8C8C8 / α 1", nullptr},
        {"A.5", "Dark", "editor.right.lane.divider", "panel", "", "backing", "normal", "color",
         "#FFFFFF / α 0.09803921568627451", nullptr},
        {"A.5", "Light", "editor.left.lane.divider", "panel", "", "backing", "normal", "color",
         "#B8CCDC / α 1", "#C4DDF4 / α 1"},
        {"A.6", "Gray", "editor.left.layers", "panel", "layerContainer", "backing", "normal",
         "color", "#FAFAFA / α 1", nullptr},
        {"A.7", "Dark", "export.pdf", "button", "exportChoice", "border", "normal", "visible",
         "True", nullptr},
        {"A.8", "Light", "product.body", "panel", "productDialogBody", "backing", "normal", "color",
         "#FFFFFF / α 1", nullptr},
        {"A.9", "Dark", "product.cancel", "button", "productDialogSecondary", "backing", "normal",
         "color", "#242B33 / α 1", "#22252A / α 1"},
        {"A.10", "Dark", "data.mapping.items.2", "button", "", "backing", "normal", "color",
         "#22252A / α 1", nullptr},  // the token "Field" first in Light and Dark
        {"A.10", "Gray", "data.mapping.items.2", "button", "", "backing", "hover", "color",
         "#CAE7FC / α 1", nullptr},
        {"A.11", "Light", "settings.ok", "button", "", "backing", "hover", "color", "#CAE7FC / α 1",
         "#EDF1F5 / α 1"},
        {"A.11", "Light", "settings.ok", "button", "", "backing", "disabled", "color",
         "#F3F6F9 / α 1", nullptr},
        {"A.11", "Light", "product.more", "button", "productDialogSecondary", "backing", "selected",
         "color", "#008EFF / α 1", "#1673CC / α 1"},
        {"A.11", "Light", "settings.ok", "button", "", "border", "disabled", "color",
         "#DCE7EF / α 1", nullptr},
        {"A.11", "Light", "settings.ok", "button", "", "border", "normal", "visible", "True",
         nullptr},
        {"A.11", "Light", "settings.ok", "button", kNoRole, "border", "normal", "visible", "False",
         nullptr},
        {"A.11", "Light", "reference.ok", "button", "", "border", "normal", "visible", "False",
         nullptr},
        {"A.12", "Gray", "editor.left.sheet.format", "button", "action", "border", "normal",
         "color", "#C8C8C8 / α 1", nullptr},
        {"A.12", "Dark", "editor.left.sheet.prepare", "button", "action", "border", "normal",
         "color", "#414A55 / α 1", "#3A3F46 / α 1"},
        {"A.13", "Light", "editor.left.sheet.header.backing", "panel", "header", "backing",
         "normal", "visible", "False", nullptr},
        {"A.13", "Light", "sheets.parameters.header.backing", "panel", "header", "backing",
         "normal", "visible", "False", nullptr},
        {"A.13", "Light", "sheets.other.header.backing", "panel", "header", "backing", "normal",
         "visible", "True", nullptr},
        {"A.14", "Light", "data.table.actions.add", "button", "action", "backing", "disabled",
         "visible", "False", nullptr},
        {"A.14", "Light", "data.table.actions.add", "button", "action", "backing", "hover",
         "visible", "True", nullptr},
        {"A.15", "Light", "editor.left.sheet.portrait", "toggle", "action", "backing", "pressed",
         "color", "#ADD8FE / α 1", nullptr},
        {"A.15", "Light", "editor.left.sheet.portrait", "toggle", "action", "border", "selected",
         "visible", "False", nullptr},
        {"A.16", "Dark", "editor.left.sheet.orientation.enclosure", "panel", "", "border", "normal",
         "color", "#414A55 / α 1", "#3A3F46 / α 1"},
        {"A.17", "Light", "editor.canvas.selection", "service", "", "grid", "normal", "color",
         "#EEF4F9 / α 1", nullptr},
        {"A.18", "Light", "editor.left.sheet.grid.paint", "sheetGrid", "", "grid", "normal",
         "color", "#D7E5EF / α 1", "#C4DDF4 / α 1"},
        {"A.19", "Dark", "editor.canvas.selection", "service", "", "locked", "inactive", "color",
         "#FF4245 / α 1", "#F28B82 / α 1"},
        {"A.19", "Light", "editor.canvas.selection", "service", "", "handle.stroke", "normal",
         "color", "#34C759 / α 1", nullptr},
        {"A.19", "Gray", "editor.canvas.selection", "service", "", "font", "normal", "size", "13",
         nullptr},
        {"A.19", "Dark", "editor.canvas.selection", "service", "", "ruler.text", "normal", "color",
         "#FFFFFF / α 0.8470588235294118", nullptr},
        {"A.19", "Light", "editor.canvas.selection", "service", "", "ruler.markers", "normal",
         "color", "#000000 / α 1", nullptr},
        {"A.19", "Dark", "editor.canvas.selection", "service", "", "ruler.ticks", "normal", "color",
         "#FFFFFF / α 0.24705882352941178", nullptr},
        {"A.19", "Light", "editor.canvas.selection", "service", "", "ruler.edge", "normal", "color",
         "#D7E5EF / α 1", "#C4DDF4 / α 1"},
        {"A.20", "Gray", "templates.state", "caption", "templateValid", "text", "normal", "color",
         "#248A3D / α 1", nullptr},
        {"A.20", "Dark", "templates.state", "caption", "templateValid", "text", "normal", "color",
         "#30DB5B / α 1", nullptr},  // the token "OkText" first
        {"A.21", "Gray", "barcode-value.save", "button", "primary", "border", "normal", "visible",
         "True", nullptr},
        {"A.22", "Light", "barcode-value.error", "caption", "", "text", "normal", "color",
         "#D70015 / α 1", nullptr},
        {"A.23", "Light", "editor.barcode.state", "caption", "barcodeSuccess", "icon", "normal",
         "color", "#237A50 / α 1", nullptr},
        {"A.23", "Dark", "editor.barcode.state", "caption", "barcodeSuccess", "text", "normal",
         "color", "#30D158 / α 1", nullptr},
        // In Light and Dark the shortcuts rows' colours come from the tokens; row A.24 gives
        // their border visibility, their Gray colours and what the tokens leave open.
        {"A.24", "Light", "shortcuts.items.save", "row", "", "border", "normal", "color",
         "#008EFF / α 1", "#1673CC / α 1"},
        {"A.24", "Light", "shortcuts.items.save", "row", "", "border", "inactive", "visible",
         "True", nullptr},
        {"A.24", "Gray", "shortcuts.items.save", "row", "", "border", "selectedHover", "visible",
         "False", nullptr},
        {"A.24", "Gray", "shortcuts.items.save", "row", "", "backing", "selected", "color",
         "#C3E4FC / α 1", nullptr},
        {"A.24", "Gray", "shortcuts.items.save", "row", "", "backing", "pressed", "color",
         "#CAE7FC / α 1", nullptr},
        {"A.24", "Gray", "shortcuts.items.save", "row", "", "backing", "normal", "color",
         "#000000 / α 0", nullptr},
        {"A.25", "Gray", "settings.caption", "caption", "windowCaption", "font", "normal", "weight",
         "600", nullptr},
        {"A.26", "Dark", "editor.right.band", "caption", "", "font", "normal", "weight", "600",
         nullptr},
        {"A.27", "Light", "symbol-move.go", "button", kNoRole, "border", "normal", "visible",
         "True", nullptr},
        {"A.27", "Light", "symbol-move.go", "button", "primary", "border", "normal", "visible",
         "False", nullptr},
        {"A.28", "Dark", "new-label.cancel", "button", "", "border", "normal", "visible", "False",
         nullptr},
        {"A.29", "Dark", "home.recents.clear", "button", "action", "border", "normal", "visible",
         "True", nullptr},
        {"A.30.1", "Light", "sheets.empty.icon", "icon", "", "icon", "normal", "color",
         "#475B6B / α 1", "#4B6176 / α 1"},
        {"A.30.2", "Gray", "sheets.grid.paint", "sheetGrid", "", "focus", "normal", "color",
         "#1AA9FF / α 0.4980392156862745", nullptr},
        {"A.30.2", "Light", "sheets.grid.paint", "sheetGrid", "", "focus", "normal", "color",
         "#1AA9FF / α 0.4980392156862745", nullptr},
        {"A.30.4", "Light", "sheets.empty.title", "caption", "", "font", "normal", "size", "14",
         nullptr},
        {"A.30.4", "Light", "sheets.empty.hint", "caption", "", "font", "normal", "size", "12",
         nullptr},
        {"A.30.6", "Dark", "sheets.sources.items.1", "row", "contentRow", "backing", "normal",
         "color", "#313741 / α 1", "#2B2F35 / α 1"},
        {"A.30.6", "Light", "sheets.pages.items.1", "row", "contentRow", "backing", "normal",
         "color", "#000000 / α 0", nullptr},
        {"A.30.6", "Light", "sheets.pages.items.1", "row", "contentRow", "backing", "hover",
         "color", "#D6ECFF / α 1", nullptr},
        {"A.30.8", "Light", "sheets.actions.format", "button", "action", "backing", "normal",
         "color", "#D6ECFF / α 1", nullptr},
        {"A.31", "Light", "data.configuration.row", "row", "dataConfigurationRow", "border",
         "normal", "color", "#D5E7F5 / α 1", nullptr},
        {"A.31", "Gray", "data.configuration.row", "row", "dataConfigurationRow", "backing",
         "normal", "color", "#F7FDFF / α 1", nullptr},
        {"A.32", "Dark", "document-templates.items.3.show", "button", "action", "backing", "normal",
         "color", "#242B33 / α 1", "#22252A / α 1"},
        {"A.34", "Light", "data-library.rows.1", "row", "dataLibraryRow", "backing",
         "selectedHover", "color", "#0082EB / α 1", "#156CC0 / α 1"},
        {"A.34", "Dark", "data-library.rows.1", "row", "dataLibraryRow", "backing", "selectedHover",
         "color", "#0082EB / α 1", "#2871C0 / α 1"},
        {"A.34", "Gray", "data-library.rows.1", "row", "dataLibraryRow", "backing", "normal",
         "color", "#D6ECFF / α 1", nullptr},
        {"A.34", "Gray", "data-library.badge", "panel", "dataLibraryBadge", "border", "normal",
         "visible", "False", nullptr},
        {"A.35.4", "Gray", "data.actions.import", "button", "", "backing", "normal", "color",
         "#008EFF / α 1", nullptr},
        {"A.35.5", "Dark", "data.actions.import", "button", "", "text", "hover", "color",
         "#FFFFFF / α 1", nullptr},
        {"A.35.7", "Gray", "data.sources.well", "panel", "", "backing", "normal", "color",
         "#ECF7FF / α 1", nullptr},
        {"A.35.8", "Gray", "data.datasets.items.1", "row", "contentRow", "backing", "hover",
         "color", "#D6ECFF / α 1", nullptr},
    };
    // The cases do not depend on each other. They all read the same shared tables, and each builds
    // its own descriptor, so their order in the list is free.
    for (const auto& c : cases) {
        Check(c);
    }
}

// Covers the rows that get a question only when nothing earlier has answered it. A new case here
// needs an id and a role that no group A row claims, or the label will name a row that was never
// reached. Some cases show a row stepping aside instead, as with the Dark text of
// templates.count.text, which falls through to the general caption colour.
TEST(UiDefaultsRows, GroupsBAndC) {
    // Colour and visibility are separate questions and may come from different rules. The transfer
    // button's border in Dark is invisible when disabled and visible on hover, and asking for its
    // colour says nothing about either.
    const Case cases[] = {
        {"B.1", "Dark", "sheets.pages.well", "panel", "", "backing", "normal", "color",
         "#20252D / α 1", "#25282D / α 1"},
        {"B.2", "Gray", "sheets.header", "panel", "sheetHeader", "backing", "normal", "color",
         "#D6ECFF / α 1", nullptr},
        {"B.3", "Gray", "sheets.grid.paint", "sheetGrid", "", "selected", "normal", "color",
         "#008EFF / α 1", nullptr},
        {"B.3", "Dark", "sheets.grid.paint", "sheetGrid", "", "badgeAuto", "normal", "color",
         "#008EFF / α 1", "#2A78CC / α 1"},
        {"B.3", "Light", "sheets.grid.paint", "sheetGrid", "", "badgeManual", "normal", "color",
         "#AEB7C1 / α 1", nullptr},
        {"B.3", "Dark", "sheets.grid.paint", "sheetGrid", "", "blocked", "normal", "color",
         "#B4BCC7 / α 1", "#A0A7B1 / α 1"},
        {"B.4", "Light", "sheets.placed", "panel", "sheetPlacedWell", "border", "normal", "visible",
         "False", nullptr},  // row A.30.7 comes first in the sheet window
        {"B.4", "Light", "editor.placed", "panel", "sheetPlacedWell", "border", "normal", "visible",
         "True", nullptr},
        {"B.5", "Light", "editor.layers.lock", "icon", "layerAccessory", "backing", "hover",
         "visible", "False", nullptr},
        {"B.6", "Gray", "data-columns.items.3", "row", "", "backing", "hover", "color",
         "#D2D2D2 / α 1", nullptr},
        {"B.6", "Dark", "data-columns.items.3", "row", "", "text", "normal", "color",
         "#F5F7F9 / α 1", "#E7E9EC / α 1"},
        {"B.6", "Light", "data.table.items.4.selection", "row", "contentRow", "border", "inactive",
         "visible", "True", nullptr},
        {"B.6", "Light", "imported-data.items.4.selection", "row", "contentRow", "backing",
         "normal", "color", "#000000 / α 0", nullptr},
        {"B.7", "Gray", "data-columns.window.scroll", "panel", "", "backing", "normal", "color",
         "#FAFAFA / α 1", nullptr},
        {"B.8", "Gray", "imported-data.preview", "panel", "importPreviewViewport", "border",
         "normal", "color", "#C8C8C8 / α 1", nullptr},
        {"B.8", "Light", "imported-data.preview", "panel", "importPreviewViewport", "icon",
         "normal", "visible", "True", nullptr},
        {"B.9", "Dark", "imported-data.column", "panel", "importColumnWell", "backing", "normal",
         "color", "#20252D / α 1", "#25282D / α 1"},
        {"B.11", "Light", "appearance.slider", "panel", "paletteSlider", "icon", "normal", "color",
         "#4A5665 / α 1", nullptr},
        {"B.12", "Gray", "data.configuration.kind", "button", "dataConfigurationSegment", "font",
         "normal", "weight", "400", nullptr},
        {"B.13", "Gray", "data.configuration.track", "panel", "dataConfigurationTrack", "border",
         "normal", "visible", "False", nullptr},
        {"B.14", "Gray", "imported-data.count", "caption", "importColumnCount", "backing", "normal",
         "color", "#D2D2D2 / α 1", nullptr},
        {"B.15", "Dark", "imported-data.move", "button", "importTransfer", "border", "disabled",
         "visible", "False", nullptr},
        {"B.15", "Dark", "imported-data.move", "button", "importTransfer", "border", "hover",
         "visible", "True", nullptr},
        // In Dark the column header's backing is invisible and clear, the centre's SurfaceDark.
        {"B.16", "Dark", "imported-data.columns.head", "panel", "dataColumnHeader", "backing",
         "normal", "visible", "False", nullptr},
        {"B.16", "Dark", "imported-data.columns.head", "panel", "dataColumnHeader", "backing",
         "normal", "color", "#000000 / α 0", nullptr},
        {"B.16", "Dark", "imported-data.columns.mid", "panel", "dataColumnHeaderCenter", "backing",
         "normal", "visible", "True", nullptr},
        {"B.16", "Gray", "imported-data.columns.head", "panel", "dataColumnHeader", "backing",
         "normal", "color", "#DEDEDE / α 1", nullptr},
        {"B.17", "Light", "imported-data.rows", "panel", "dataRowsViewport", "backing", "normal",
         "color", "#FFFFFF / α 1", nullptr},
        {"B.18", "Dark", "templates.fields.name", "field", "", "border", "focus", "visible",
         "False", nullptr},
        {"B.19", "Gray", "templates.items.a4", "row", "formatRow", "backing", "pressed", "color",
         "#D6ECFF / α 1", nullptr},
        // The list heading looks like a secondary caption.
        {"B.20", "Light", "templates.list.heading", "caption", "", "text", "normal", "color",
         "#4B6176 / α 1", nullptr},
        {"B.21", "Gray", "editor.left.sheet.used.header.backing", "panel", "", "backing", "normal",
         "color", "#000000 / α 0", nullptr},
        {"B.22", "Light", "editor.left.sheet.bottom.bar", "panel", "", "border", "normal",
         "visible", "False", nullptr},
        {"B.23", "Gray", "templates.footer", "panel", "templateFooter", "backing", "normal",
         "color", "#E9E9E9 / α 1", nullptr},
        {"B.23", "Dark", "document-templates.list", "panel", "templateList", "backing", "normal",
         "color", "#20252D / α 1", "#25282D / α 1"},
        {"B.24", "Dark", "templates.count", "panel", "templateCount", "backing", "normal",
         "visible", "False", nullptr},
        {"B.25", "Gray", "templates.count.text", "caption", "templateCountText", "text", "disabled",
         "color", "#949494 / α 1", nullptr},
        // Not given by row B.25 in Dark: the generic caption text.
        {"B.25", "Dark", "templates.count.text", "caption", "templateCountText", "text", "normal",
         "color", "#F5F7F9 / α 1", "#E7E9EC / α 1"},
        {"B.26", "Dark", "templates.category", "panel", "templateCategory", "backing", "normal",
         "color", "#313741 / α 1", "#2B2F35 / α 1"},
        {"C.1", "Dark", "settings.title", "panel", "titleBackdrop", "backing", "normal", "color",
         "#20252D / α 1", "#25282D / α 1"},
        {"C.1", "Light", "settings.title", "panel", "titleBackdrop", "backing", "normal", "color",
         "#D6ECFF / α 1", nullptr},
        // A check box's text is an empty-role element's, normal unless disabled.
        {"C.2", "Light", "settings.autosave", "toggle", "checkbox", "text", "hover", "color",
         "#12202E / α 1", nullptr},
        {"C.2", "Light", "settings.autosave", "toggle", "checkbox", "text", "disabled", "color",
         "#AEB9C4 / α 1", nullptr},
        {"C.3", "Light", "home.recents.1", "button", "documentCard", "backing", "hover", "color",
         "#F1F8FE / α 1", "#EDF1F5 / α 1"},
        {"C.3", "Light", "home.recents.1", "button", "documentCard", "border", "inactive",
         "visible", "True", nullptr},
        {"C.4", "Light", "symbols.cards.1", "button", "symbolCard", "text", "disabled", "color",
         "#8D9DAA / α 1", "#AEB9C4 / α 1"},
        {"C.4", "Dark", "symbols.cards.1", "button", "symbolCard", "border", "normal", "color",
         "#008FFF / α 1", "#2A78CC / α 1"},
    };
    for (const auto& c : cases) {
        Check(c);
    }
}

// Compares channels with no rounding. This catches what the displayed form cannot: a red of
// 0.99999994 still shows as FF.
TEST(UiDefaultsRows, SingleAndFixedColoursAreExact) {
    // Fixes the state to normal and the property to color, and answers the channels of the base
    // value, before any remap. The role is taken by value because it is moved on into the
    // descriptor.
    const auto base = [](const char* theme, const char* id, const char* family,
                         std::optional<std::string> role, const char* part) {
        return Channels(UiDefaults::BaseValue(Shipped(), Element(id, family, std::move(role)),
                                              theme, part, "normal", "color"));
    };
    // These channels are not whole bytes. Red is 0.9753202 × 255, about 248.71, so no hex string
    // could state this colour exactly.
    EXPECT_EQ(base("Dark", "editor.barcode.state", "caption", "barcodeWarning", "text"),
              Floats(0.9753202f, 0.8013585f, 0.3325232f));
    EXPECT_EQ(base("Dark", "sheets.grid.paint", "sheetGrid", "", "grid"),
              Floats(0.6998966f, 0.6998966f, 0.6998966f));
    EXPECT_EQ(base("Dark", "imported-data.rows", "panel", "dataRowsViewport", "backing"),
              Floats(0.1720176f, 0.1989521f, 0.2371302f));
    // Red is a double literal here and not a widened float, so Floats would give a slightly
    // different number. The outer parentheses keep the macro from splitting the braced list at its
    // commas.
    EXPECT_EQ(base("Light", "imported-data.rows", "panel", "dataRowsViewport", "backing"),
              (DoubleArray{0.99999994, 1, 1, 1}));
    // B.1 answers the WellDark channels as a new array.
    const PaintValue well = UiDefaults::BaseValue(
        Shipped(), Element("sheets.sources.well", "panel"), "Dark", "backing", "normal", "color");
    // Dereferencing compares the contents, channel by channel.
    EXPECT_EQ(Channels(well), *UiDefaults::WellDark());
    // Without the dereference the handles are compared, by identity. Equal channels in a different
    // array therefore count as unequal, which is what this line asks for.
    EXPECT_FALSE(*well.Rgba() == UiDefaults::WellDark());
    // A new-label category row in normal answers what an action button of the reference
    // window answers.
    const UiDescriptor category =
        Element("new-daduz.categories.food", "row").WithWindow("new-label");
    // The id begins with "new-daduz", so the window name is set separately on the descriptor
    // above. The lookup has to go by that window for this row to get its special answer.
    const PaintValue row =
        UiDefaults::Value(Shipped(), category, "Light", "backing", "normal", "color");
    // Each With call answers a changed copy. The category descriptor itself is still a row of the
    // new-label window when the Dark question below uses it again.
    const PaintValue button = UiDefaults::Value(
        Shipped(), category.WithWindow("reference").WithFamily("button").WithRole("action"),
        "Light", "backing", "normal", "color");
    EXPECT_EQ(Channels(row), Channels(button));
    // Ties the shared answer to a named constant. The comparison above alone would still pass if
    // both answers drifted to the same wrong colour.
    EXPECT_EQ(Channels(row), *UiDefaults::ChromeLight());
    EXPECT_EQ(
        UiDefaults::Value(Shipped(), category, "Dark", "backing", "normal", "color").Display(),
        "#2B2F35 / α 1");  // cal["row"], remapped
}

// Builds tables with three frozen values on top of the shipped calibrated ones. A frozen key is
// theme, id, part, state and property joined by "|" in that order. The frozen colours are a mid
// grey that none of the other answers expected in the test below has, so it is plain which source
// answered.
UiReferenceTables WithFrozen() {
    DictionaryStringPaintValue reference;
    reference.Set("Light|settings.box|backing|normal|color", PaintValue::Color(0.5, 0.5, 0.5, 1));
    // Frozen for an element that a group A row already covers. It is there to be passed over,
    // which shows that the row has precedence.
    reference.Set("Dark|editor.left.divider|backing|normal|color",
                  PaintValue::Color(0.5, 0.5, 0.5, 1));
    // A switch and not a colour, since frozen values are not limited to one kind of property.
    reference.Set("Gray|settings.box|border|normal|visible", PaintValue::Bool(true));
    return UiReferenceTables(reference, Shipped().CalibratedTable());
}

TEST(UiDefaultsFrozen, UsedWhenNeitherTokensNorGroupAAnswer) {
    const UiReferenceTables tables = WithFrozen();
    const auto box = Element("settings.box", "panel");
    const PaintValue frozen =
        UiDefaults::BaseValue(tables, box, "Light", "backing", "normal", "color");
    // The handles are compared, so the frozen value must come back with the very array the table
    // holds and not with a copy of it.
    EXPECT_TRUE(*frozen.Rgba() ==
                *tables.Frozen("Light|settings.box|backing|normal|color")->Rgba());
    EXPECT_EQ(UiDefaults::BaseValue(tables, box, "Gray", "border", "normal", "visible").Flag(),
              true);
    // Only the normal state was frozen. Hover does not borrow that value; it goes on to the
    // general rules and gets their hover colour.
    EXPECT_EQ(UiDefaults::BaseValue(tables, box, "Light", "backing", "hover", "color").Display(),
              "#D6ECFF / α 1");
    // Row A.5 answers before the frozen value.
    EXPECT_EQ(UiDefaults::BaseValue(tables, Element("editor.left.divider", "panel"), "Dark",
                                    "backing", "normal", "color")
                  .Display(),
              "#FFFFFF / α 0.09803921568627451");

    // HasFrozen tells only whether the key is present, not whether the value would be used: a
    // group A row can still answer first, as it does for the divider above.
    EXPECT_TRUE(UiDefaults::HasFrozen(tables, box, "Light", "backing", "normal", "color"));
    // From here on each line changes the letter case of one piece of the key: theme, part, state,
    // property and then id. All of them must miss, so the lookup never folds case.
    EXPECT_FALSE(UiDefaults::HasFrozen(tables, box, "light", "backing", "normal", "color"));
    EXPECT_FALSE(UiDefaults::HasFrozen(tables, box, "Light", "Backing", "normal", "color"));
    EXPECT_FALSE(UiDefaults::HasFrozen(tables, box, "Light", "backing", "Normal", "color"));
    EXPECT_FALSE(UiDefaults::HasFrozen(tables, box, "Light", "backing", "normal", "Color"));
    EXPECT_FALSE(UiDefaults::HasFrozen(tables, box.WithId("Settings.box"), "Light", "backing",
                                       "normal", "color"));
    // Without a tables argument the question goes to the shipped tables, which do not hold the key
    // added by this test.
    EXPECT_FALSE(UiDefaults::HasFrozen(box, "Light", "backing", "normal", "color"));  // shipped
}

// A gap in the calibrated table must not break the tables as a whole. Building them succeeds, and
// the failure comes only with a question that needs the missing entry.
TEST(UiDefaultsFrozen, AMissingCalibratedKeyFailsOnlyTheQuestionsThatReadIt) {
    // A copy, because the shipped table is shared by the whole process and the next line erases
    // from it.
    UiReferenceTables::Calibrated calibrated = Shipped().CalibratedTable();
    calibrated.erase("text");
    // No frozen values at all, so none of them can answer before the calibrated table is read.
    const UiReferenceTables tables({}, calibrated);
    const auto note = Element("settings.note", "caption", "");
    // Written as try and catch, since the message has to be inspected and not just the exception
    // type.
    try {
        UiDefaults::Value(tables, note, "Dark", "text", "normal", "color");
        ADD_FAILURE() << "no failure";
    } catch (const std::out_of_range& e) {
        // The message must name the missing key in double quotes, so that a person reading it
        // knows which entry to add. The text is printed when the check fails.
        EXPECT_NE(std::string(e.what()).find("\"text\""), std::string::npos) << e.what();
    }
    // The same element in Light, and in Dark when disabled, takes its text colour from elsewhere.
    // Both answers must come through although the "text" entry is gone.
    EXPECT_EQ(UiDefaults::Value(tables, note, "Light", "text", "normal", "color").Display(),
              "#12202E / α 1");
    EXPECT_EQ(UiDefaults::Value(tables, note, "Dark", "text", "disabled", "color").Display(),
              "#5F6670 / α 1");
}

// A toolkit theme with a few brushes, installed for one test.
class FakeTheme : public UiThemeResources {
  public:
    // Answers by exact key, and for some keys by theme as well. A brush is listed as a flag for a
    // solid brush, then the red, green, blue and alpha bytes, then an opacity.
    std::optional<UiThemeBrush> Find(std::string_view key, bool dark) const override {
        if (key == "Plain") {
            // The flag is false, so the entry is found but is no brush. The lookup must move on to
            // the next key instead of using these bytes.
            return UiThemeBrush{false, 1, 2, 3, 255, 1};
        }
        if (key == "Half") {
            // Opacity multiplies alpha: 255 / 255 × 0.5 gives the 0.5 expected in the test.
            return UiThemeBrush{true, 255, 0, 0, 255, 0.5};
        }
        if (key == "Variant") {
            // Black in Dark and white otherwise, so the answer itself shows which flag the caller
            // passed.
            return dark ? UiThemeBrush{true, 0, 0, 0, 255, 1}
                        : UiThemeBrush{true, 255, 255, 255, 255, 1};
        }
        if (key == "TextFillColorPrimaryBrush" && dark) {
            // Half-transparent through the alpha byte this time: 0x80 is 128, and 128 / 255 × 1
            // gives 0.5019607843137255. Outside Dark this key is not found.
            return UiThemeBrush{true, 0x10, 0x20, 0x30, 0x80, 1};
        }
        // An unknown key is an ordinary answer and not an error; the caller then tries its next
        // key or falls back.
        return std::nullopt;
    }
};

// Installs the fake theme around each test of this group. The installed pointer is shared by the
// whole process, so leaving it in place would change the answers of tests that run later.
class UiDefaultsNativeBrush : public ::testing::Test {
  protected:
    void SetUp() override { UiThemeResources::Install(&theme_); }
    // The framework calls this before it destroys the fixture, and also after a fatal check has
    // ended the test. The pointer is thus gone before theme_ is.
    void TearDown() override { UiThemeResources::Install(nullptr); }
    // A member and not a local of SetUp, because the raw pointer given to Install must stay valid
    // for the whole test.
    FakeTheme theme_;
};

TEST_F(UiDefaultsNativeBrush, FirstSolidBrushElseTheFallbackItself) {
    // The checks against this variable without a dereference compare handles, so they ask for this
    // very array back. The space in "Missing| Half" stays part of the second key, so nothing is
    // found and this fallback returns.
    const RgbaArray fallback(DoubleArray{0.1, 0.2, 0.3, 1});
    EXPECT_TRUE(UiDefaults::NativeBrush("Missing|Other", "Dark", fallback) == fallback);
    // A plain colour under a key counts as missing.
    EXPECT_EQ(*UiDefaults::NativeBrush("Plain|Half", "Dark", fallback),
              (DoubleArray{1, 0, 0, 0.5}));
    EXPECT_EQ(*UiDefaults::NativeBrush("Variant", "Dark", fallback), (DoubleArray{0, 0, 0, 1}));
    // Gray asks the toolkit for its non-dark variant and so gets white, in line with Light.
    EXPECT_EQ(*UiDefaults::NativeBrush("Variant", "Gray", fallback), (DoubleArray{1, 1, 1, 1}));
    // No trimming around the separator.
    EXPECT_TRUE(UiDefaults::NativeBrush("Missing| Half", "Dark", fallback) == fallback);
    // Dark caption text takes the toolkit's primary text brush.
    EXPECT_EQ(UiDefaults::BaseValue(Shipped(), Element("settings.note", "caption", ""), "Dark",
                                    "text", "normal", "color")
                  .Display(),
              "#102030 / α 0.5019607843137255");
    // With no theme installed even a key that exists in the fake one yields the fallback. TearDown
    // makes the same call again afterwards.
    UiThemeResources::Install(nullptr);
    EXPECT_TRUE(UiDefaults::NativeBrush("Half", "Dark", fallback) == fallback);
}

TEST(UiDefaultsServices, HexBrushAndFamily) {
    // With eight digits the alpha pair comes first: 80 is alpha, then red 80, green 80 and blue
    // 70, which gives 128, 128, 112 and alpha 128, each over 255. Reading alpha last would give
    // blue 128 and alpha 112.
    EXPECT_EQ(*UiDefaults::Hex("#80808070"),
              (DoubleArray{128 / 255.0, 128 / 255.0, 112 / 255.0, 128 / 255.0}));
    EXPECT_EQ(*UiDefaults::Hex("#00000000"), (DoubleArray{0, 0, 0, 0}));
    // Lower-case digits are accepted, and six digits mean an alpha of 1.
    EXPECT_EQ(*UiDefaults::Hex("#ff8000"), (DoubleArray{1, 128 / 255.0, 0, 1}));
    // Three and seven digits, a missing number sign, digits outside hex, a colour name and an
    // empty string must all throw instead of giving a partly read colour.
    for (const char* bad : {"#FFF", "FF8000", "#FF80001", "#GG8000", "red", ""}) {
        EXPECT_THROW(UiDefaults::Hex(bad), std::invalid_argument) << bad;
    }

    // Channels are multiplied by 255, rounded with halves going to the even number, and cut to the
    // low eight bits without clamping. So 0.5 gives 127.5 and then 128, while 1 / 510 gives 0.5
    // and then 0. A channel of 2.0 gives 510, which wraps to 254, and -0.1 gives -25.5, then -26,
    // which wraps to 230.
    struct BrushCase {
        DoubleArray channels;
        UiSolidBrush brush;
    } brushes[] = {
        {{0.5, 128 / 255.0, 0, 1}, {128, 128, 0, 255, 1}},
        {{2.0, -0.1, 1.0 / 510, 0.5}, {254, 230, 0, 128, 1}},  // low eight bits; 0.5 → 0
        {{0.9752526f, 0, 0, 1}, {249, 0, 0, 255, 1}},
    };
    for (const auto& c : brushes) {
        EXPECT_EQ(UiDefaults::Brush(PaintValue::Color(RgbaArray(c.channels))), c.brush);
    }
    // A number has no channels to read, and three channels lack the alpha. Both throw
    // out_of_range, so a caller must pass a colour with all four.
    EXPECT_THROW(UiDefaults::Brush(PaintValue::Num(1)), std::out_of_range);
    EXPECT_THROW(UiDefaults::Brush(PaintValue::Color(RgbaArray(DoubleArray{1, 1, 1}))),
                 std::out_of_range);

    // Only the exact word "System" stands for the platform's own font. In lower case it is an
    // ordinary family name, and weight and slant are passed along unchanged in both cases.
    EXPECT_EQ(UiDefaults::Family("System", 600, true), (UiFontFamily{true, "System", 600, true}));
    EXPECT_EQ(UiDefaults::Family("system", 600, true), (UiFontFamily{false, "system", 600, true}));
    EXPECT_EQ(UiDefaults::Family("Inter", 400, false).Platform, false);
}

}  // namespace
