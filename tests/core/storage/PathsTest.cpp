/*
 * Checks how paths are resolved and judged, how files are read within a limit, and how a file is
 * replaced through a staging file that is renamed over the target. The tests use real files, links
 * and FIFOs below temp_, with the private root root_ inside it. Faults come in through the writer
 * callbacks, through PersistenceProbe listeners that raise at a named step, and through helper
 * processes that are stalled or killed there. Afterwards the tests look at the target, at leftover
 * staging files and at the diagnostics in records_. The steps of a replacement matter throughout:
 * a failure before the move must leave the old file, while one after it can no longer undo the new
 * file.
 */
#include "core/storage/Paths.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/ProgramFolder.h"
#include "core/storage/DocumentsConfiguration.h"
#include "core/storage/PersistenceProbe.h"
#include "core/storage/PrivateStorage.h"
#include "core/storage/Publication.h"
#include "core/storage/SafeFiles.h"
#include "core/storage/StorageFixture.h"
#include "core/base/SystemErrors.h"
#include "core/culture/R.h"

namespace daduz::testing {
namespace {

class PathsTest : public StorageTest {};

// Returns the code of a PraloError and an empty string when the call succeeds, so "" in the tables
// below means "accepted". An exception of another type passes through and fails the test.
template <class F>
std::string CodeOf(F&& f) {
    try {
        f();
    } catch (const PraloError& e) {
        return e.Code();
    }
    return "";
}

// Gives ReadBounded a callback that builds the exception when asked for. The text is captured by
// value because the callback outlives this call, and it shows afterwards which of the callbacks
// was chosen.
Paths::Failure Fail(const std::string& text) {
    return [text] { return std::make_exception_ptr(InvalidDataError(text)); };
}

TEST_F(PathsTest, RootIsPrivateUnderDataHomeAndRefusesALinkMadeLater) {
    EXPECT_EQ(root_, temp_ + "/home/.local/share/Daduz Dorvane");
    EXPECT_EQ(Mode(root_), 0700u);
    // The first part of the relative path picks the base: runtime lies under the private root,
    // fixtures in the program's folder.
    EXPECT_EQ(Paths::At("runtime/profile/x.json"), root_ + "/runtime/profile/x.json");
    EXPECT_EQ(Paths::At("fixtures/a.qx"), ProgramFolder::Path().string() + "/fixtures/a.qx");

    // The same folder stays reachable through the link, yet Root must refuse it: the check has to
    // run again on later calls and not rest on the first answer.
    fs::rename(root_, temp_ + "/moved");
    fs::create_directory_symlink(temp_ + "/moved", root_);
    EXPECT_EQ(CodeOf([] { Paths::Root(); }), "SYMLINK_REFUSED");
}

TEST_F(PathsTest, RealPathFollowsChainsOfLinksUpToItsDepth) {
    fs::create_directories(temp_ + "/real/inner");
    fs::create_directory_symlink(temp_ + "/real", temp_ + "/l0");
    // Each link points at the previous one through a relative target.
    for (int i = 1; i <= 40; ++i) {
        // The target is a bare name, so it has to be resolved against the folder that holds the
        // link, not against the working folder.
        fs::create_directory_symlink("l" + std::to_string(i - 1), temp_ + "/l" + std::to_string(i));
    }
    // Six links, l5 down to l0, are followed, and the last name may be missing. From l40 it would
    // take 41 links, which is past the depth allowed.
    EXPECT_EQ(Paths::RealPath(temp_ + "/l5/inner/missing.qx"), temp_ + "/real/inner/missing.qx");
    EXPECT_EQ(CodeOf([&] { Paths::RealPath(temp_ + "/l40/inner"); }), "SYMLINK_REFUSED");
    fs::create_symlink(temp_ + "/loop-b", temp_ + "/loop-a");
    fs::create_symlink(temp_ + "/loop-a", temp_ + "/loop-b");
    EXPECT_EQ(CodeOf([&] { Paths::RealPath(temp_ + "/loop-a"); }), "SYMLINK_REFUSED");

    // RealPath follows l0 without complaint; NoLinks refuses the same path because one of its
    // folders is a link. The missing last name troubles neither.
    EXPECT_EQ(CodeOf([&] { Paths::NoLinks(temp_ + "/l0/inner/x"); }), "SYMLINK_REFUSED");
    EXPECT_EQ(CodeOf([&] { Paths::NoLinks(temp_ + "/real/inner/x"); }), "");
}

TEST_F(PathsTest, ValidateSelectedTable) {
    // The parent folders have to exist, or the cases below would end with DIRECTORY_MISSING before
    // the rule they test is reached.
    fs::create_directories(root_ + "/runtime/documents");
    fs::create_directories(root_ + "/runtime/profile");
    fs::create_directories(temp_ + "/Work.APP/inner");
    fs::create_directories(temp_ + "/home/.local/share/Trash/files");
    fs::create_directories(temp_ + "/vol/.Trash-0");
    fs::create_directories(temp_ + "/vol/.Trash/0/files");
    fs::create_directories(temp_ + "/docs");
    // Pairs that differ only in the write flag show that a protected place may still be read. In
    // the documents folder a file may be written, but the folder's own name is not a valid target.
    struct Case {
        std::string path;
        bool write;
        std::string code;
    } cases[] = {
        {"relative/file.qx", false, "LOCAL_FILE_REQUIRED"},
        {"file:///tmp/x.qx", false, "LOCAL_FILE_REQUIRED"},
        {temp_ + "/a://b.qx", true, "LOCAL_FILE_REQUIRED"},
        {temp_ + "/no-such-folder/x.qx", false, "DIRECTORY_MISSING"},
        {temp_ + "/docs/label.qx", false, ""},
        {temp_ + "/docs/label.qx", true, ""},
        {root_ + "/runtime/profile/settings.json", false, ""},
        {root_ + "/runtime/profile/settings.json", true, "PROTECTED_ROOT"},
        {root_ + "/runtime/documents/label.qx", true, ""},
        {root_ + "/runtime/documents", true, "PROTECTED_ROOT"},
        {temp_ + "/home/.local/share/Trash/files/x.qx", true, "PROTECTED_ROOT"},
        {temp_ + "/vol/.Trash-0/x.qx", true, "PROTECTED_ROOT"},
        {temp_ + "/vol/.Trash-0/x.qx", false, ""},
        {temp_ + "/vol/.Trash/0/files/x.qx", true, "PROTECTED_ROOT"},
        // Linux has no application bundles; such a folder is an ordinary one.
        {temp_ + "/Work.APP/inner/x.qx", true, ""},
        {ProgramFolder::Path().string() + "/x.qx", true, "PROTECTED_ROOT"},
        {ProgramFolder::Path().string() + "/x.qx", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CodeOf([&] { Paths::ValidateSelected(c.path, c.write); }), c.code)
            << c.path << " write=" << c.write;
    }
}

TEST_F(PathsTest, SelectionRevalidateCatchesReadGrantsAndSwappedFolders) {
    fs::create_directories(temp_ + "/docs");
    const auto read = Paths::Selection::Make(temp_ + "/docs/a.qx", false);
    // The selection was made for reading, and a later request to write must not widen it. The file
    // itself need not exist.
    EXPECT_EQ(CodeOf([&] { read.Revalidate(true); }), "FILE_CAPABILITY");
    EXPECT_EQ(CodeOf([&] { read.Revalidate(false); }), "");

    const auto write = Paths::Selection::Make(temp_ + "/docs/a.qx", true);
    // The folder's old name now leads through a link to the very same folder. The path resolves to
    // /other/a.qx instead of /docs/a.qx, so the grant no longer matches.
    fs::rename(temp_ + "/docs", temp_ + "/other");
    fs::create_directory_symlink(temp_ + "/other", temp_ + "/docs");
    EXPECT_EQ(CodeOf([&] { write.Revalidate(true); }), "FILE_CAPABILITY");
}

// An output that replaces the file at its name takes no link there, dangling or not: it
// would replace the file the link names. Links in the folders above resolve as for any
// selection.
TEST_F(PathsTest, AnOutputRefusesALinkAtItsNameOnly) {
    fs::create_directories(temp_ + "/real");
    Put(temp_ + "/mine.txt", "важный файл");
    fs::create_symlink(temp_ + "/mine.txt", temp_ + "/real/link.pdf");
    // gone.txt does not exist, so a check that followed the link would find nothing there and let
    // the name pass.
    fs::create_symlink(temp_ + "/gone.txt", temp_ + "/real/dangling.pdf");
    fs::create_directory_symlink(temp_ + "/real", temp_ + "/docs");
    EXPECT_EQ(CodeOf([&] { Paths::Selection::ForOutput(temp_ + "/real/link.pdf"); }), "SYMLINK_REFUSED");
    EXPECT_EQ(CodeOf([&] { Paths::Selection::ForOutput(temp_ + "/real/dangling.pdf"); }), "SYMLINK_REFUSED");
    // The selection holds the resolved path, so the write goes to the real folder even if the link
    // is changed later.
    EXPECT_EQ(Paths::Selection::ForOutput(temp_ + "/docs/label.pdf").Path, temp_ + "/real/label.pdf");
    EXPECT_TRUE(Paths::Selection::ForOutput(temp_ + "/docs/label.pdf").Writable);
    fs::create_directories(root_ + "/runtime/profile");
    EXPECT_EQ(CodeOf([&] { Paths::Selection::ForOutput(root_ + "/runtime/profile/x.pdf"); }), "PROTECTED_ROOT");
}

TEST_F(PathsTest, SameDocumentPathOnACaseSensitiveVolume) {
    Put(temp_ + "/Label.qx", "{}");
    Put(temp_ + "/label.qx", "{}");
    fs::create_hard_link(temp_ + "/Label.qx", temp_ + "/hard.qx");
    fs::create_symlink(temp_ + "/Label.qx", temp_ + "/link.qx");
    const std::string composed = temp_ + "/\xC3\xA9.qx";     // é
    const std::string decomposed = temp_ + "/e\xCC\x81.qx";  // e + combining acute
    Put(composed, "{}");
    // An absent path equals no document.
    EXPECT_FALSE(Paths::SameDocumentPath(std::nullopt, temp_ + "/Label.qx"));
    EXPECT_TRUE(Paths::SameDocumentPath(temp_ + "/Label.qx", temp_ + "/Label.qx"));
    EXPECT_TRUE(Paths::SameDocumentPath(temp_ + "/link.qx", temp_ + "/Label.qx"));
    EXPECT_FALSE(Paths::SameDocumentPath(temp_ + "/Label.qx", temp_ + "/label.qx"));
    // Both names share one inode, yet they are two documents: the comparison goes by resolved
    // path, not by file identity. A symbolic link, which resolves to the other name, does match.
    EXPECT_FALSE(Paths::SameDocumentPath(temp_ + "/Label.qx", temp_ + "/hard.qx"));
    // On Linux the two forms are two names; only one file exists here.
    EXPECT_FALSE(Paths::SameDocumentPath(decomposed, composed));
}

TEST_F(PathsTest, ReadBoundedLimitsMissingFilesAndFolders) {
    const std::string file = temp_ + "/data.bin";
    Put(file, "");
    // An empty file gives an empty string; nullopt is kept for a file that is missing.
    EXPECT_EQ(Paths::ReadBounded(file, 4, Fail("big"), Fail("changed"), {}, false), "");
    Put(file, "12345");
    // The limit is inclusive: five bytes pass a limit of 5 and fail a limit of 4.
    EXPECT_EQ(Paths::ReadBounded(file, 5, Fail("big"), Fail("changed"), {}, false), "12345");
    EXPECT_EQ(MessageOf([&] { Paths::ReadBounded(file, 4, Fail("big"), Fail("ch"), {}, false); }),
              "big");
    // The last argument turns a missing file, or a missing folder above it, into nullopt. With
    // false the same case raises FileMissingError.
    EXPECT_EQ(Paths::ReadBounded(temp_ + "/none", 4, Fail("big"), Fail("ch"), {}, true),
              std::nullopt);
    EXPECT_EQ(Paths::ReadBounded(temp_ + "/nofolder/x", 4, Fail("big"), Fail("ch"), {}, true),
              std::nullopt);
    EXPECT_THROW(Paths::ReadBounded(temp_ + "/none", 4, Fail("big"), Fail("ch"), {}, false),
                 FileMissingError);
    fs::create_directory(temp_ + "/folder");
    // Allowing a missing file does not excuse a folder at the name; that has its own callback.
    EXPECT_EQ(MessageOf([&] {
                  Paths::ReadBounded(temp_ + "/folder", 4, Fail("big"), Fail("ch"), Fail("folder"),
                                     true);
              }),
              "folder");
    fs::create_symlink(file, temp_ + "/link");
    // The 0 in the last place is the "missing is allowed" flag set to false.
    EXPECT_EQ(CodeOf([&] { Paths::ReadBounded(temp_ + "/link", 9, Fail("b"), Fail("c"), {}, 0); }),
              "SYMLINK_REFUSED");
    // A FIFO in a file's place is refused at once instead of blocking the reader.
    ASSERT_EQ(::mkfifo((temp_ + "/fifo").c_str(), 0600), 0);
    EXPECT_THROW(Paths::ReadBounded(temp_ + "/fifo", 9, Fail("b"), Fail("c"), {}, false), IoError);
}

TEST_F(PathsTest, ReadBoundedNoticesAFileThatGrowsWhileRead) {
    // /proc files report size 0 and then yield bytes: the "grew while read" path.
    const std::string status = "/proc/" + std::to_string(::getpid()) + "/status";
    EXPECT_EQ(MessageOf([&] {
                  // The limit of 1,048,576 bytes is far above what this file yields, so the
                  // failure can come from the growth alone and not from the size.
                  Paths::ReadBounded(status, 1 << 20, Fail("big"), Fail("changed"), {}, false);
              }),
              "changed");
}

TEST_F(PathsTest, AtomicByteFormLimitAndResult) {
    const std::string target = temp_ + "/value.json";
    Paths::Atomic(target, "abcd", 4);
    EXPECT_EQ(Get(target), "abcd");
    EXPECT_EQ(Mode(target), 0600u);
    // One byte over the limit refuses the whole write: no shortened file appears, and the listing
    // below shows that no staging file stays behind.
    EXPECT_EQ(CodeOf([&] { Paths::Atomic(temp_ + "/big.json", "abcde", 4); }), "OUTPUT_LIMIT");
    EXPECT_FALSE(fs::exists(temp_ + "/big.json"));
    EXPECT_EQ(Names(temp_), (std::vector<std::string>{"home", "value.json"}));
}

TEST_F(PathsTest, AFileForTheUserTakesTheModeOfTheFileItReplacesOrTheUmasks) {
    const std::string target = temp_ + "/Этикетки.pdf";
    // The mask belongs to the whole process, so the old one is kept and put back below for the
    // tests that follow.
    const mode_t oldMask = ::umask(027);
    Paths::AtomicUserFile(target, "one", 3);
    // 0666 without the bits of 027 is 0640.
    EXPECT_EQ(Mode(target), 0640u) << "a new file as any program makes it";
    ::chmod(target.c_str(), 0604);
    Paths::AtomicUserFile(target, "two", 3);
    // A new file would get 0640 under this mask, so 0604 can only have come from the file that was
    // replaced.
    EXPECT_EQ(Mode(target), 0604u) << "a replaced file keeps its mode";
    // The execute bits go and the owner's read and write are added: 0755 becomes 0644, 0044
    // becomes 0644, and 0 becomes 0600. A target its owner may not open can still be replaced,
    // since a rename needs rights on the folder and not on the file.
    for (const auto& [was, now] : std::vector<std::pair<mode_t, mode_t>>{{0755, 0644}, {0044, 0644}, {0, 0600}}) {
        ::chmod(target.c_str(), was);
        // Three Cyrillic letters take six bytes in UTF-8, and the limit counts bytes.
        Paths::AtomicUserFile(target, "три", 6);
        EXPECT_EQ(Mode(target), now) << std::oct << was << ": never executable, always the owner's";
    }
    EXPECT_EQ(CodeOf([&] { Paths::AtomicUserFile(temp_ + "/big.pdf", "abcd", 3); }), "OUTPUT_LIMIT");
    // The program's own files stay private under any umask.
    ::umask(0);
    Paths::Atomic(temp_ + "/own.json", "{}", 2);
    ::umask(oldMask);
    EXPECT_EQ(Mode(temp_ + "/own.json"), 0600u);
    EXPECT_EQ(Get(target), "три");
    EXPECT_EQ(Names(temp_), (std::vector<std::string>{"home", "own.json", "Этикетки.pdf"}));
}

TEST_F(PathsTest, AtomicFailuresBeforeTheMoveLeaveTargetAndNoStagingFile) {
    const std::string target = temp_ + "/value.json";
    Put(target, "old");
    // The writer fails halfway through the content; the next call fails later, in the callback
    // that runs between the finished staging file and the move. Both must leave the target as it
    // was.
    EXPECT_THROW(Paths::Atomic(target,
                               [](StagingStream& s) {
                                   s.Write("partial");
                                   throw std::runtime_error("writer failed");
                               },
                               {}, {}, {}),
                 std::runtime_error);
    EXPECT_THROW(
        Paths::Atomic(target, "new", 10,
                      [](const std::string&) { throw std::runtime_error("before"); }, {}, {}),
        std::runtime_error);
    EXPECT_EQ(Get(target), "old");
    EXPECT_EQ(Names(temp_), (std::vector<std::string>{"home", "value.json"}));

    // Kept on request: the caller wants the staged content for recovery.
    std::string staged;
    // The last callback decides whether the staging file is kept, and the one before it is told
    // the path. Without them, as above, the file is removed.
    EXPECT_THROW(
        Paths::Atomic(
            target, "new", 10, [](const std::string&) { throw std::runtime_error("before"); },
            [&](const std::string& p) { staged = p; }, [] { return true; }),
        std::runtime_error);
    EXPECT_TRUE(Paths::StagingName(fs::path(staged).filename().string()));
    EXPECT_EQ(Get(staged), "new");
}

// The system's reason travels with the failure: a name too long for the disk is told as
// that, without the path.
TEST_F(PathsTest, AFileFailureCarriesTheSystemsReason) {
    // Linux allows 255 bytes in one name, so 300 is refused with ENAMETOOLONG.
    const std::string folder = temp_ + "/" + std::string(300, 'a');
    try {
        SafeFiles::OpenFolder(folder);
        FAIL() << "opened";
    } catch (const IoError& e) {
        EXPECT_EQ(e.SystemError(), ENAMETOOLONG);
        const std::string shown = R::Error(&e);
        EXPECT_NE(shown.find("слишком длинное имя"), std::string::npos) << shown;
        EXPECT_EQ(shown.find(temp_), std::string::npos) << shown;
    }
}

TEST_F(PathsTest, AStagingFileThatCannotBeRemovedIsReportedWithItsCause) {
    const std::string target = temp_ + "/value.json";
    std::string staging;
    // The caller still gets the writer's own error. The failed clean-up must not replace it, so it
    // goes to the diagnostics instead.
    EXPECT_THROW(Paths::Atomic(target,
                               [&](StagingStream& s) {
                                   // Something put a folder in the staging file's place.
                                   staging = s.Path();
                                   fs::remove(staging);
                                   // unlink(2) on a folder fails with EISDIR on Linux, and the
                                   // inner folder keeps the outer one from being empty.
                                   fs::create_directories(staging + "/inside");
                                   throw std::runtime_error("writer failed");
                               },
                               {}, {}, {}),
                 std::runtime_error);
    ASSERT_EQ(records_.size(), 1u);
    EXPECT_EQ(records_[0].kind, "private-temp-retained");
    EXPECT_EQ(records_[0].path, staging);
    EXPECT_EQ(records_[0].error,
              "Не удалось удалить временный файл: " + staging + " (" + SystemErrors::Text(EISDIR) + ")");
}

TEST_F(PathsTest, AtomicRefusesATargetSwappedForALinkBeforeTheMove) {
    const std::string target = temp_ + "/value.json";
    Put(target, "old");
    Put(temp_ + "/elsewhere", "precious");
    EXPECT_EQ(CodeOf([&] {
                  Paths::Atomic(target,
                                [&](StagingStream& s) {
                                    // The swap happens inside the writer, after any check made at
                                    // the start, so the name has to be looked at again just before
                                    // the move.
                                    s.Write("new");
                                    fs::remove(target);
                                    fs::create_symlink(temp_ + "/elsewhere", target);
                                },
                                {}, {}, {});
              }),
              "SYMLINK_REFUSED");
    EXPECT_EQ(Get(temp_ + "/elsewhere"), "precious");
}

TEST_F(PathsTest, AtomicRefusesAFifoOrDeviceAtTheNameAndCreatesNothing) {
    const std::string fifo = temp_ + "/out.png";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& target : {fifo, std::string("/dev/null")}) {
        // rename(2) would silently replace a FIFO or a device with a regular file, so the refusal
        // has to come from a check of the target's type.
        EXPECT_EQ(MessageOf([&] { Paths::Atomic(target, "new", 10); }),
                  "Не удалось заменить файл: " + target + " (это не обычный файл)");
    }
    EXPECT_EQ(Names(temp_), (std::vector<std::string>{"home", "out.png"}));
    struct stat st {};
    // lstat looks at the name itself and does not open it, so the test cannot block on the FIFO.
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(PathsTest, AStagingFileCanBeMadeReadableForOthers) {
    const std::string target = temp_ + "/picture.png";
    Paths::Atomic(
        target,
        [](StagingStream& s) {
            // The mode is set on the staging file and travels with it through the rename; without
            // this call the result would be 0600.
            s.SetMode(0644);
            s.Write("png");
        },
        {}, {}, {});
    EXPECT_EQ(Get(target), "png");
    EXPECT_EQ(Mode(target), 0644u);
}

TEST_F(PathsTest, AFolderAtTheNameIsRefusedBeforeAnythingIsWritten) {
    const std::string target = temp_ + "/busy";
    fs::create_directories(target + "/child");
    // The wording tells this early refusal from the later one by rename(2), which carries the
    // system's text for EISDIR.
    EXPECT_EQ(MessageOf([&] { Paths::Atomic(target, "new", 10); }),
              "Не удалось заменить файл: " + target + " (это папка)");
    EXPECT_EQ(Names(temp_), (std::vector<std::string>{"busy", "home"}));
}

TEST_F(PathsTest, ARefusedMoveIsADefiniteFailureAndAnUnknownOutcomeKeepsTheStagingFile) {
    const std::string target = temp_ + "/busy";
    // A folder put in the name's place after the check: rename(2) refuses with EISDIR and
    // changes nothing, so the write fails plainly and its staging file goes.
    try {
        Paths::Atomic(
            target,
            [&](StagingStream& s) {
                s.Write("new");
                // The writer runs after the first check of the name, so the folder made here meets
                // the rename itself.
                fs::create_directories(target + "/child");
            },
            {}, {}, {});
        FAIL();
    } catch (const PublicationException&) {
        FAIL() << "a refused rename is not uncertain";
    } catch (const IoError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Не удалось заменить файл: " + target + " (" + SystemErrors::Text(EISDIR) + ")");
    }
    EXPECT_EQ(Names(temp_), (std::vector<std::string>{"busy", "home"}));

    // A failure once the move began whose outcome nobody knows stays uncertain.
    fs::remove_all(target);
    PersistenceProbe::SetListenerForTesting([](std::string_view step, std::string_view) {
        // Raised once the move is marked as begun. From here on a failure can't tell whether the
        // target was replaced, so the staging file must stay.
        if (step == "private.replace-enter")
            throw IoError("EIO");
    });
    try {
        Paths::Atomic(target, "new", 10);
        FAIL();
    } catch (const PublicationException& e) {
        EXPECT_EQ(e.State(), PublicationState::Uncertain);
        const std::string prefix =
            "Результат замены служебного файла не подтверждён. Сохранены данные для "
            "восстановления: " +
            temp_ + "/";
        ASSERT_EQ(std::string(e.what()).substr(0, prefix.size()), prefix);
        // The prefix ends with temp_ and a slash, so going back by that length plus one lands
        // where the staging path starts. The assertion above guards this substr: in another
        // message the position would mean nothing.
        const std::string staging = std::string(e.what()).substr(prefix.size() - temp_.size() - 1);
        EXPECT_EQ(Get(staging), "new");
        EXPECT_TRUE(e.Cause());
    }
    PersistenceProbe::SetListenerForTesting({});
}

TEST_F(PathsTest, AKilledWriterLeavesTheOldGenerationReadable) {
    const std::string target = temp_ + "/value.json";
    Put(target, "{\"old\":1}");
    Helper writer({"stall-atomic", target});
    ASSERT_EQ(writer.Said(), "ready\n");
    // A killed process runs no clean-up, so its staging file stays, as after a power cut or a
    // crash.
    writer.Kill();
    EXPECT_EQ(Get(target), "{\"old\":1}");
    // The torn staging file is recognisable, so folder readers skip it.
    int staging = 0;
    for (const auto& name : Names(temp_))
        staging += Paths::StagingName(name);
    EXPECT_EQ(staging, 1);
    // The leftover does not get in the way: the next write uses a staging name of its own.
    Paths::Atomic(target, "{\"new\":1}", 100);
    EXPECT_EQ(Get(target), "{\"new\":1}");
}

// Counts the names of the staging form directly in the folder; a missing folder raises from the
// iterator.
int StagingFiles(const std::string& folder) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(folder))
        n += Paths::StagingName(e.path().filename().string());
    return n;
}

