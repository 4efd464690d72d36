/*
 * Checks the colours, sizes, weights and visibility flags that UiDefaults gives for a described
 * element, at two stages: before colours are mapped onto design tokens, and after. Each table row
 * holds a question and the display text expected for it; Base or Final turns the question into a
 * call, and Trace names the row when it fails. Both stages read the same process-wide reference
 * tables. Display text shows colours as rounded bytes, so the last test compares raw channels and
 * array identity instead, which covers sharing, copying and fractional channel values.
 */
#include "ui/model/appearance/UiDefaults.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>

#include "AppearanceFixtures.h"
#include "ui/model/appearance/UiThemeResources.h"

using namespace daduz;
using daduz::testing::Channels;
using daduz::testing::Element;
using daduz::testing::Shown;

namespace {

// Stands for an element with no role at all, which is a different input from the empty role ""
// used in many rows. Passing "" into the optional gives a present, empty string, so the absent
// case needs this separate value.
const std::optional<std::string> kNoRole;

// Returns a reference to the one process-wide instance, never a copy. The identity checks further
// down depend on this: an array reached through BaseValue can only be the same object as one read
// with Cal if both come from the same tables.
const UiReferenceTables& Shipped() {
    return UiReferenceTables::Process();
}

// Builds expected channels from byte values, in the order red, green, blue, alpha. Alpha is
// already a fraction and is not divided.
DoubleArray Bytes(int r, int g, int b, double a = 1) {
    // The divisor is a floating-point literal on purpose: with integer division each channel below
    // 255 would become 0. For example 214 gives 214 / 255.0, about 0.8392.
    return DoubleArray{r / 255.0, g / 255.0, b / 255.0, a};
}

// Takes float parameters so that each channel is rounded to single precision first and only then
// widened to double. A plain double 0.9752526 differs from 0.9752526f after widening, and
// EXPECT_EQ on the arrays adds no tolerance for that gap. Alpha is fixed at 1.
DoubleArray Floats(float r, float g, float b) {
    return DoubleArray{static_cast<double>(r), static_cast<double>(g), static_cast<double>(b), 1};
}

// One question to UiDefaults. Rows fill it by position and nearly all members are strings, so two
// swapped values would still compile and simply ask something else. The order here also differs
// from the calls, where id, family and role go into Element first and the theme follows. None of
// the pointers may be null, because Trace builds a std::string from them.
struct Ask {
    // Matched with regard to case: "light" is not "Light". The same tab title text is expected as
    // #12202E for "Light" but as #FFFFFF for "light".
    const char* theme;
    const char* id;
    const char* family;
    // Three kinds of input are possible: absent, empty and named. Trace prints "(none)" for the
    // absent one, while an empty role shows up as two spaces in a row.
    std::optional<std::string> role;
    const char* part;
    const char* state;
    // Usually decides the form of the answer: "visible" gives True or False, "size" a number,
    // "color" a hex text with alpha. The rows that ask for "radius" on the part "text" are the
    // exception and expect a colour.
    const char* property;
};

// Joins all seven members, so a failure message identifies its row without counting through the
// table. It lists them in the order in which a row is written, which makes the row easy to search
// for.
std::string Trace(const Ask& a) {
    return std::string(a.theme) + " " + a.id + " " + a.family + " " + a.role.value_or("(none)") +
           " " + a.part + " " + a.state + " " + a.property;
}

// Asks for the answer before token remapping. A selected Light row backing comes back here as
// #008EFF, where Final gives #1673CC. Tokens can still appear at this stage, since some rules pick
// one directly, as for the Light separator.
PaintValue Base(const Ask& a) {
    return UiDefaults::BaseValue(Shipped(), Element(a.id, a.family, a.role), a.theme, a.part,
                                 a.state, a.property);
}

// Takes the same arguments as Base but goes through Value, which includes the remapping. Keeping
// the two helpers alike lets one Ask be put to both stages.
PaintValue Final(const Ask& a) {
    return UiDefaults::Value(Shipped(), Element(a.id, a.family, a.role), a.theme, a.part, a.state,
                             a.property);
}

// The decision's answers before the token remapping, shown as their display texts.
TEST(UiDefaultsBaseValue, GenericValuesAndStages) {
    // Many rows differ from a neighbour in a single member, so that the pair pins down one
    // condition. The contentRow border, for instance, is visible when "inactive" and hidden on
    // "hover". When a rule changes, look at both rows of such a pair.
    struct Case {
        Ask ask;
        // Expected display text. Colour channels are rounded to bytes but alpha keeps its full
        // double digits: 0.18823529411764706 is 48 / 255 and 0.5019607843137255 is 128 / 255, so
        // shortening those digits would fail the row.
        const char* shown;
    } cases[] = {
        // Early visibility rules.
        {{"Light", "home.open", "button", "", "textBacking", "hover", "visible"}, "False"},
        {{"Dark", "home.welcome", "button", "welcome", "border", "normal", "visible"}, "True"},
        {{"Gray", "home.help", "button", "link", "backing", "hover", "visible"}, "False"},
        // The design-token stage comes first in Light and Dark: "Soft".
        {{"Light", "home.open", "button", "", "backing", "selectedHover", "color"},
         "#DCEFFF / α 1"},
        {{"Dark", "home.open", "button", "", "backing", "selected", "color"}, "#27456A / α 1"},
        // An unknown theme gets no token and the non-Dark answers.
        {{"light", "home.open", "button", "", "backing", "selectedHover", "color"},
         "#0082EB / α 1"},
        // Sizes, weights, families.
        {{"Light", "editor.left.head", "caption", "leftHeader", "font", "normal", "size"}, "13.5"},
        {{"Gray", "editor.left.head", "caption", "leftHeader", "font", "normal", "size"}, "13.5"},
        {{"Dark", "editor.left.head", "caption", "leftHeader", "font", "normal", "size"}, "13"},
        {{"Light", "home.title", "caption", "title", "font", "normal", "size"}, "14.5"},
        {{"Light", "home.count", "caption", "symbolsCount", "font", "normal", "size"}, "12"},
        {{"Light", "home.symbols", "caption", "symbolsTitle", "font", "normal", "size"}, "16"},
        {{"Light", "home.sub", "caption", "headerContent", "font", "normal", "size"}, "13.5"},
        {{"Light", "home.any", "caption", kNoRole, "font", "normal", "size"}, "13"},
        {{"Gray", "home.title", "caption", "title", "font", "normal", "weight"}, "600"},
        {{"Light", "home.group", "caption", "group", "font", "normal", "weight"}, "500"},
        {{"Dark", "home.any", "caption", "", "font", "normal", "weight"}, "400"},
        {{"Dark", "home.any", "caption", "", "font", "normal", "family"}, "System"},
        {{"Light", "home.any", "caption", "", "font", "normal", "italic"}, "False"},
        // Layout metrics: none given.
        {{"Light", "home.any", "panel", "", "layout", "normal", "gap"}, "0"},
        // Visibility.
        {{"Light", "settings.name", "field", "", "border", "normal", "visible"}, "True"},
        {{"Light", "settings.apply", "button", "action", "border", "normal", "visible"}, "False"},
        {{"Dark", "settings.apply", "button", "", "border", "normal", "visible"}, "False"},
        {{"Light", "settings.note", "caption", "", "backing", "normal", "visible"}, "False"},
        {{"Light", "settings.box", "panel", "", "backing", "normal", "visible"}, "True"},
        {{"Light", "home.items.1", "row", "contentRow", "border", "inactive", "visible"}, "True"},
        {{"Light", "home.items.1", "row", "contentRow", "border", "hover", "visible"}, "False"},
        // A property of part "text" that no rule names is a colour.
        {{"Light", "settings.note", "caption", "", "text", "normal", "radius"}, "#000000 / α 1"},
        // Generic colours.
        {{"Light", "reference.items.1", "row", "", "backing", "selected", "color"},
         "#008EFF / α 1"},
        {{"Light", "reference.items.1", "row", "", "text", "selected", "color"}, "#FFFFFF / α 1"},
        {{"Light", "reference.items.1", "row", "", "backing", "normal", "color"}, "#000000 / α 0"},
        {{"Light", "reference.items.1", "row", "", "backing", "inactive", "color"},
         "#E3EFFA / α 1"},
        {{"Light", "reference.ok", "button", "primary", "backing", "pressed", "color"},
         "#0075D6 / α 1"},
        {{"Light", "reference.ok", "button", "primary", "text", "normal", "color"},
         "#FFFFFF / α 1"},
        {{"Dark", "reference.ok", "button", "primary", "backing", "normal", "color"},
         "#008EFF / α 1"},  // cal["accent"]
        {{"Dark", "reference.ok", "button", "primary", "backing", "pressed", "color"},
         "#3885DA / α 1"},  // cal["pressed"]
        {{"Light", "reference.note", "caption", "secondary", "text", "normal", "color"},
         "#475B6B / α 1"},
        {{"Light", "reference.pick", "icon", "", "icon", "disabled", "color"}, "#94A8B8 / α 1"},
        {{"Light", "reference.pick", "icon", "", "backing", "disabled", "color"}, "#000000 / α 0"},
        {{"Light", "reference.pick", "icon", "", "icon", "normal", "color"}, "#233747 / α 1"},
        {{"Light", "reference.name", "field", "", "backing", "disabled", "color"}, "#F3F6F9 / α 1"},
        {{"Light", "reference.name", "field", "", "border", "normal", "color"}, "#ADD8FE / α 1"},
        {{"Light", "reference.go", "stepper", "", "border", "selectedHover", "color"},
         "#A9D1F7 / α 1"},
        {{"Light", "reference.name", "field", "", "focus", "focus", "color"}, "#008EFF / α 1"},
        {{"Light", "reference.line", "separator", "", "backing", "normal", "color"},
         "#C4DDF4 / α 1"},  // the token "Line" first
        {{"light", "reference.line", "separator", "", "backing", "normal", "color"},
         "#B8CCDC / α 1"},
        {{"Light", "reference.tree", "disclosure", "", "backing", "pressed", "color"},
         "#ADD8FE / α 1"},
        {{"Light", "reference.tree", "disclosure", "", "backing", "normal", "color"},
         "#D6ECFF / α 1"},  // the role colour stays: ChromeLight
        {{"Light", "reference.preview", "panel", "preview", "backing", "normal", "color"},
         "#ECF7FF / α 1"},
        {{"Light", "reference.box", "panel", "", "glyph", "normal", "color"}, "#000000 / α 0"},
        {{"Light", "reference.scroll", "panel", "scrollTrack", "backing", "normal", "color"},
         "#000000 / α 0"},
        {{"Light", "reference.thumb", "panel", "scrollThumb", "backing", "normal", "color"},
         "#ADC9DE / α 1"},
        {{"Light", "reference.thumb", "panel", "scrollThumb", "backing", "pressed", "color"},
         "#82B4DB / α 1"},
        {{"Light", "reference.thumb", "panel", "scrollThumb", "backing", "selectedHover", "color"},
         "#ADC9DE / α 1"},
        // Adjustments.
        {{"Light", "editor.tools.select", "button", "toolbarOff", "icon", "normal", "color"},
         "#475B6B / α 1"},
        {{"Light", "editor.toolbar.undo", "button", "action", "icon", "normal", "color"},
         "#263D50 / α 1"},
        {{"Dark", "editor.toolbar.undo", "button", "action", "icon", "hover", "color"},
         "#E0E1E2 / α 1"},
        {{"Light", "reference.welcome", "panel", "welcome", "backing", "normal", "color"},
         "#D6ECFF / α 1"},
        {{"Light", "reference.items.2", "row", "contentRow", "backing", "selected", "color"},
         "#C3E4FC / α 1"},
        {{"Light", "reference.items.2", "row", "formatRow", "border", "inactive", "color"},
         "#008EFF / α 1"},
        {{"Light", "reference.items.2", "row", "formatRow", "text", "inactive", "color"},
         "#000000 / α 1"},
        {{"Dark", "reference.items.2", "row", "contentRow", "backing", "selected", "color"},
         "#2A4D75 / α 1"},  // cal["selectionSoft"]
        {{"Light", "reference.split", "panel", "numericDivider", "backing", "normal", "color"},
         "#C4D6E5 / α 1"},
        {{"Light", "editor.tab.title", "caption", "tabText", "text", "normal", "color"},
         "#12202E / α 1"},  // rule 7 of the tokens comes first
        {{"light", "editor.tab.title", "caption", "tabText", "text", "normal", "color"},
         "#FFFFFF / α 1"},
        {{"Light", "editor.tab.close", "icon", "", "icon", "normal", "color"}, "#FFFFFF / α 1"},
        {{"Light", "editor.tab.one", "tab", "activeTab", "backing", "normal", "color"},
         "#008EFF / α 1"},
        {{"Light", "editor.head", "panel", "headerContent", "backing", "normal", "color"},
         "#000000 / α 0"},
        {{"Light", "editor.menu.head", "row", "menuHeading", "backing", "normal", "color"},
         "#000000 / α 0"},
        {{"Light", "printers.copies.minus", "stepper", "numericHalf", "backing", "hover", "color"},
         "#E2E6EB / α 1"},
        {{"Dark", "printers.copies.minus", "stepper", "numericHalf", "backing", "pressed", "color"},
         "#4A5665 / α 1"},
        {{"Light", "printers.copies.minus", "stepper", "numericHalf", "icon", "disabled", "color"},
         "#405365 / α 0.4"},
        // The sheet grid outside the sheet window, in every theme.
        {{"Light", "reports.grid", "sheetGrid", "", "selected", "normal", "color"},
         "#008EFF / α 0.18823529411764706"},
        {{"Gray", "reports.grid", "sheetGrid", "", "selected", "normal", "color"},
         "#008EFF / α 0.18823529411764706"},
        {{"Dark", "reports.grid", "sheetGrid", "", "blocked", "normal", "color"},
         "#808070 / α 0.5019607843137255"},
        {{"Dark", "reports.grid", "sheetGrid", "", "grid", "normal", "color"}, "#748090 / α 1"},
        {{"Gray", "reports.grid", "sheetGrid", "", "grid", "normal", "visible"}, "True"},
        // The canvas service layer (an element other than the canvas selection).
        {{"Light", "editor.canvas.overlay", "service", "", "groupOutline", "normal", "visible"},
         "False"},
        {{"Light", "editor.canvas.overlay", "service", "", "outline", "normal", "visible"}, "True"},
        {{"Gray", "editor.canvas.overlay", "service", "", "ruler.backing", "normal", "color"},
         "#FAFAFA / α 1"},
        {{"Light", "editor.canvas.overlay", "service", "", "ruler.backing", "normal", "color"},
         "#E3EFFA / α 1"},
        {{"Dark", "editor.canvas.overlay", "service", "", "ruler.text", "normal", "color"},
         "#F5F7F9 / α 1"},
        {{"Light", "editor.canvas.overlay", "service", "", "ruler.ticks", "normal", "color"},
         "#BDBDBD / α 1"},
        {{"Dark", "editor.canvas.overlay", "service", "", "grid", "normal", "color"},
         "#ADADAD / α 0.16"},
        {{"Light", "editor.canvas.overlay", "service", "", "marquee.fill", "normal", "color"},
         "#008FFF / α 0.14"},
        {{"Light", "editor.canvas.overlay", "service", "", "handle.fill", "inactive", "color"},
         "#FFFFFF / α 1"},
        {{"Light", "editor.canvas.overlay", "service", "", "outline", "inactive", "color"},
         "#8D9DAA / α 1"},
        {{"Gray", "editor.canvas.overlay", "service", "", "smart", "normal", "color"},
         "#008EFF / α 1"},
        {{"Light", "editor.canvas.overlay", "service", "", "font", "normal", "size"}, "13"},
    };
    for (const auto& c : cases) {
        // The trace lasts until the end of this loop pass, so it is attached only to failures of
        // its own row.
        SCOPED_TRACE(Trace(c.ask));
        // EXPECT rather than ASSERT lets the loop go on after a mismatch, so one run reports all
        // the wrong rows.
        EXPECT_EQ(Base(c.ask).Display(), c.shown);
    }
}

// The final answers: Light and Dark colours snapped onto the tokens.
TEST(UiDefaultsValue, RemapsLightAndDarkColours) {
    // The rows show that the result depends on theme and use, not on the base colour alone.
    // #008EFF becomes #1673CC for a selected Light row and #2A78CC for a primary Dark button, yet
    // stays #008EFF under "Gray" and "light". The property matters as well: black Light text turns
    // into #12202E when asked for as "color" but stays black when asked for as "radius".
    struct Case {
        Ask ask;
        const char* shown;
    } cases[] = {
        // The accent of a selected row in Light is the token "Fill".
        {{"Light", "reference.items.1", "row", "", "backing", "selected", "color"},
         "#1673CC / α 1"},
        {{"Light", "reference.items.1", "row", "", "text", "selected", "color"}, "#FFFFFF / α 1"},
        // Opaque black text is the token "Text" in Light only.
        {{"Light", "settings.note", "caption", "", "text", "normal", "color"}, "#12202E / α 1"},
        {{"Light", "settings.note", "caption", "", "text", "normal", "radius"}, "#000000 / α 1"},
        {{"Light", "reference.thumb", "panel", "scrollThumb", "backing", "normal", "color"},
         "#C4DDF4 / α 1"},
        {{"Dark", "reference.items.2", "row", "contentRow", "backing", "selected", "color"},
         "#27456A / α 1"},
        {{"Dark", "reference.name", "field", "", "text", "normal", "color"}, "#E7E9EC / α 1"},
        {{"Dark", "reference.ok", "button", "primary", "backing", "normal", "color"},
         "#2A78CC / α 1"},
        {{"Dark", "reference.ok", "button", "primary", "text", "normal", "color"}, "#FFFFFF / α 1"},
        {{"Gray", "reference.items.1", "row", "", "backing", "selected", "color"}, "#008EFF / α 1"},
        {{"light", "reference.items.1", "row", "", "backing", "selected", "color"},
         "#008EFF / α 1"},
        // A canvas selection colour in Dark.
        {{"Dark", "editor.canvas.selection", "service", "", "outline", "normal", "color"},
         "#30D158 / α 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Trace(c.ask));
        // Several of these questions also stand in the base table. A change to a base rule can
        // therefore move both expectations, while a change to the remapping alone moves only
        // these.
        EXPECT_EQ(Final(c.ask).Display(), c.shown);
    }
}

// Looks below the display text. Comparing the handles that Rgba yields tells whether two colours
// are the same array object; comparing dereferenced arrays or Channels tells whether their numbers
// agree. Both are needed, because equal numbers do not show whether an array is shared.
TEST(UiDefaultsBaseValue, SharedAndCopiedColours) {
    // A calibrated colour is handed on as the table's own array.
    const PaintValue thumb =
        Base({"Dark", "reference.thumb", "panel", "scrollThumb", "backing", "normal", "color"});
    // The dereference only unwraps what Rgba returns; the comparison is then between handles.
    // EXPECT_EQ on Channels would also pass for a copy and so would not prove sharing.
    EXPECT_TRUE(*thumb.Rgba() == Shipped().Cal("secondary"));
    // A disabled Dark button's backing is a copy of cal["row"] with alpha 0.72; the table
    // keeps its alpha.
    const PaintValue disabled =
        Base({"Dark", "settings.apply", "button", "action", "backing", "disabled", "color"});
    // Being a different object is what allows this colour to have its own alpha. The next check
    // confirms its channels.
    EXPECT_FALSE(*disabled.Rgba() == Shipped().Cal("row"));
    EXPECT_EQ(Channels(disabled), Bytes(0x31, 0x37, 0x41, 0.72));
    // Has to run after the disabled colour was requested. Had BaseValue written 0.72 into the
    // shared array, index 3, the alpha, would show it here, and later lookups of "row" in this
    // process would get the faded colour too.
    EXPECT_EQ(Shipped().Cal("row")->at(3), 1);
    // Fixed colours are the same arrays at their single-precision values.
    const PaintValue body =
        Base({"Light", "settings.body", "panel", "body", "backing", "normal", "color"});
    EXPECT_TRUE(*body.Rgba() == UiDefaults::SurfaceLight());
    // Display text could not check this: 0.9752526 * 255 is about 248.69 and would be shown as the
    // whole byte F9.
    EXPECT_EQ(Channels(body), Floats(0.9752526f, 0.9907439f, 1.0f));
    EXPECT_EQ(*UiDefaults::SurfaceDark(), Floats(0.1924392f, 0.2187129f, 0.2561322f));
    // ChromeLight and HeaderLight both round to #D6ECFF, but they are distinct values: 0.8396762 *
    // 255 is about 214.12, while HeaderLight has exactly 214 / 255. Hence one is checked with
    // Floats and the other with Bytes.
    EXPECT_EQ(*UiDefaults::ChromeLight(), Floats(0.8396762f, 0.9265439f, 0.9997143f));
    EXPECT_EQ(*UiDefaults::HeaderLight(), Bytes(214, 236, 255));
    EXPECT_EQ(*UiDefaults::HeaderDark(), Bytes(32, 37, 45));
    EXPECT_EQ(*UiDefaults::WellLight(), Floats(0.9251826f, 0.9686896f, 1.0f));
    EXPECT_EQ(*UiDefaults::WellDark(), Floats(0.1237490f, 0.1469525f, 0.1778862f));
    // Colours from colour text are new arrays each time.
    const Ask note{"light", "settings.note", "caption", "", "text", "normal", "color"};
    // Both calls give the same colour, so only identity can make this comparison false. The two
    // temporaries live until the whole expression ends, which keeps both arrays alive together; a
    // freed array's address could otherwise be reused by the second one.
    EXPECT_FALSE(*Base(note).Rgba() == *Base(note).Rgba());
    // Layout metrics come from the descriptor.
    const auto withMetrics = Element("settings.box", "panel")
                                 .WithMetrics(Shared<UiDescriptor::Metric>(
                                     UiDescriptor::Metric{{"gap", 6}, {"paddingLeft", 12}}));
    // The 6 can only come from the metrics attached to the element, since the first table expects
    // 0 for "gap" on a panel without them.
    EXPECT_EQ(
        UiDefaults::BaseValue(Shipped(), withMetrics, "Dark", "layout", "normal", "gap").Number(),
        6);
    // The fallback works per key, not per element: metrics are present and even hold paddingLeft
    // as 12, but paddingTop is not among them and so gives 0.
    EXPECT_EQ(
        UiDefaults::BaseValue(Shipped(), withMetrics, "Dark", "layout", "normal", "paddingTop")
            .Number(),
        0);
}

}  // namespace
