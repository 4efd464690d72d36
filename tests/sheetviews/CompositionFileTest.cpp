// The workspace compositions and their files: which key is current, what a change writes,
// and files that cannot be used (damaged, too large, a link, a folder, a FIFO) reported and
// never overwritten.
#include "sheetviews/CompositionFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/base/Sha256.h"
#include "sheets/SheetLayout.h"
#include "sheetviews/SheetViewsTestSupport.h"
#include "sheetviews/WorkspaceCompositions.h"

namespace daduz {
namespace {

using test::TempFolder;

// Checks which composition a workspace uses, when its format is stored, and what happens when the
// stored file is unusable. Shell plays the application: it owns the WorkspaceCompositions over a
// temporary profile folder and collects the reported errors. Current turns the shared flag and
// document id into a key, and the key names a file under sheet-sets; later changes to that
// composition may write the file. A test that wants a file to be loaded therefore puts it in place
// before asking for the composition.
constexpr const char* kDoc = "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d";

struct Shell {
    // The error callback captures this, so a Shell must stay where it was built; a copy would
    // still report into the original.
    explicit Shell(const std::string& profile)
        : compositions(profile, [] { return Composition(test::kValidator); },
                       [this](const std::string& text) { errors.push_back(text); }) {}
    // Declared before compositions, so it is built first and destroyed last. The callback held by
    // compositions writes into it and must not outlive it.
    std::vector<std::string> errors;
    WorkspaceCompositions compositions;
};

TEST(CompositionKeys, SharedDocumentOrStarter) {
    // The shared flag wins over an open document, and an empty document id counts as no document,
    // giving "starter".
    struct Case {
        bool shared;
        std::optional<std::string> active;
        std::string key;
    } cases[] = {
        {true, kDoc, "shared"},
        {true, std::nullopt, "shared"},
        {false, kDoc, kDoc},
        {false, std::nullopt, "starter"},
        {false, "", "starter"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompositionFile::Key(c.shared, c.active), c.key);
    }
}

TEST(CompositionKeys, OnlyKnownKeysAndDocumentIdsNameFiles) {
    // The key becomes part of a file name, so two fixed words and hyphenated GUIDs in either case
    // are accepted. Braces, missing hyphens and path separators are refused, since a separator
    // could lead out of the folder.
    struct Case {
        std::string key;
        bool file;
    } cases[] = {
        {"shared", true},
        {"starter", true},
        {kDoc, true},
        {"9A8B7C6D-5E4F-4A3B-8C2D-1E0F9A8B7C6D", true},
        {"../../../etc/passwd", false},
        {"9a8b7c6d5e4f4a3b8c2d1e0f9a8b7c6d", false},
        {"{9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d}", false},
        {"", false},
        {"shared/x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompositionFile::FileKey(c.key), c.file) << c.key;
    }
}

TEST(WorkspaceCompositions, KeysKeepTheirCompositions) {
    TempFolder temp;
    Shell shell(temp.Path());
    Composition& starter = shell.compositions.Current(false, std::nullopt);
    Composition& doc = shell.compositions.Current(false, kDoc);
    // Addresses are compared because callers hold references. They must stay valid while further
    // compositions are created, which the later check of starter confirms.
    EXPECT_NE(&starter, &doc);
    // Two tabs of one document ask with the same id and share its composition.
    EXPECT_EQ(&shell.compositions.Current(false, kDoc), &doc);
    // Asking for the shared composition this way does not create it; it exists once Current has
    // been called with the flag set.
    EXPECT_EQ(shell.compositions.Shared(), nullptr);
    Composition& shared = shell.compositions.Current(true, kDoc);
    EXPECT_EQ(shell.compositions.Shared(), &shared);
    EXPECT_EQ(&shell.compositions.Current(true, std::nullopt), &shared);
    EXPECT_EQ(&shell.compositions.Current(false, std::nullopt), &starter);
    EXPECT_TRUE(shell.errors.empty());
    // The file is looked up from the composition itself, so a caller needs no key.
    EXPECT_EQ(*shell.compositions.FileOf(starter)->Path(),
              temp.At("sheet-sets/starter.qxsheet"));
}

TEST(WorkspaceCompositions, OnlyFormatChangesWrite) {
    TempFolder temp;
    Shell shell(temp.Path());
    const std::string path = temp.At("sheet-sets/shared.qxsheet");
    Composition& c = shell.compositions.Current(true, std::nullopt);
    // Opening a composition that has no file does not create one.
    EXPECT_FALSE(std::filesystem::exists(path));

    // Selecting and placing change no format: nothing is written.
    const std::string id = test::MarkedSource(c);
    c.Selection({0, 1});
    c.PlaceSelected(false);
    ASSERT_EQ(test::Placements(c, 0).Size(), 2u);
    // The first change of the run writes the format once, whatever it was.
    const bool firstWrite = std::filesystem::exists(path);
    // remove does nothing when the file is absent, so the test holds whether or not the first
    // change wrote it. What matters is that the next placement does not bring it back.
    std::filesystem::remove(path);
    c.Selection({2});
    c.PlaceSelected(false);
    EXPECT_FALSE(std::filesystem::exists(path)) << "placing wrote (first write: " << firstWrite
                                                << ")";

    // The null template keeps the current one, the first true turns the sheet to landscape, and
    // the second allows contents to be shrunk.
    c.ChangeGeometry(nullptr, true, true);
    ASSERT_TRUE(std::filesystem::exists(path));
    const JsonValue stored = test::Parse(test::ReadText(path));
    const JsonValue& sheet = stored.Find("sheets")->Items().at(0);
    EXPECT_TRUE(sheet.Find("landscape")->AsBool());
    // The file stores the format alone: three labels are placed and a source exists in memory, yet
    // both lists are empty in the file.
    EXPECT_EQ(sheet.Find("placements")->Size(), 0u);
    EXPECT_EQ(stored.Find("imported")->Size(), 0u);

    // Further placement changes leave the file alone.
    std::filesystem::remove(path);
    c.Selection({0});
    c.Clear(false);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(shell.errors.empty());
}

TEST(WorkspaceCompositions, StoredFormatComesBackAndWritesNothingUnchanged) {
    TempFolder temp;
    {
        // The block ends the first Shell before the second one starts, so the format can reach the
        // second only through the file.
        Shell first(temp.Path());
        first.compositions.Current(false, kDoc).ChangeGeometry(nullptr, true, true);
    }
    const std::string path = temp.At(std::string("sheet-sets/") + kDoc + ".qxsheet");
    const std::string before = test::ReadText(path);
    struct stat st1 {};
    ASSERT_EQ(::stat(path.c_str(), &st1), 0);

    Shell second(temp.Path());
    Composition& c = second.compositions.Current(false, kDoc);
    EXPECT_TRUE(c.CurrentSheet().Find("landscape")->AsBool());
    // Loading the stored format is not a step the user could undo.
    EXPECT_EQ(c.UndoCount(), 0u);
    EXPECT_EQ(c.PageIds().size(), 1u);
    c.Selection({0, 3});
    struct stat st2 {};
    ASSERT_EQ(::stat(path.c_str(), &st2), 0);
    // Equal text would not reveal a rewrite with the same contents. A file saved by moving a new
    // one into place gets another inode, so the inode shows it.
    EXPECT_EQ(st1.st_ino, st2.st_ino) << "an unchanged format was written again";
    EXPECT_EQ(test::ReadText(path), before);
}

TEST(WorkspaceCompositions, UnusableFilesAreReportedAndNeverOverwritten) {
    const std::string prefix = "Личная компоновка не изменена: ";
    struct Case {
        std::string name;
        std::function<void(const std::string& path)> make;
        std::string message;  // after the prefix; empty: any reason
    } cases[] = {
        {"damaged", [](const std::string& p) { test::WriteText(p, "{\"format\":"); }, ""},
        {"too large",
         [](const std::string& p) {
             test::WriteText(p, "");
             // Extending by truncate makes a file one byte over the limit without writing its
             // contents.
             ASSERT_EQ(::truncate(p.c_str(), off_t(CompositionFile::kLimit) + 1), 0);
         },
         "Компоновка слишком велика"},
        {"wrong format",
         [](const std::string& p) { test::WriteText(p, "{\"format\":\"other\",\"version\":2}"); },
         ""},
        {"link",
         [](const std::string& p) {
             // The link leads to a well-formed composition, so the refusal must come from its
             // being a link and not from what it contains.
             test::WriteText(p + ".real", test::ReadText(std::string(DADUZ_TEST_DATA) +
                                                         "/sheets/one-label.qxsheet"));
             std::filesystem::create_symlink(p + ".real", p);
         },
         ""},
        {"folder", [](const std::string& p) { std::filesystem::create_directories(p); }, ""},
        {"fifo",
         [](const std::string& p) {
             // mkfifo does not create missing parent folders.
             std::filesystem::create_directories(std::filesystem::path(p).parent_path());
             // Opening a FIFO for reading normally blocks until a writer appears, and there is
             // none here, so a loader that simply opened it would hang the test.
             ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder temp;
        const std::string path = temp.At("sheet-sets/shared.qxsheet");
        c.make(path);
        // symlink_status looks at the link itself; status would report the type of its target.
        const auto kind = std::filesystem::symlink_status(path).type();
        const bool regular = kind == std::filesystem::file_type::regular;
        // The contents are hashed for regular files only: a folder has none to read, and reading
        // the FIFO would block.
        const std::string before = regular ? Sha256::Hex(test::ReadText(path)) : "";
        Shell shell(temp.Path());
        Composition& composition = shell.compositions.Current(true, std::nullopt);
        ASSERT_EQ(shell.errors.size(), 1u);
        EXPECT_TRUE(shell.errors[0].starts_with(prefix)) << shell.errors[0];
        EXPECT_GT(shell.errors[0].size(), prefix.size());
        if (!c.message.empty()) {
            EXPECT_EQ(shell.errors[0], prefix + c.message);
        }
        // The default sheet, usable for the run, and the file never written.
        EXPECT_EQ(ValueRules::S(*composition.CurrentSheet().Find("template"), "id"),
                  "generic-58x40");
        // This format change would normally be stored. Here it must take effect in memory while
        // the file stays as it was.
        composition.ChangeGeometry(nullptr, true, true);
        EXPECT_TRUE(composition.CurrentSheet().Find("landscape")->AsBool());
        EXPECT_FALSE(shell.compositions.FileOf(composition)->Writable());
        // An unchanged type shows that nothing was moved over the link, folder or FIFO, for which
        // no hash is taken.
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), kind);
        if (regular) {
            EXPECT_EQ(Sha256::Hex(test::ReadText(path)), before);
        }
        // The problem is reported once at loading; the change that is not stored adds no second
        // message.
        EXPECT_EQ(shell.errors.size(), 1u);
    }
}

TEST(WorkspaceCompositions, AFailedWriteIsReportedAndTriedAgain) {
    TempFolder temp;
    Shell shell(temp.Path());
    // The composition is opened while no file exists, so it counts as writable. Had the folder
    // been there first, this would be the unusable "folder" case above, which is not written at
    // all.
    Composition& c = shell.compositions.Current(true, std::nullopt);
    const std::string path = temp.At("sheet-sets/shared.qxsheet");
    // A folder in the file's place makes the move fail.
    std::filesystem::create_directories(path + "/inside");
    c.ChangeGeometry(nullptr, true, true);
    ASSERT_EQ(shell.errors.size(), 1u);
    // The folder has a subfolder, so a plain remove would fail.
    std::filesystem::remove_all(path);
    c.Selection({1});  // no format change, yet the write pending since is made
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
}

}  // namespace
}  // namespace daduz
