/*
 * Pins the stateless parts of the command model: key names, the text shown for a binding, the
 * matching of a key press, the commands behind buttons, and the shortcut catalogue. Each test
 * feeds literal values in and compares what comes out, so no profile is read and the order of
 * tests does not matter. The key names matter beyond display, because the shortcut profile stores
 * bindings under them.
 */
#include "ui/model/commands/AppCommand.h"

#include <gtest/gtest.h>

#include <set>

#include "ui/model/commands/ButtonCommands.h"
#include "ui/model/commands/ShortcutMetadata136.h"

namespace daduz::testing {
namespace {

// Leaves out the Windows keys unless given, so a row can be bound on one platform only.
AppCommand Row(std::string id, KeyList mac, KeyList win = {}, bool plain = false) {
    AppCommand c;
    c.Id = std::move(id);
    c.Mac = std::move(mac);
    c.Win = std::move(win);
    c.Plain = plain;
    return c;
}

TEST(CommandKeyTest, NamesRoundTripCaseSensitively) {
    for (Key key : {Key::S, Key::D1, Key::OemComma, Key::Back, Key::F5, Key::Space})
        EXPECT_EQ(KeyFromName(KeyName(key)), key);
    // Names must match exactly: another case, a trailing blank, an empty text and a bare number
    // are all refused. A looser reader would accept profile entries that the writer would spell
    // differently.
    for (const char* bad : {"s", "OemComma ", "oemcomma", "Key", "", "83"})
        EXPECT_FALSE(KeyFromName(bad)) << bad;
}

TEST(CommandDisplayTest, BothFormsWithTheSpecialCases) {
    // The reference id can change the text. With "zoomIn", Shift+Meta+OemPlus reads "⌘ + +" in the
    // Mac form, dropping Shift, while the same key with Ctrl keeps it. Of two bindings only the
    // first is shown: {Back, Delete} gives "Delete" or "Backspace". No binding gives an empty
    // text.
    struct Case {
        KeyList keys;
        std::string reference;
        const char* mac;
        const char* other;
    } cases[] = {
        {{{Key::S, kShift | kMeta}}, "", "Shift + ⌘ + S", "⌘Shift+S"},
        {{{Key::S, kShift | kControl}}, "", "Shift + Ctrl + S", "Ctrl+Shift+S"},
        {{{Key::OemPlus, kShift | kMeta}}, "zoomIn", "⌘ + +", "⌘Shift+="},
        {{{Key::OemPlus, kShift | kControl}}, "zoomIn", "Shift + Ctrl + +", "Ctrl+Shift+="},
        {{{Key::OemPlus, kControl}}, "", "Ctrl + +", "Ctrl++"},
        {{{Key::D2, kMeta}}, "", "⌘2", "⌘2"},
        {{{Key::OemComma, kMeta}}, "", "⌘,", "⌘,"},
        {{{Key::OemMinus, kControl}}, "", "Ctrl + -", "Ctrl+\u2212"},
        {{{Key::T, kAlt | kControl}}, "", "Opt + Ctrl + T", "Ctrl+Alt+T"},
        {{{Key::Back, 0}, {Key::Delete, 0}}, "", "Delete", "Backspace"},
        {{{Key::Escape, 0}}, "", "Esc", "Esc"},
        {{{Key::Left, kShift}}, "", "Shift + ←", "Shift+←"},
        {{{Key::Up, 0}}, "", "↑", "↑"},
        {{{Key::D3, kControl}}, "", "Ctrl + D3", "Ctrl+3"},
        {{{Key::OemOpenBrackets, kControl}}, "", "Ctrl + [", "Ctrl+["},
        {{{Key::OemQuotes, kControl}}, "", "Ctrl + '", "Ctrl+'"},
        {{{Key::OemComma, kControl}}, "", "Ctrl + ,", "Ctrl+,"},
        {{{Key::OemPeriod, kControl}}, "", "Ctrl + OemPeriod", "Ctrl+."},
        {{{Key::Return, kControl}}, "", "Ctrl + Return", "Ctrl+Enter"},
        {{{Key::NumPad4, 0}}, "", "NumPad4", "Num 4"},
        {{{Key::Add, kControl}}, "", "Ctrl + +", "Ctrl+Num +"},
        {{}, "", "", ""},
    };
    for (const Case& c : cases) {
        // Both columns get the same keys, so any difference between the two texts comes from the
        // platform flag alone.
        AppCommand command = Row("x", c.keys, c.keys);
        command.ReferenceID = c.reference;
        EXPECT_EQ(AppCommand::Display(command, true), c.mac);
        EXPECT_EQ(AppCommand::Display(command, false), c.other);
    }
}

TEST(CommandMatchTest, EqualModifiersAndPhysicalKeys) {
    // The arguments of Matches are the key the layout produced, the physical key, the modifiers
    // held and the Mac flag. This row has Windows keys only, so the same press with the Mac flag
    // set finds no binding.
    const AppCommand save = Row("save", {}, {{Key::S, kControl | kShift}});
    EXPECT_TRUE(AppCommand::Matches(save, Key::S, Key::S, kControl | kShift, false));
    EXPECT_FALSE(AppCommand::Matches(save, Key::S, Key::S, kControl, false));
    // Modifiers are compared for equality. Were an extra Alt let through, Ctrl+Shift+Alt+S would
    // also trigger this command.
    EXPECT_FALSE(AppCommand::Matches(save, Key::S, Key::S, kControl | kShift | kAlt, false));
    EXPECT_FALSE(AppCommand::Matches(save, Key::S, Key::S, kControl | kShift, true));
    // A letter matches by its position whatever the layout made of the key.
    EXPECT_TRUE(AppCommand::Matches(save, Key::None, Key::S, kControl | kShift, false));
    // The layout says S but the key pressed sits at D, so a letter binding does not match.
    EXPECT_FALSE(AppCommand::Matches(save, Key::S, Key::D, kControl | kShift, false));

    // Layout-dependent punctuation by position, the other keys by what they typed.
    const AppCommand bracket = Row("b", {}, {{Key::OemOpenBrackets, kControl}});
    EXPECT_TRUE(AppCommand::Matches(bracket, Key::None, Key::OemOpenBrackets, kControl, false));
    const AppCommand comma = Row("c", {}, {{Key::OemComma, kControl}});
    // The comma is matched by what was typed, even though it came from the key at B; the next line
    // shows that the comma position alone is not enough.
    EXPECT_TRUE(AppCommand::Matches(comma, Key::OemComma, Key::B, kControl, false));
    EXPECT_FALSE(AppCommand::Matches(comma, Key::OemPeriod, Key::OemComma, kControl, false));

    // Plain commands take the physical key for every binding.
    const AppCommand nudge = Row("nudge", {}, {{Key::D1, 0}}, true);
    EXPECT_TRUE(AppCommand::Matches(nudge, Key::None, Key::D1, 0, false));
    // For a plain row the typed key counts for nothing, so D1 without its physical key is no
    // match.
    EXPECT_FALSE(AppCommand::Matches(nudge, Key::D1, Key::None, 0, false));

    // These four keys carry letters on some layouts, such as the Russian one, so matching them by
    // typed key would lose the binding there.
    for (Key k : {Key::OemSemicolon, Key::OemOpenBrackets, Key::OemCloseBrackets, Key::OemQuotes})
        EXPECT_TRUE(AppCommand::PhysicalPunctuation(k));
    EXPECT_FALSE(AppCommand::PhysicalPunctuation(Key::OemComma));
}

TEST(ButtonCommandsTest, ClicksAndTips) {
    // A null pointer stands for "no command". Click and tip are looked up separately and may
    // differ: "editor.toolbar.left" runs "left", but its tip belongs to "panel.left". A prefix
    // with no name after it, such as "editor.toolbar.", gives neither.
    struct Case {
        const char* id;
        const char* click;
        const char* tip;
    } cases[] = {
        {"editor.tab.close", "close", nullptr},
        {"home.actions.new", "new-manual", nullptr},
        {"home.actions.open", "open", nullptr},
        {"home.actions.templates", "choose-format", nullptr},
        {"editor.toolbar.new", "wizard", nullptr},
        {"editor.toolbar.zoomIn", "zoom-in", nullptr},
        {"editor.toolbar.settings", "preferences", nullptr},
        {"editor.toolbar.undo", "undo", nullptr},
        {"editor.toolbar.left", "left", "panel.left"},
        {"editor.toolbar.print-express", "print-express", "express"},
        {"editor.tools.align3", "align3", nullptr},
        {"editor.tools.alignDistributeX", "alignDistributeX", "distribute.x"},
        {"editor.tools.symbols", "symbols", nullptr},
        {"editor.tools.text", "tool.text", nullptr},
        {"editor.toolbar.", nullptr, nullptr},
        {"home.other", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const auto click = ButtonCommands::ButtonCommand(c.id);
        const auto tip = ButtonCommands::TipCommand(c.id);
        // "-" replaces an absent result on both sides, so a missing command and a present one can
        // be compared as strings.
        EXPECT_EQ(click.value_or("-"), c.click ? c.click : "-") << c.id;
        EXPECT_EQ(tip.value_or("-"), c.tip ? c.tip : "-") << c.id;
    }
    // The settings button has a click command, "preferences", and still counts as running its own
    // action; the two answers do not exclude each other.
    EXPECT_TRUE(ButtonCommands::RunsOwnAction("editor.toolbar.settings"));
}

TEST(ShortcutCatalogueTest, RowsAndApply) {
    const auto& rows = ShortcutMetadata136::Rows();
    ASSERT_EQ(rows.size(), 85u);
    std::set<std::string_view> references, commands;
    const auto& sections = ShortcutMetadata136::Sections();
    for (const auto& row : rows) {
        EXPECT_TRUE(references.insert(row.ReferenceID).second) << row.ReferenceID;
        EXPECT_TRUE(commands.insert(row.CommandId).second) << row.CommandId;
        // Every row must use a section from Sections(), otherwise it would belong to none of the
        // listed groups.
        EXPECT_NE(std::find(sections.begin(), sections.end(), row.Section), sections.end());
    }
    EXPECT_EQ(rows[5].ReferenceID, "saveAs");
    EXPECT_EQ(rows[84].CommandId, "appearance");
    EXPECT_EQ(ShortcutMetadata136::Position("delete"), 25u);
    // An unknown id gets the number of rows, one past the last valid position 84, so it sorts
    // after all the catalogue rows.
    EXPECT_EQ(ShortcutMetadata136::Position("nothing"), 85u);

    AppCommand quit = Row("quit", {}, {{Key::Q, kControl}});
    quit.Title = "Выход";
    quit.Group = "system";
    AppCommand outside = Row("notices", {});
    outside.Title = "Лицензии";
    // Apply overwrites title, category and reference id from the catalogue and leaves group and
    // keys alone. A row with no entry passes through unchanged, and the order of the input is
    // kept.
    const auto applied = ShortcutMetadata136::Apply({quit, outside});
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_EQ(applied[0].Title, "Завершить Daduz Dorvane");
    EXPECT_EQ(applied[0].Category, "Daduz Dorvane");
    EXPECT_EQ(applied[0].ReferenceID, "quit");
    EXPECT_EQ(applied[0].Group, "system");
    EXPECT_EQ(applied[0].Win, quit.Win);
    EXPECT_EQ(applied[1].Title, "Лицензии");
    EXPECT_TRUE(applied[1].Category.empty() && applied[1].ReferenceID.empty());
}

}  // namespace
}  // namespace daduz::testing
