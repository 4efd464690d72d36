/*
 * Pins the rules a CommandSet applies before it changes a shortcut, and what a change does.
 * ValidateShortcut() and CanReplaceShortcut() only answer, with a message for the user, while
 * AssignShortcut(), ReplaceShortcut() and RestoreShortcuts() write the profile, refresh the keys
 * in the rows and call Applied. Replacing takes the key away from its other holders; plain
 * validation refuses a key that is held. The profile is read when the set is made, so a test that
 * needs a file must write it before calling Make().
 */
#include "ui/model/commands/CommandSet.h"

#include <gtest/gtest.h>

#include "core/base/Errors.h"
#include "ui/model/ProfileFixture.h"
#include "ui/model/commands/ShortcutMetadata136.h"

namespace daduz::testing {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kLoadErrorText =
    "Не удалось загрузить сочетания клавиш. Действуют стандартные сочетания. Откройте "
    "«Сочетания клавиш», чтобы проверить настройки.";

// Gives both platforms the same keys. The list is copied twice, not moved, because it is needed
// for both columns.
AppCommand Row(std::string id, std::string title, KeyList win, bool plain = false) {
    AppCommand c;
    c.Id = std::move(id);
    c.Title = std::move(title);
    c.Win = win;
    c.Mac = win;
    c.Plain = plain;
    return c;
}

class ShortcutRulesTest : public ProfileTest {
  protected:
    std::string Path() const { return profile_ + "/shortcuts.json"; }
    // A small table through the catalogue: two rows share Ctrl+K by definition.
    static std::vector<AppCommand> Table() {
        // Apply() marks the rows known to the catalogue. "outside" has no entry there, and for
        // that reason its shortcut is fixed just like that of "tab".
        return ShortcutMetadata136::Apply({
            Row("save", "Сохранить", {{Key::S, kControl}}),
            Row("open", "Открыть", {{Key::O, kControl}}),
            Row("lock", "Заблокировать", {{Key::K, kControl}}),
            Row("unlock", "Разблокировать", {{Key::K, kControl}}),
            Row("tool.text", "Текст", {{Key::T, 0}}, true),
            Row("tab", "Следующий элемент", {{Key::Tab, 0}}),
            Row("theme", "Тема", {{Key::T, kControl | kAlt}}),
            Row("outside", "Вне каталога", {{Key::U, kControl}}),
        });
    }
    std::unique_ptr<CommandSet> Make() { return std::make_unique<CommandSet>(Table(), Path()); }
};

TEST_F(ShortcutRulesTest, EveryRuleHasItsMessage) {
    auto set = Make();
    // An empty message stands for "accepted". The refusals follow the shape of the key:
    // Ctrl+Shift+Alt+S is four keys and exceeds the limit of three, and Shift+S lacks Ctrl or Alt.
    // A bare X is allowed for "tool.text" because that row is plain.
    struct Case {
        const char* id;
        std::optional<KeyList> keys;
        const char* message;
    } cases[] = {
        {"tab", KeyList{{Key::F5, kControl}}, "Системная навигация полей и жесты холста."},
        {"outside", KeyList{{Key::F5, kControl}}, "Системная навигация полей и жесты холста."},
        {"save", KeyList{{Key::Escape, kControl}},
         "Выберите сочетание из двух или трёх клавиш либо клавишу инструмента."},
        {"save", KeyList{{Key::Tab, kControl}},
         "Выберите сочетание из двух или трёх клавиш либо клавишу инструмента."},
        {"save", KeyList{{Key::Return, kAlt}},
         "Выберите сочетание из двух или трёх клавиш либо клавишу инструмента."},
        {"save", KeyList{{Key::S, kControl | kShift | kAlt}},
         "Выберите сочетание из двух или трёх клавиш либо клавишу инструмента."},
        {"save", KeyList{{Key::LWin, 0}},
         "Выберите сочетание из двух или трёх клавиш либо клавишу инструмента."},
        {"save", KeyList{{Key::S, 16 | kControl}},
         "Выберите сочетание из двух или трёх клавиш либо клавишу инструмента."},
        {"save", KeyList{{Key::S, kShift}}, "Для этой команды добавьте Ctrl или Alt."},
        {"save", KeyList{{Key::F4, kAlt}}, "Системное сочетание: Alt+F4."},
        {"save", KeyList{{Key::F12, kControl | kAlt}}, "Системное сочетание: Ctrl+Alt+F12."},
        {"save", KeyList{{Key::O, kControl}},
         "Сочетание уже назначено: Открыть. Снимите назначение"},
        {"save", KeyList{{Key::K, kControl}},
         "Сочетание уже назначено: Заблокировать. Снимите назначение"},
        {"tool.text", KeyList{{Key::X, 0}}, ""},
        {"save", KeyList{}, ""},
        {"save", std::nullopt, ""},
        {"lock", std::nullopt, ""},  // shares Ctrl+K with "unlock" by definition
    };
    for (const Case& c : cases) {
        // Starting from a non-empty text proves that acceptance clears the message and does not
        // merely leave it alone.
        std::string message = "stale";
        const bool ok = set->ValidateShortcut(c.id, c.keys, message);
        EXPECT_EQ(message, c.message) << c.id;
        EXPECT_EQ(ok, std::string(c.message).empty()) << c.id;
    }
    std::string message;
    // The id is cut to 200 characters in the message, so an oversized id cannot flood the text
    // shown. An unknown command is refused even when the request is to have no key.
    EXPECT_FALSE(set->ValidateShortcut(std::string(10'000, 'x'), KeyList{}, message));
    EXPECT_EQ(message, "Команда не найдена: " + std::string(200, 'x'));
    // The reason comes without a full stop; the validation message above is the same text with one
    // added.
    EXPECT_EQ(CommandSet::FixedShortcutReason(*set->Find("tab")),
              "Системная навигация полей и жесты холста");
    // Validation is a pure question: after all these calls no file has been created.
    EXPECT_FALSE(fs::exists(Path()));
}

TEST_F(ShortcutRulesTest, ConflictsReplaceInOneWriteAndFixedHoldersBlock) {
    auto set = Make();
    int applied = 0;
    set->Applied = [&applied] { ++applied; };
    const KeyList k = {{Key::K, kControl}};
    // All holders are returned, in table order, and not just the first; replacing has to release
    // both of them.
    const auto conflicts = set->ShortcutConflicts("save", k);
    ASSERT_EQ(conflicts.size(), 2u);
    EXPECT_EQ(conflicts[0].Id, "lock");
    EXPECT_EQ(conflicts[1].Id, "unlock");

    std::string message;
    EXPECT_TRUE(set->CanReplaceShortcut("save", k, message)) << message;
    // The file shows the order within the single write: the old holders get empty lists first,
    // then "save" gets the key. Applied runs once for the three changed rows.
    set->ReplaceShortcut("save", k);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(Get(Path()), R"({"version":1,"mac":{},"win":{"lock":[],"unlock":[],)"
                           R"("save":[{"key":"K","modifiers":2}]}})");
    EXPECT_EQ(set->Find("save")->Win, k);
    EXPECT_TRUE(set->Find("lock")->Win.empty());
    EXPECT_EQ(set->Caption("save"), "Сохранить (Ctrl+K)");
    EXPECT_EQ(set->Caption("lock"), "Заблокировать");
    // A caption is the title with the key in brackets, or the title alone when there is no key. An
    // unknown id is returned as it stands.
    EXPECT_EQ(set->Caption("no.such"), "no.such");

    // Tab belongs to a command whose shortcut is fixed, so it cannot be released. The message
    // joins the holder's name with the reason it is fixed.
    EXPECT_FALSE(set->CanReplaceShortcut("open", {{Key::Tab, 0}}, message));
    EXPECT_EQ(message, "Уже занято командой «Следующий элемент». Системная навигация полей и "
                       "жесты холста.");
    EXPECT_THROW(set->ReplaceShortcut("open", {{Key::Tab, 0}}), InvalidDataError);

    // Back to the defaults is refused while another command holds a default key.
    EXPECT_FALSE(set->ValidateShortcut("lock", std::nullopt, message));
    EXPECT_EQ(message, "Сочетание уже назначено: Сохранить. Снимите назначение");

    // Taken after the replacement, so restoring it brings back those three entries and drops only
    // the later change to "open".
    const auto snapshot = set->ShortcutSnapshot();
    set->AssignShortcut("open", KeyList{});
    EXPECT_TRUE(set->Find("open")->Win.empty());
    EXPECT_FALSE(set->ShortcutSnapshotMatches(snapshot));
    set->RestoreShortcuts(snapshot);
    EXPECT_TRUE(set->ShortcutSnapshotMatches(snapshot));
    // The snapshot has no entry for "open", so it returns to its default Ctrl+O, not to the empty
    // list.
    EXPECT_EQ(set->Find("open")->Win, (KeyList{{Key::O, kControl}}));
    set->RestoreShortcuts(std::nullopt);
    EXPECT_EQ(set->Find("save")->Win, (KeyList{{Key::S, kControl}}));
    // One call each for the replacement, the assignment and the two restores. The refused
    // replacement threw before any change and did not count.
    EXPECT_EQ(applied, 4);
}

TEST_F(ShortcutRulesTest, AFailedProfileRefusesEveryChange) {
    // Written before Make(), since the set reads the profile when it is built.
    Put(Path(), "{damaged");
    auto set = Make();
    std::string message;
    EXPECT_FALSE(set->ValidateShortcut("save", KeyList{{Key::D, kControl}}, message));
    EXPECT_EQ(message, kLoadErrorText);
    // Even a return to the default is a write, so it is refused as well.
    EXPECT_THROW(set->AssignShortcut("save", std::nullopt), InvalidDataError);
    // A failed profile has no snapshot to give, and that absence is itself what
    // ShortcutSnapshotMatches() accepts as equal.
    EXPECT_FALSE(set->ShortcutSnapshot());
    EXPECT_TRUE(set->ShortcutSnapshotMatches(std::nullopt));
    EXPECT_EQ(Get(Path()), "{damaged");
}

}  // namespace
}  // namespace daduz::testing
