/*
 * Checks when editor commands are available, what some of them do to an open label, and how their
 * titles and key hints read. The fixture opens a label in a real editor; Can tests a command
 * against EditorFacts gathered at that moment, and Run applies it to the editor. Selection comes
 * first in each step, because availability follows what is selected. The last test needs no editor
 * and calls the static helpers alone.
 */
#include "authoring/EditorCommands.h"

#include <gtest/gtest.h>

#include "editor/EditorTestSupport.h"

namespace daduz {
namespace {

using test::Element;
using test::Label;

class EditorCommandsTest : public test::StageFixture {
  protected:
    EditorFacts Facts() const {
        return EditorFacts::Of(*editor, editor->CurrentDocument().UndoCount(),
                               editor->CurrentDocument().RedoCount(), false);
    }
    // The facts are gathered anew on each call, so the answer reflects the latest selection or
    // Run. Find returns null for an unknown id, so only existing ids may be passed here and to
    // Run.
    bool Can(const char* id) const { return EditorCommands::Find(id)->Can(Facts()); }
    void Run(const char* id) { EditorCommands::Find(id)->Run(*editor); }
};

TEST_F(EditorCommandsTest, TestsFollowLocksGroupsAndKinds) {
    JsonValue locked = Element("rectangle", 20, 5, 10, 10);
    locked.Set("locked", JsonValue::Bool(true));
    const auto ids = Open(Label(58, 40, {Element("text", 2, 2, 10, 5), locked,
                                         Element("code128", 2, 20, 30, 10)}));
    // One locked element in the selection is enough to block grouping and reordering. Lock and
    // unlock are both offered because the selection holds one of each kind.
    editor->SelectSet({ids[0], ids[1]}, ids[0]);
    for (const char* off : {"group", "front", "back", "ungroup"})
        EXPECT_FALSE(Can(off)) << off;
    for (const char* on : {"lock", "unlock", "visible", "duplicate"})
        EXPECT_TRUE(Can(on)) << on;
    editor->SelectSet({ids[2]}, ids[2]);
    EXPECT_TRUE(Can("bold"));
    EXPECT_FALSE(Can("underline"));
    // Opening the label and changing the selection have left nothing to undo.
    EXPECT_FALSE(Can("undo"));
    editor->SelectSet({ids[0], ids[2]}, ids[0]);
    EXPECT_TRUE(Can("group"));
    Run("group");
    EXPECT_TRUE(Can("ungroup"));
    EXPECT_TRUE(Can("undo"));
    EXPECT_FALSE(Can("redo"));
    Run("undo");
    EXPECT_TRUE(Can("redo"));
}

TEST_F(EditorCommandsTest, SelectAllNeedsElementsOutsidePrintMode) {
    Open(Label(58, 40));
    EXPECT_FALSE(Can("all"));
    EditorFacts facts = Facts();
    // The same empty label passes once PrintMode is set, so the element count matters only outside
    // it.
    facts.PrintMode = true;
    EXPECT_TRUE(EditorCommands::Find("all")->Can(facts));
    EXPECT_FALSE(EditorCommands::Find("all")->Can(EditorFacts{}));
}

TEST_F(EditorCommandsTest, TwoLeftTurnsFromThirtyDegrees) {
    JsonValue e = Element("rectangle", 5, 5, 10, 10);
    e.Set("rotation", JsonValue::Number(30));
    const auto ids = Open(Label(58, 40, {e}));
    editor->Select(ids[0]);
    Run("left90");
    Run("left90");
    // 30 - 90 = -60, then -60 - 90 = -150; the angle stays negative and is not turned into 210.
    EXPECT_EQ(At(0).Find("rotation")->ToDouble(), std::optional<double>(-150));
}

TEST(EditorCommandTitles, KeyHintsAndObjectContext) {
    EXPECT_EQ(EditorCommands::Title(*EditorCommands::Find("left90"), true),
              "Повернуть на −90° (⌘Shift+←)");
    EXPECT_EQ(EditorCommands::Title(*EditorCommands::Find("undo"), true), "Отменить (⌘Z)");
    EXPECT_EQ(EditorCommands::Title(*EditorCommands::Find("right90"), false),
              "Повернуть на +90° (Ctrl+Shift+→)");
    EXPECT_EQ(EditorCommands::Find("no-such"), nullptr);
    EXPECT_FALSE(EditorCommands::ObjectContext(false, false, false, {}));
    // With only the first flag set the ids decide: a property field does not count, a layer row
    // does, even after an empty id. The second flag is enough without ids.
    EXPECT_FALSE(EditorCommands::ObjectContext(true, false, false, {"editor.property.x"}));
    EXPECT_TRUE(EditorCommands::ObjectContext(true, false, false, {"", "editor.layers.row.3"}));
    EXPECT_TRUE(EditorCommands::ObjectContext(true, true, false, {}));
    const auto step = [](const char* id) { return EditorCommands::NudgeStep(id); };
    // The vertical axis points down, so up is negative. The parentheses around the pair are
    // needed, since the macro would split its arguments at the comma inside the braces.
    EXPECT_EQ(step("nudge.left"), (std::pair{-0.1, 0.0}));
    EXPECT_EQ(step("nudge.up.large"), (std::pair{0.0, -1.0}));
    EXPECT_EQ(step("nudge.down"), (std::pair{0.0, 0.1}));
    EXPECT_EQ(step("pan"), std::nullopt);
}

}  // namespace
}  // namespace daduz