TEST_F(PathsTest, AWriterKilledAtAnyStepLeavesOldOrNewAndTheNextStartRemovesItsStagingFile) {
    const std::string folder = root_ + "/runtime/profile";
    const std::string target = folder + "/value.json";
    // The value is 100,010 bytes long, so a target with just part of it would fail the exact
    // comparison.
    const std::string fresh = "{\"new\":\"" + std::string(100'000, 'n') + "\"}";
    // The flag says on which side of the rename the step lies. Before it, the old content and one
    // staging file remain; after it, the new content is there and the staging name is gone.
    struct Case {
        const char* step;
        bool renamed;
    } cases[] = {
        {"private.stage-created", false}, {"private.pre-replace", false},
        {"private.replace-enter", false}, {"private.replace-returned", true},
        {"private.published", true},
    };
    for (const auto& c : cases) {
        fs::remove_all(folder);
        Put(target, "{\"old\":1}");
        Helper writer({"stall-at", target, c.step, "atomic", fresh});
        ASSERT_EQ(writer.Said(), "ready\n") << c.step;
        writer.Kill();
        EXPECT_EQ(Get(target), c.renamed ? fresh : "{\"old\":1}") << c.step;
        EXPECT_EQ(StagingFiles(folder), c.renamed ? 0 : 1) << c.step;
        // The writer is dead, so the sweep may take its file. It must leave the target alone and,
        // as the check after the loop shows, report nothing.
        PrivateStorage::RemoveAbandonedStaging();
        EXPECT_EQ(Names(folder), (std::vector<std::string>{"value.json"})) << c.step;
    }
    EXPECT_TRUE(records_.empty());
}

TEST_F(PathsTest, TheStartUpSweepLeavesALiveWritersStagingFileAndTheUsersFolders) {
    const std::string folder = root_ + "/runtime/profile";
    const std::string target = folder + "/value.json";
    Put(target, "{\"old\":1}");
    // Staging-named files in the user's own folders are not the private stores' to judge.
    const std::string userFile = root_ + "/runtime/temp/" + Paths::NewStagingName();
    Put(userFile, "kept");
    // Stalled just before the move and still alive: removing its staging file now would make the
    // rename fail and lose the change.
    Helper writer({"stall-at", target, "private.pre-replace", "atomic", "{\"new\":1}"});
    ASSERT_EQ(writer.Said(), "ready\n");
    PrivateStorage::RemoveAbandonedStaging();
    EXPECT_EQ(StagingFiles(folder), 1);
    EXPECT_TRUE(fs::exists(userFile));
    EXPECT_EQ(writer.Stop(), 0);  // it goes on and finishes the write
    EXPECT_EQ(Get(target), "{\"new\":1}");
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"value.json"}));

    // The program's start runs the same sweep.
    Put(folder + "/" + Paths::NewStagingName(), "torn");
    // The host refuses a second configuration, so the one installed earlier has to be cleared
    // before the start-up code can run here.
    DocumentsHost::ResetForTesting();
    DocumentsConfiguration::Configure();
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"value.json"}));
}

