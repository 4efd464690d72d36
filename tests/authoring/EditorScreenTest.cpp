/*
 * Pins the rules that EditorScreen's static helpers apply to the toolbar, status line, folding
 * sections, tool column and first window size. The helpers are fed plain values and their results
 * compared as whole values, so the tests share no state and can run in any order. Tests with many
 * cases keep them in a local table and name the current row through SCOPED_TRACE, which makes a
 * failing row identify itself. The command button test goes furthest: it grows one set of facts
 * step by step and asks for the look of single buttons at each stage.
 */
#include "authoring/EditorScreen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace daduz {
namespace {

TEST(EditorScreenTest, ToolbarOrderAndSeparators) {
    std::vector<std::string> ids;
    std::vector<std::string> documentKeys;
    for (const ToolbarItem& item : EditorScreen::ToolGroup()) {
        ids.push_back(item.Id);
        // An item may carry no button, so Button has to be tested before it is dereferenced.
        if (item.Button && item.Button->Document)
            documentKeys.push_back(item.Button->Key);
    }
    // The number in a separator's id is its zero-based place in the whole list: four buttons stand
    // before separator4, and separator17 is the eighteenth item. Adding or removing an item
    // therefore renames the separators after it, and this list must follow.
    const std::vector<std::string> expected = {
        "editor.toolbar.new",           "editor.toolbar.open",
        "editor.toolbar.save",          "editor.toolbar.export",
        "editor.toolbar.separator4",    "editor.toolbar.ready-templates",
        "editor.toolbar.prepare",       "editor.toolbar.print-window",
        "editor.toolbar.print-express", "editor.toolbar.separator9",
        "editor.toolbar.guides",        "editor.toolbar.rulers",
        "editor.toolbar.grid",          "editor.toolbar.separator13",
        "editor.toolbar.zoomOut",       "editor.toolbar.zoomIn",
        "editor.toolbar.fit",           "editor.toolbar.separator17",
        "editor.toolbar.left",          "editor.toolbar.right",
    };
    EXPECT_EQ(ids, expected);
    // Collected during the same walk, so these keys must also stand in toolbar order. New, open,
    // the guide, ruler and grid toggles and the two panel buttons are not marked as document
    // buttons.
    const std::vector<std::string> document = {
        "save", "export", "prepare", "print-window", "print-express", "zoomOut", "zoomIn", "fit"};
    EXPECT_EQ(documentKeys, document);
    EXPECT_EQ(EditorScreen::SettingsButton().Key, "settings");
    EXPECT_EQ(EditorScreen::SettingsButton().Caption, "Настройки");
    for (const ToolbarItem& item : EditorScreen::ToolGroup())
        EXPECT_FALSE(item.Button && item.Button->Key == "theme");
}

TEST(EditorScreenTest, TheErrorTextDecidesTheStatusLine) {
    EXPECT_EQ(EditorScreen::StatusLine(""), (StatusLineState{false, false, true}));
    EXPECT_EQ(EditorScreen::StatusLine("Не удалось сохранить"),
              (StatusLineState{true, true, false}));
    // A single space counts as an error text just like a full sentence: the text is not trimmed
    // before it is judged.
    EXPECT_EQ(EditorScreen::StatusLine(" "), (StatusLineState{true, true, false}));
}

TEST(EditorScreenTest, TitleCaption) {
    EXPECT_EQ(EditorScreen::TitleCaption(""), "Daduz Dorvane");
    EXPECT_EQ(EditorScreen::TitleCaption("метка.qx — Daduz Dorvane"), "метка.qx — Daduz Dorvane");
}

TEST(EditorScreenTest, FoldingOpensAllWhenNoneIsOpenElseClosesAll) {
    // The key's prefix decides the group. Keys starting with "left." belong to the left panel,
    // "nested." keys to neither fold, and the rest to the inspector. Fold returns just the group
    // its second argument picks: both left sections are closed, so both open; "label" is open, so
    // the inspector's two close.
    const std::map<std::string, bool> open = {
        {"left.sheet", false}, {"left.layers", false}, {"label", true},
        {"transform", false},  {"nested.qr", true},
    };
    EXPECT_EQ(EditorScreen::Fold(open, true),
              (std::map<std::string, bool>{{"left.layers", true}, {"left.sheet", true}}));
    EXPECT_EQ(EditorScreen::Fold(open, false),
              (std::map<std::string, bool>{{"label", false}, {"transform", false}}));
    EXPECT_EQ(EditorScreen::ExpandLabel(open), "Свернуть всё");
    // A nested section open alone does not count for the inspector.
    EXPECT_EQ(
        EditorScreen::ExpandLabel({{"label", false}, {"nested.qr", true}, {"left.sheet", true}}),
        "Раскрыть всё");
    EXPECT_TRUE(EditorScreen::Fold({}, true).empty());
}

TEST(EditorScreenTest, ToolColumnWheel) {
    // The rows pin offset - delta * 40, clamped to 0 and extent - viewport. For example 480 + 3 *
    // 40 = 600 is cut to 800 - 300 = 500. Content that fits gives nullopt, as does a NaN extent,
    // which a plain "extent <= viewport" test would let through because comparisons with NaN are
    // false. A NaN delta leaves the offset where it was.
    const struct {
        const char* name;
        double offset, delta, extent, viewport;
        std::optional<double> result;
    } cases[] = {
        {"fits", 0, -1, 300, 300, std::nullopt},
        {"shorter than the view", 0, -1, 200, 300, std::nullopt},
        {"one step down", 0, -1, 800, 300, 40},
        {"one step up", 100, 1, 800, 300, 60},
        {"past the top", 20, 1, 800, 300, 0},
        {"past the bottom", 480, -3, 800, 300, 500},
        {"fractional delta", 0, -0.5, 800, 300, 20},
        {"NaN delta", 100, std::nan(""), 800, 300, 100},
        {"NaN extent", 100, -1, std::nan(""), 300, std::nullopt},
        {"huge delta", 100, -1e308, 800, 300, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EditorScreen::WheelOffset(c.offset, c.delta, c.extent, c.viewport), c.result);
    }
}

TEST(EditorScreenTest, FirstSizeIsTheLogicalWorkingArea) {
    using Size = EditorScreen::Size;
    // 2560 × 1440 pixels at scaling 2 is a 1280 × 720 logical area, and opens 1280 × 720.
    EXPECT_EQ(EditorScreen::InitialSize(1280, 720), (Size{1280, 720}));
    EXPECT_EQ(EditorScreen::InitialSize(1600, 1000), (Size{1600, 1000}));
    // One side that is zero or negative is enough to give no size at all, however good the other
    // side is.
    EXPECT_EQ(EditorScreen::InitialSize(0, 1000), std::nullopt);
    EXPECT_EQ(EditorScreen::InitialSize(1600, -1), std::nullopt);
}

TEST(EditorScreenTest, ToolButtonRules) {
    EXPECT_EQ(EditorScreen::ToolFamily("select"), "iconToggle");
    EXPECT_EQ(EditorScreen::ToolFamily("rotate"), "iconToggle");
    EXPECT_EQ(EditorScreen::ToolFamily("text"), "icon");
    EXPECT_EQ(EditorScreen::UnbuiltTip("Таблица"), "Таблица — В разработке");
}

// The tool column after a refresh: nothing works without a label, the distributing buttons
// want three units, the other alignments the selection's bounds, and one tool is marked.
TEST(EditorScreenTest, CommandButtonsFollowTheLabelTheSelectionAndTheTool) {
    // Each later set of facts is copied from an earlier one and changes only what is named, so
    // "armed" still has an open label, three units and bounds. Changing an early set shifts the
    // rows that use its copies.
    CommandButtonFacts none;
    CommandButtonFacts empty;
    empty.DocumentOpen = true;
    CommandButtonFacts two = empty;
    two.Participants = 2;
    two.HasUnion = true;
    CommandButtonFacts three = two;
    three.Participants = 3;
    CommandButtonFacts armed = three;
    armed.Armed = "rectangle";
    armed.Rotating = true;  // the armed tool wins over the rotate mode
    CommandButtonFacts rotating = empty;
    rotating.Rotating = true;
    const struct {
        const char* name;
        const char* key;
        CommandButtonFacts facts;
        // ButtonLook holds "enabled" first and "marked" second. The two are independent: without a
        // label the select tool is marked yet disabled. Nullopt means that this rule does not
        // decide the button's look.
        std::optional<ButtonLook> look;
    } cases[] = {
        {"panel toggles follow the panels", "panel.left", three, std::nullopt},
        {"no label: the select tool is marked but off", "select", none, ButtonLook{false, true}},
        {"no label: a tool is off", "text", none, ButtonLook{false, false}},
        {"no label: an alignment is off", "align0", none, ButtonLook{false, false}},
        {"label, nothing selected: select marked", "select", empty, ButtonLook{true, true}},
        {"label, nothing selected: symbols", "symbols", empty, ButtonLook{true, false}},
        {"no bounds: alignment off", "align3", empty, ButtonLook{false, false}},
        {"bounds: alignment on", "align7", two, ButtonLook{true, false}},
        {"two units: distribute off", "alignDistributeX", two, ButtonLook{false, false}},
        {"three units: distribute on", "alignDistributeY", three, ButtonLook{true, false}},
        {"armed: its tool is marked", "rectangle", armed, ButtonLook{true, true}},
        {"armed: rotate is not", "rotate", armed, ButtonLook{true, false}},
        {"armed: select is not", "select", armed, ButtonLook{true, false}},
        {"rotating: rotate is marked", "rotate", rotating, ButtonLook{true, true}},
        {"rotating: select is not", "select", rotating, ButtonLook{true, false}},
    };
    // The mark goes to the armed tool first, then to rotate, and to select when neither applies.
    // That order keeps two tools from being marked together when Armed and Rotating are both set.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EditorScreen::CommandButton(c.key, c.facts), c.look);
    }
}

}  // namespace
}  // namespace daduz
