// The sheet layout window's decisions: button states, routing and Escape, the summary rows
// and texts, paper names, quantity and click rules, and the sizes of added pictures.
#include <cmath>
#include <future>

#include "core/base/Base64.h"
#include "core/document/Program.h"
#include "render/raster/Bitmap.h"
#include "render/raster/ImageEncoder.h"

#include "sheetviews/SheetListRows.h"
#include "sheetviews/SheetPanels.h"
#include "sheetviews/SheetSourceFiles.h"
#include "sheetviews/SheetSummary.h"
#include "sheetviews/SheetViewsTestSupport.h"
#include "sheetviews/SheetWindowStates.h"
#include "sheets/SheetTree.h"

namespace daduz {
namespace {

using test::Tree;

// Accepts every command, so that in the tests using it only the facts and quantities decide
// whether a button is enabled.
bool Suitable(std::string_view) {
    return true;
}

// At least one quantity must be above zero: two zeros count as nothing to lay out. 999999 is still
// accepted, while a 1000000 turns the button off even next to a valid 3. A running layout or a
// false allow turns it off whatever the quantities are.
TEST(SheetWindowStates, AutomaticFollowsTheQuantities) {
    struct Case {
        std::map<std::string, int32_t> quantities;
        bool running;
        bool allow;
        bool enabled;
    } cases[] = {
        {{}, false, true, false},
        {{{"a", 0}, {"b", 0}}, false, true, false},
        {{{"a", 3}}, false, true, true},
        {{{"a", 3}, {"b", 1000000}}, false, true, false},
        {{{"a", 999999}}, false, true, true},
        {{{"a", 3}}, true, true, false},
        {{{"a", 3}}, false, false, false},
    };
    for (const Case& c : cases) {
        SheetWindowStates::Facts f;
        f.Running = c.running;
        EXPECT_EQ(SheetWindowStates::Enabled("automatic", f, c.quantities, c.allow, Suitable), c.enabled)
            << c.quantities.size() << " running " << c.running;
    }
}

TEST(SheetWindowStates, ButtonsOnTheFirstAndLastSheetAndWhileALayoutRuns) {
    struct Case {
        int32_t active, sheets;
        bool running;
        std::string id;
        bool enabled;
    } cases[] = {
        {0, 3, false, "previous", false}, {0, 3, false, "next", true},
        {2, 3, false, "previous", true},  {2, 3, false, "next", false},
        {0, 1, false, "previous", false}, {0, 1, false, "next", false},
        {0, 1, true, "files", false},     {0, 1, true, "import", false},
        {0, 1, true, "format", false},    {0, 1, true, "sheet.add", false},
        {0, 1, true, "duplicate", false}, {0, 1, true, "sheet.delete", false},
        {0, 1, true, "sheet.resetSelection", false},
        {0, 1, false, "files", true},     {0, 1, true, "sources.clear", true},
        // Printing and export wait for the sheet output.
        {0, 1, false, "print", false},    {0, 1, false, "printAll", false},
        {0, 1, false, "export", false},
    };
    for (const Case& c : cases) {
        SheetWindowStates::Facts f;
        f.Active = c.active;
        f.Sheets = c.sheets;
        f.Running = c.running;
        f.Sources = true;
        // Printable is set, yet the print cases expect false: Output keeps its default here, and
        // without it the printable facts do not count.
        f.Printable = f.PrintableAll = true;
        EXPECT_EQ(SheetWindowStates::Enabled(c.id, f, {}, true, Suitable), c.enabled)
            << c.id << " " << c.active << "/" << c.sheets << " running " << c.running;
    }
    // Default facts have no sources, so there is nothing to clear, while the table above shows the
    // same command enabled with sources present, even during a layout.
    SheetWindowStates::Facts none;
    EXPECT_FALSE(SheetWindowStates::Enabled("sources.clear", none, {}, true, Suitable));
    // The facts alone do not enable a grid command; the callback's refusal is enough to turn it
    // off.
    EXPECT_FALSE(SheetWindowStates::Enabled("grid.place", none, {}, true,
                                            [](std::string_view) { return false; }));
}

TEST(SheetWindowStates, PrintAndExportEachFollowTheSheetsTheyWrite) {
    struct Case {
        bool printable, printableAll, exportable, running;
        bool print, printAll, exportSheets;
    } cases[] = {
        {false, false, false, false, false, false, false},
        // The marked sheets are empty, another sheet holds labels.
        {false, true, false, false, false, true, false},
        {true, true, true, false, true, true, true},
        // A layout that runs holds the export back, not the print window.
        {true, true, true, true, true, true, false},
    };
    for (const Case& c : cases) {
        SheetWindowStates::Facts f;
        // With Output on, each of the three commands follows its own fact, and only the export
        // also looks at Running.
        f.Output = true;
        f.Printable = c.printable;
        f.PrintableAll = c.printableAll;
        f.Exportable = c.exportable;
        f.Running = c.running;
        EXPECT_EQ(SheetWindowStates::Enabled("print", f, {}, true, Suitable), c.print);
        EXPECT_EQ(SheetWindowStates::Enabled("printAll", f, {}, true, Suitable), c.printAll);
        EXPECT_EQ(SheetWindowStates::Enabled("export", f, {}, true, Suitable), c.exportSheets);
        // Takes the gate away and keeps the other facts, so even the rows where everything is
        // printable must now come out disabled.
        f.Output = false;
        for (const char* id : {"print", "printAll", "export"})
            EXPECT_FALSE(SheetWindowStates::Enabled(id, f, {}, true, Suitable)) << id;
    }
}

TEST(SheetWindowStates, RoutingByFocus) {
    using F = SheetWindowStates::Focus;
    // The first flag of the focus stops a command that would otherwise go through: "delete" in
    // "sources" is routed without it and refused with it. Scope then decides by command:
    // "sheet.add" goes through in "pages" and not in "sources", "copy" in "preview" and not in
    // "sources". "composition.import" needs no scope, and "save" is not routed in either scope
    // tried.
    struct Case {
        std::string id;
        F focus;
        bool suitable;
        bool routed;
    } cases[] = {
        {"grid.place", {true, true, "preview"}, true, false},
        {"delete", {true, false, "sources"}, true, false},
        {"save", {false, true, "preview"}, true, false},
        {"saveas", {false, false, "pages"}, true, false},
        {"grid.place", {false, true, "preview"}, true, true},
        {"grid.place", {false, true, "preview"}, false, false},
        {"grid.all", {false, false, "sources"}, true, false},
        {"copy", {false, false, "sources"}, true, false},
        {"copy", {false, true, "preview"}, true, true},
        {"undo", {false, true, "preview"}, true, true},
        {"delete", {false, false, "sources"}, true, true},
        {"delete", {false, false, "placed"}, true, true},
        {"all", {false, false, ""}, true, false},
        {"sheet.add", {false, false, "pages"}, true, true},
        {"sheet.add", {false, false, "sources"}, true, false},
        {"duplicate", {false, false, "pages"}, true, true},
        {"composition.import", {false, false, ""}, true, true},
        {"print", {false, false, ""}, true, false},
        {"exportAll", {false, false, "pages"}, true, false},
        {"zoom.in", {false, true, "preview"}, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SheetWindowStates::CanRoute(c.id, c.focus, c.suitable, false), c.routed)
            << c.id << " scope " << c.focus.Scope;
    }
    // The table refuses the same "print" with the last argument false, so that argument alone lets
    // it through here.
    EXPECT_TRUE(SheetWindowStates::CanRoute("print", F{false, false, ""}, true, true));
}

TEST(SheetWindowStates, SuitableGridCommands) {
    JsonValue tree = Tree();
    JsonValue& sheet = test::SheetAt(tree, 0);
    // Sets up one cell of each sort used below: 4 is placed, 2 is blocked and 0 is free. Placement
    // keys are the cell index written as text.
    SheetTree::Placements(sheet).Set("4", test::Placed(test::Id(1)));
    JsonValue blocked = JsonValue::MakeArray();
    blocked.Push(JsonValue::Integer(2));
    sheet.Set("blockedIndices", blocked);
    struct Case {
        std::string id;
        std::set<int32_t> selected;
        bool marked;
        bool suitable;
    } cases[] = {
        {"grid.place", {0}, true, true},
        {"grid.place", {0}, false, false},
        {"grid.place", {2}, true, false},
        {"grid.lock", {2}, true, false},
        {"grid.unlock", {2}, true, true},
        {"grid.clear", {0}, true, false},
        {"grid.clear", {4}, true, true},
        {"grid.clear", {2}, true, true},
        {"grid.rotateLeft", {4}, true, true},
        {"grid.rotateRight", {0, 2}, true, false},
        // Mixed selections: any one cell that qualifies is enough.
        {"grid.rotateLeft", {2, 4}, true, true},
        {"grid.clear", {0, 4}, true, true},
        {"grid.lock", {2, 4}, true, true},
        {"grid.unlock", {0, 4, 2}, true, true},
        {"grid.deselect", {}, true, false},
        {"grid.free", {}, true, true},
        {"grid.clearAll", {}, true, true},
        {"print", {}, false, true},
    };
    // One qualifying cell is enough for the whole selection. "grid.rotateLeft" on {2, 4} passes
    // because of the placed 4, while "grid.rotateRight" on {0, 2} has no placement to turn.
    // "grid.clear" accepts a blocked cell as well as a placed one, and "grid.place" needs both a
    // marked source and a cell that is not blocked.
    for (const Case& c : cases) {
        EXPECT_EQ(SheetWindowStates::Suitable(c.id, sheet, c.selected, c.marked, false), c.suitable)
            << c.id;
    }
    // Only blocked cells and no placements: still something to clear.
    JsonValue onlyBlocked = Tree();
    test::SheetAt(onlyBlocked, 0).Set("blockedIndices", blocked);
    EXPECT_TRUE(SheetWindowStates::Suitable("grid.clearAll", test::SheetAt(onlyBlocked, 0), {}, false, false));
    JsonValue empty = Tree();
    // Neither placements nor blocked cells, so "grid.clearAll" has nothing to work on.
    EXPECT_FALSE(SheetWindowStates::Suitable("grid.clearAll", test::SheetAt(empty, 0), {}, false, false));
    // Every cell blocked or placed: no free one to select.
    JsonValue full = tree;
    JsonValue& filled = test::SheetAt(full, 0);
    // Cell 2 is skipped because it is already blocked; every other cell gets a placement,
    // including 4, which had one. No cell is left free after the loop.
    for (int32_t cell = 0; cell < SheetTree::Cells(filled); ++cell) {
        if (cell != 2) {
            SheetTree::Placements(filled).Set(SheetTree::Key(cell), test::Placed(test::Id(10 + cell)));
        }
    }
    EXPECT_FALSE(SheetWindowStates::Suitable("grid.free", filled, {}, true, false));
    // The original sheet still has free cells, since the filling above went into a copy of the
    // tree.
    EXPECT_TRUE(SheetWindowStates::Suitable("grid.free", sheet, {}, true, false));
}

TEST(SheetWindowStates, EscapeEndsTheInnermostThingFirst) {
    using C = SheetWindowStates::Cancel;
    // Counts how often the gesture callback is asked. Asking may itself end a gesture, so it must
    // not happen while something further in takes the Escape.
    int gestures = 0;
    // Makes a callback that reports whether there was a gesture to end: true uses up the Escape,
    // false passes it on to the next candidate.
    const auto gesture = [&](bool had) {
        return [&gestures, had] {
            ++gestures;
            return had;
        };
    };
    EXPECT_EQ(SheetWindowStates::Scoped({true, true, true, true}, gesture(true)), C::Menu);
    EXPECT_EQ(SheetWindowStates::Scoped({false, true, true, true}, gesture(true)), C::PanelDrag);
    // The menu and the panel drag were both settled without asking the callback, although it would
    // have answered true.
    EXPECT_EQ(gestures, 0);
    // The gesture comes between the panel drag and the running layout. With the same flags a true
    // answer ends the gesture, and a false one lets the Escape reach the layout.
    EXPECT_EQ(SheetWindowStates::Scoped({false, false, true, true}, gesture(true)), C::Gesture);
    EXPECT_EQ(SheetWindowStates::Scoped({false, false, true, true}, gesture(false)), C::Layout);
    EXPECT_EQ(SheetWindowStates::Scoped({false, false, false, true}, gesture(false)), C::Leave);
    // With no flag set and no gesture to end, the window itself closes.
    EXPECT_EQ(SheetWindowStates::Scoped({}, gesture(false)), C::Close);
}

TEST(SheetWindowStates, TheCellMenuAfterARightPressOnAnEmptyCell) {
    JsonValue tree = Tree();
    JsonValue& sheet = test::SheetAt(tree, 0);
    // Cell 4 holds a rotation fixed by hand and cell 5 one left automatic; the last four checks
    // tell them apart.
    JsonValue manual = test::Placed(test::Id(1));
    manual.Set("manualRotationQuarterTurns", JsonValue::Integer(1));
    SheetTree::Placements(sheet).Set("4", manual);
    SheetTree::Placements(sheet).Set("5", test::Placed(test::Id(2)));
    // The inner lambda outlives this call, so it copies the selection and the mark. The sheet is
    // held by reference and has to outlive the menu.
    const auto suitableFor = [&](std::set<int32_t> selected, bool marked) {
        return [&sheet, selected, marked](std::string_view id) {
            return SheetWindowStates::Suitable(id, sheet, selected, marked, false);
        };
    };
    const auto enabled = [](const std::vector<SidebarCellMenu::Item>& items) {
        std::map<std::string, bool> out;
        // Separators are left out of the map because they are not commands, though they do count
        // in the menu's size and positions.
        for (const auto& i : items)
            if (!i.Separator)
                out[i.Command] = i.Enabled;
        return out;
    };
    const std::set<int32_t> empty = {0};
    // The two eligibility values switch "automatic.enable" and "automatic.disable". The selected
    // cell is empty, so there is no rotation to change and both come out disabled.
    auto items = SheetWindowStates::CellMenu(suitableFor(empty, false),
                                             SheetWindowStates::EligibleAutomatic(sheet, empty, false),
                                             SheetWindowStates::EligibleAutomatic(sheet, empty, true),
                                             false, true, {});
    // The 20 entries include the separators. The fixed positions 16 and 19 below depend on this
    // count, so an entry added to the menu moves them too.
    ASSERT_EQ(items.size(), 20u);
    EXPECT_EQ(items[16].Hint, "Ctrl+V");
    EXPECT_EQ(items[19].Caption, "Очистить все");
    auto on = enabled(items);
    EXPECT_TRUE(on["grid.lock"]);
    for (const char* off : {"grid.unlock", "cut", "copy", "grid.rotateLeft", "grid.rotateRight",
                            "automatic.enable", "automatic.disable", "grid.clear", "place", "tabs"})
        EXPECT_FALSE(on[off]) << off;
    // The cell is the same empty one; only the marked source is new, and that is enough to enable
    // "place".
    EXPECT_TRUE(enabled(SheetWindowStates::CellMenu(suitableFor(empty, true), false, false, false,
                                                    true, {}))["place"]);
    // A manual rotation can become automatic, an automatic one fixed.
    EXPECT_TRUE(SheetWindowStates::EligibleAutomatic(sheet, {4}, false));
    // The last argument names the state the cell is in now, not the wanted one: false looks for
    // rotations fixed by hand, true for automatic ones.
    EXPECT_FALSE(SheetWindowStates::EligibleAutomatic(sheet, {4}, true));
    EXPECT_TRUE(SheetWindowStates::EligibleAutomatic(sheet, {5}, true));
    EXPECT_FALSE(SheetWindowStates::EligibleAutomatic(sheet, {5}, false));
}

TEST(SheetPanels, TheWidthIsSharedOut) {
    const std::vector<std::string>& order = SheetPanels::PanelIds();
    // The four widths add up to the client width less 3: at 1200 they make 1197. At 1500 the extra
    // 300 all goes to the preview, 377 + 300 = 677. At 1100 the minimums 210, 290, 296 and 260
    // leave 1097 - 1056 = 41 of the 141 wanted above them, so each panel gets about 29% of its own
    // span: placed 210 + 30 × 0.2908 = 218.72.
    struct Case {
        double client;
        std::map<std::string, double> captured;
        std::map<std::string, double> widths;
    } cases[] = {
        {1200, {}, {{"placed", 240}, {"imported", 300}, {"preview", 377}, {"sheets", 280}}},
        {1100, {}, {{"placed", 218.723}, {"imported", 292.908}, {"preview", 319.560}, {"sheets", 265.816}}},
        {1500, {}, {{"placed", 240}, {"imported", 300}, {"preview", 677}, {"sheets", 280}}},
        {1200, {{"placed", 400}}, {{"placed", 321}, {"imported", 300}, {"preview", 296}, {"sheets", 280}}},
        // Narrower than every minimum: the minimums stay.
        {900, {}, {{"placed", 210}, {"imported", 290}, {"preview", 296}, {"sheets", 260}}},
        {1200, {{"sheets", 100}}, {{"placed", 240}, {"imported", 300}, {"preview", 397}, {"sheets", 260}}},
    };
    for (const Case& c : cases) {
        // A captured width is a wish, not a promise. 400 for "placed" is cut to 1197 - 300 - 296 -
        // 280 = 321, where the preview is down to its minimum. 100 for "sheets" is raised to its
        // minimum of 260.
        const std::map<std::string, double> got = SheetPanels::Arrange(c.client, order, c.captured);
        for (const auto& [id, width] : c.widths)
            EXPECT_NEAR(got.at(id), width, 0.01) << c.client << " " << id;
    }
    // "sources" and "pages", the scopes used in the routing test, are other names for two of the
    // panels; a panel's own id comes back unchanged.
    EXPECT_EQ(SheetPanels::Canonical("sources"), "imported");
    EXPECT_EQ(SheetPanels::Canonical("pages"), "sheets");
    EXPECT_EQ(SheetPanels::Canonical("preview"), "preview");
}

TEST(SheetPanels, ADraggedPanelLandsOnTheNearestCentre) {
    const std::vector<std::string> order = {"placed", "imported", "preview", "sheets"};
    const std::vector<double> centres = {120, 390, 730, 1060};
    // 700 is nearest to the centre at 730, so the panel takes that third place, and those between
    // its old place and the new one move up by one.
    EXPECT_EQ(SheetPanels::Dropped(order, centres, "placed", 700),
              (std::vector<std::string>{"imported", "preview", "placed", "sheets"}));
    EXPECT_EQ(SheetPanels::Dropped(order, centres, "sheets", 400),
              (std::vector<std::string>{"placed", "sheets", "imported", "preview"}));
    // Nearest to its own centre, so there is no new order, and the caller can tell this from a
    // real move.
    EXPECT_EQ(SheetPanels::Dropped(order, centres, "imported", 390), std::nullopt);
    // A tie goes to the earlier panel.
    EXPECT_EQ(SheetPanels::Dropped(order, centres, "sheets", 255),
              (std::vector<std::string>{"sheets", "placed", "imported", "preview"}));
}

TEST(SheetPanels, TheLayoutFileRule) {
    const auto error = [](const std::string& text) {
        return test::ErrorOf([&] { SheetPanels::Validate(test::Parse(text)); });
    };
    // A hidden panel still has to appear in the order, and widths may name only some of the
    // panels.
    const std::string good =
        R"({"version":1,"order":["imported","preview","placed","sheets"],"hidden":["preview"],"widths":{"placed":400}})";
    EXPECT_EQ(error(good), "no error");
    // Two messages for two kinds of fault. A different version, an extra key or a missing one
    // means that the settings are not known; the right keys with wrong contents mean a bad set of
    // panels or widths. Contents are wrong with a panel repeated, missing or unknown, with a width
    // below 0 or above the upper limit, and with all four panels hidden.
    struct Case {
        std::string text;
        std::string_view error;
    } cases[] = {
        {R"({"version":1,"order":["placed","placed","preview","sheets"],"hidden":[],"widths":{}})", "Неверный состав или ширины панелей"},
        {R"({"version":1,"order":["placed","imported","preview","sheets"],"hidden":[],"widths":{"placed":10000.5}})", "Неверный состав или ширины панелей"},
        {R"({"version":1,"order":["placed","imported","preview","sheets"],"hidden":[],"widths":{"placed":-1}})", "Неверный состав или ширины панелей"},
        {R"({"version":1,"order":["placed","imported","preview","sheets"],"hidden":[],"widths":{"other":1}})", "Неверный состав или ширины панелей"},
        {R"({"version":1,"order":["placed","imported","preview"],"hidden":[],"widths":{}})", "Неверный состав или ширины панелей"},
        {R"({"version":1,"order":["placed","imported","preview","sheets"],"hidden":["placed","imported","preview","sheets"],"widths":{}})", "Неверный состав или ширины панелей"},
        {R"({"version":1,"order":["placed","imported","preview","sheets"],"hidden":[],"widths":{},"extra":1})", "Неизвестные настройки панелей"},
        {R"({"version":2,"order":["placed","imported","preview","sheets"],"hidden":[],"widths":{}})", "Неизвестные настройки панелей"},
        {R"({"version":1,"order":["placed","imported","preview","sheets"],"hidden":[],"other":{}})", "Неизвестные настройки панелей"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error(c.text), c.error) << c.text;
}

TEST(SheetSummary, PaperNames) {
    // The sides may come in either order and may be slightly off. A6 is 105 × 148, so 105.59 is
    // still accepted and 105.61 is not: the slack ends at about 0.6 mm, which a whole millimetre
    // on A4 exceeds.
    struct Case {
        double w, h;
        std::string name;
    } cases[] = {
        {210, 297, "A4"},   {297, 210, "A4"},   {210.5, 297.5, "A4"},
        {211, 297, "Пользовательский лист"}, {297, 420, "A3"}, {148, 210, "A5"},
        {105.59, 148, "A6"}, {105.61, 148, "Пользовательский лист"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SheetSummary::PaperName(c.w, c.h), c.name) << c.w << " × " << c.h;
    }
    JsonValue tree = Tree();
    JsonValue& sheet = test::SheetAt(tree, 0);
    EXPECT_EQ(SheetSummary::PaperName(sheet), "A4");
    // Turning the sheet swaps its sides but keeps the name of its paper.
    sheet.Set("landscape", JsonValue::Bool(true));
    EXPECT_EQ(SheetSummary::PaperName(sheet), "A4");
}

// Builds a source whose name, "Сыр", differs from its file name, "сыр.qx", so a test can see which
// of the two the identity fell back to. Null bindings leave the key out altogether.
JsonValue WithElements(std::vector<JsonValue> elements, JsonValue bindings = JsonValue()) {
    JsonValue doc = test::Label(58, 40);
    JsonValue list = JsonValue::MakeArray();
    for (JsonValue& e : elements) {
        list.Push(std::move(e));
    }
    doc.Set("elements", std::move(list));
    if (!bindings.IsNull()) {
        doc.Set("dataColumnBindings", std::move(bindings));
    }
    JsonValue source = JsonValue::MakeObject();
    source.Set("name", JsonValue::String("Сыр"));
    source.Set("sourceFilePath", JsonValue::String("/tmp/a/сыр.qx"));
    source.Set("document", std::move(doc));
    return source;
}

JsonValue Element(const std::string& kind, const std::string& text, const std::string& barcode = "",
                  const std::string& name = "", const std::string& id = "") {
    JsonValue e = JsonValue::MakeObject();
    e.Set("kind", JsonValue::String(kind));
    e.Set("text", JsonValue::String(text));
    // Empty arguments leave their key out, so a case without a barcode, name or id tests a missing
    // value, not an empty one.
    if (!barcode.empty()) {
        e.Set("barcodeValue", JsonValue::String(barcode));
    }
    if (!name.empty()) {
        e.Set("name", JsonValue::String(name));
    }
    if (!id.empty()) {
        e.Set("id", JsonValue::String(id));
    }
    return e;
}

TEST(SheetSummary, IdentityOfALabel) {
    JsonValue binding = JsonValue::MakeObject();
    // Spaces and a small first letter on purpose: the column must still be recognised, and the
    // label reads "Артикул" whatever the spelling was.
    binding.Set("columnName", JsonValue::String(" артикул "));
    binding.Set("elementID", JsonValue::String("e7"));
    JsonValue bindings = JsonValue::MakeArray();
    bindings.Push(binding);
    // The cases go down the order of preference. A text, a named element or a bound element gives
    // the article. A text that is still a placeholder does not count, so the barcodes follow, each
    // listed once and joined with "; ". A barcode of spaces counts as none, which leaves the file
    // name.
    struct Case {
        std::string name;
        JsonValue source;
        std::string identity;
    } cases[] = {
        {"colon", WithElements({Element("text", "АРТИКУЛ:  A-17")}), "Артикул: A-17"},
        {"placeholder falls back to barcodes",
         WithElements({Element("text", "Артикул: {sku}"), Element("ean13", "", "4600000000001"),
                       Element("code128", "", "X-1"), Element("code128", "", "X-1")}),
         "Штрихкод: 4600000000001; X-1"},
        {"named element", WithElements({Element("text", "B-2", "", "Артикул")}), "Артикул: B-2"},
        {"bound element", WithElements({Element("text", "C-3", "", "", "e7")}, bindings),
         "Артикул: C-3"},
        {"blank barcode and nothing else", WithElements({Element("qr", "", "  ")}), "сыр.qx"},
        {"no elements", WithElements({}), "сыр.qx"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SheetSummary::Identity(c.source, false), c.identity) << c.name;
    }
    // Without a path there is no file name either, and the source's own name is the last resort.
    JsonValue noPath = WithElements({});
    noPath.Remove("sourceFilePath");
    EXPECT_EQ(SheetSummary::Identity(noPath, false), "Сыр");
}

TEST(SheetSummary, OneSourceInFiveCellsOfTwoSheetsIsOneRow) {
    JsonValue tree = Tree(2);
    for (int cell : {0, 1, 2}) {
        // Each placement has its own id, so the rows must be grouped by source and not by
        // placement.
        SheetTree::Placements(test::SheetAt(tree, 0)).Set(std::to_string(cell), test::Placed(test::Id(cell)));
    }
    for (int cell : {5, 6}) {
        SheetTree::Placements(test::SheetAt(tree, 1)).Set(std::to_string(cell), test::Placed(test::Id(10 + cell)));
    }
    JsonValue other = test::Placed(test::Id(99));
    other.Set("sourceName", JsonValue::String("Арбуз"));
    SheetTree::Placements(test::SheetAt(tree, 1)).Set("9", other);
    // This argument is the tree's only lasting owner in the test, yet the placements are read
    // further down, so the rows have to keep what they point to alive.
    const std::vector<SheetSummary::Row> rows = SheetSummary::Rows(std::make_shared<const JsonValue>(tree));
    ASSERT_EQ(rows.size(), 2u);
    // Rows are sorted by name, which puts the source added last first.
    EXPECT_EQ(ValueRules::S(*rows[0].Placement, "sourceName"), "Арбуз");
    EXPECT_EQ(rows[0].Count, 1);
    // Three cells on the first sheet and two on the second make one row of five.
    EXPECT_EQ(rows[1].Count, 5);
    EXPECT_EQ(rows[1].ID.size(), 64u);
    EXPECT_NE(rows[0].ID, rows[1].ID);

    const SheetSummary::Texts t = SheetSummary::Of(tree, 1, test::SheetAt(tree, 1), 3, 42);
    // Counts all sheets, 3 + 3, though the second sheet was passed in; only Position and Format
    // speak of that one sheet.
    EXPECT_EQ(t.Placed, "6");
    EXPECT_EQ(t.Position, "Лист 2 из 2");
    EXPECT_EQ(t.Required, "Требуется этикеток: 42");
    EXPECT_EQ(t.Format, "A4 · 210 × 297 мм");
    EXPECT_EQ(t.Count, "Листов всего: 2");
    // A decimal comma, and no more decimals than the number needs.
    EXPECT_EQ(SheetSummary::Millimetres(8.5), "8,5");
    EXPECT_EQ(SheetSummary::Millimetres(79.375), "79,375");
}

// Groups that span the parts the pool groups apart, names in Russian order, the same rows
// from one thread as from the pool.
TEST(SheetSummary, ThePoolsPartsGroupAsOneThreadDoes) {
    const std::vector<std::string> names{"Яблоко", "арбуз", "Ель", "Ёлка", "Zeta", "Банан"};
    JsonValue tree = Tree(3);
    int n = 0;
    for (int sheet = 0; sheet < 3; ++sheet) {
        for (int cell = 0; cell < 900; ++cell, ++n) {
            JsonValue p = test::Placed(test::Id(n));
            // Seven groups of each name: one source document apiece.
            p.Set("sourceName", JsonValue::String(names[size_t(n % 6)]));
            // Since 42 is a multiple of 6, each document id always meets the same name, which
            // makes 6 × 7 = 42 groups. The offset of 100000 keeps these ids apart from the
            // placement ids, which run from 0 to 2699.
            p.Set("sourceDocumentID", JsonValue::String(test::Id(100000 + n % 42)));
            SheetTree::Placements(test::SheetAt(tree, sheet)).Set(std::to_string(cell), p);
        }
    }
    auto held = std::make_shared<const JsonValue>(tree);
    const std::vector<SheetSummary::Row> one = SheetSummary::Rows(held);
    // The rows arrive through a callback, so the promise carries them back to the test. The get()
    // below blocks until they land, which also keeps the captured promise alive long enough.
    std::promise<std::vector<SheetSummary::Row>> landed;
    SheetSummary::RowsOnPool(held, {}, [&](std::vector<SheetSummary::Row> rows) { landed.set_value(std::move(rows)); });
    const std::vector<SheetSummary::Row> pooled = landed.get_future().get();
    ASSERT_EQ(one.size(), 42u);
    ASSERT_EQ(pooled.size(), one.size());
    std::vector<std::string> order;
    int total = 0;
    for (size_t i = 0; i < one.size(); ++i) {
        EXPECT_EQ(pooled[i].ID, one[i].ID);
        // Both results were made from the same held tree, so even the pointers must agree: each
        // group has to show the same first placement, not merely an equal one.
        EXPECT_EQ(pooled[i].Placement, one[i].Placement);
        EXPECT_EQ(pooled[i].Count, one[i].Count);
        total += one[i].Count;
        const std::string name = ValueRules::S(*one[i].Placement, "sourceName");
        // Only a change of name is recorded. A name whose groups were not all next to each other
        // would appear twice and fail the comparison below.
        if (order.empty() || order.back() != name) order.push_back(name);
    }
    EXPECT_EQ(total, 2700);
    // Order by character code would put "Zeta" first and "Ёлка" ahead of the other Russian names.
    // Here case is ignored, Ё sorts with Е, so "Ёлка" comes before "Ель" by its third letter, and
    // Latin names follow the Russian ones.
    EXPECT_EQ(order, (std::vector<std::string>{"арбуз", "Банан", "Ёлка", "Ель", "Яблоко", "Zeta"}));
    // Equal names keep the order their groups are first met in.
    EXPECT_EQ(ValueRules::S(*one[0].Placement, "id"), test::Id(1));
    // The name "арбуз" belongs to n = 1, 7, 13 and so on, each with a document of its own, so the
    // second group met starts at placement 7.
    EXPECT_EQ(ValueRules::S(*one[1].Placement, "id"), test::Id(7));
}

TEST(SheetListRows, TypedQuantities) {
    using T = SheetListRows::Typed;
    // Only the digits 0 to 9 are read: a sign, a space, an exponent or a digit of another script
    // refuses the whole text. Leading zeros are fine, so "000012" is 12. Twenty nines are refused
    // rather than overflowing. An empty field is told apart from a refused one, and both give the
    // value 0.
    struct Case {
        std::string text;
        T kind;
        int32_t value;
    } cases[] = {
        {"12", T::Stored, 12},       {"12a", T::Refused, 0},      {"1000000", T::Refused, 0},
        {"999999", T::Stored, 999999}, {"", T::Empty, 0},         {"0", T::Stored, 0},
        {"٣", T::Refused, 0},        {"1e3", T::Refused, 0},      {" 5", T::Refused, 0},
        {"-1", T::Refused, 0},       {"99999999999999999999", T::Refused, 0},
        {"000012", T::Stored, 12},
    };
    for (const Case& c : cases) {
        const SheetListRows::Quantity q = SheetListRows::Read(c.text);
        EXPECT_EQ(q.Kind, c.kind) << c.text;
        EXPECT_EQ(q.Value, c.value) << c.text;
    }
    // Stepping stops at either end, so the result stays within the range that typing accepts.
    EXPECT_EQ(SheetListRows::Step(0, -1), 0);
    EXPECT_EQ(SheetListRows::Step(999999, 1), 999999);
    EXPECT_EQ(SheetListRows::Step(4, 1), 5);
    // A short text still gets a usable width of 43; a longer one makes the field grow with it.
    EXPECT_EQ(SheetListRows::Width(7.2), 43);
    EXPECT_EQ(SheetListRows::Width(40.1), 51);
    // An empty field counts as one digit, so the result is not zero.
    EXPECT_EQ(SheetListRows::ZeroCount(""), 1u);
    EXPECT_EQ(SheetListRows::ZeroCount("123456"), 6u);
}

TEST(SheetListRows, ClicksOnSourcesAndSheets) {
    const std::vector<std::string> order = {"a", "b", "c", "d"};
    SheetListRows::Marks m = SheetListRows::ClickSource(order, {}, std::nullopt, "b", false, false);
    EXPECT_EQ(m.Marked, (std::set<std::string>{"b"}));
    // The range runs from the focused "b" to the clicked "d", both included.
    m = SheetListRows::ClickSource(order, m.Marked, m.Focused, "d", true, false);
    EXPECT_EQ(m.Marked, (std::set<std::string>{"b", "c", "d"}));
    // A toggle takes out only the clicked source and leaves the other marks and the focus as they
    // are.
    m = SheetListRows::ClickSource(order, m.Marked, m.Focused, "c", false, true);
    EXPECT_EQ(m.Marked, (std::set<std::string>{"b", "d"}));
    EXPECT_EQ(m.Focused, "b");
    // A focused source no longer listed: the range only clears.
    m = SheetListRows::ClickSource(order, {"a"}, std::string("gone"), "c", true, false);
    EXPECT_TRUE(m.Marked.empty());
    EXPECT_FALSE(m.Focused);

    const std::vector<std::string> pages = {"p1", "p2", "p3", "p4", "p5"};
    // Active and clicked sheets are given as indices from 0, so 1 to 3 covers "p2" to "p4".
    EXPECT_EQ(SheetListRows::ClickSheet(pages, {}, 1, 3, true, false),
              (std::set<std::string>{"p2", "p3", "p4"}));
    // A plain click on a sheet leaves the marks alone, whereas one on a source replaces them.
    EXPECT_EQ(SheetListRows::ClickSheet(pages, {"p5"}, 1, 3, false, false), (std::set<std::string>{"p5"}));
    // Index 4 is "p5", which was marked, so the toggle removes it and an empty set is a valid
    // result.
    EXPECT_EQ(SheetListRows::ClickSheet(pages, {"p5"}, 1, 4, false, true), (std::set<std::string>{}));
}

TEST(SheetSourceFiles, KindsAndSizes) {
    // Extensions are compared without regard to case.
    EXPECT_EQ(SheetSourceFiles::Of("/x/A.QX").Of, SheetSourceFiles::Kind::Label);
    EXPECT_EQ(SheetSourceFiles::Of("/x/a.labelpexton").Category, "native");
    EXPECT_EQ(SheetSourceFiles::Of("/x/a.Pdf").Of, SheetSourceFiles::Kind::Pdf);
    EXPECT_EQ(SheetSourceFiles::Of("/x/a.png").Mime, "image/png");
    // The dot belongs to the folder, so the file has no extension and is treated like any other
    // picture, as JPEG.
    EXPECT_EQ(SheetSourceFiles::Of("/x.png/a").Mime, "image/jpeg");
    EXPECT_EQ(SheetSourceFiles::Of("/x/a.jpeg").Category, "raster");

    // With no physical size given, pixels count as 96 to the inch: 300 × 25.4 / 96 = 79.375 mm.
    const auto [w, h] = SheetSourceFiles::PictureMM(300, 150, std::nullopt, std::nullopt);
    EXPECT_DOUBLE_EQ(w, 79.375);
    EXPECT_DOUBLE_EQ(h, 39.6875);
    // 3779 pixels make about 999.9 mm, just inside the limit; the 4000 below make about 1058 mm.
    EXPECT_NO_THROW(SheetSourceFiles::PictureMM(3779, 10, std::nullopt, std::nullopt));
    // A given size replaces the one from the pixels but passes the same check, so not-a-number, a
    // huge value and a negative one are refused even though 10 pixels alone would do.
    for (const auto& [pw, mw] : std::vector<std::pair<int32_t, std::optional<double>>>{
             {4000, std::nullopt}, {0, std::nullopt}, {10, NAN}, {10, 1e308}, {10, -1.0}}) {
        EXPECT_EQ(test::ErrorOf([&] { SheetSourceFiles::PictureMM(pw, 10, mw, std::nullopt); }),
                  "Физический размер источника должен быть больше 0 и не более 1000 мм")
            << pw;
    }
    // There is no smallest size: anything above zero passes, however tiny.
    EXPECT_NO_THROW(SheetSourceFiles::PictureMM(1, 1, 1e-20, 1e-20));

    // Points are 72 to the inch: 595.2756 × 25.4 / 72 = 210 mm. A quarter turn in either direction
    // swaps the sides, while a half turn leaves them.
    const auto [a4w, a4h] = SheetSourceFiles::PageMM(595.2756, 841.8898, 90);
    EXPECT_NEAR(a4w, 297, 1e-3);
    EXPECT_NEAR(a4h, 210, 1e-3);
    EXPECT_NEAR(SheetSourceFiles::PageMM(595.2756, 841.8898, 180).first, 210, 1e-3);
    EXPECT_NEAR(SheetSourceFiles::PageMM(595.2756, 841.8898, -90).first, 297, 1e-3);
    EXPECT_EQ(SheetSourceFiles::PageLine("a.pdf", 2, "сбой"), "a.pdf · 2: сбой");
}

std::vector<uint8_t> Png(int32_t w, int32_t h) {
    // Four bytes per pixel, all 0xff, give an opaque white picture. The first factor is widened
    // before multiplying, so the product is not computed in 32 bits.
    std::vector<uint8_t> pixels(size_t(w) * h * 4, 0xff);
    return ImageEncoder::Png(ImageView{pixels.data(), w, h, w * 4}, true);
}

TEST(SheetSourceFiles, APictureBecomesALabelOfItsPhysicalSize) {
    Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
    const std::vector<uint8_t> png = Png(300, 150);
    const JsonValue doc = SheetSourceFiles::PictureDocument(png, "image/png", std::nullopt, std::nullopt);
    // The picture is the last element of the document, whatever the empty label may already hold.
    const JsonValue& image = doc.Find("elements")->Items().back();
    EXPECT_EQ(ValueRules::S(image, "kind"), "image");
    // The file's own bytes are embedded; the picture is not encoded again.
    EXPECT_EQ(ValueRules::S(image, "imageBase64"), Base64::Encode(png));
    EXPECT_DOUBLE_EQ(*image.Find("widthMM")->ToDouble(), 79.375);
    EXPECT_DOUBLE_EQ(*image.Find("heightMM")->ToDouble(), 39.6875);
    // A PDF page keeps the size its points give.
    const JsonValue page = SheetSourceFiles::PictureDocument(png, "image/png", 210.0, 297.0);
    // The 150 pixels alone would give 39.6875 mm, so the size passed in has to win over the one
    // from the pixels.
    EXPECT_DOUBLE_EQ(*page.Find("elements")->Items().back().Find("heightMM")->ToDouble(), 297);
    EXPECT_EQ(test::ErrorOf([&] { SheetSourceFiles::PictureDocument(Png(4000, 10), "image/png", std::nullopt, std::nullopt); }),
              "Физический размер источника должен быть больше 0 и не более 1000 мм");
    // Twenty bytes hold the PNG signature and the header only as far as the width, so the picture
    // cannot be decoded and its height is not even there.
    std::vector<uint8_t> broken(png.begin(), png.begin() + 20);
    EXPECT_EQ(test::ErrorOf([&] { SheetSourceFiles::PictureDocument(broken, "image/png", std::nullopt, std::nullopt); }),
              "Не удалось прочитать изображение");
}

}  // namespace
}  // namespace daduz
