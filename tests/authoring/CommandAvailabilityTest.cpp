/*
 * Tests the rules that decide whether a command may run, using rows of the real command table and
 * hand-built states. Row looks up a command, while MainWithLabel and Other build the two starting
 * states that the cases then change: the editor with an open label, and some other window. Further
 * tests cover the order in which Escape ends things, the menu and application command lists, and
 * which commands settle typed inspector values first. The last test checks the table itself for
 * unique ids and expected keys.
 */
#include "authoring/CommandAvailability.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ui/model/commands/CommandList.h"

namespace daduz {
namespace {

// Finds a command in a table built once and kept, so the returned reference stays valid. An
// unknown id gives a blank row carrying just that id, which lets cases ask about commands that do
// not exist. That row is shared: the next unknown lookup overwrites it, so use it before asking
// again. Its empty title is how other tests notice an id missing from the table.
const AppCommand& Row(const std::string& id) {
    static const std::vector<AppCommand> rows = CommandList::Define();
    for (const AppCommand& row : rows)
        if (row.Id == id)
            return row;
    // Static so that the reference outlives the call, and reset each time so that nothing remains
    // from the previous lookup.
    static AppCommand unknown;
    unknown = AppCommand();
    unknown.Id = id;
    return unknown;
}

// The most permissive common start: main window, open label, one selected object that can be
// edited, focus on the canvas. A case switches off or adds just what it is about, so the answer
// can be traced to that change.
CommandState MainWithLabel() {
    CommandState s;
    s.Window.Main = true;
    s.Window.Id = "editor";
    s.DocumentOpen = true;
    s.ObjectContext = true;
    s.Selected = 1;
    s.HasEligible = true;
    s.HasUnion = true;
    s.Participants = 1;
    // The answer has three values: true or false is the editor's own verdict, and nullopt means it
    // has no test for the id. The table below relies on this: "group" is allowed, while "lock",
    // which has no test here, is refused.
    s.EditorCan = [](std::string_view id) -> std::optional<bool> {
        if (id == "group" || id == "undo")
            return true;
        return std::nullopt;
    };
    return s;
}

// A window known only by its id, with everything else left at the defaults of CommandState.
CommandState Other(const std::string& id) {
    CommandState s;
    s.Window.Id = id;
    return s;
}

// One question to CommandAvailability::Can. The state is a function, so each case builds its own
// and no change leaks into the next one. The keyboard flag tells a key press from a menu choice,
// which can give different answers for the same state.
struct Case {
    const char* name;
    std::string id;
    std::function<CommandState()> state;
    bool keyboard;
    bool allowed;
};

TEST(CommandAvailabilityTest, FocusSelectionDocumentModeAndWindowDecide) {
    // Many cases come in pairs that differ in one condition. With a focused field, "delete-key" is
    // refused from the keyboard, so that the field handles the key itself, but allowed from the
    // menu. A tool's bare key needs the canvas focus, while its menu row does not. Distributing
    // needs three participants: two are refused. Quitting while busy is allowed from the home
    // window and refused from the main one. The last three ids have no row in the table and must
    // be refused, whatever their length.
    const std::vector<Case> cases = {
        {"copy goes to a focused field", "copy",
         [] { auto s = MainWithLabel(); s.TextField = true; return s; }, true, true},
        {"delete key stays with a focused field", "delete-key",
         [] { auto s = MainWithLabel(); s.TextField = true; return s; }, true, false},
        {"menu delete with a focused field is off", "delete",
         [] { auto s = MainWithLabel(); s.TextField = true; return s; }, false, false},
        {"menu delete-key with a focused field deletes in it", "delete-key",
         [] { auto s = MainWithLabel(); s.TextField = true; return s; }, false, true},
        {"bare tool key in a text field", "tool.text",
         [] { auto s = MainWithLabel(); s.TextField = true; return s; }, true, false},
        {"bare tool key with focus in the inspector", "tool.text",
         [] { auto s = MainWithLabel(); s.ObjectContext = false; return s; }, true, false},
        {"the same tool from the menu", "tool.text",
         [] { auto s = MainWithLabel(); s.ObjectContext = false; return s; }, false, true},
        {"zoom without a document", "zoom-in",
         [] { auto s = MainWithLabel(); s.DocumentOpen = false; return s; }, false, false},
        {"save without a document", "save",
         [] { auto s = MainWithLabel(); s.DocumentOpen = false; return s; }, false, false},
        {"new without a document", "new",
         [] { auto s = MainWithLabel(); s.DocumentOpen = false; return s; }, false, true},
        {"open without a document", "open",
         [] { auto s = MainWithLabel(); s.DocumentOpen = false; return s; }, false, true},
        {"quit from home while busy", "quit",
         [] { auto s = Other("home"); s.Busy = true; return s; }, false, true},
        {"quit from the main window while busy", "quit",
         [] { auto s = MainWithLabel(); s.Busy = true; return s; }, false, false},
        {"find in the main window", "find", [] { return MainWithLabel(); }, true, false},
        {"find in the symbols window", "find", [] { return Other("symbols"); }, true, true},
        {"distribute with two", "distribute.x",
         [] { auto s = MainWithLabel(); s.Participants = 2; return s; }, false, false},
        {"distribute with two groups and one", "distribute.x",
         [] { auto s = MainWithLabel(); s.Participants = 3; return s; }, false, true},
        {"cut of an unlocked guide without selection", "cut",
         [] { auto s = MainWithLabel(); s.Selected = 0; s.GuideSelected = true; return s; },
         false, true},
        {"cut of a locked guide", "cut",
         [] {
             // The case before this one cuts a selected guide with no object selected and is
             // allowed. Here the lock is the only difference, so the lock alone must refuse it.
             auto s = MainWithLabel();
             s.Selected = 0;
             s.GuideSelected = true;
             s.GuidesLocked = true;
             return s;
         },
         false, false},
        {"delete of a locked selection", "delete",
         [] { auto s = MainWithLabel(); s.SelectedLocked = true; return s; }, false, false},
        {"nudge with nothing editable", "nudge.left",
         [] { auto s = MainWithLabel(); s.HasEligible = false; return s; }, true, false},
        {"nudge on the canvas", "nudge.left.large", [] { return MainWithLabel(); }, true, true},
        {"editor command asks its own test", "group", [] { return MainWithLabel(); }, true, true},
        {"editor command without a test", "lock", [] { return MainWithLabel(); }, true, false},
        {"object command while busy", "group",
         [] { auto s = MainWithLabel(); s.Busy = true; return s; }, true, false},
        {"object command in the home window", "group",
         [] { auto s = MainWithLabel(); s.Window.Main = false; s.Window.Id = "home"; return s; },
         false, false},
        {"an invisible window", "theme",
         [] { auto s = MainWithLabel(); s.Window.Visible = false; return s; }, false, false},
        {"a modal child", "new",
         [] { auto s = MainWithLabel(); s.Window.ModalBlocked = true; return s; }, false, false},
        {"a native file panel", "open",
         [] { auto s = MainWithLabel(); s.NativeDialog = true; return s; }, false, false},
        {"an input-method composition", "copy",
         [] {
             // Copy with a focused field is allowed in the first case, so the refusal here comes
             // from the unfinished composition.
             auto s = MainWithLabel();
             s.TextField = true;
             s.Composition = true;
             return s;
         },
         true, false},
        {"a window blocking the id", "new",
         [] {
             // The window is asked about each id, so it can block "new" without blocking its other
             // commands.
             auto s = MainWithLabel();
             s.Window.Blocks = [](std::string_view id) { return id == "new"; };
             return s;
         },
         false, false},
        {"theme anywhere", "theme", [] { return Other("some-tool"); }, true, true},
        {"close while busy in the editor", "close",
         [] { auto s = MainWithLabel(); s.Busy = true; return s; }, true, false},
        {"close while busy in a tool window", "close",
         [] { auto s = Other("data"); s.Busy = true; return s; }, true, true},
        {"notices from the data window", "notices", [] { return Other("data"); }, false, true},
        {"notices from an unknown window", "notices", [] { return Other("x"); }, false, false},
        {"minimize only where placement is kept", "minimize", [] { return Other("x"); }, false,
         false},
        {"minimize in the data window", "minimize", [] { return Other("data"); }, false, true},
        {"rulers from home without a document", "rulers", [] { return Other("home"); }, false,
         false},
        {"preferences from home without a document", "preferences",
         [] { return Other("home"); }, false, true},
        {"integrations without a document", "integrations",
         [] { auto s = MainWithLabel(); s.DocumentOpen = false; return s; }, false, true},
        {"marking codes from home", "honest-codes", [] { return Other("home"); }, false, true},
        {"integrations from the data window", "integrations", [] { return Other("data"); },
         false, false},
        {"marking codes from their own window", "honest-codes",
         [] { return Other("honest-codes"); }, false, false},
        {"marking codes under a modal dialog", "honest-codes",
         [] { auto s = MainWithLabel(); s.Window.ModalBlocked = true; return s; }, false, false},
        {"introduction in the main window", "introduction", [] { return MainWithLabel(); }, false,
         true},
        {"window navigation is the windows' own", "cancel", [] { return MainWithLabel(); }, true,
         false},
        {"tab is the windows' own", "tab", [] { return MainWithLabel(); }, true, false},
        {"object row in a text field", "object.code128",
         [] { auto s = MainWithLabel(); s.TextField = true; return s; }, false, false},
        {"object row on the canvas", "object.code128", [] { return MainWithLabel(); }, false,
         true},
        {"guide delete without a guide", "guide.delete", [] { return MainWithLabel(); }, false,
         false},
        {"guide new while guides are locked", "guide.new",
         [] { auto s = MainWithLabel(); s.GuidesLocked = true; return s; }, false, true},
        {"guide clear while guides are locked", "guide.clear",
         [] {
             // Guides are present so that having none cannot be the reason for the refusal. The
             // lock stops clearing guides but, as the case above shows, not making a new one.
             auto s = MainWithLabel();
             s.HasGuides = true;
             s.GuidesLocked = true;
             return s;
         },
         false, false},
        {"guide rows without a document", "guide.visible",
         [] { auto s = MainWithLabel(); s.DocumentOpen = false; return s; }, false, false},
        {"grid rows with the sheet grid focused", "grid.place",
         [] { auto s = MainWithLabel(); s.SheetGridFocus = true; return s; }, true, true},
        {"print mode over the open label", "print", [] { return MainWithLabel(); }, true, true},
        {"print mode without a label", "print",
         [] { auto s = MainWithLabel(); s.DocumentOpen = false; return s; }, false, false},
        {"the print window of the open label", "express", [] { return MainWithLabel(); }, true,
         true},
        {"unknown id", "no-such-command", [] { return MainWithLabel(); }, false, false},
        {"empty id", "", [] { return MainWithLabel(); }, false, false},
        {"10,000-character id", std::string(10'000, 'a'), [] { return MainWithLabel(); }, true,
         false},
    };
    // Expected, not asserted, so one wrong case does not hide the others; the name tells them
    // apart.
    for (const Case& c : cases)
        EXPECT_EQ(CommandAvailability::Can(Row(c.id), c.state(), c.keyboard), c.allowed)
            << c.name;
}

TEST(CommandAvailabilityTest, ThePendingIdsAreExactlyTheWindowsNotBuiltYet) {
    // The comparison is of whole vectors, so the order counts as well as the ids.
    const std::vector<std::string_view> expected = {
        "printAll",      "exportAll",     "template.new"};
    EXPECT_EQ(CommandAvailability::Pending(), expected);
    CommandState everything = MainWithLabel();
    // The window agrees to anything and the state is the permissive one, which leaves the pending
    // list as the reason to refuse.
    everything.Window.OwnCan = [](std::string_view) { return true; };
    for (std::string_view id : expected) {
        EXPECT_FALSE(CommandAvailability::Can(Row(std::string(id)), everything, false)) << id;
        // An empty title would mean that Row found nothing and made up a blank row, and then the
        // refusal above would prove little.
        EXPECT_FALSE(Row(std::string(id)).Title.empty()) << id << " is a row of the table";
    }
}

TEST(CommandAvailabilityTest, EscapeEndsTheFirstThingGoingOn) {
    struct EscapeCase {
        const char* name;
        EscapeState state;
        EscapeStep step;
        bool handled;
    };
    // Several things are often going on at once, and the case shows which one wins: the picker
    // before print mode, print mode before inline text, inline text before an armed tool, and the
    // armed tool before a draft or a drag. A focused field changes print mode's step from leaving
    // to StopAll. Fields not named in a state keep their defaults.
    const std::vector<EscapeCase> cases = {
        {"picker first",
         {.Picker = true, .Main = true, .PrintMode = true},
         EscapeStep::EndPicker,
         true},
        {"a plain tool window", {.Ongoing = true}, EscapeStep::NotHandled, false},
        {"the sheet window", {.Sheet = true}, EscapeStep::SheetWindow, false},
        {"print mode",
         {.Main = true, .PrintMode = true, .Inline = true},
         EscapeStep::LeavePrintMode,
         true},
        {"print mode with a focused field",
         {.Main = true, .PrintMode = true, .TextField = true},
         EscapeStep::StopAll,
         false},
        {"inline text",
         {.Main = true, .Inline = true, .CreationArmed = true},
         EscapeStep::EscapeInline,
         true},
        {"armed tool before a draft and a drag",
         {.Main = true, .CreationArmed = true, .Draft = true, .Ongoing = true},
         EscapeStep::Disarm,
         true},
        {"inspector draft", {.Main = true, .Draft = true}, EscapeStep::DiscardDraft, true},
        {"a drag, a selected guide or the rotate tool",
         {.Main = true, .Ongoing = true},
         EscapeStep::StopAll,
         true},
        {"nothing going on", {.Main = true}, EscapeStep::StopAll, false},
    };
    for (const EscapeCase& c : cases) {
        const EscapeStep step = CommandAvailability::Escape(c.state);
        EXPECT_EQ(step, c.step) << c.name;
        // The step alone does not tell whether Escape was used up, so the state is passed again:
        // StopAll counts as handled while something is ongoing, and not when nothing is. The sheet
        // window's step is reported as not handled.
        EXPECT_EQ(CommandAvailability::EscapeHandled(step, c.state), c.handled) << c.name;
    }
}

TEST(CommandAvailabilityTest, MenuRowsHiddenAndApplicationCommands) {
    for (std::string_view id : {"printAll", "preview", "test-print"})
        EXPECT_TRUE(CommandAvailability::MenuHidden(id)) << id;
    EXPECT_FALSE(CommandAvailability::MenuHidden("print"));
    EXPECT_TRUE(CommandAvailability::ApplicationCommand("diagnostics"));
    EXPECT_FALSE(CommandAvailability::ApplicationCommand("save"));
    CommandWindow data;
    data.Id = "data";
    // The same object is given another id below, so the id is what makes the two answers differ.
    EXPECT_TRUE(CommandAvailability::ApplicationCommandWindow(data));
    data.Id = "symbols";
    EXPECT_FALSE(CommandAvailability::ApplicationCommandWindow(data));
    // In a window with an unknown id, full screen is still allowed while preferences are not.
    EXPECT_TRUE(CommandAvailability::CompleteCan("fullscreen", Other("x")));
    EXPECT_FALSE(CommandAvailability::CompleteCan("preferences", Other("x")));
}

// Which commands ask about typed inspector values before they run: the rows of the real
// table, in the main window and in another.
TEST(CommandAvailabilityTest, ObjectCommandsAndOpeningRowsSettleTypedValuesFirst) {
    // The window matters as much as the command: "open" and "home" settle typed values in the main
    // window but not elsewhere, and even "delete" does not settle them outside it. Saving,
    // exporting, printing, zooming and closing go ahead without settling in the main window too.
    const struct {
        const char* id;
        bool main;
        bool settles;
    } cases[] = {
        {"delete", true, true},          {"delete-key", true, true},
        {"cut", true, true},             {"paste", true, true},
        {"undo", true, true},            {"all", true, true},
        {"tool.rectangle", true, true},  {"align3", true, true},
        {"distribute.x", true, true},    {"nudge.left.large", true, true},
        {"pan", true, true},             {"new", true, true},
        {"open", true, true},            {"home", true, true},
        {"symbols", true, true},         {"new-manual", true, true},
        {"choose-format", true, true},   {"save", true, false},
        {"saveas", true, false},         {"export", true, false},
        {"barcode-export", true, false}, {"print", true, false},
        {"zoom-in", true, false},        {"fit", true, false},
        {"close", true, false},          {"quit", true, false},
        {"theme", true, false},          {"rulers", true, false},
        {"object.rectangle", true, false}, {"guide.delete", true, false},
        {"image-import", true, false},   {"history", true, false},
        // From another window the application commands go on at once.
        {"open", false, false},          {"home", false, false},
        {"delete", false, false},
    };
    for (const auto& c : cases) {
        // Some ids appear twice, once for each kind of window, so the trace names both.
        SCOPED_TRACE(std::string(c.id) + (c.main ? " in the main window" : " elsewhere"));
        // A misspelt id would get Row's blank row and could pass as a command that does not
        // settle; the title check rules that out.
        ASSERT_FALSE(Row(c.id).Title.empty()) << "not in the table";
        EXPECT_EQ(CommandAvailability::SettlesDraft(Row(c.id), c.main), c.settles);
    }
}

TEST(CommandTableTest, IdsAreUniqueAndKeysFollowTheRules) {
    const std::vector<AppCommand> rows = CommandList::Define();
    std::set<std::string> ids;
    // insert reports false in second when the id is already in the set, so the message names the
    // repeated row.
    for (const AppCommand& row : rows)
        EXPECT_TRUE(ids.insert(row.Id).second) << "repeated " << row.Id;
    // The return type is spelled out because a plain lambda would return a copy of the row instead
    // of the reference.
    const auto find = [&](const std::string& id) -> const AppCommand& { return Row(id); };
    EXPECT_EQ(find("zoom-in").Win.size(), 2u);
    EXPECT_EQ(find("zoom-out").Win.size(), 2u);
    // Redo has two keys on Windows and one on the Mac, which is why the rule for edit rows below
    // leaves it out.
    EXPECT_EQ(find("redo").Win.size(), 2u);
    EXPECT_EQ(find("redo").Mac.size(), 1u);
    EXPECT_TRUE(find("theme-previous").Win.empty());
    EXPECT_EQ(ids.count("tool.symbols"), 0u);
    // Every edit row with keys has one Ctrl key here.
    for (const AppCommand& row : rows)
        if (row.Group == "edit" && !row.Win.empty() && row.Id != "redo") {
            // Looked at only for rows that have keys, so Win[0] exists whenever the next line
            // reads it.
            EXPECT_EQ(row.Win.size(), 1u) << row.Id;
            // Tests the Control bit alone, so a key that adds other modifiers still passes.
            EXPECT_TRUE(row.Win[0].modifiers & kControl) << row.Id;
        }
    // Collected in table order, so the comparison fixes the sequence of the nudge rows as well:
    // each direction is followed directly by its large step.
    std::vector<std::string> nudges;
    for (const AppCommand& row : rows)
        if (row.Id.rfind("nudge.", 0) == 0)
            nudges.push_back(row.Id);
    EXPECT_EQ(nudges, (std::vector<std::string>{"nudge.left", "nudge.left.large", "nudge.right",
                                                 "nudge.right.large", "nudge.up", "nudge.up.large",
                                                 "nudge.down", "nudge.down.large"}));
}

}  // namespace
}  // namespace daduz
