/*
 * Pins the built-in command table and the rules of the shortcut browser that lists, searches and
 * edits it. The table test reads CommandList::Define() directly, while the fixture tests put the
 * same rows into a CommandSet backed by a shortcuts.json in the test profile. Listed() takes the
 * browsable rows from that set and Matches() narrows them by a query. Note() and CanAccept() then
 * judge a recorded key against the keys the set holds at that moment. The last test needs neither
 * set nor profile, because section choice and keyboard movement depend on their arguments alone.
 */
#include "ui/model/commands/CommandList.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "ui/model/commands/CommandSet.h"
#include "ui/model/commands/ShortcutMetadata136.h"
#include "ui/model/ProfileFixture.h"
#include "ui/model/commands/ShortcutBrowser.h"

namespace daduz::testing {
namespace {

// Returns a reference into rows, so the vector must outlive the result. An unknown id throws,
// which fails the test with the id in the message instead of comparing against a made-up row.
const AppCommand& Find(const std::vector<AppCommand>& rows, std::string_view id) {
    for (const AppCommand& row : rows)
        if (row.Id == id)
            return row;
    throw std::runtime_error("no row " + std::string(id));
}

TEST(CommandListTest, TheTableHoldsEveryRowOnceWithItsKeys) {
    const std::vector<AppCommand> rows = CommandList::Define();
    std::set<std::string> ids;
    // insert().second is false for an id already in the set, so a repeated row is reported by
    // name. The total below could not show that, since one repeated and one lost row would still
    // add up to 180.
    for (const AppCommand& row : rows)
        EXPECT_TRUE(ids.insert(row.Id).second) << "repeated " << row.Id;
    // 10 file, 17 editor, 4 clipboard, 7 view, theme-previous, 9 tools and symbols, 8
    // alignments, 2 distributions, 8 nudges, pan, 5 help, delete-key, 47 complete, 55 menu
    // rows and 4 window keys.
    EXPECT_EQ(rows.size(), 10u + 17 + 4 + 7 + 1 + 10 + 8 + 2 + 8 + 1 + 5 + 1 + 47 + 55 + 4);
    EXPECT_EQ(CommandList::ElementKinds().size(), 42u);

    // An empty list means the command has no key on that platform. Ctrl+Alt+T shows why the two
    // columns are separate: it is "theme-previous" on the Mac but "theme" on Windows, where
    // "theme-previous" has no key.
    struct Case {
        const char* id;
        KeyList mac;
        KeyList win;
    } cases[] = {
        {"save", {{Key::S, kMeta}}, {{Key::S, kControl}}},
        {"saveas", {{Key::S, kMeta | kShift}}, {{Key::S, kControl | kShift}}},
        {"zoom-in", {{Key::OemPlus, kMeta | kShift}, {Key::Add, kMeta}},
         {{Key::OemPlus, kControl | kShift}, {Key::Add, kControl}}},
        {"zoom-out", {{Key::OemMinus, kMeta}, {Key::Subtract, kMeta}},
         {{Key::OemMinus, kControl}, {Key::Subtract, kControl}}},
        {"theme", {{Key::T, kMeta | kAlt}}, {{Key::T, kControl | kAlt}}},
        {"theme-previous", {{Key::T, kControl | kAlt}}, {}},
        {"redo", {{Key::Z, kMeta | kShift}}, {{Key::Z, kControl | kShift}, {Key::Y, kControl}}},
        {"visible", {{Key::Y, kMeta}}, {{Key::Y, kControl | kShift}}},
        {"align3", {{Key::M, 0}}, {{Key::M, 0}}},
        {"distribute.y", {{Key::J, kShift}}, {{Key::J, kShift}}},
        {"delete-key", {{Key::Delete, 0}, {Key::Back, 0}}, {{Key::Delete, 0}, {Key::Back, 0}}},
        {"quit", {{Key::Q, kMeta}}, {{Key::F4, kAlt}}},
        {"minimize", {{Key::M, kMeta}}, {}},
        {"fullscreen", {{Key::F, kMeta | kControl}}, {{Key::F11, 0}}},
        {"grid.rotateLeft", {{Key::Z, 0}}, {{Key::Z, 0}}},
        {"cancel", {{Key::Escape, 0}}, {{Key::Escape, 0}}},
        {"symbols", {{Key::U, kMeta | kShift}}, {{Key::U, kControl | kShift}}},
        {"about", {}, {}},
        {"object.gs1DataMatrix", {}, {}},
    };
    // The lists are compared whole, so an extra alternative key fails just as a wrong one does.
    for (const Case& c : cases) {
        const AppCommand& row = Find(rows, c.id);
        EXPECT_EQ(row.Mac, c.mac) << c.id;
        EXPECT_EQ(row.Win, c.win) << c.id;
    }
    // No tool row for the symbols tool; nudges in their order, repeating and plain.
    EXPECT_FALSE(ids.count("tool.symbols"));
    std::vector<std::string> nudges;
    // rfind with start position 0 can match only at the beginning, which makes it a prefix test.
    // The ids are collected in table order, so moving a nudge row breaks the comparison below.
    for (const AppCommand& row : rows)
        if (row.Id.rfind("nudge.", 0) == 0) {
            nudges.push_back(row.Id);
            EXPECT_TRUE(row.Repeat && row.Object && row.Plain) << row.Id;
        }
    EXPECT_EQ(nudges, (std::vector<std::string>{"nudge.left", "nudge.left.large", "nudge.right",
                                                "nudge.right.large", "nudge.up", "nudge.up.large",
                                                "nudge.down", "nudge.down.large"}));
    // The catalogue gave its rows their own texts and sections.
    EXPECT_EQ(Find(rows, "theme").Title, "Следующая тема интерфейса");
    EXPECT_EQ(Find(rows, "theme").Category, "Daduz Dorvane");
    // An empty ReferenceID marks a row that has no entry in the catalogue; such a row keeps its
    // keys but is not among those the browser lists.
    EXPECT_EQ(Find(rows, "symbols").ReferenceID, "");
    EXPECT_EQ(Find(rows, "printers").Context, "Текущий владелец окна; поля и IME сохраняют ввод");
}

class ShortcutBrowserTest : public ProfileTest {
  protected:
    // Nothing in these tests writes shortcuts.json before the set is built, so the set starts with
    // the default keys.
    std::unique_ptr<CommandSet> Make() {
        return std::make_unique<CommandSet>(CommandList::Define(), profile_ + "/shortcuts.json");
    }
};

// Modifiers come first, in the order Ctrl, Alt, Shift, Super, and the key itself is last. The caps
// drop the difference between the main block and the number pad: NumPad7 is a bare "7", and both
// minus keys give the sign U+2212, not a hyphen.
TEST_F(ShortcutBrowserTest, KeyCapsOfEachKeyKind) {
    struct Case {
        CommandKey key;
        std::vector<std::string> caps;
    } cases[] = {
        {{Key::S, kControl | kShift}, {"Ctrl", "Shift", "S"}},
        {{Key::Back, 0}, {"⌫"}},
        {{Key::Space, kAlt}, {"Alt", "Пробел"}},
        {{Key::D1, kControl | kAlt}, {"Ctrl", "Alt", "1"}},
        {{Key::NumPad7, 0}, {"7"}},
        {{Key::OemMinus, kControl}, {"Ctrl", "\u2212"}},
        {{Key::Subtract, kControl}, {"Ctrl", "\u2212"}},
        {{Key::OemComma, kControl}, {"Ctrl", ","}},
        {{Key::F11, 0}, {"F11"}},
        {{Key::Left, kShift | kMeta}, {"Shift", "Super", "←"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShortcutBrowser::KeyCaps(c.key), c.caps) << KeyName(c.key.key);
    // With no key recorded there is nothing to draw, so the result is an empty list and not one
    // empty cap.
    EXPECT_TRUE(ShortcutBrowser::KeyCaps(std::nullopt).empty());
}

TEST_F(ShortcutBrowserTest, SearchFindsTitlesKeysAndContextsIgnoringCase) {
    auto set = Make();
    const auto listed = ShortcutBrowser::Listed(*set);
    ASSERT_FALSE(listed.empty());
    // In catalogue order, only rows with a catalogue entry.
    for (size_t n = 1; n < listed.size(); ++n)
        EXPECT_LT(ShortcutMetadata136::Position(listed[n - 1]->ReferenceID),
                  ShortcutMetadata136::Position(listed[n]->ReferenceID));
    // Runs a query over the same listed rows and keeps only the ids, so results can be compared as
    // plain strings.
    auto ids = [&](std::string_view query) {
        std::vector<std::string> found;
        for (const AppCommand* c : ShortcutBrowser::Matches(listed, query))
            found.push_back(c->Id);
        return found;
    };
    EXPECT_EQ(ids("").size(), listed.size());
    // A query of blanks counts as no query and returns the full list.
    EXPECT_EQ(ids("  \t"), ids(""));
    // The query is in Cyrillic capitals, so ignoring case has to work beyond ASCII.
    const auto saving = ids("СОХРАНИТЬ");
    EXPECT_NE(std::find(saving.begin(), saving.end(), "save"), saving.end());
    EXPECT_NE(std::find(saving.begin(), saving.end(), "saveas"), saving.end());
    // The key text and the caps joined without a separator.
    const auto byKey = ids("Ctrl+Shift+S");
    EXPECT_NE(std::find(byKey.begin(), byKey.end(), "saveas"), byKey.end());
    // "save" is bound to Ctrl+S, which does not contain "Ctrl+Shift+S"; the whole query has to
    // occur, not just some of its keys.
    EXPECT_EQ(std::find(byKey.begin(), byKey.end(), "save"), byKey.end());
    EXPECT_FALSE(ids("CtrlShiftS").empty());
    EXPECT_TRUE(ids("нет такой команды").empty());
}

TEST_F(ShortcutBrowserTest, ARecordedKeyHeldByAnotherCommandNamesIt) {
    auto set = Make();
    // Ctrl+Shift+Y is the key of "visible" here (its catalogue title).
    const KeyList taken{{Key::Y, kControl | kShift}};
    // A key held by an ordinary command is a warning, not a refusal: the note names the holder and
    // CanAccept stays true, because accepting replaces the binding.
    EXPECT_EQ(ShortcutBrowser::Note(*set, "theme", taken),
              "Занято командой «Скрыть или показать». ✓ — заменить");
    EXPECT_TRUE(ShortcutBrowser::CanAccept(*set, "theme", taken));
    // A free key needs no note; a refused one gives the rule's text and cannot be taken.
    EXPECT_EQ(ShortcutBrowser::Note(*set, "theme", {{Key::F7, kControl | kShift}}), "");
    const KeyList escape{{Key::Escape, kControl}};
    EXPECT_EQ(ShortcutBrowser::Note(*set, "theme", escape),
              "Выберите сочетание из двух или трёх клавиш либо клавишу инструмента.");
    EXPECT_FALSE(ShortcutBrowser::CanAccept(*set, "theme", escape));
    // An empty recording cannot be accepted here, although ValidateShortcut takes an empty list as
    // a request to leave the command without a key.
    EXPECT_FALSE(ShortcutBrowser::CanAccept(*set, "theme", {}));
}

TEST(ShortcutBrowserRules, OpeningSectionAndKeyboardNavigation) {
    EXPECT_EQ(ShortcutBrowser::OpeningSection({}), "Файл");
    // "Файл" is chosen even though "Текст" stands before it, so the first known section does not
    // simply win.
    EXPECT_EQ(ShortcutBrowser::OpeningSection({"нет", "Текст", "Файл"}), "Файл");
    EXPECT_EQ(ShortcutBrowser::OpeningSection({"Текст"}), "Текст");
    // The target is the new index, and nullopt means the key moves nothing. Movement stops at the
    // ends: Down from 4 of 5 stays at 4. With nothing selected (-1) the arrows pick row 0, and an
    // empty list gives nullopt even for Down.
    struct Case {
        Key key;
        int selected;
        int count;
        std::optional<int> target;
    } cases[] = {
        {Key::Up, 0, 5, 0},  {Key::Down, 4, 5, 4}, {Key::Down, -1, 5, 0}, {Key::Up, -1, 5, 0},
        {Key::Right, 3, 5, 3}, {Key::Right, -1, 5, 0}, {Key::Home, 3, 5, 0}, {Key::End, 1, 5, 4},
        {Key::Down, 1, 0, std::nullopt}, {Key::A, 1, 5, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShortcutBrowser::Navigate(c.key, c.selected, c.count), c.target)
            << KeyName(c.key) << " " << c.selected;
}

}  // namespace
}  // namespace daduz::testing
