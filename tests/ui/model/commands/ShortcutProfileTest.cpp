/*
 * Pins how shortcut overrides are loaded from and written to shortcuts.json. A profile reads the
 * file when it is constructed, Resolve() then chooses between an override and the default of a
 * command, and Save(), SaveAll() and Restore() write the file back. A file that fails any check
 * leaves the defaults in force and blocks writing, so its contents survive. The two platform maps
 * are kept apart: a change on one must carry the other through byte for byte.
 */
#include "ui/model/commands/ShortcutProfile.h"

#include <gtest/gtest.h>

#include "core/base/Errors.h"
#include "ui/model/ProfileFixture.h"

namespace daduz::testing {
namespace {

// The texts as the user reads them, written out: a changed text fails here.
const std::string kLoadErrorText =
    "Не удалось загрузить сочетания клавиш. Действуют стандартные сочетания. Откройте "
    "«Сочетания клавиш», чтобы проверить настройки.";

class ShortcutProfileTest : public ProfileTest {
  protected:
    std::string Path() const { return profile_ + "/shortcuts.json"; }
    // The Mac and Windows defaults differ, so a Resolve() that picked the wrong column would be
    // noticed.
    static AppCommand Save() {
        AppCommand c;
        c.Id = "save";
        c.Mac = {{Key::S, kMeta}};
        c.Win = {{Key::S, kControl}};
        return c;
    }
    // Uses the same member order and spacing-free layout that the profile writes, which lets tests
    // compare whole files as bytes.
    static std::string Root(const std::string& mac, const std::string& win) {
        return "{\"version\":1,\"mac\":" + mac + ",\"win\":" + win + "}";
    }
};

TEST_F(ShortcutProfileTest, DamagedFilesAreNotLoadedAndStayAsTheyAre) {
    // Modifiers are stored as a sum of bits: Alt 1, Ctrl 2, Shift 4, Meta 8. So 6 is Ctrl+Shift,
    // the largest valid value is 15, and the 16 used below is out of range.
    const std::string key = R"({"key":"Y","modifiers":6})";
    std::string many = "{";
    for (int i = 0; i < 513; ++i)
        many += (i ? ",\"c" : "\"c") + std::to_string(i) + "\":[]";
    many += "}";
    std::string nine = "[";
    for (int i = 0; i < 9; ++i)
        nine += (i ? "," : "") + key;
    nine += "]";
    // Some of these are well-formed JSON that a lenient reader would accept: version 1.0 in place
    // of the integer 1, an unknown member, a repeated "save". One bad entry rejects the whole
    // file, not just that entry.
    const std::string cases[] = {
        R"({"version":2,"mac":{},"win":{}})",
        R"({"version":1,"mac":{},"win":{},"more":{}})",
        R"({"version":1,"mac":{}})",
        R"({"version":1.0,"mac":{},"win":{}})",
        Root(many, "{}"),
        Root("{}", "{\"save\":" + nine + "}"),
        Root("{}", R"({"save":[{"key":"s","modifiers":2}]})"),
        Root("{}", R"({"save":[{"key":"None","modifiers":2}]})"),
        Root("{}", R"({"save":[{"key":"OemComma ","modifiers":2}]})"),
        Root("{}", R"({"save":[{"key":"S","modifiers":16}]})"),
        Root("{}", R"({"save":[{"key":"S","modifiers":-1}]})"),
        Root("{}", R"({"save":[{"key":"S","modifiers":2,"x":1}]})"),
        Root("{}", R"({"save":{"key":"S","modifiers":2}})"),
        Root("{}", R"({"save":[],"save":[]})"),
        "{\"version\":1,",
        Root("{}", "{\"" + std::string(65'537, 'a') + "\":[]}"),
    };
    for (const std::string& bytes : cases) {
        // The bytes have to be in place before the profile is built, because loading happens in
        // the constructor.
        Put(Path(), bytes);
        ShortcutProfile profile(Path());
        EXPECT_EQ(profile.LoadError(), kLoadErrorText) << bytes.substr(0, 80);
        EXPECT_EQ(profile.Resolve(Save(), false), Save().Win);
        EXPECT_FALSE(profile.Customized("save"));
        // Writing now would replace the user's damaged file with an almost empty one, so both
        // calls throw, and the bytes are compared afterwards.
        EXPECT_THROW(profile.Save("save", KeyList{}), InvalidDataError);
        EXPECT_THROW(profile.Restore(std::nullopt), InvalidDataError);
        EXPECT_EQ(Get(Path()), bytes);
    }
}

TEST_F(ShortcutProfileTest, LinksAndFifosAreRefusedUntouched) {
    // This text would load from a regular file and leave "save" without a key. Getting the default
    // Ctrl+S back therefore shows that the content was not used.
    const std::string good = Root("{}", R"({"save":[]})");
    for (Spoil how : {Spoil::Symlink, Spoil::Fifo}) {
        std::error_code ec;
        // The second round has to clear the link left by the first. The error_code form does not
        // throw when there is nothing to remove, as in the first round.
        fs::remove(Path(), ec);
        Make(Path(), how, good);
        ShortcutProfile profile(Path());
        EXPECT_TRUE(profile.Failed());
        EXPECT_EQ(profile.Resolve(Save(), false), Save().Win);
    }
}

TEST_F(ShortcutProfileTest, ResolveSaveAndRestoreKeepTheOtherMap) {
    // "gone.command" matches no command used here; it must still survive every write below.
    const std::string mac = R"({"save":[{"key":"D","modifiers":8}],"gone.command":[]})";
    Put(Path(), Root(mac, R"({"save":[]})"));
    ShortcutProfile profile(Path());
    ASSERT_FALSE(profile.Failed());
    // An empty list is a choice to have no key and counts as customized. Only an absent entry
    // falls back to the default.
    EXPECT_TRUE(profile.Resolve(Save(), false).empty());
    EXPECT_TRUE(profile.Customized("save"));
    EXPECT_EQ(profile.Resolve(Save(), true), (KeyList{{Key::D, kMeta}}));

    const JsonValue before = profile.Snapshot();
    // Three changes go into one write. nullopt deletes the "save" entry, an empty list is stored
    // as [], and new entries are appended in the order given.
    profile.SaveAll({{"theme", KeyList{{Key::Y, kControl | kShift}}},
                     {"save", std::nullopt},
                     {"open", KeyList{}}});
    EXPECT_EQ(Get(Path()), Root(mac, R"({"theme":[{"key":"Y","modifiers":6}],"open":[]})"));
    EXPECT_FALSE(profile.Matches(before));
    EXPECT_TRUE(profile.Matches(profile.Snapshot()));
    // A changed entry keeps its place.
    profile.Save("theme", KeyList{{Key::T, kControl}, {Key::F5, 0}});
    EXPECT_EQ(Get(Path()),
              Root(mac, R"({"theme":[{"key":"T","modifiers":2},{"key":"F5","modifiers":0}],"open":[]})"));

    profile.Restore(before);
    EXPECT_TRUE(profile.Matches(before));
    // Restoring nullopt empties the map of this platform only. AnyCustomized() is then false
    // although the Mac map still has entries.
    profile.Restore(std::nullopt);
    EXPECT_EQ(Get(Path()), Root(mac, "{}"));
    EXPECT_FALSE(profile.AnyCustomized());
}

TEST_F(ShortcutProfileTest, NoFileMeansDefaultsAndNothingWritten) {
    ShortcutProfile profile(Path());
    EXPECT_FALSE(profile.Failed());
    EXPECT_FALSE(fs::exists(Path()));
    EXPECT_EQ(profile.Resolve(Save(), false), Save().Win);
    // The first save creates the file; Ctrl (2) and Alt (1) are stored as 3.
    profile.Save("save", KeyList{{Key::S, kControl | kAlt}});
    EXPECT_EQ(Get(Path()), Root("{}", R"({"save":[{"key":"S","modifiers":3}]})"));
    // A second reader sees what the first wrote.
    ShortcutProfile again(Path());
    EXPECT_EQ(again.Resolve(Save(), false), (KeyList{{Key::S, kControl | kAlt}}));
}

TEST_F(ShortcutProfileTest, AWriteOverTheLimitLeavesTheRootAsItWas) {
    ShortcutProfile profile(Path());
    // The long ids make an entry about 142 bytes, so 512 of them come to more than 72,000 bytes.
    std::vector<ShortcutProfile::Change> changes;
    for (int i = 0; i < 512; ++i)
        changes.emplace_back("command." + std::string(100, 'x') + std::to_string(i),
                             KeyList{{Key::S, kControl}});
    EXPECT_ANY_THROW(profile.SaveAll(changes));
    // The failed write must also be undone in memory, or the profile would resolve keys that were
    // not stored.
    EXPECT_FALSE(profile.AnyCustomized());
    EXPECT_FALSE(fs::exists(Path()));
}

}  // namespace
}  // namespace daduz::testing
