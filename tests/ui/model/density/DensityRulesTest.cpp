/*
 * Tests the pure rules behind density: when a window turns compact, how many docks fit, where a
 * window opens, and which sizes a control gets. The rules keep no state, so the tests pass in the
 * previous result and whether this is the first decision. Metric tests describe a control by its
 * id, family, role and baseline and compare the change that comes back. In such a change an absent
 * value means the property is not touched, while NaN means it is set to "unset".
 */
#include "ui/model/density/DensityRules.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ui/model/density/DensityMetrics.h"

using namespace daduz;

namespace {

// The six numbers are the width and height below which a window turns compact, those at which it
// turns back, and its minimum size. An id without an entry gets the default thresholds, and ids
// are case-sensitive, so "Editor" is one of those.
TEST(DensityRules, Thresholds) {
    EXPECT_EQ(DensityRules::For("editor"),
              (DensityRules::Thresholds{1180, 700, 1240, 740, 560, 420}));
    EXPECT_EQ(DensityRules::For("manual"),
              (DensityRules::Thresholds{1000, 620, 1080, 660, 900, 560}));
    EXPECT_EQ(DensityRules::For("chooser"),
              (DensityRules::Thresholds{1000, 620, 1080, 660, 560, 440}));
    EXPECT_EQ(DensityRules::For("appearance"),
              (DensityRules::Thresholds{1040, 700, 1120, 760, 600, 480}));
    EXPECT_EQ(DensityRules::For("templates"), DensityRules::Thresholds{});
    EXPECT_EQ(DensityRules::For("Editor"), DensityRules::Thresholds{});
}

// Entering needs just one side below its limit, leaving needs both sides at theirs. That is why
// 1239 × 800 and 1300 × 739 stay compact and 1240 × 740 does not.
TEST(DensityRules, ResolveEntersAndLeavesWithHysteresis) {
    // The editor shrunk and grown again, step by step, under Auto.
    struct Step {
        double width;
        double height;
        bool compact;
    } steps[] = {
        {1200, 720, false},                                          // first decision
        {1170, 720, true},                                           // below 1180 wide
        {1200, 720, true},                                           // between the pairs: stays
        {1239, 800, true},   {1300, 739, true}, {1240, 740, false},  // leaves only at 1240 × 740
        {1180, 700, false},  // at the enter sizes: not below them
        {1179.5, 700, true}, {1300, 699, true},
    };
    // Carried from row to row, so the order of the steps is part of the test: 1200 × 720 is
    // ordinary in the first row and compact in the third.
    bool compact = false;
    bool first = true;
    for (const Step& s : steps) {
        compact =
            DensityRules::Resolve("editor", compact, first, DensityPolicy::Auto, s.width, s.height);
        // Only the first row is a first decision; later rows must take the previous state into
        // account.
        first = false;
        EXPECT_EQ(compact, s.compact) << s.width << " × " << s.height;
    }
    // A first decision inside the gap is ordinary, whatever "was compact" says.
    EXPECT_FALSE(DensityRules::Resolve("editor", true, true, DensityPolicy::Auto, 1200, 720));
}

// Auto decides by size, while the other two policies override the size. Windows without density,
// such as "home", ignore even Compact. "templates" has no thresholds, so Auto leaves it ordinary
// at 400 but Compact still works at 2000. A NaN width is below no limit and gives ordinary.
TEST(DensityRules, ResolveByPolicyAndWindow) {
    struct Case {
        const char* id;
        DensityPolicy policy;
        double width;
        bool compact;
    } cases[] = {
        {"home", DensityPolicy::Compact, 400, false},
        {"sheets", DensityPolicy::Compact, 400, false},
        {"data-columns", DensityPolicy::Compact, 400, false},
        {"templates", DensityPolicy::Auto, 400, false},
        {"templates", DensityPolicy::Compact, 2000, true},
        {"editor", DensityPolicy::Ordinary, 400, false},
        {"editor", DensityPolicy::Compact, 2000, true},
        {"manual", DensityPolicy::Auto, 999, true},
        {"chooser", DensityPolicy::Auto, 1000, false},
        {"appearance", DensityPolicy::Auto, 1039, true},
        {"editor", DensityPolicy::Auto, NAN, false},
    };
    for (const Case& c : cases) {
        // Each row is a first decision at height 900, which is above the enter heights used here,
        // so under Auto the width alone decides.
        EXPECT_EQ(DensityRules::Resolve(c.id, false, true, c.policy, c.width, 900), c.compact)
            << c.id << " " << c.width;
    }
}

// Height comes first: docks need 520, or 560 when there were none before and the decision is not
// fresh. Then the width gives two docks from 1024 and one from 740.
TEST(DensityRules, Docks) {
    struct Case {
        // Gaining a dock takes 40 more than keeping it: from one dock the second needs 1064, and
        // from none the first needs 780. Values out of range, 7 and -1, are accepted too.
        int previous;
        // A fresh decision ignores the previous count, so 1024 gives two docks at once although a
        // window with none would need 1064.
        bool fresh;
        double width;
        double height;
        int docks;
    } cases[] = {
        {2, true, 1600, 519, 0},  {2, true, 1600, 520, 2},   {0, false, 1600, 559, 0},
        {1, false, 1600, 559, 2}, {0, false, 1600, 560, 2},  {0, true, 1024, 800, 2},
        {0, true, 1023, 800, 1},  {0, true, 740, 800, 1},    {0, true, 739, 800, 0},
        {2, false, 1024, 800, 2}, {2, false, 1023, 800, 1},  {2, false, 740, 800, 1},
        {2, false, 739, 800, 0},  {1, false, 1064, 800, 2},  {1, false, 1063, 800, 1},
        {1, false, 740, 800, 1},  {1, false, 739, 800, 0},   {0, false, 1064, 800, 2},
        {0, false, 1063, 800, 1}, {0, false, 780, 800, 1},   {0, false, 779, 800, 0},
        {7, false, 780, 800, 1},  {-1, false, 1064, 800, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DensityRules::Docks(c.previous, c.fresh, c.width, c.height), c.docks)
            << c.previous << (c.fresh ? " fresh " : " ") << c.width << " × " << c.height;
    }
}

// The results hold the minimum size, the size and the position, and what is absent is left to the
// window. A height of 36 is kept free for the frame, so 770 leaves 734. On the 800 × 500 screen
// the minimums of "manual" drop from 900 × 560 to 800 × 464. Without a screen there is nothing to
// place the window on, so the position is absent.
TEST(DensityRules, OpenedWindowsStayOnTheirScreenInLogicalPixels) {
    // A 2560 × 1600 pixel screen at scaling 2 is 1280 × 800 logical; nothing is divided
    // again.
    const ScreenArea screen{0, 0, 1280, 770};
    // Kept windows: only the minimums.
    EXPECT_EQ(DensityRules::Opened("editor", screen, 1400, 900, 50, 50),
              (DensityRules::Opening{560, 420, {}, {}, {}, {}}));
    // Others: the size within the screen and the frame kept on it.
    EXPECT_EQ(DensityRules::Opened("manual", screen, 1400, 900, 300, 200),
              (DensityRules::Opening{900, 560, 1280, 734, 0, 0}));
    // The size fits, but the position is pulled back until the far edges are on the screen: 1280 -
    // 800 = 480 across and 770 - 36 - 500 = 234 down.
    EXPECT_EQ(DensityRules::Opened("chooser", screen, 800, 500, 900, 600),
              (DensityRules::Opening{560, 440, 800, 500, 480, 234}));
    // The screen begins at -1280, so positions may be negative: the right limit is -1280 + 1280 -
    // 800 = -800, and the top is raised from -5 to 100.
    EXPECT_EQ(
        DensityRules::Opened("chooser", ScreenArea{-1280, 100, 1280, 770}, 800, 500, 5000, -5),
        (DensityRules::Opening{560, 440, 800, 500, -800, 100}));
    // A small screen lowers the minimums.
    EXPECT_EQ(DensityRules::Opened("manual", ScreenArea{0, 0, 800, 500}, 1000, 700, 0, 0),
              (DensityRules::Opening{800, 464, 800, 464, 0, 0}));
    // Without a screen the window's own size stands in.
    EXPECT_EQ(DensityRules::Opened("chooser", std::nullopt, 500, 400, 10, 10),
              (DensityRules::Opening{500, 364, 500, 364, {}, {}}));
}

// Builds the description of a button with a baseline height; whatever else a test needs is set on
// the result.
DensityControl Button(std::string id, std::string family, double h0, std::string role = "") {
    DensityControl c;
    c.Type = DensityControl::Kind::Button;
    // Copied and not moved, because the next line still reads the id.
    c.Id = id;
    // The window is the part before the first dot, "editor" for "editor.print". An id without a
    // dot is its own window.
    c.Window = id.substr(0, id.find('.'));
    c.Family = std::move(family);
    c.Role = std::move(role);
    c.Baseline.H = h0;
    return c;
}

// NaN as "unset" compares equal to itself here.
void ExpectSize(const std::optional<double>& got, const std::optional<double>& want,
                const char* what) {
    // Stops this helper before a missing value is read; the calling test goes on.
    ASSERT_EQ(got.has_value(), want.has_value()) << what;
    if (!want)
        return;
    // NaN is never equal to itself, so an unset size has to be checked by kind and not by
    // comparison.
    if (std::isnan(*want)) {
        EXPECT_TRUE(std::isnan(*got)) << what << " = " << *got;
    } else {
        EXPECT_EQ(*got, *want) << what;
    }
}

TEST(DensityMetrics, ButtonRows) {
    const std::optional<double> none;
    // Not the same as none: this says the size is actively set back to unset, as for the backing
    // of a button that is not compact.
    const std::optional<double> unset = NAN;
    struct Case {
        const char* name;
        // Compact turns a 36 high button into 32 and also lifts a 30 high one to 32, but leaves 26
        // alone. Large hit targets raise heights to at least 40, so 28 becomes 40 and 44 stays,
        // and they win when both are on. Some ids and roles have sizes of their own: the barcode
        // reset is 28 and a symbol card keeps its 64.
        DensityControl control;
        bool compact;
        bool large;
        std::optional<double> width;
        std::optional<double> height;
        std::optional<double> icon;
        // In these rows 28 appears only under compact, for the button and toggle families; the
        // others get unset.
        std::optional<double> backing;
    } cases[] = {
        {"symbol card", Button("editor.symbols.card.1", "button", 64, "symbolCard"), true, true,
         none, 64, none, 28},
        {"default 36 compact", Button("editor.print", "button", 36), true, false, none, 32, none,
         28},
        {"default 30 compact floor", Button("editor.print", "button", 30), true, false, none, 32,
         none, 28},
        {"default 26 untouched", Button("editor.print", "button", 26), true, false, none, none,
         none, 28},
        {"default 28 large", Button("editor.print", "button", 28), false, true, none, 40, none,
         unset},
        {"default 28 large compact", Button("editor.print", "button", 28), true, true, none, 40,
         none, 28},
        {"default 44 large", Button("editor.print", "button", 44), false, true, none, 44, none,
         unset},
        {"default 36 ordinary", Button("editor.print", "button", 36), false, false, none, 36, none,
         unset},
        {"unset height", Button("editor.print", "button", NAN), true, false, none, none, none, 28},
        {"numeric half", Button("editor.size.up", "stepper", 14, "numericHalf"), true, false, none,
         13, none, unset},
        {"numeric half ordinary", Button("editor.size.up", "stepper", 14, "numericHalf"), false,
         false, none, 14, none, unset},
        {"disclosure", Button("editor.more", "disclosure", 36), true, false, none, 32, none, unset},
        {"disclosure large", Button("editor.more", "disclosure", 36), true, true, none, 40, none,
         unset},
        {"barcode reset", Button("editor.barcode.reset", "button", 36), false, false, none, 28,
         none, unset},
        {"layers header", Button("editor.left.layers.header", "row", 30), false, true, none, 40,
         none, unset},
        {"row 24 compact", Button("editor.list.item", "row", 24), true, false, none, none, none,
         unset},
        {"toggle compact", Button("editor.switch", "toggle", 30), true, false, none, 32, none, 28},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every row has artwork of 16, yet none of these families may answer with an icon size.
        c.control.Baseline.Art = 16;
        const DensityMetricChange change =
            DensityMetrics::ApplyMetric(c.control, c.compact, c.large);
        ExpectSize(change.Width, c.width, "width");
        ExpectSize(change.Height, c.height, "height");
        ExpectSize(change.IconSize, c.icon, "icon");
        ExpectSize(change.BackingHeight, c.backing, "backing");
        // Holds even for rows whose height is not touched.
        EXPECT_TRUE(change.Repaint);
    }
}

// Icon controls get a width as well as a height, and the size of the artwork may change apart from
// the button around it.
TEST(DensityMetrics, ToolAndLayerIcons) {
    DensityControl tool = Button("editor.tools.select", "icon", 36);
    tool.Baseline.Art = 20;
    DensityMetricChange change = DensityMetrics::ApplyMetric(tool, true, false);
    EXPECT_EQ(change.Width, 32);
    EXPECT_EQ(change.Height, 32);
    EXPECT_EQ(change.IconSize, 12);
    EXPECT_EQ(DensityMetrics::ApplyMetric(tool, false, true).Width, 40);
    EXPECT_EQ(DensityMetrics::ApplyMetric(tool, false, true).IconSize, 20);

    // With a caption under both switches the tool gets 58 × 44, not the square sizes from above.
    tool.IconCaption = true;
    change = DensityMetrics::ApplyMetric(tool, true, true);
    EXPECT_EQ(change.Width, 58);
    EXPECT_EQ(change.Height, 44);
    EXPECT_EQ(change.IconSize, 18);

    DensityControl align = Button("editor.tools.align-left", "icon", 36);
    // Controls in the align pairs stay 28 wide even with large hit targets, where the tool above
    // grew to 40.
    align.InAlignPairs = true;
    EXPECT_EQ(DensityMetrics::ApplyMetric(align, false, true).Width, 28);
    EXPECT_EQ(DensityMetrics::ApplyMetric(align, false, true).IconSize, 16);

    // The lock of a layer row: 28 high with a 14 icon, then with large hit targets.
    DensityControl lock = Button("editor.layers.3.lock", "iconToggle", 28);
    lock.Baseline.Art = 14;
    change = DensityMetrics::ApplyMetric(lock, false, false);
    EXPECT_EQ(change.Width, 28);
    EXPECT_EQ(change.Margin, (Margins{0, 0, 33, 0}));
    // Has to stop the test if the value is absent, because the next line reads it. Present but NaN
    // means the icon's place is set to unset.
    ASSERT_TRUE(change.IconX);
    EXPECT_TRUE(std::isnan(*change.IconX));
    change = DensityMetrics::ApplyMetric(lock, false, true);
    EXPECT_EQ(change.Width, 40);
    // The third margin grows from 33 to 44 along with the button, which goes from 28 to 40, and
    // the icon now gets a fixed place.
    EXPECT_EQ(change.Margin, (Margins{0, 0, 44, 0}));
    EXPECT_EQ(change.IconX, 18);
    DensityControl eye = Button("editor.layers.3.eye", "iconToggle", 28);
    eye.Baseline.Art = 14;
    EXPECT_EQ(DensityMetrics::ApplyMetric(eye, true, false).Margin, (Margins{0, 0, 1, 0}));

    DensityControl row = Button("editor.layers.3", "row", 30);
    row.Baseline.Art = 16;
    // Both switches are on and the large hit target decides the height, 40. The icon keeps its
    // baseline size of 16.
    change = DensityMetrics::ApplyMetric(row, true, true);
    EXPECT_EQ(change.Height, 40);
    EXPECT_EQ(change.LeadInset, 8);
    EXPECT_EQ(change.IconSize, 16);

    DensityControl value = Button("editor.inspector.font", "button", 32);
    // A button that looks like a field gets the width and height of one, 140 × 28, although its
    // baseline height is 32.
    value.FieldLook = true;
    EXPECT_EQ(DensityMetrics::ApplyMetric(value, true, false).Width, 140);
    EXPECT_EQ(DensityMetrics::ApplyMetric(value, true, false).Height, 28);
}

TEST(DensityMetrics, FieldsAndPanels) {
    const auto field = [](std::string id, double h0, std::string role = "") {
        DensityControl c;
        c.Type = DensityControl::Kind::Field;
        c.Id = id;
        c.Window = id.substr(0, id.find('.'));
        c.Family = "field";
        c.Role = std::move(role);
        c.Baseline.H = h0;
        // The baseline minimum, which must come back unchanged when the window is not compact.
        c.Baseline.Min = 24;
        return c;
    };
    DensityMetricChange change = DensityMetrics::ApplyMetric(field("editor.name", 36), true, false);
    EXPECT_EQ(change.MinHeight, 28);
    // Compact takes 2 off the height, 36 to 34, but does not go below the new minimum: 29 gives 28
    // and not 27.
    EXPECT_EQ(change.Height, 34);
    EXPECT_EQ(change.Width, std::nullopt);
    change = DensityMetrics::ApplyMetric(field("editor.name", 29), true, false);
    EXPECT_EQ(change.Height, 28);
    change = DensityMetrics::ApplyMetric(field("editor.name", 36), false, false);
    EXPECT_EQ(change.MinHeight, 24);
    EXPECT_EQ(change.Height, 36);
    change = DensityMetrics::ApplyMetric(field("editor.name", NAN), true, false);
    // A height that was never set stays unset; no number may be made up for it.
    EXPECT_TRUE(std::isnan(*change.Height));

    // The width follows the id and the look, the height follows the switches. In the print window
    // "from" and "to" are 64 wide and the rest 88, whatever the look. In the inspector a field
    // look gives 140, a design number field 112, and otherwise it is 80 compact or 75 ordinary.
    // The height is 28 for a design field, a stepper or compact, and 24 without them.
    struct Case {
        const char* id;
        bool fieldLook;
        bool design;
        bool stepper;
        bool compact;
        double width;
        double height;
    } numeric[] = {
        {"print-window.from", false, false, false, false, 64, 24},
        {"print-window.to", true, true, false, false, 64, 28},
        {"print-window.copies", false, false, true, false, 88, 28},
        {"print-window.speed", false, false, false, true, 88, 28},
        {"print-window.density", false, false, false, false, 88, 24},
        {"editor.inspector.x", true, false, false, false, 140, 24},
        {"editor.inspector.y", false, true, false, false, 112, 28},
        {"editor.inspector.w", false, false, false, true, 80, 28},
        {"editor.inspector.h", false, false, false, false, 75, 24},
    };
    for (const Case& c : numeric) {
        // The baseline height is 30 in each row, so neither 24 nor 28 comes straight from it.
        DensityControl f = field(c.id, 30, "numericField");
        f.FieldLook = c.fieldLook;
        f.DesignNumberField = c.design;
        f.Stepper = c.stepper;
        change = DensityMetrics::ApplyMetric(f, c.compact, false);
        EXPECT_EQ(change.Width, c.width) << c.id;
        EXPECT_EQ(change.Height, c.height) << c.id;
    }

    // The window is fixed to "editor" here, and the panel counts as a stack child unless a test
    // clears that.
    const auto panel = [](std::string id) {
        DensityControl c;
        c.Type = DensityControl::Kind::Panel;
        c.Id = id;
        c.Window = "editor";
        c.Family = "panel";
        c.StackChild = true;
        return c;
    };
    EXPECT_EQ(
        DensityMetrics::ApplyMetric(panel("editor.inspector.text.root"), true, false).StackSpacing,
        3);
    EXPECT_EQ(
        DensityMetrics::ApplyMetric(panel("editor.inspector.text.root"), false, false).StackSpacing,
        5);
    // The layers panel keeps 5 under compact, while the text and tools panels close up to 3.
    EXPECT_EQ(
        DensityMetrics::ApplyMetric(panel("editor.left.layers.root"), true, false).StackSpacing, 5);
    EXPECT_EQ(
        DensityMetrics::ApplyMetric(panel("editor.left.tools.root"), true, false).StackSpacing, 3);
    // Without ".root" at the end of the id the panel is not a section root, and its spacing is
    // left alone.
    EXPECT_EQ(DensityMetrics::ApplyMetric(panel("editor.inspector.text"), true, false).StackSpacing,
              std::nullopt);
    DensityControl grid = panel("editor.inspector.text.root");
    // Spacing is given to stacks only, so the same id without this flag gets none.
    grid.StackChild = false;
    EXPECT_EQ(DensityMetrics::ApplyMetric(grid, true, false).StackSpacing, std::nullopt);
}

TEST(DensityMetrics, WindowsWithoutDensityAreLeftAlone) {
    for (const char* window :
         {"home", "symbols", "sheets", "data", "data-columns", "imported-data"}) {
        // The same kind of button is changed in the editor, so here the window part of the id
        // alone makes the difference.
        DensityControl c = Button(std::string(window) + ".button", "button", 36);
        const DensityMetricChange change = DensityMetrics::ApplyMetric(c, true, true);
        // The sizes are tested for being present, not for their value, so even an "unset" NaN
        // would count as a change.
        EXPECT_FALSE(change.Height || change.Width || change.BackingHeight || change.Repaint)
            << window;
    }
}

}  // namespace
