/*
 * Checks how the side panels, drawers and toolbar share the window's width. Arrange takes the
 * window size and an ArrangeState, returns the layout and writes the dock mode back into the
 * state, so its result depends on earlier calls. Toggle changes that same state and shows its
 * effect at the next Arrange. The remaining tests call the width helpers and FitToolbar directly
 * with numbers at and beyond their limits.
 */
#include "authoring/EditorArrangement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/json/JsonReader.h"

namespace daduz {
namespace {

using W = EditorArrangement::Window;

TEST(EditorArrangementTest, DocksDrawersAndToolColumnFollowTheWindow) {
    struct Case {
        const char* name;
        double width, height;
        int previous;
        bool reset, leftFirst;
        bool leftDocked, rightDocked;
        int mode;
    };
    // Mode 2 docks both sides, 1 docks one and 0 none. Both stay docked down to 1024 but dock anew
    // only from 1064, so a window resized around that edge does not flip back and forth: 1030
    // keeps one side when the previous mode was 1. Height counts too, as 1280 by 500 docks
    // nothing.
    const Case cases[] = {
        {"1280x800 both docked", 1280, 800, 2, true, false, true, true, 2},
        {"900 from mode 2 docks the right only", 900, 800, 2, false, false, false, true, 1},
        {"900 with left first docks the left", 900, 800, 2, false, true, true, false, 1},
        {"700x600 docks none", 700, 600, 2, true, false, false, false, 0},
        {"a docked window keeps both down to 1024", 1024, 800, 2, false, false, true, true, 2},
        {"an undocked one needs 1064", 1030, 800, 1, false, false, false, true, 1},
        {"too low for any dock", 1280, 500, 2, false, false, false, false, 0},
    };
    for (const Case& c : cases) {
        ArrangeState state;
        state.DockMode = c.previous;
        state.DockReset = c.reset;
        state.LeftDockedFirst = c.leftFirst;
        const Arrangement a = EditorArrangement::Arrange(state, W{c.width, c.height});
        EXPECT_EQ(a.DockMode, c.mode) << c.name;
        EXPECT_EQ(a.Left.Docked, c.leftDocked) << c.name;
        EXPECT_EQ(a.Right.Docked, c.rightDocked) << c.name;
        // The reset request is used up by one Arrange; left set, it would drop the previous mode
        // each time.
        EXPECT_FALSE(state.DockReset) << c.name;
        EXPECT_EQ(a.ToolColumn, 48) << c.name;
    }
    ArrangeState state;
    const Arrangement wide = EditorArrangement::Arrange(state, W{1280, 800});
    EXPECT_EQ(wide.Left.Column, 270);
    EXPECT_EQ(wide.Right.Column, 370);
    EXPECT_EQ(wide.Left.Divider, 1);
    // The 271 and 371 are the columns with their dividers of 1, and 48 is the tool column. That
    // leaves 590 for the canvas.
    EXPECT_GE(1280 - 271 - 371 - 48, EditorArrangement::kMinCanvas);
}

TEST(EditorArrangementTest, ANarrowWindowShortensPanelsBeforeUndocking) {
    ArrangeState state;
    state.DockReset = false;
    // 1040: 1040 - 271 - 371 - 48 = 350 < 360, so both take the shortest width.
    const Arrangement a = EditorArrangement::Arrange(state, W{1040, 800});
    // The widths below mean little unless both sides are docked, so the test stops here otherwise.
    // With both at 180 the canvas gets 1040 - 181 - 181 - 48 = 630.
    ASSERT_TRUE(a.Left.Docked && a.Right.Docked);
    EXPECT_EQ(a.Left.Column, 180);
    EXPECT_EQ(a.Right.Column, 180);
}

TEST(EditorArrangementTest, TheLeftToggleOpensADrawerWhenNothingDocks) {
    ArrangeState state;
    // The first call settles the dock mode at 0, which is what makes the next Toggle open a drawer
    // instead of changing a docked panel.
    EditorArrangement::Arrange(state, W{700, 600});
    ASSERT_EQ(state.DockMode, 0);
    EditorArrangement::Toggle(state, true, true);
    Arrangement a = EditorArrangement::Arrange(state, W{700, 600});
    EXPECT_TRUE(a.Left.Drawer);
    EXPECT_TRUE(a.Left.Visible);
    EXPECT_EQ(a.Left.DrawerWidth, 320);
    // A drawer lies over the canvas and takes no column, so its width is reported apart from
    // Column.
    EXPECT_EQ(a.Left.Column, 0);
    EXPECT_FALSE(a.Right.Visible);
    // The right toggle replaces the drawer; the same toggle again closes it.
    EditorArrangement::Toggle(state, false, true);
    // OpenDrawer holds 0 for the left side, 1 for the right and -1 for none, so two drawers cannot
    // be open at once.
    EXPECT_EQ(state.OpenDrawer, 1);
    EditorArrangement::Toggle(state, false, true);
    EXPECT_EQ(state.OpenDrawer, -1);
    // A drawer whose side docks again closes.
    state.OpenDrawer = 0;
    a = EditorArrangement::Arrange(state, W{1280, 800});
    EXPECT_EQ(a.OpenDrawer, -1);
    EXPECT_FALSE(a.Left.Drawer);
}

TEST(EditorArrangementTest, InOneDockModeTheToggleSwapsTheDockedSide) {
    ArrangeState state;
    state.DockMode = 2;
    state.DockReset = false;
    // At 900 only one side fits and the right one wins by default, so asking for the left must
    // push the right one out.
    EditorArrangement::Arrange(state, W{900, 800});
    ASSERT_EQ(state.DockMode, 1);
    EditorArrangement::Toggle(state, true, true);
    const Arrangement a = EditorArrangement::Arrange(state, W{900, 800});
    EXPECT_TRUE(a.Left.Docked);
    EXPECT_FALSE(a.Right.Docked);
    // Before the first arrangement a toggle only turns the side over.
    ArrangeState early;
    // The last argument tells whether an arrangement has been made. Without one there is no dock
    // mode to go by, and the side's visible flag is simply inverted.
    EditorArrangement::Toggle(early, true, false);
    EXPECT_FALSE(early.LeftVisible);
}

TEST(EditorArrangementTest, DrawerWidthAndToolColumn) {
    // The drawer leaves 48 of the given width free and is held between 1 and 320: 300 gives 252,
    // while 20 would give -28 and becomes 1.
    EXPECT_EQ(EditorArrangement::DrawerWidth(368), 320);
    EXPECT_EQ(EditorArrangement::DrawerWidth(300), 252);
    EXPECT_EQ(EditorArrangement::DrawerWidth(20), 1);
    // Compared with the 48 on the next line, turning the first flag on adds 20, turning the second
    // off takes 8 away and turning the third off adds 8.
    EXPECT_EQ(EditorArrangement::ToolColumnWidth(true, true, true), 68);
    EXPECT_EQ(EditorArrangement::ToolColumnWidth(false, true, true), 48);
    EXPECT_EQ(EditorArrangement::ToolColumnWidth(false, true, false), 56);
    EXPECT_EQ(EditorArrangement::ToolColumnWidth(false, false, true), 40);
}

TEST(EditorArrangementTest, HandlesAndStoredCompactWidthsAreClamped) {
    struct Case {
        bool left, compact;
        double wanted, stored;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Full panels are held between 180 and 370, the compact left one between 200 and 300 and the
    // compact right one between 240 and 320. NaN becomes the lower limit; a plain clamp would let
    // it through, because comparisons with NaN are false.
    const Case cases[] = {
        {false, false, 500, 370}, {false, false, 100, 180}, {true, false, 250.5, 250.5},
        {true, false, -5, 180},   {true, false, nan, 180},  {true, true, 150, 200},
        {false, true, 1e308, 320},
    };
    for (const Case& c : cases) {
        PanelWidths widths;
        EditorArrangement::Wanted(widths, c.left, c.wanted, c.compact);
        const double got = c.compact ? (c.left ? widths.CompactLeft : widths.CompactRight)
                                     : (c.left ? widths.Left : widths.Right);
        EXPECT_EQ(got, c.stored) << c.wanted;
    }
    struct Stored {
        const char* json;
        double left, right;
    };
    // Values from the file pass the same limits as dragged ones. A missing key keeps the default,
    // 220 on the left and 280 on the right, even when the other key is present.
    const Stored stored[] = {
        {R"({"compactLeft":150})", 200, 280},
        {R"({"compactLeft":350,"compactRight":100})", 300, 240},
        {R"({})", 220, 280},
    };
    for (const Stored& s : stored) {
        PanelWidths widths;
        const JsonValue layout = JsonReader::Parse(s.json);
        EditorArrangement::CompactFromLayout(widths, &layout);
        EXPECT_EQ(widths.CompactLeft, s.left) << s.json;
        EXPECT_EQ(widths.CompactRight, s.right) << s.json;
    }
}

TEST(EditorArrangementTest, ToolbarOverflowAndSeparators) {
    // Three buttons, a separator, then ten buttons.
    std::vector<bool> children = {true, true, true, false};
    for (int i = 0; i < 10; ++i)
        children.push_back(true);
    const ToolbarFit wide = EditorArrangement::FitToolbar(children, W{1280, 800}, -1, false, -1);
    EXPECT_TRUE(wide.Shown[3]);
    EXPECT_FALSE(wide.Overflow);
    const ToolbarFit narrow = EditorArrangement::FitToolbar(children, W{900, 800}, -1, false, -1);
    EXPECT_FALSE(narrow.Shown[3]) << "separators hide below 1000";
    // 900 - 12 - 266 = 622 room: 36 per button after the first step.
    const ToolbarFit small = EditorArrangement::FitToolbar(children, W{400, 600}, -1, false, -1);
    EXPECT_TRUE(small.Shown[0] && small.Shown[1] && small.Shown[2]) << "the first three stay";
    EXPECT_FALSE(small.Shown[4]);
    EXPECT_TRUE(small.Overflow);
    // Once one button does not fit, the ones after it are hidden as well, so the overflow holds an
    // unbroken tail of the toolbar.
    for (size_t i = 4; i < small.Shown.size(); ++i)
        EXPECT_FALSE(small.Shown[i]);
    const ToolbarFit compact =
        EditorArrangement::FitToolbar({true}, W{1280, 800, true}, -1, false, -1);
    EXPECT_TRUE(compact.Overflow) << "a compact window always offers the overflow";
    EXPECT_EQ(compact.Spacing, 2);
    EXPECT_EQ(EditorArrangement::OverflowWidth(1280), 320);
    // The overflow keeps a width of at least 200 even in a window of 100.
    EXPECT_EQ(EditorArrangement::OverflowWidth(100), 200);
    EXPECT_EQ(EditorArrangement::OverflowMaxHeight(150), 120);
}

}  // namespace
}  // namespace daduz
