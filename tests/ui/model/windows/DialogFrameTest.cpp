/*
 * Checks the layout arithmetic of dialogs on plain numbers, without opening a window. Compact
 * turns measured captions, a title and a minimum content into a width, button groups and a footer
 * height; Fit takes such a width and footer with a content height and a Placement, and gives the
 * size and, where the dialog has to move, a position. The expected lengths are whole numbers, so
 * doubles are compared exactly. Tables carry a name that is printed on a failure. Some tests
 * change one Placement from case to case, so the order of those lines counts.
 */
#include "ui/model/windows/DialogFrame.h"

#include <gtest/gtest.h>

#include <cmath>

#include <limits>

namespace daduz {
namespace {

// One flag sets both the role and the default mark, so a primary button here has the two together.
// The braces fill DialogAction in member order, with the measured width last.
DialogAction Action(std::string id, std::string caption, double width, bool primary = false) {
    return {std::move(id), std::move(caption), primary ? "primary" : "productDialogSecondary",
            primary, width};
}

// The width is the minimum content plus 40, but at least 360: 400 gives 440, while 300 would give
// 340 and becomes 360. A button in a row takes its measured width plus 2, at least 88, so 150
// gives 152 and 60 gives 88. A left and a right group stand 24 apart, and where they need more
// room the dialog widens: 40 + 202 + 152 + 24 = 418.
TEST(DialogFrameTest, CompactWidthAndFooter) {
    using Ids = std::vector<size_t>;
    struct Case {
        const char* name;
        std::string id;
        std::vector<DialogAction> actions;
        double minimumContent;
        // With nullopt Compact picks the left group itself, for instance the report button. A list
        // names the left buttons by id and rules out stacking, however wide they are.
        std::optional<std::vector<std::string>> left;
        // A title may widen the dialog up to 640 and no further. Buttons are not held by that cap:
        // two of 300 with a given left group ask for 40 + 302 + 302 + 24 = 668 and get it.
        double title;
        double width;
        double footer;
        // These are indexes into actions. A stacked footer leaves both groups empty and lists the
        // last action first. It grows by 36 for each further button: 56 for one row, 92 for two,
        // 128 for three.
        Ids leftGroup, rightGroup, stack;
        // Follows the order of actions, not of the groups: with three actions 102 belongs to index
        // 1, which stands at the left. Stacked buttons share one width, at most the dialog's width
        // minus 40, so a caption of 600 in a dialog of 440 ends at 400.
        std::vector<double> widths;
    } cases[] = {
        {"one narrow action, 400",
         "message",
         {Action("message.close", "Понятно", 60, true)},
         400,
         std::nullopt,
         60,
         440,
         56,
         {},
         {0},
         {},
         {88}},
        {"one narrow action, 300",
         "message",
         {Action("message.close", "Понятно", 60, true)},
         300,
         std::nullopt,
         60,
         360,
         56,
         {},
         {0},
         {},
         {88}},
        {"a long title stops at 640",
         "message",
         {Action("message.close", "OK", 20, true)},
         300,
         std::nullopt,
         900,
         640,
         56,
         {},
         {0},
         {},
         {88}},
        {"a title widens it",
         "message",
         {Action("message.close", "OK", 20, true)},
         300,
         std::nullopt,
         300.2,
         469,
         56,
         {},
         {0},
         {},
         {88}},
        {"report at the left, 24 apart",
         "message",
         {Action("message.report", "Отчёт для поддержки", 150),
          Action("message.close", "Закрыть", 60, true)},
         300,
         std::nullopt,
         40,
         360,
         56,
         {0},
         {1},
         {},
         {152, 88}},
        {"report pushes the width",
         "message",
         {Action("message.report", "Отчёт", 200), Action("message.close", "Закрыть", 150, true)},
         300,
         std::nullopt,
         40,
         40 + 202 + 152 + 24,
         56,
         {0},
         {1},
         {},
         {202, 152}},
        {"recovery-session is 8 apart",
         "recovery-session",
         {Action("recovery-session.report", "Отчёт", 200),
          Action("recovery-session.actions.open", "Открыть", 150, true)},
         300,
         std::nullopt,
         40,
         40 + 202 + 152 + 8,
         56,
         {0},
         {1},
         {},
         {202, 152}},
        {"three actions",
         "style-dirty",
         {Action("style-dirty.actions.cancel", "Отмена", 50),
          Action("style-dirty.actions.discard", "Не сохранять", 100),
          Action("style-dirty.actions.save", "Сохранить", 80, true)},
         400,
         std::nullopt,
         120,
         440,
         56,
         {1},
         {0, 2},
         {},
         {88, 102, 88}},
        {"two wide actions are stacked",
         "choice",
         {Action("choice.actions.cancel", "Отмена", 230),
          Action("choice.actions.go", "Продолжить", 250, true)},
         400,
         std::nullopt,
         60,
         440,
         92,
         {},
         {},
         {1, 0},
         {268, 268}},
        {"stacked widths stop at the width minus 40",
         "choice",
         {Action("choice.actions.cancel", "Отмена", 600), Action("choice.actions.b", "Второй", 100),
          Action("choice.actions.go", "Да", 100, true)},
         400,
         std::nullopt,
         60,
         440,
         128,
         {},
         {},
         {2, 1, 0},
         {400, 400, 400}},
        {"a left group given: never stacked",
         "pick",
         {Action("pick.actions.cancel", "Отмена", 300), Action("pick.actions.a", "Первый", 300)},
         400,
         std::vector<std::string>{"pick.actions.cancel"},
         60,
         40 + 302 + 302 + 24,
         56,
         {0},
         {1},
         {},
         {302, 302}},
        {"a broken measurement counts as nothing",
         "message",
         {Action("message.close", "OK", std::numeric_limits<double>::quiet_NaN(), true)},
         std::numeric_limits<double>::infinity(),
         std::nullopt,
         std::numeric_limits<double>::quiet_NaN(),
         360,
         56,
         {},
         {0},
         {},
         {88}},
    };
    for (const Case& c : cases) {
        const auto layout =
            DialogFrame::Compact(c.id, c.actions, c.minimumContent, c.left, c.title);
        EXPECT_EQ(layout.Width, c.width) << c.name;
        EXPECT_EQ(layout.FooterHeight, c.footer) << c.name;
        EXPECT_EQ(layout.Left, c.leftGroup) << c.name;
        EXPECT_EQ(layout.Right, c.rightGroup) << c.name;
        EXPECT_EQ(layout.Stacked, !c.stack.empty()) << c.name;
        EXPECT_EQ(layout.Stack, c.stack) << c.name;
        EXPECT_EQ(layout.Widths, c.widths) << c.name;
    }
}

TEST(DialogFrameTest, CancelPrimaryAndFocus) {
    // Either sign is enough: an id that ends in cancel whatever the caption says, or the exact
    // caption «Отмена» under another id. The caption is compared with its capital letter.
    EXPECT_TRUE(DialogFrame::IsCancel(Action("x.cancel", "Закрыть", 0)));
    EXPECT_TRUE(DialogFrame::IsCancel(Action("x.actions.no", "Отмена", 0)));
    EXPECT_FALSE(DialogFrame::IsCancel(Action("x.actions.no", "отмена", 0)));
    const std::vector<DialogAction> actions{Action("a", "A", 0, true), Action("b", "B", 0),
                                            Action("c", "C", 0, true)};
    // With two primary actions the last one counts, while the focus below goes to the first.
    EXPECT_EQ(DialogFrame::Primary(actions), 2u);
    EXPECT_EQ(DialogFrame::Primary({Action("a", "A", 0)}), std::nullopt);
    EXPECT_EQ(DialogFrame::Compact("d", actions, 400, std::nullopt, 0).Focus, 0u);
    // A focus index that is passed in wins over the default mark, and a true last argument leaves
    // the buttons without focus. A footer with no marked action has no focus either.
    EXPECT_EQ(DialogFrame::Compact("d", actions, 400, std::nullopt, 0, 1).Focus, 1u);
    EXPECT_EQ(DialogFrame::Compact("d", actions, 400, std::nullopt, 0, std::nullopt, true).Focus,
              std::nullopt);
    EXPECT_EQ(DialogFrame::Compact("d", {Action("b", "B", 0)}, 400, std::nullopt, 0).Focus,
              std::nullopt);
    // Each side is capped on its own at 360 × 180, so a window made smaller than that keeps its
    // own size as the minimum.
    EXPECT_EQ(DialogFrame::CreateMinimum(460, 240), (UiSize{360, 180}));
    EXPECT_EQ(DialogFrame::CreateMinimum(300, 100), (UiSize{300, 100}));
}

// The scroll part is limited by the height of the work area minus 160, 30 and the footer: 1040 -
// 160 - 30 - 56 = 794. A taller footer takes its room from the scroll part. Without a screen a
// height of 1000 is assumed.
TEST(DialogFrameTest, FitToTheContentWithinTheWorkArea) {
    const UiScreen screen{{0, 0, 1920, 1040}, 1};
    DialogFrame::Placement placement;
    placement.OwnerScreen = screen;
    struct Case {
        const char* name;
        double content;
        // A text block gets some room beyond its rounded height: 40.2 becomes 45. Content of 3, or
        // a NaN, ends at the floor of 32.
        bool textBlock;
        double footer;
        std::optional<UiScreen> ownerScreen;
        // The floor beats the limit. On a screen 200 high the limit would be 200 - 160 - 30 - 56 =
        // -46, and 32 is still given.
        double scroll;
    } cases[] = {
        {"short text", 40.2, true, 56, screen, 45},
        {"tiny content", 3, false, 56, screen, 32},
        {"taller than the screen", 5000, false, 56, screen, 1040 - 160 - 30 - 56},
        {"stacked footer", 5000, false, 128, screen, 1040 - 160 - 30 - 128},
        {"no room at all", 5000, false, 56, UiScreen{{0, 0, 800, 200}, 1}, 32},
        {"no screen", 5000, false, 56, std::nullopt, 1000 - 160 - 30 - 56},
        {"a broken measurement", std::numeric_limits<double>::quiet_NaN(), false, 56, screen, 32},
    };
    for (const Case& c : cases) {
        placement.OwnerScreen = c.ownerScreen;
        const auto fitted = DialogFrame::Fit(440, c.footer, c.content, c.textBlock, placement);
        EXPECT_EQ(fitted.ScrollHeight, c.scroll) << c.name;
        EXPECT_EQ(fitted.Width, 440) << c.name;
        EXPECT_EQ(fitted.Height, c.scroll + 30 + c.footer + 33) << c.name;
        EXPECT_EQ(fitted.Position, std::nullopt) << c.name;  // not visible
    }
}

TEST(DialogFrameTest, AVisibleDialogBelowTheWorkAreaMovesBack) {
    DialogFrame::Placement placement;
    placement.OwnerScreen = UiScreen{{0, 0, 1920, 1040}, 1};
    placement.DialogScreen = placement.OwnerScreen;
    // Only a visible dialog is given a new position, so this flag has to be set for the cases
    // below to mean anything.
    placement.DialogVisible = true;
    placement.DialogX = 700;
    // 440 × (45 + 30 + 56 + 33) = 164, and 32 more for the frame: 196.
    struct Case {
        const char* name;
        int32_t y;
        bool ownerVisible;
        // Centred over the owner the dialog would stand at 1500 + (800 - 440) / 2 = 1680 and 900 +
        // (600 - 196) / 2 = 1102. Both are outside, so it is pushed back to 1920 - 440 = 1480 and
        // 1040 - 196 = 844. With the owner hidden it is centred in the work area: 740 and 422.
        std::optional<std::pair<int32_t, int32_t>> position;
    } cases[] = {
        {"inside", 100, true, std::nullopt},
        {"touching the bottom", 1040 - 196, true, std::nullopt},
        {"one below", 1040 - 195, true, std::make_pair(1480, 844)},
        {"above the top", -1, true, std::make_pair(1480, 844)},
        {"owner hidden: the work area", 2000, false, std::make_pair(740, 422)},
    };
    placement.OwnerX = 1500;
    placement.OwnerY = 900;
    placement.OwnerSize = {800, 600};
    for (const Case& c : cases) {
        placement.DialogY = c.y;
        placement.OwnerVisible = c.ownerVisible;
        EXPECT_EQ(DialogFrame::Fit(440, 56, 40.2, true, placement).Position, c.position) << c.name;
    }
}

// Under a window manager the title is the frame's and its real extents are known: the
// client holds only scroll and footer, and the whole frame stays inside the work area.
TEST(DialogFrameTest, TheWindowManagersFrameStaysInsideTheWorkArea) {
    DialogFrame::Placement placement;
    placement.OwnerScreen = UiScreen{{0, 0, 1920, 1040}, 1};
    placement.DialogScreen = placement.OwnerScreen;
    placement.DialogVisible = true;
    // Zero takes the 33 of the dialog's own title out of the height, which is why 164 from the
    // test above becomes 131 here.
    placement.TitleHeight = 0;
    placement.FrameWidth = 10;
    placement.FrameHeight = 50;
    // 440 × (45 + 30 + 56) = 131 client, 181 with the frame.
    EXPECT_EQ(DialogFrame::Fit(440, 56, 40.2, true, placement).Height, 131);
    struct Case {
        const char* name;
        int32_t y;
        bool moves;
    } cases[] = {{"frame touching the bottom", 1040 - 181, false},
                 {"frame one below", 1040 - 180, true}};
    for (const Case& c : cases) {
        placement.DialogY = c.y;
        EXPECT_EQ(DialogFrame::Fit(440, 56, 40.2, true, placement).Position.has_value(), c.moves)
            << c.name;
    }
    // Damaged extents count as none.
    placement.FrameHeight = std::nan("");
    // With the broken extent counted as 0 the dialog just touches the bottom. Had the usual 32
    // been put in its place, it would end at 1072 and have to move.
    placement.DialogY = 1040 - 131;
    EXPECT_FALSE(DialogFrame::Fit(440, 56, 40.2, true, placement).Position);
}

TEST(DialogFrameTest, WorkAreaLimit) {
    // The limit is dropped only when both arguments are true.
    EXPECT_TRUE(DialogFrame::WorkAreaApplies(false, true));
    EXPECT_TRUE(DialogFrame::WorkAreaApplies(true, false));
    EXPECT_FALSE(DialogFrame::WorkAreaApplies(true, true));
    EXPECT_EQ(DialogFrame::WorkAreaLimit(std::nullopt, 100, 1e9), std::nullopt);
    const UiScreen screen{{0, 0, 1440, 900}, 2};
    // The pair is the minimum and the maximum height. Both are cut to 900 - 36 = 864, the minimum
    // too, so that it cannot exceed the maximum. The scale of 2 does not halve the result.
    EXPECT_EQ(DialogFrame::WorkAreaLimit(screen, 1000, std::numeric_limits<double>::infinity()),
              (DialogFrame::Heights{864, 864}));
    EXPECT_EQ(DialogFrame::WorkAreaLimit(screen, 200, 600), (DialogFrame::Heights{200, 600}));
    // Here 20 - 36 would be negative, and heights stop at 1.
    EXPECT_EQ(DialogFrame::WorkAreaLimit(UiScreen{{0, 0, 100, 20}, 1}, 200, 600),
              (DialogFrame::Heights{1, 1}));
}

TEST(DialogFrameTest, EscapeClosesUnlessSomethingHoldsIt) {
    // Nothing holds the dialog in this first line; each of the next three sets one argument, and
    // one is enough.
    EXPECT_TRUE(DialogFrame::EscapeCloses(false, 0, false));
    EXPECT_FALSE(DialogFrame::EscapeCloses(true, 0, false));
    EXPECT_FALSE(DialogFrame::EscapeCloses(false, 1, false));
    EXPECT_FALSE(DialogFrame::EscapeCloses(false, 0, true));
}

}  // namespace
}  // namespace daduz
