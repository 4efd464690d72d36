// The element-specific rows of the built-in values: groups A, B and C. Within a group the
// rows are tried in order; a row whose condition holds but which has no answer for the
// asked part, state, property or theme lets the next row try.

#include <string>

#include "ui/model/appearance/UiDefaults.h"
#include "ui/model/appearance/UiDefaultsAsk.h"

namespace daduz {

namespace {

using A = UiDefaultsAsk;
using Answer = UiDefaultsAnswer;

// Wraps a yes/no answer. Flag(false) is a full answer that ends the search, while std::nullopt
// passes the question to the next row.
PaintValue Flag(bool value) {
    return PaintValue::Bool(value);
}
PaintValue Fixed(const RgbaArray& colour) {
    return PaintValue::Color(colour);
}

// Rows of a list that show their chosen state: a visible border when chosen, the
// selection colours, a hover colour, else `rest`.
template <class Rest, class HoverColour>
Answer ChosenRow(const A& a, HoverColour hover, Rest rest) {
    // Visibility and colour are separate questions. An unchosen row still gets a border colour
    // below, but the false given here is what keeps its border from showing.
    if (a.BorderVisible()) {
        return Flag(a.Chosen());
    }
    if (a.BorderColor()) {
        return a.Dark() ? a.Cal("selectionBorder") : A::Hex("#008EFF");
    }
    if (a.BackingColor()) {
        // Chosen is tested before hover, so a chosen row keeps its selection colour while the
        // pointer is over it.
        if (a.Chosen()) {
            return a.Dark() ? a.Cal("selectionSoft") : A::Hex("#C3E4FC");
        }
        if (a.HoverOrPressed()) {
            // `hover` and `rest` are callables, so the lookup inside them runs just when its
            // branch is reached. They may capture the caller's locals by reference because they
            // are called before this function returns.
            return hover();
        }
        return rest();
    }
    // Text, icon and font questions end here without an answer. Callers with further rows must
    // therefore test the result before returning it.
    return std::nullopt;
}

Answer RowA1(const A& a) {
    // A theme that is neither light nor dark gets no answer here, so gray panels are left to other
    // rows.
    if (!(a.Light() || a.Dark()) || !a.BackingColor() || a.d.Family() != "panel") {
        return std::nullopt;
    }
    const std::string& id = a.d.Id();
    const std::string& window = a.d.Window();
    // Fixed ids match by themselves, but the prefix tests also need a role: "editor.left.x"
    // matches with role "body" and fails with role "header". The prefix "editor.right.lane" has no
    // closing dot, so it also takes in the id "editor.right.lane" itself.
    const bool match =
        (window == "home" && a.IdIn({"home.root", "home.left", "home.right"})) ||
        (window == "editor" &&
         a.IdIn({"editor.root", "editor.left.root", "editor.right.root", "editor.tools.root"})) ||
        (window == "editor" && id.starts_with("editor.left.") &&
         a.RoleIn({"body", "leftBody", "layerContainer"})) ||
        (window == "editor" && id.starts_with("editor.inspector.") &&
         a.RoleIn({"body", "inspectorBody"})) ||
        (window == "editor" && id.starts_with("editor.right.lane") && a.Role("inspectorBody"));
    if (!match) {
        return std::nullopt;
    }
    return A::Hex(a.Dark() ? "#313841" : "#F9FDFF");
}

// Plain light button backings: disabled, pressed, hover, else white.
PaintValue PlainBacking(const A& a) {
    // Looks at the state alone. Callers must already have checked for the light theme and a
    // backing colour. Disabled comes first, and a state not named here, such as "normal" or
    // "inactive", ends in white.
    if (a.Disabled()) {
        return A::Hex("#F3F6F9");
    }
    if (a.state == "pressed") {
        return A::Hex("#ADD8FE");
    }
    if (a.state == "hover") {
        return A::Hex("#CAE7FC");
    }
    return A::Hex("#FFFFFF");
}

Answer RowA19(const A& a) {
    // Rows here belong to one id. Row 4 of group A also borrows that id to ask for
    // "ruler.backing", so a change to that part reaches the ruler extension as well.
    if (a.d.Id() != "editor.canvas.selection") {
        return std::nullopt;
    }
    const bool dark = a.Dark();
    if (a.Color() &&
        A::In(a.part, {"outline", "groupOutline", "handle.fill", "handle.stroke", "locked"})) {
        // "locked" shares the list above with the other four parts but has its own colour, so it
        // must be picked out before the common return.
        if (a.part == "locked") {
            return A::Hex(dark ? "#FF4245" : "#FF383C");
        }
        return A::Hex(dark ? "#30D158" : "#34C759");
    }
    if (a.Is("font", "size")) {
        return PaintValue::Num(13);
    }
    // Parts under "ruler." that are not named inside take the last return of this block, so a new
    // ruler part gets a colour without a new row.
    if (a.Color() && a.part.starts_with("ruler.")) {
        if (a.part == "ruler.backing") {
            return dark ? a.Cal("panel") : A::Hex("#F9FDFF");
        }
        if (a.part == "ruler.text") {
            // The divisor is written 255.0 to force floating-point division: 216 / 255.0 is about
            // 0.847, whereas 216 / 255 in integers would be 0.
            return dark ? A::White(216 / 255.0) : A::Hex("#526473");
        }
        if (a.part == "ruler.markers") {
            return dark ? A::White(216 / 255.0) : A::Hex("#000000");
        }
        if (a.part == "ruler.edge") {
            return dark ? A::White(25 / 255.0) : A::Hex("#D7E5EF");
        }
        return dark ? A::White(63 / 255.0) : A::Hex("#ADC9DE");
    }
    return std::nullopt;
}

Answer RowA23(const A& a) {
    if (!(a.part == "text" || a.part == "icon") || !a.Color()) {
        return std::nullopt;
    }
    const bool dark = a.Dark();
    if (a.Role("barcodeError")) {
        return A::Hex(dark ? "#FF4245" : "#BF3345");
    }
    if (a.Role("barcodeSuccess")) {
        // The same channels as #30D158 written as fractions: 0x30 is 48, 0xD1 is 209 and 0x58 is
        // 88.
        return dark ? PaintValue::Color(48 / 255.0, 209 / 255.0, 88 / 255.0, 1) : A::Hex("#237A50");
    }
    if (a.Role("barcodeWarning")) {
        // These channels do not fall on whole 8-bit steps (0.9753202 * 255 is about 248.7), so a
        // two-digit hex form would round them.
        return dark ? A::Single(0.9753202f, 0.8013585f, 0.3325232f) : A::Hex("#8A6500");
    }
    return std::nullopt;
}

Answer RowA28(const A& a) {
    if (a.d.Window() != "new-label") {
        return std::nullopt;
    }
    const std::string& id = a.d.Id();
    if (a.IdIn({"new-daduz.actions.new", "new-daduz.actions.cancel"}) && a.BorderVisible()) {
        return Flag(true);
    }
    // A category row or carrier toggle looks like an action button of the reference window.
    const auto reference = [&] {
        // The copy carries the window "reference", so it cannot pass the "new-label" test at the
        // top of this row and come round again. Being a lambda, it is asked for just in the themes
        // that need it.
        return a.Copy(a.d.WithWindow("reference").WithFamily("button").WithRole("action"));
    };
    // Limited to the normal state. Hover, pressed and selected rows fall through, so later rows or
    // groups settle those colours.
    if (id.starts_with("new-daduz.categories.") && a.d.Family() == "row" && a.BackingColor() &&
        a.state == "normal") {
        return a.Dark() ? a.Cal("row") : reference();
    }
    if (id.starts_with("new-daduz.carrier.") && a.d.Family() == "toggle" && a.BackingColor() &&
        a.state == "normal") {
        return a.Dark() ? a.Cal("field") : reference();
    }
    return std::nullopt;
}

Answer RowA30(const A& a) {
    if (a.d.Window() != "sheets") {
        return std::nullopt;
    }
    const bool dark = a.Dark();
    const std::string& id = a.d.Id();
    // Needs a dot on both sides: "sheets.grid.empty.title" counts as empty, but an id that ends in
    // ".empty" does not.
    const bool empty = id.find(".empty.") != std::string::npos;
    if (empty && a.IconColor()) {  // 1
        return dark ? a.Cal("secondary") : A::Hex("#475B6B");
    }
    if (id == "sheets.grid.paint" && a.Is("focus", "color")) {  // 2
        // Alpha is 127 / 255.0, about 0.498, so the focus colour is roughly half transparent. No
        // theme is tested, so the themes share it.
        return PaintValue::Color(26 / 255.0, 169 / 255.0, 1, 127 / 255.0);
    }
    if (id == "sheets.title.caption" && a.Is("font", "weight")) {  // 3
        return PaintValue::Num(600);
    }
    if (empty && a.Is("font", "size")) {  // 4
        // An id such as "sheets.grid.empty.title" gets 14; one ending in anything else, such as
        // "sheets.grid.empty.text", gets 12.
        return PaintValue::Num(id.ends_with(".title") ? 14 : 12);
    }
    if (id == "sheets.pages.orientation.enclosure" && a.BorderVisible()) {  // 5
        return Flag(true);
    }
    if (a.d.Family() == "row" && a.Role("contentRow")) {  // 6
        auto answer = ChosenRow(
            a, [&] { return dark ? a.Cal("hover") : Fixed(UiDefaults::ChromeLight()); },
            [&] {
                // At rest, content rows outside the sources list get the clear colour; source
                // items get a backing of their own.
                if (!id.starts_with("sheets.sources.items.")) {
                    return A::Clear();
                }
                return dark ? a.Cal("row") : Fixed(UiDefaults::SurfaceLight());
            });
        // ChosenRow has no answer for text, icon or font. Returning its result untested would end
        // the row list early for those questions and skip rows 7 to 11.
        if (answer) {
            return answer;
        }
    }
    // This false applies to the "sheets" window. Row 4 of group B answers true for the same two
    // roles and tests no window, so check both when changing these borders.
    if (a.RoleIn({"sheetPlacedWell", "sheetListWell"}) && a.BorderVisible()) {  // 7
        return Flag(false);
    }
    if (a.IdIn({"sheets.actions.files", "sheets.actions.sources.clear", "sheets.actions.format"})) {
        // The border is shown in whatever state is asked, while the backing below is set for
        // "normal" alone. Hover and pressed backings of these three buttons pass on.
        if (a.BorderVisible()) {  // 8
            return Flag(true);
        }
        if (a.BackingColor() && a.state == "normal") {
            return dark ? a.Cal("field") : Fixed(UiDefaults::ChromeLight());
        }
    }
    if (a.BackingColor() && a.RoleIn({"sheetBody", "sheetToolColumn"})) {  // 9
        return Fixed(dark ? UiDefaults::SurfaceDark() : UiDefaults::SurfaceLight());
    }
    if (id == "sheets.preview.navigation" && a.BackingColor()) {  // 10
        return Fixed(dark ? UiDefaults::SurfaceDark() : UiDefaults::SurfaceLight());
    }
    if (id == "sheets.grid.paint" && a.Is("grid", "color")) {  // 11
        return dark ? A::Single(0.6998966f, 0.6998966f, 0.6998966f) : A::Hex("#DADADA");
    }
    return std::nullopt;
}

Answer RowA34(const A& a) {
    // Selected by role alone, with no window test, so these answers follow the four roles wherever
    // they are used.
    if (!a.RoleIn(
            {"dataLibrarySidebar", "dataLibraryResults", "dataLibraryBadge", "dataLibraryRow"})) {
        return std::nullopt;
    }
    const bool dark = a.Dark();
    // Hides the border for all four roles before they are told apart, so the branches below deal
    // with the backing colour alone.
    if (a.BorderVisible()) {
        return Flag(false);
    }
    if (!a.BackingColor()) {
        return std::nullopt;
    }
    if (a.Role("dataLibraryRow")) {
        // Must stay ahead of the Chosen test, so that a selected row under the pointer gets its
        // own shade even where Chosen holds for it too.
        if (a.state == "selectedHover") {
            return dark ? a.Cal("selectionBlend10") : A::Hex("#0082EB");
        }
        if (a.Chosen()) {
            return dark ? a.Cal("accent") : A::Hex("#008EFF");
        }
        if (a.state == "pressed") {
            return dark ? a.Cal("pressed") : A::Hex("#ADD8FE");
        }
        if (a.state == "hover") {
            return dark ? a.Cal("hover") : A::Hex("#CAE7FC");
        }
        return dark ? a.Cal("row") : Fixed(UiDefaults::HeaderLight());
    }
    if (a.Role("dataLibrarySidebar")) {
        return dark ? a.Cal("panel") : Fixed(UiDefaults::SurfaceLight());
    }
    if (a.Role("dataLibraryResults")) {
        return dark ? a.Cal("chrome") : Fixed(UiDefaults::SurfaceLight());
    }
    // Three of the four admitted roles have returned by now, so this is the backing of
    // "dataLibraryBadge". A role added to the list at the top without a branch of its own would
    // also end here.
    return dark ? a.Cal("field") : A::Hex("#FFFFFF");
}

Answer RowA35(const A& a) {
    if (a.d.Window() != "data") {
        return std::nullopt;
    }
    const bool dark = a.Dark();
    const std::string& id = a.d.Id();
    const bool empty = id.find(".empty.") != std::string::npos;
    if (id == "data.title.caption" && a.Is("font", "weight")) {  // 1
        return PaintValue::Num(600);
    }
    if (empty && a.Is("font", "size")) {  // 2
        return PaintValue::Num(id.ends_with(".title") ? 14 : 12);
    }
    if (empty && a.IconColor()) {  // 3
        return dark ? a.Cal("secondary") : A::Hex("#475B6B");
    }
    // No state is tested, so the button keeps this backing when hovered, pressed or disabled. Row
    // 11 of group A leaves this id out by name; otherwise a light button could be answered there
    // first.
    if (id == "data.actions.import" && a.BackingColor()) {  // 4
        return dark ? a.Cal("accent") : A::Hex("#008EFF");
    }
    if (id == "data.actions.import" && a.TextColor()) {  // 5
        return PaintValue::Color(1, 1, 1, 1);
    }
    if (a.IdIn({"data.actions.template", "data.actions.stored-template"}) &&
        a.BorderVisible()) {  // 6
        return Flag(true);
    }
    if (id.ends_with(".well") && a.BackingColor()) {  // 7
        return dark ? a.Cal("chrome") : Fixed(UiDefaults::WellLight());
    }
    if (id.starts_with("data.datasets.items.") && a.d.Family() == "row" &&
        a.Role("contentRow")) {  // 8
        // Returned without a test because no row follows. For a text or font question the result
        // is std::nullopt, which the caller passes on as no answer.
        return ChosenRow(
            a, [&] { return dark ? a.Cal("hover") : Fixed(UiDefaults::ChromeLight()); },
            [] { return A::Clear(); });
    }
    return std::nullopt;
}

}  // namespace

// Tries the rows from 1 to 35 and returns the first answer found. The longer rows live in the RowA
// functions above and are called at their place in the numbering, so moving a call changes which
// row wins where two conditions overlap.
UiDefaultsAnswer UiDefaultsGroupA(const UiDefaultsAsk& a) {
    const bool dark = a.Dark();
    const bool light = a.Light();
    const std::string& id = a.d.Id();
    const std::string& window = a.d.Window();
    const std::string& family = a.d.Family();

    // The test asks whether there is an answer, not whether it is true: a Flag(false) from a row
    // also returns here.
    if (auto answer = RowA1(a)) {
        return answer;
    }
    if (light && a.BackingColor() && id == "editor.tools.scroll") {  // 2
        return A::Hex("#F9FDFF");
    }
    // The prefix has no closing dot, so the id "editor.workspace.scroll" matches as well as longer
    // ids that begin with it. The role test then narrows these down.
    if (light && a.BackingColor() && id.starts_with("editor.workspace.scroll") &&
        a.RoleIn({"scrollHost", "scrollTrack"})) {  // 3
        return Fixed(UiDefaults::ChromeLight());
    }
    // Asks for the canvas ruler's own backing instead of repeating its colour. RowA19 answers that
    // part with #F9FDFF outside the dark theme and with "panel" in it, which keeps the extension
    // in line with the ruler.
    if (a.Role("rulerExtension") && a.BackingColor()) {  // 4
        return a.Copy(a.d.WithFamily("service").WithId("editor.canvas.selection"), "ruler.backing");
    }
    if (a.IdIn({"editor.left.divider", "editor.left.lane.divider", "editor.right.lane.divider"}) &&
        a.BackingColor()) {  // 5
        if (dark) {
            return A::White(25 / 255.0);
        }
        return A::Hex(a.Gray() ? "#C8C8C8" : "#B8CCDC");
    }
    if (a.Role("layerContainer") && a.BackingColor()) {  // 6
        if (dark) {
            return Fixed(UiDefaults::SurfaceDark());
        }
        return a.Gray() ? A::Hex("#FAFAFA") : Fixed(UiDefaults::SurfaceLight());
    }
    if (a.Role("exportChoice") && a.BorderVisible()) {  // 7
        return Flag(true);
    }
    if (a.Role("productDialogBody") && a.BackingColor()) {  // 8
        return dark ? a.Cal("panel") : A::Hex("#FFFFFF");
    }
    // Covers border visibility and the normal backing. The rest falls through: a light button with
    // this role in the "hover" state misses this row and gets #CAE7FC from PlainBacking in row 11,
    // unless it counts as selected.
    if (a.Role("productDialogSecondary")) {  // 9
        if (a.BorderVisible()) {
            return Flag(true);
        }
        if (a.BackingColor() && a.state == "normal") {
            return dark ? a.Cal("field") : A::Hex("#FFFFFF");
        }
    }
    if ((id.starts_with("data.mapping.items.") || id == "data.quantity.column") &&
        a.BackingColor() && (a.state == "normal" || a.state == "hover")) {  // 10
        // The dark theme uses one colour for both admitted states; the others tell hover from
        // normal. Pressed, selected and disabled cells pass on.
        if (dark) {
            return a.Cal("hover");
        }
        return A::Hex(a.state == "hover" ? "#CAE7FC" : "#D6ECFF");
    }
    // A broad row for light buttons. The two exclusions matter: "reference" buttons serve as the
    // model that RowA28 copies, and "data.actions.import" has its own colours in RowA35, which
    // would be reached too late.
    if (light && family == "button" && a.RoleIn({"", "productDialogSecondary", "importTransfer"}) &&
        window != "reference" && id != "data.actions.import") {  // 11
        if (a.BackingColor()) {
            // Disabled outranks selected: a button that is both skips #008EFF and takes #F3F6F9
            // from PlainBacking.
            return a.Selected() && !a.Disabled() ? A::Hex("#008EFF") : PlainBacking(a);
        }
        if (a.BorderVisible()) {
            return Flag(true);
        }
        if (a.BorderColor()) {
            return A::Hex(a.Disabled() ? "#DCE7EF" : "#ADD8FE");
        }
    }
    // Light buttons with a role listed in row 11 have their backing and border answered there.
    // This row also serves the dark and gray themes, which row 11 shuts out. Its light backing and
    // border colours should be kept in step with row 11.
    if (a.IdIn({"editor.left.sheet.format", "editor.left.sheet.prepare"})) {  // 12
        if (a.BorderVisible()) {
            return Flag(true);
        }
        if (light && a.BackingColor()) {
            return PlainBacking(a);
        }
        if (a.BorderColor()) {
            if (dark) {
                return a.Cal("borderSoft");
            }
            return A::Hex(a.Gray() ? "#C8C8C8" : "#ADD8FE");
        }
    }
    // Either condition is enough: an id ending in ".header.backing" in the editor window, or the
    // one sheets id in whatever window. In both cases the role must be "header".
    if (a.Role("header") && id.ends_with(".header.backing") &&
        (window == "editor" || id == "sheets.parameters.header.backing") &&
        a.BackingVisible()) {  // 13
        return Flag(false);
    }
    // Hides both backing and border at rest and when unavailable. Hover and pressed are left out
    // of the state list, so these buttons can still gain a frame while being used.
    if ((id.starts_with("data.table.actions.") ||
         a.IdIn({"data.preview.previous", "data.preview.next"})) &&
        (a.part == "backing" || a.part == "border") && a.Visible() &&
        A::In(a.state, {"normal", "inactive", "disabled"})) {  // 14
        return Flag(false);
    }
    // The two orientation buttons give up their own borders, while row 16 shows one on the
    // enclosure. Selected and inactive backings pass on to other rows.
    if (a.IdIn({"editor.left.sheet.portrait", "editor.left.sheet.landscape"})) {  // 15
        if (a.BorderVisible()) {
            return Flag(false);
        }
        if (light && a.BackingColor() && !a.Selected() && a.state != "inactive") {
            return PlainBacking(a);
        }
    }
    if (id == "editor.left.sheet.orientation.enclosure") {  // 16
        if (light && a.BackingColor()) {
            return A::Hex("#FFFFFF");
        }
        if (a.BorderVisible()) {
            return Flag(true);
        }
        if (dark && a.BorderColor()) {
            return a.Cal("borderSoft");
        }
    }
    if (id == "editor.canvas.selection" && light && a.Is("grid", "color")) {  // 17
        return A::Hex("#EEF4F9");
    }
    if (id == "editor.left.sheet.grid.paint" && light && a.Is("grid", "color")) {  // 18
        return A::Hex("#D7E5EF");
    }
    if (auto answer = RowA19(a)) {
        return answer;
    }
    if (window == "templates" && a.TextColor()) {  // 20
        if (a.Role("templateValid")) {
            return A::Hex(dark ? "#30D158" : "#248A3D");
        }
        if (a.Role("templateInvalid")) {
            return A::Hex(dark ? "#FF4245" : "#BF3345");
        }
    }
    if (window == "barcode-value" && a.IdIn({"barcode-value.cancel", "barcode-value.save"}) &&
        a.BorderVisible()) {  // 21
        return Flag(true);
    }
    if (id == "barcode-value.error" && a.TextColor()) {  // 22
        return A::Hex(dark ? "#F28B82" : "#D70015");
    }
    if (auto answer = RowA23(a)) {
        return answer;
    }
    // Applies to rows of this window whatever their role or id. As ChosenRow may have no answer,
    // text and font questions go on to the rows below.
    if (window == "shortcuts" && family == "row") {  // 24
        auto answer = ChosenRow(
            a, [&] { return dark ? a.Cal("hover") : A::Hex("#CAE7FC"); },
            [] { return A::Clear(); });
        if (answer) {
            return answer;
        }
    }
    // Tests the property without the part, so it is wider than row 26, which asks for "font" and
    // "weight" together.
    if (a.Role("windowCaption") && a.property == "weight") {  // 25
        return PaintValue::Num(600);
    }
    if (a.IdIn({"editor.left.data.title", "editor.right.band"}) && a.Is("font", "weight")) {
        return PaintValue::Num(600);  // 26
    }
    if ((window == "symbol-name" || window == "symbol-move") && family == "button" &&
        !a.Role("primary") && a.BorderVisible()) {  // 27
        return Flag(true);
    }
    if (auto answer = RowA28(a)) {
        return answer;
    }
    if (a.IdIn({"home.recents.clear", "home.preview.reveal",
                "editor.left.sheet.orientation.enclosure"}) &&
        a.BorderVisible()) {  // 29
        return Flag(true);
    }
    if (auto answer = RowA30(a)) {
        return answer;
    }
    // Border colour is answered for the light theme alone; dark and gray get a visible border here
    // but must find its colour in a later row or group.
    if (a.Role("dataConfigurationRow")) {  // 31
        if (a.BorderVisible()) {
            return Flag(true);
        }
        if (a.BackingColor()) {
            return dark ? a.Cal("row") : A::Hex("#F7FDFF");
        }
        if (light && a.BorderColor()) {
            return A::Hex("#D5E7F5");
        }
    }
    // The second form needs both ends to match: "document-templates.items.3.show" does,
    // "document-templates.items.3" does not.
    if (id == "document-templates.actions.add" ||
        (id.starts_with("document-templates.items.") && id.ends_with(".show"))) {  // 32
        if (a.BorderVisible()) {
            return Flag(true);
        }
        if (a.BackingColor() && a.state == "normal") {
            return dark ? a.Cal("field") : A::Hex("#FFFFFF");
        }
    }
    if (a.Role("dataLibraryHeader") && a.BackingColor()) {  // 33
        return Fixed(dark ? UiDefaults::SurfaceDark() : UiDefaults::SurfaceLight());
    }
    if (auto answer = RowA34(a)) {
        return answer;
    }
    // The last row of the group, so its result goes back as it is; std::nullopt means that group A
    // has no answer.
    return RowA35(a);
}

UiDefaultsAnswer UiDefaultsGroupB(const UiDefaultsAsk& a) {
    const bool dark = a.Dark();
    const bool gray = a.Gray();
    const std::string& id = a.d.Id();

    // The prefix test does not change the result, since the five listed ids all begin with
    // "sheets."; it lets other ids skip the list. The row must stay ahead of row 2, which would
    // give a dark well "chrome" instead.
    if (dark && id.starts_with("sheets.") &&
        a.IdIn({"sheets.sources.well", "sheets.pages.well", "sheets.actions.files",
                "sheets.actions.sources.clear", "sheets.actions.format"}) &&
        a.BackingColor() && a.state == "normal") {  // 1
        return PaintValue::Color(RgbaArray(DoubleArray(*UiDefaults::WellDark())));
    }
    if (a.RoleIn(
            {"sheetBody", "sheetHeader", "sheetToolColumn", "sheetPlacedWell", "sheetListWell"}) &&
        a.BackingColor()) {  // 2
        const bool header = a.Role("sheetHeader");
        const bool well = a.RoleIn({"sheetPlacedWell", "sheetListWell"});
        if (dark) {
            // Read the chain as header, then well, then the rest: "sheetHeader" gives "row", the
            // two well roles give "chrome", and "sheetBody" and "sheetToolColumn" give "panel".
            // The return below follows the same split.
            return a.Cal(header ? "row" : well ? "chrome" : "panel");
        }
        return Fixed(header ? UiDefaults::HeaderLight()
                     : well ? UiDefaults::WellLight()
                            : UiDefaults::SurfaceLight());
    }
    // Answers every colour question for this grid. Parts not named inside, such as "grid", drop to
    // the last return and get the border colour, so a new part must be listed before it to look
    // different.
    if (id == "sheets.grid.paint" && a.d.Family() == "sheetGrid" && a.Color()) {  // 3
        if (A::In(a.part, {"selected", "focus", "badgeAuto"})) {
            return dark ? a.Cal("accent") : A::Hex("#008EFF");
        }
        if (a.part == "blocked") {
            return dark ? a.Cal("secondary") : A::Hex("#475B6B");
        }
        if (a.part == "badgeManual") {
            // 174, 183 and 193 are the channels of #AEB7C1. The theme is not tested here, nor for
            // "badgeText" below.
            return PaintValue::Color(174 / 255.0, 183 / 255.0, 193 / 255.0, 1);
        }
        if (a.part == "badgeText") {
            return A::Hex("#FFFFFF");
        }
        return dark ? a.Cal("border") : A::Hex("#DADADA");
    }
    if (a.RoleIn({"sheetPlacedWell", "sheetListWell"}) && a.BorderVisible()) {  // 4
        return Flag(true);
    }
    if (a.Role("layerAccessory") && a.BackingVisible()) {  // 5
        return Flag(false);
    }
    // Column rows are known by their id prefix alone, whereas a selection row needs its role, the
    // ".selection" ending and one of two prefixes.
    const bool columnRow = id.starts_with("data-columns.items.");
    const bool selectionRow =
        a.Role("contentRow") && id.ends_with(".selection") &&
        (id.starts_with("data.table.items.") || id.starts_with("imported-data.items."));
    // Written out instead of using ChosenRow because it differs in three ways: gray has its own
    // hover colour, the border colour is given just for chosen rows, and column rows also set
    // their text and icon colour.
    if (columnRow || selectionRow) {  // 6
        if (a.BorderVisible()) {
            return Flag(a.Chosen());
        }
        if (a.BackingColor()) {
            if (a.Chosen()) {
                return dark ? a.Cal("selectionSoft") : A::Hex("#C3E4FC");
            }
            if (!a.HoverOrPressed()) {
                return A::Clear();
            }
            if (dark) {
                return a.Cal("hover");
            }
            return A::Hex(gray ? "#D2D2D2" : "#CAE7FC");
        }
        if (a.BorderColor() && a.Chosen()) {
            return dark ? a.Cal("selectionBorder") : A::Hex("#008EFF");
        }
        // Disabled column rows are left out so that another row can give them a dimmed colour.
        // Selection rows get no text colour here either.
        if (columnRow && (a.part == "text" || a.part == "icon") && a.Color() && !a.Disabled()) {
            return dark ? a.Cal("text") : A::Hex("#000000");
        }
    }
    if ((a.Role("importWindow") || id == "data-columns.window.scroll") && a.BackingColor()) {
        if (dark) {  // 7
            return Fixed(UiDefaults::SurfaceDark());
        }
        return gray ? A::Hex("#FAFAFA") : Fixed(UiDefaults::SurfaceLight());
    }
    // Visible and Color are asked without naming a part, so parts other than "border" are also
    // answered: as visible, and in the surface colour. Row 9 is built the same way with the well
    // colours.
    if (a.Role("importPreviewViewport")) {  // 8
        if (a.Visible()) {
            return Flag(true);
        }
        if (a.Color()) {
            if (a.part == "border") {
                return A::Hex(dark ? "#474D55" : gray ? "#C8C8C8" : "#ADD8FE");
            }
            return Fixed(dark ? UiDefaults::SurfaceDark() : UiDefaults::SurfaceLight());
        }
    }
    if (a.Role("importColumnWell")) {  // 9
        if (a.Visible()) {
            return Flag(true);
        }
        if (a.Color()) {
            if (a.part == "border") {
                if (dark) {
                    return a.Cal("border");
                }
                return A::Hex(gray ? "#DADADA" : "#D7E5EF");
            }
            return dark ? Fixed(UiDefaults::WellDark()) : A::Hex("#FFFFFF");
        }
    }
    if (a.Role("importColumnHeader") && a.BackingColor()) {  // 10
        return dark ? Fixed(UiDefaults::WellDark()) : A::Hex("#FFFFFF");
    }
    if (a.Role("paletteSlider") && a.Color()) {  // 11
        if (a.part == "backing") {
            return dark ? a.Cal("border") : A::Hex("#B7CDDF");
        }
        if (a.part == "icon") {
            return dark ? a.Cal("text") : A::Hex("#4A5665");
        }
    }
    if (a.Role("dataConfigurationSegment")) {  // 12
        if (a.Is("font", "size")) {
            return PaintValue::Num(13);
        }
        if (a.Is("font", "weight")) {
            return PaintValue::Num(400);
        }
        if (a.BorderVisible()) {
            return Flag(false);
        }
        if (a.BackingColor() && a.state == "normal") {
            return dark ? a.Cal("hover") : Fixed(UiDefaults::SurfaceLight());
        }
    }
    if (a.Role("dataConfigurationTrack") && (a.BackingVisible() || a.BorderVisible())) {  // 13
        return Flag(false);
    }
    if (a.Role("importColumnCount") && a.BackingColor()) {  // 14
        if (dark) {
            return a.Cal("field");
        }
        return A::Hex(gray ? "#D2D2D2" : "#CAE7FC");
    }
    if (a.Role("importTransfer")) {  // 15
        if (a.BorderVisible()) {
            // The border follows the enabled state: shown while the button can be used, hidden
            // when it is disabled.
            return Flag(!a.Disabled());
        }
        if (dark && a.BackingColor() && a.state == "normal") {
            return a.Cal("hover");
        }
    }
    // The part is fixed to "backing" here, so the Visible and Color tests below speak of the
    // backing alone.
    if (a.RoleIn({"dataColumnHeader", "dataColumnHeaderCenter"}) && a.part == "backing") {  // 16
        const bool center = a.Role("dataColumnHeaderCenter");
        if (a.Visible()) {
            // Visibility and colour agree. In the dark theme a plain header is hidden and clear,
            // while a centred one is shown in SurfaceDark. Outside it both kinds are shown.
            return Flag(!dark || center);
        }
        if (a.Color()) {
            if (dark) {
                return center ? Fixed(UiDefaults::SurfaceDark()) : A::Clear();
            }
            return gray ? A::Hex("#DEDEDE") : Fixed(UiDefaults::SurfaceLight());
        }
    }
    if (a.Role("dataRowsViewport") && a.BackingColor()) {  // 17
        if (dark) {
            return A::Single(0.1720176f, 0.1989521f, 0.2371302f);
        }
        // 0.99999994 is the single-precision value next below 1. It looks like white but does not
        // compare equal to it, so rounding it to 1 would change the result of an exact comparison.
        return gray ? A::Hex("#F2F2F2") : PaintValue::Color(0.99999994, 1, 1, 1);
    }
    if (id == "templates.fields.name" && (a.part == "backing" || a.part == "border") &&
        a.Visible()) {  // 18
        return Flag(false);
    }
    if (id.starts_with("templates.items.") && a.Role("formatRow")) {  // 19
        if (a.BorderVisible()) {
            return Flag(a.Chosen());
        }
        if (a.BackingColor()) {
            if (a.Chosen()) {
                return dark ? a.Cal("selectionSoft") : A::Hex("#C3E4FC");
            }
            if (a.HoverOrPressed()) {
                return dark ? a.Cal("hover") : Fixed(UiDefaults::ChromeLight());
            }
            return A::Clear();
        }
    }
    if (id == "templates.list.heading" && a.TextColor()) {  // 20
        // Takes its colour from secondary text. The id is replaced along with the role, so the
        // copy does not meet this row's own id test and cannot circle back.
        return a.Copy(a.d.WithId("template-heading-semantic").WithRole("secondary"));
    }
    if (id == "editor.left.sheet.used.header.backing" && a.BackingColor()) {  // 21
        // Anything but "hover" is clear, and that includes "pressed" and selected states.
        if (a.state != "hover") {
            return A::Clear();
        }
        return dark ? a.Cal("hover") : Fixed(UiDefaults::ChromeLight());
    }
    if (id.starts_with("editor.left.sheet.bottom.") &&
        (a.part == "backing" || a.part == "border") && a.Visible()) {  // 22
        return Flag(false);
    }
    // Dark singles out "templateList" and gives the other three roles "panel". Gray separates
    // footer and list from the rest, and light makes all four white.
    if (a.RoleIn({"templateSidebar", "templateBody", "templateList", "templateFooter"}) &&
        a.BackingColor()) {  // 23
        if (dark) {
            return a.Cal(a.Role("templateList") ? "chrome" : "panel");
        }
        if (gray) {
            return A::Hex(a.Role("templateFooter") ? "#E9E9E9"
                          : a.Role("templateList") ? "#F2F2F2"
                                                   : "#FFFFFF");
        }
        return A::Hex("#FFFFFF");
    }
    if (a.Role("templateCount") && a.part == "backing") {  // 24
        // In the dark theme the backing is hidden and its colour is clear as well, so the two
        // answers do not contradict each other.
        if (a.Visible()) {
            return Flag(!dark);
        }
        if (a.Color()) {
            return dark ? A::Clear() : A::Hex("#FFFFFF");
        }
    }
    // Dark is excluded, so the count's text colour in that theme comes from a later row or group.
    if (a.Role("templateCountText") && !dark && a.TextColor()) {  // 25
        return A::Hex(a.Disabled() ? "#949494" : "#000000");
    }
    if (a.Role("templateCategory") && a.BackingColor() && a.state == "normal") {  // 26
        if (dark) {
            return a.Cal("row");
        }
        return gray ? A::Hex("#F2F2F2") : Fixed(UiDefaults::ChromeLight());
    }
    return std::nullopt;
}

UiDefaultsAnswer UiDefaultsGroupC(const UiDefaultsAsk& a) {
    const bool dark = a.Dark();
    if ((a.d.Id() == "editor.toolbar.root" || a.Role("titleBackdrop")) && a.BackingColor()) {
        if (dark) {  // 1
            return a.Cal("chrome");
        }
        return a.Gray() ? A::Hex("#E9E9E9") : Fixed(UiDefaults::ChromeLight());
    }
    if (a.Role("checkbox") && a.part == "text") {  // 2
        // Starts a fresh lookup with another role and with the state cut down to two. A hovered or
        // pressed checkbox label is asked for as "normal", so it does not change colour under the
        // pointer.
        return UiDefaults::Value(a.tables, a.d.WithRole(""), a.theme, a.part,
                                 a.Disabled() ? "disabled" : "normal", a.property);
    }
    if (a.Role("documentCard")) {  // 3
        // A card in the "inactive" state is drawn like a selected one, with border and selection
        // backing. Because `marked` is tested before hover, such a card does not react to the
        // pointer.
        const bool marked = a.Selected() || a.state == "inactive";
        if (a.BorderVisible()) {
            return Flag(marked);
        }
        if (a.BackingColor()) {
            if (marked) {
                return dark ? a.Cal("selectionSoft") : A::Hex("#C3E4FC");
            }
            // Tests "hover" alone, so a pressed document card takes the resting colour below. The
            // symbol card in row 4 uses HoverOrPressed and keeps its hover colour while pressed.
            if (a.state == "hover") {
                return dark ? a.Cal("hover") : A::Hex("#F1F8FE");
            }
            return dark ? a.Cal("row") : Fixed(UiDefaults::HeaderLight());
        }
        if (a.TextColor() || a.IconColor()) {
            return dark ? a.Cal("text") : A::Hex("#000000");
        }
        if (a.BorderColor()) {
            return dark ? a.Cal("selectionBorder") : A::Hex("#008EFF");
        }
    }
    if (a.Role("symbolCard")) {  // 4
        const bool marked = a.Selected() || a.state == "inactive";
        if (a.BorderVisible()) {
            return Flag(marked);
        }
        // Differs from the document card: disabled text has a colour of its own, and icon colour
        // is not answered, so it passes on.
        if (a.TextColor()) {
            if (a.Disabled()) {
                return dark ? a.Cal("disabled") : A::Hex("#8D9DAA");
            }
            return dark ? a.Cal("text") : A::Hex("#000000");
        }
        if (a.BackingColor()) {
            if (marked) {
                return dark ? a.Cal("selectionSoft") : A::Hex("#C3E4FC");
            }
            if (a.HoverOrPressed()) {
                return dark ? a.Cal("hover") : A::Hex("#F1F8FE");
            }
            return dark ? a.Cal("row") : Fixed(UiDefaults::ChromeLight());
        }
        if (a.BorderColor()) {
            return dark ? a.Cal("selectionBorder") : A::Hex("#008EFF");
        }
    }
    return std::nullopt;
}

}  // namespace daduz