TEST_F(PathsTest, AFailingLastStepIsAWarningNotAFailure) {
    const std::string target = temp_ + "/value.json";
    PersistenceProbe::SetListenerForTesting([](std::string_view step, std::string_view) {
        // This step follows the move. The new content is already in place, so an exception here
        // becomes a diagnostic record and does not reach the caller.
        if (step == "private.published")
            throw IoError("probe failed");
    });
    Paths::Atomic(target, "new", 10);
    EXPECT_EQ(Get(target), "new");
    ASSERT_EQ(records_.size(), 1u);
    EXPECT_EQ(records_[0],
              (DiagnosticRecord{"private-publication-warning", target, "probe failed"}));
}

TEST_F(PathsTest, StagingNameForm) {
    const std::string digits = "0123456789abcdef0123456789ABCDEF";
    EXPECT_TRUE(Paths::StagingName(".pralo-" + digits + ".tmp"));
    EXPECT_TRUE(Paths::StagingName(Paths::NewStagingName()));
    // Seven characters of prefix, 32 hexadecimal digits and four of suffix make 43.
    EXPECT_EQ(Paths::NewStagingName().size(), 43u);
    // The digits may be of either case, but there must be exactly 32 without hyphens: 31, 33 and
    // the hyphenated form fail, as do the letter g and an upper-case suffix.
    EXPECT_FALSE(Paths::StagingName(".pralo-" + digits.substr(1) + ".tmp"));
    EXPECT_FALSE(Paths::StagingName(".pralo-" + digits + "0.tmp"));
    EXPECT_FALSE(Paths::StagingName(".pralo-01234567-89ab-cdef-0123-456789abcdef.tmp"));
    EXPECT_FALSE(Paths::StagingName(".pralo-" + digits + ".TMP"));
    EXPECT_FALSE(Paths::StagingName(".pralo-" + digits.substr(0, 31) + "g.tmp"));
}

