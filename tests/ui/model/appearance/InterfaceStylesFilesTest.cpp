/*
 * Runs InterfaceStyles against real files in a test folder: damaged, oversized, valid and absent
 * profiles, links and FIFOs, and changes made from outside. A test places its files in the profile
 * folder first and then reads them through Styles() or Reload(), looking at the load error, the
 * values in effect and the SHA-256 fingerprints. Where a load is refused, several tests also
 * compare the folder before and after, since refusing must leave the user's files as they were.
 * The last tests skip the disk format and pass profiles built in memory to Validate, in its strict
 * and its loose form.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "StylesFixture.h"
#include "core/base/Errors.h"
#include "core/base/Sha256.h"
#include "core/storage/SafeFiles.h"
#include "settings/HostJson.h"
#include "ui/model/appearance/InterfaceStyles.h"

using namespace daduz;
using namespace daduz::testing;

namespace {

namespace fs = std::filesystem;

// Each subfolder holds the complete contents of one profile folder, so a case is chosen by its
// folder name.
const std::string kFixtures = std::string(DADUZ_TEST_DATA) + "/appearance-profiles/";

// Every file below a folder with its bytes ("name/" for a folder).
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    // A map sorted by relative name makes two snapshots comparable whatever order the directory
    // iterator returns the entries in.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string name = fs::relative(entry.path(), folder).string();
        if (entry.is_directory()) {
            // The trailing slash keeps a folder apart from an empty file of the same name, which
            // matters because one fixture has a folder where the profile should be.
            files[name + "/"] = "";
        } else {
            // Binary mode keeps the bytes as they are on disk, so a change of line endings would
            // show as a difference.
            std::ifstream in(entry.path(), std::ios::binary);
            files[name] = std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return files;
}

// Computes the expected fingerprint from the bytes directly: SHA-256 as upper-case hex text. The
// letter case matters, because the tests compare fingerprints as plain strings.
std::string Upper(const std::string& bytes) {
    Sha256 sha;
    sha.Update(bytes);
    return sha.HexDigest(HexText::Case::Upper);
}

// Works on the profile_ folder of the base fixture. Files have to be in place before the first
// Styles() call of a test, or be followed by Reload(), for the styles to see them.
class ProfileFiles : public StylesTest {
  public:
    void CopyFixture(const std::string& name) {
        // Copies what is inside the fixture folder into profile_, which already exists, rather
        // than creating a subfolder with the fixture's name.
        fs::copy(kFixtures + name, profile_, fs::copy_options::recursive);
    }
};

TEST_F(ProfileFiles, EachDamagedFileEndsInItsLoadErrorAndStaysAsItWas) {
    struct Case {
        const char* fixture;
        std::string error;
    } cases[] = {
        {"schema-2", "Несовместимая версия или превышен лимит профиля; исходный файл сохранён."},
        {"unknown-target", "Неизвестная цель или свойство: main.missing"},
        {"duplicate-field", "Повторное поле профиля."},
        {"folder-in-place", "Вместо профиля обнаружена папка."},
        {"group-id-with-hyphens", "Некорректное описание группы."},
        {"duplicate-catalogue-target", "Повторная цель в каталоге."},
        {"null-profile", "Пустой профиль."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        // The folder is emptied for each case, so that a sidecar file left by the previous fixture
        // cannot influence the next load.
        fs::remove_all(profile_);
        fs::create_directories(profile_);
        CopyFixture(c.fixture);
        // Taken before Reload(), so that anything the load itself writes, renames or removes shows
        // up in the comparison at the end.
        const auto before = Snapshot(profile_);
        InterfaceStyles& styles = Reload();
        // Must stop the test when there is no error, since the next line dereferences the
        // optional.
        ASSERT_TRUE(styles.LoadError());
        EXPECT_EQ(*styles.LoadError(), c.error);
        // The built-in values apply.
        EXPECT_TRUE(styles.Saved().Values().empty());
        EXPECT_TRUE(styles.Draft().Values().empty());
        EXPECT_FALSE(styles.Dirty());
        // Covers names and contents of the whole folder: a repaired file, a backup or a new
        // sidecar would each break the equality.
        EXPECT_EQ(Snapshot(profile_), before);
    }
}

TEST_F(ProfileFiles, AnUnknownMemberIsRefusedInRussian) {
    CopyFixture("unknown-member");
    ASSERT_TRUE(Styles().LoadError());
    // Only the start of the message is compared, because the rest describes the individual fault;
    // the check below requires that rest to name the refused member.
    EXPECT_TRUE(Styles().LoadError()->starts_with("Профиль оформления повреждён: "))
        << *Styles().LoadError();
    EXPECT_NE(Styles().LoadError()->find("Colours"), std::string::npos);
}

TEST_F(ProfileFiles, AProfileOneByteOverFourMebibytesIsNotRead) {
    std::string bytes = "{\"Schema\":1}";
    // Padding with spaces keeps the JSON valid, so the size is the only reason left for refusing
    // it. The limit is inclusive: kFileLimit + 1 bytes are refused, and exactly kFileLimit bytes
    // are read.
    bytes.resize(InterfaceStyles::kFileLimit + 1, ' ');
    Put(ProfilePath(), bytes);
    EXPECT_EQ(Styles().LoadError().value_or(""), "Профиль превышает 4 МиБ; файл сохранён.");
    // The refused file must still hold the same bytes, as the message promises.
    EXPECT_EQ(Get(ProfilePath()), bytes);

    // At the limit it is read.
    bytes.resize(InterfaceStyles::kFileLimit);
    Put(ProfilePath(), bytes);
    EXPECT_EQ(Reload().LoadError(), std::nullopt);
}

TEST_F(ProfileFiles, AValidProfileIsReadWithItsFingerprints) {
    CopyFixture("valid");
    InterfaceStyles& styles = Styles();
    ASSERT_EQ(styles.LoadError(), std::nullopt);
    EXPECT_FALSE(styles.Saved().LocatorEnabled());
    EXPECT_EQ(styles.Saved().Values().size(), 2u);
    EXPECT_EQ(styles.Saved().SavedColors()->size(), 1u);
    // The fingerprints are taken over the raw file bytes, not over the parsed profile, so a change
    // in white space alone would alter them. The catalogue and the last valid copy lie beside the
    // profile with a suffix added to its full name.
    EXPECT_EQ(styles.FileFingerprints().Profile, Upper(Get(ProfilePath())));
    EXPECT_EQ(styles.FileFingerprints().Catalogue, Upper(Get(ProfilePath() + ".catalogue")));
    EXPECT_EQ(styles.FileFingerprints().LastValid, Upper(Get(ProfilePath() + ".last-valid")));
    EXPECT_FALSE(styles.Dirty());
    // The draft is a copy, not the same colours.
    EXPECT_FALSE(*styles.Draft().Values().Find("Dark|main.known|backing|hover|color") ==
                 *styles.Saved().Values().Find("Dark|main.known|backing|hover|color"));

    const UiDescriptor& known = *styles.Catalogued("main.known");
    EXPECT_EQ(known.Name(), "Известная");
    // The element's own value for this part, state and property is reported as local. In the check
    // below, "normal" and "visible" are answered by the group instead, which shows the fallback
    // from element to group.
    EXPECT_EQ(styles.Resolve(known, "backing", "hover", "color").Provenance,
              "Локально: main.known");
    EXPECT_EQ(styles.Resolve(known, "backing", "normal", "visible").Provenance, "Группа: Кнопки");
}

TEST_F(ProfileFiles, NothingOnDiskIsNoError) {
    InterfaceStyles& styles = Styles();
    EXPECT_EQ(styles.LoadError(), std::nullopt);
    // An absent file has no fingerprint at all, which is different from the hash of an empty file.
    // VerifyFile relies on that difference to tell "no file expected" from "this content
    // expected".
    EXPECT_EQ(styles.FileFingerprints().Profile, std::nullopt);
    EXPECT_EQ(styles.FileFingerprints().Catalogue, std::nullopt);
    EXPECT_EQ(styles.FileFingerprints().LastValid, std::nullopt);
    EXPECT_TRUE(styles.Catalogue().empty());
    // Loading from an empty folder must not create anything, not even a default profile.
    EXPECT_EQ(Snapshot(profile_), (std::map<std::string, std::string>{}));
}

TEST_F(ProfileFiles, ServiceEntriesTakeTheCurrentServiceParts) {
    CopyFixture("service-parts");
    ASSERT_EQ(Styles().LoadError(), std::nullopt);
    const UiDescriptor& service = *Styles().Catalogued("editor.canvas.service");
    // The parts are compared with the present contract for the "service" family instead of with
    // what the fixture's catalogue lists, so the contract has the last word for such entries.
    EXPECT_TRUE(service.Parts() == UiContracts::For("service"));
    EXPECT_EQ(service.Parts()->size(), 18u);
}

// Opening a FIFO for reading normally blocks until a writer appears, so a load that simply opened
// the path would hang here. The file type has to be found out without waiting.
TEST_F(ProfileFiles, LinksFifosAndFoldersAreRefusedWithoutWaiting) {
    struct Case {
        const char* name;
        std::string file;
        Spoil how;
    } cases[] = {
        {"a link as the profile", "interface-style.json", Spoil::Symlink},
        {"a FIFO as the profile", "interface-style.json", Spoil::Fifo},
        {"a FIFO as the catalogue", "interface-style.json.catalogue", Spoil::Fifo},
        {"a folder as the catalogue", "interface-style.json.catalogue", Spoil::Folder},
        {"a link as the last valid copy", "interface-style.json.last-valid", Spoil::Symlink},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(profile_);
        fs::create_directories(profile_);
        // The text is the same object that loads as a plain file in the size test, so it is the
        // kind of the entry, not its content, that causes the refusal.
        Make(profile_ + "/" + c.file, c.how, "{\"Schema\":1}");
        EXPECT_TRUE(Reload().LoadError());
        // Uses symlink_status so that the link itself is examined and not its target; the refused
        // entry must still be there.
        EXPECT_TRUE(fs::exists(fs::symlink_status(profile_ + "/" + c.file)));
    }
}

TEST_F(ProfileFiles, VerifyFileSeesOutsideChanges) {
    const std::string path = profile_ + "/x.json";
    // An empty fingerprint means that no file is expected. It passes while the file is absent and
    // is refused near the end of the test, once a file has appeared.
    EXPECT_NO_THROW(InterfaceStyles::VerifyFile(path, std::nullopt));
    Put(path, "a");
    const auto fingerprint = InterfaceStyles::FileHash(path);
    EXPECT_EQ(fingerprint, Upper("a"));
    EXPECT_NO_THROW(InterfaceStyles::VerifyFile(path, fingerprint));
    const std::string kChanged =
        "Оформление изменено снаружи. Перезагрузите его после разрешения черновика.";
    // The changes run in this order on one file: first other content, then removal. Both are
    // compared with the fingerprint of "a", and both must give the same message.
    for (const auto& change :
         std::vector<std::function<void()>>{[&] { Put(path, "b"); }, [&] { fs::remove(path); }}) {
        change();
        try {
            InterfaceStyles::VerifyFile(path, fingerprint);
            ADD_FAILURE() << "accepted";
        } catch (const InvalidDataError& e) {
            EXPECT_EQ(e.what(), kChanged);
        }
    }
    Put(path, "new");
    EXPECT_THROW(InterfaceStyles::VerifyFile(path, std::nullopt), InvalidDataError);
    // A missing file has its own error type when its bytes are read, unlike the InvalidDataError
    // that VerifyFile throws for a file that has disappeared.
    EXPECT_THROW(InterfaceStyles::ReadProfileBytes(profile_ + "/none.json"), FileMissingError);
}

// The profile check, strict against a catalogue of one button and one field.
TEST_F(ProfileFiles, TheProfileCheck) {
    Bind("main.button", "button");
    Bind("main.field", "field");
    // The caption is needed for the case that puts it into a group of the "rowCaption" family: its
    // own family is "caption", and the strict check must still accept the pair.
    Bind("main.caption", "caption");
    // A group id of 32 hex digits without hyphens; upper and lower case may be mixed, as here.
    const std::string g = "0123456789ABCDEF0123456789abcdef";
    const auto color = PaintValue::Color(1, 0, 0, 1);
    // The returned edit copies the key and the value, because it runs later, when the arguments of
    // this helper no longer exist.
    const auto withValue = [&](const std::string& key, const PaintValue& v) {
        return [=](InterfaceProfile& p) { p.Values().Set(key, v); };
    };
    const auto withGroup = [&](const std::string& family) {
        return [=](InterfaceProfile& p) { p.Groups().Set(g, StyleGroup(g, "Группа", family)); };
    };
    const std::string kKey = "Некорректный ключ профиля.";
    const std::string kMember = "Некорректный состав группы.";
    // The edits are applied in order to a fresh default profile. A value key has five segments,
    // theme|target|part|state|property, with "@" before a group id, as in
    // "Dark|main.button|backing|hover|color". Loose checking still covers key form, value kind,
    // palette, group descriptions and the presence of a referenced group; strict checking adds the
    // match with the catalogue. The long segment is "main." plus 396 letters, 5 + 396 = 401
    // characters.
    struct Case {
        const char* name;
        std::vector<std::function<void(InterfaceProfile&)>> edits;
        std::string strict;  // the failure of the strict check, "" when it passes
        std::string loose;
    } cases[] = {
        {"the defaults", {}, "", ""},
        {"schema 0",
         {[](InterfaceProfile& p) { p.SetSchema(0); }},
         "Несовместимая версия или превышен лимит профиля; исходный файл сохранён.",
         "Несовместимая версия или превышен лимит профиля; исходный файл сохранён."},
        {"no palette",
         {[](InterfaceProfile& p) { p.SetSavedColors(std::nullopt); }},
         "Некорректная палитра.",
         "Некорректная палитра."},
        {"65 saved colours",
         {[&](InterfaceProfile& p) { p.SetSavedColors(ListPaintValue(65, color)); }},
         "Некорректная палитра.",
         "Некорректная палитра."},
        {"a saved colour of three channels",
         {[](InterfaceProfile& p) {
             // The colour object can be built with three channels, so it is the profile check that
             // has to notice the missing alpha.
             p.SetSavedColors(ListPaintValue{PaintValue::Color(RgbaArray(DoubleArray{1, 0, 0}))});
         }},
         "Каналы RGBA: 0–1.",
         "Каналы RGBA: 0–1."},
        {"no locator colour",
         {[](InterfaceProfile& p) { p.SetLocatorColor(std::nullopt); }},
         "Некорректное значение оформления.",
         "Некорректное значение оформления."},
        {"an own value", {withValue("Dark|main.button|backing|hover|color", color)}, "", ""},
        {"four segments", {withValue("Dark|main.button|backing|hover", color)}, kKey, kKey},
        {"a lower-case theme",
         {withValue("dark|main.button|backing|hover|color", color)},
         kKey,
         kKey},
        {"a 401-character segment",
         {withValue("Dark|main." + std::string(396, 'x') + "|backing|hover|color", color)},
         kKey,
         kKey},
        {"a tab in a segment",
         {withValue("Dark|main.button|backing|ho\tver|color", color)},
         kKey,
         kKey},
        {"a value of the wrong kind",
         {withValue("Dark|main.button|backing|hover|color", PaintValue::Num(3))},
         "Каналы RGBA: 0–1.",
         "Каналы RGBA: 0–1."},
        {"an element missing from the catalogue",
         {withValue("Dark|main.gone|backing|hover|color", color)},
         "Неизвестная цель или свойство: main.gone",
         ""},
        {"a state the element lacks",
         {withValue("Dark|main.field|backing|hover|color", color)},
         "Неизвестная цель или свойство: main.field",
         ""},
        {"a group value",
         {withGroup("field"), withValue("Gray|@" + g + "|border|focus|color", color)},
         "",
         ""},
        {"a group value for a missing group",
         {withValue("Gray|@" + g + "|border|focus|color", color)},
         "Группа профиля отсутствует.",
         "Группа профиля отсутствует."},
        {"a group value its family lacks",
         {withGroup("field"), withValue("Gray|@" + g + "|border|hover|color", color)},
         "Неизвестное свойство группы.",
         "Неизвестное свойство группы."},
        {"a group key unlike its id",
         {[&](InterfaceProfile& p) { p.Groups().Set(g, StyleGroup("other", "Группа", "field")); }},
         "Некорректное описание группы.",
         "Некорректное описание группы."},
        {"a blank group name",
         {[&](InterfaceProfile& p) { p.Groups().Set(g, StyleGroup(g, " \u00A0", "field")); }},
         "Некорректное описание группы.",
         "Некорректное описание группы."},
        {"a group name of 101 characters",
         {[&](InterfaceProfile& p) {
             p.Groups().Set(g, StyleGroup(g, std::string(101, 'x'), "f"));
         }},
         "Некорректное описание группы.",
         "Некорректное описание группы."},
        {"a member",
         {withGroup("button"),
          [&](InterfaceProfile& p) { p.Membership().Set("Light|main.button", g); }},
         "",
         ""},
        {"a caption in a row caption group",
         {withGroup("rowCaption"),
          [&](InterfaceProfile& p) { p.Membership().Set("Light|main.caption", g); }},
         "",
         ""},
        {"a member of another family",
         {withGroup("field"),
          [&](InterfaceProfile& p) { p.Membership().Set("Light|main.button", g); }},
         "Несовместимый участник группы.",
         ""},
        {"a member missing from the catalogue",
         {withGroup("field"),
          [&](InterfaceProfile& p) { p.Membership().Set("Light|main.gone", g); }},
         "Несовместимый участник группы.",
         ""},
        {"a member of a missing group",
         {[&](InterfaceProfile& p) { p.Membership().Set("Light|main.button", g); }},
         kMember,
         kMember},
        {"a membership key of three segments",
         {withGroup("button"),
          [&](InterfaceProfile& p) { p.Membership().Set("Light|main|button", g); }},
         kMember,
         kMember},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InterfaceProfile profile;
        for (const auto& edit : c.edits) {
            edit(profile);
        }
        // Both modes examine the same profile, so a case whose two expected texts differ shows
        // exactly what the catalogue check adds.
        for (const bool strict : {true, false}) {
            // Stays empty when Validate returns normally, which is how the table writes a pass.
            // Exceptions of other types are not caught here and fail the test.
            std::string failure;
            try {
                Styles().Validate(profile, strict);
            } catch (const InvalidDataError& e) {
                failure = e.what();
            }
            EXPECT_EQ(failure, strict ? c.strict : c.loose) << (strict ? "strict" : "loose");
        }
    }
}

TEST_F(ProfileFiles, CountLimits) {
    InterfaceProfile profile;
    // The bound is inclusive: 0 to 5000 makes 5001 different elements with one value each. The
    // loose check is used so that their absence from the catalogue is not what fails.
    for (int i = 0; i <= 5000; ++i) {
        profile.Values().Set("Dark|main.e" + std::to_string(i) + "|backing|normal|visible",
                             PaintValue::Bool(true));
    }
    try {
        Styles().Validate(profile, false);
        ADD_FAILURE();
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(), "Слишком много целей.");
    }
    // Adds 11384 values, bringing the total to 16385, but puts them on main.e0 so that the number
    // of elements stays at 5001. Both counts are now too high, and the expected message shows that
    // the total is checked first.
    for (int i = 5001; i < 16385; ++i) {
        profile.Values().Set("Dark|main.e0|backing|normal|n" + std::to_string(i),
                             PaintValue::Bool(true));
    }
    try {
        Styles().Validate(profile, false);
        ADD_FAILURE();
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(),
                     "Несовместимая версия или превышен лимит профиля; исходный файл сохранён.");
    }
}

TEST_F(ProfileFiles, ACloneIsDeepAndEqualAsText) {
    CopyFixture("valid");
    const InterfaceProfile copy = InterfaceStyles::Clone(Styles().Saved());
    // Both sides pass through the same serializer, so a value, group or setting lost in the copy
    // appears as a difference in the text.
    EXPECT_EQ(HostJson::For<InterfaceProfile>().ToText(copy),
              HostJson::For<InterfaceProfile>().ToText(Styles().Saved()));
}

}  // namespace