TEST_F(PathsTest, CheckedAcceptsOnlyPathsStrictlyInsideARoot) {
    EXPECT_EQ(Paths::Checked(root_ + "/runtime/a/b.json", {"runtime"}),
              root_ + "/runtime/a/b.json");
    EXPECT_EQ(CodeOf([&] { Paths::Checked(root_ + "/runtime", {"runtime"}); }),
              "PATH_OUTSIDE_STAGE");
    // "runtimes" begins with the same letters as the root, so the comparison has to respect whole
    // folder names and not the bare prefix.
    EXPECT_EQ(CodeOf([&] { Paths::Checked(root_ + "/runtimes/x", {"runtime"}); }),
              "PATH_OUTSIDE_STAGE");
    // As plain text this path starts inside the root, but its ".." leads out again.
    EXPECT_EQ(CodeOf([&] { Paths::Checked(root_ + "/runtime/../x", {"runtime"}); }),
              "PATH_OUTSIDE_STAGE");
}

TEST_F(PathsTest, HostIsConfiguredOnce) {
    DocumentsHost::ResetForTesting();
    // Without a configuration, validating is an error while a diagnostic is quietly dropped: a
    // report must not break the operation it describes.
    EXPECT_THROW(DocumentsHost::ValidateDocument(JsonValue::MakeObject()), std::logic_error);
    DocumentsHost::Write({"k", "p", "e"});  // nothing installed: no effect
    try {
        // A missing callback is refused by the name of its parameter, and the refused call leaves
        // the host unconfigured; otherwise the proper Configure below would raise.
        DocumentsHost::Configure({}, [](const JsonValue&) {});
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "diagnosticWriter");
    }
    try {
        DocumentsHost::Configure([](const DiagnosticRecord&) {}, {});
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "validateDocument");
    }
    int first = 0;
    DocumentsHost::Configure([&](const DiagnosticRecord&) { ++first; }, [](const JsonValue&) {});
    try {
        DocumentsHost::Configure([](const DiagnosticRecord&) {}, [](const JsonValue&) {});
        FAIL();
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Documents host is already configured");
    }
    DocumentsHost::Write({"k", "p", "e"});
    // The second Configure did not replace the first writer, and the record written before any
    // configuration was not saved up for it, so the count is one.
    EXPECT_EQ(first, 1);
}

}  // namespace
}  // namespace daduz::testing
