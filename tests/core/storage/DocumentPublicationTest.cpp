/*
 * Checks how a label is saved over a file that other programs, or another copy of this one, may
 * touch meanwhile. A save takes a lease through marker files in a lock folder, writes a staging
 * file beside the label and moves it into place, provided the label still matches the state
 * captured earlier. The tests break into this path at named steps, through a probe listener, the
 * callbacks of Publish or a helper process, and then look at the label, the staging file and the
 * markers.
 */
#include "core/storage/DocumentPublication.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "core/Unprivileged.h"
#include "core/json/ValueRules.h"
#include "core/storage/DocumentTarget.h"
#include "core/storage/DocumentsConfiguration.h"
#include "core/storage/PersistenceProbe.h"
#include "core/storage/SafeFiles.h"
#include "core/storage/StorageFixture.h"
#include "core/base/SystemErrors.h"

namespace daduz::testing {
namespace {

// These are compared with the whole message, so a change of wording in the program has to be made
// here too. kChanged covers a file altered since the capture as well as one that has appeared
// since.
const std::string kBusy =
    "Файл сейчас записывает другая копия программы. Повторите позже или выберите «Сохранить "
    "как».";
const std::string kChanged =
    "Файл изменён или удалён другой программой. Сохраните этикетку командой «Сохранить как»";
const std::string kReadOnly =
    "Файл защищён от записи. Сохраните этикетку под другим именем: «Сохранить как».";

// Save, Capture and the helper calls go by the current value of label_, so a test can point it at
// another file halfway through.
class DocumentPublicationTest : public StorageTest {
  protected:
    // The folder's mode is set outright because the umask would otherwise have a say in it, and
    // the mode decides which markers a save makes and whose files it may replace.
    void SetUp() override {
        StorageTest::SetUp();
        folder_ = temp_ + "/labels";
        fs::create_directories(folder_);
        ::chmod(folder_.c_str(), 0755);
        label_ = folder_ + "/Label.qx";
    }
    PublicationResult Save(
        const std::string& bytes, const DocumentTarget& target,
        const DocumentPublication::Check& check = [] {}) {
        return DocumentPublication::Publish(Paths::Selection::Make(label_, true), target, bytes,
                                            check);
    }
    // Records the label as it stands at the moment of the call. Where a test places this call
    // decides what a later save counts as a change made elsewhere.
    DocumentTarget Capture() {
        return DocumentTarget::Capture(Paths::Selection::Make(label_, true));
    }
    std::string LockFolder() const { return folder_ + "/.labeldorvane-locks"; }

    std::string folder_;
    std::string label_;
};

TEST_F(DocumentPublicationTest, SavesANewFileAndLeavesOnlyTheLockFolder) {
    const DocumentTarget target = Capture();
    EXPECT_EQ(target.Hash, std::nullopt);
    // With this mask a plain 0666 becomes 0640, the mode expected below. The mask belongs to the
    // whole process, so it is put back straight after the save.
    const mode_t oldMask = ::umask(027);
    const PublicationResult result = Save("{\"id\":\"a\"}", target);
    ::umask(oldMask);
    EXPECT_EQ(result, (PublicationResult{PublicationState::Published, std::nullopt}));
    EXPECT_EQ(Get(label_), "{\"id\":\"a\"}");
    // A new label follows the umask like any document, not the private-file mode.
    EXPECT_EQ(Mode(label_), 0640u);
    EXPECT_EQ(Names(folder_), (std::vector<std::string>{".labeldorvane-locks", "Label.qx"}));
    EXPECT_TRUE(Names(LockFolder()).empty());

    // A second save against the new content's hash goes through and keeps the file's mode.
    ::chmod(label_.c_str(), 0604);
    // The label was replaced by the first save, so its old capture, which recorded no file, would
    // be refused here; a new one is needed.
    Save("{\"id\":\"b\"}", Capture());
    EXPECT_EQ(Get(label_), "{\"id\":\"b\"}");
    EXPECT_EQ(Mode(label_), 0604u);
}

TEST_F(DocumentPublicationTest, RefusesAFileChangedOrCreatedElsewhere) {
    Put(label_, "{\"id\":\"mine\"}");
    const DocumentTarget target = Capture();
    Put(label_, "{\"id\":\"theirs\"}");
    try {
        Save("{\"id\":\"new\"}", target);
        FAIL();
    } catch (const InvalidDataError& e) {
        EXPECT_EQ(e.what(), kChanged);
        // The cause travels as a nested exception. InvalidDataError itself does not show it, hence
        // the cast, and the null check below fails the test if nothing was attached.
        const auto* nested = dynamic_cast<const std::nested_exception*>(&e);
        ASSERT_NE(nested, nullptr);
        try {
            // Throws the attached cause again. A cause of another type would pass the handler
            // below and fail the test.
            nested->rethrow_nested();
        } catch (const ChangedElsewhereError& cause) {
            EXPECT_EQ(cause.Path(), label_);
            EXPECT_STREQ(cause.what(), "file changed elsewhere");
            EXPECT_GT(cause.LastWriteTime(), 0);
        }
    }
    EXPECT_EQ(Get(label_), "{\"id\":\"theirs\"}");
    EXPECT_EQ(Names(folder_), (std::vector<std::string>{".labeldorvane-locks", "Label.qx"}));

    // A new file that another program created meanwhile: refused without a cause.
    label_ = folder_ + "/New.qx";
    // Nothing exists under this name yet, so the target records that the file is absent, and any
    // file found there later counts as a change.
    const DocumentTarget none = Capture();
    Put(label_, "{}");
    try {
        Save("{\"id\":\"new\"}", none);
        FAIL();
    } catch (const InvalidDataError& e) {
        EXPECT_EQ(e.what(), kChanged);
        EXPECT_EQ(dynamic_cast<const std::nested_exception*>(&e), nullptr);
    }
    EXPECT_EQ(Get(label_), "{}");
}

TEST_F(DocumentPublicationTest, ASecondHolderInAnotherProcessIsRefusedAtOnce) {
    Helper holder({"lease", label_});
    ASSERT_EQ(holder.Said(), "ready\n");
    // The markers are named by NameHash, which ignores case, so the lease held for Label.qx also
    // blocks LABEL.qx although the file system may see two files.
    for (const std::string name : {"Label.qx", "LABEL.qx"}) {
        label_ = folder_ + "/" + name;
        try {
            Save("{}", Capture());
            FAIL() << name;
        } catch (const IoError& e) {
            EXPECT_EQ(e.what(), kBusy);
            // The message for the user is the same for every busy file; the cause is what tells a
            // taken lock from other input and output errors.
            EXPECT_THROW(std::rethrow_exception(e.Cause()), LockBusyError);
        }
    }
    EXPECT_FALSE(fs::exists(folder_ + "/Label.qx"));
    EXPECT_EQ(holder.Stop(), 0);
    label_ = folder_ + "/Label.qx";
    Save("{}", Capture());
    EXPECT_TRUE(Names(LockFolder()).empty());
}

TEST_F(DocumentPublicationTest, AMarkerLeftByAKilledSaverIsTakenAgain) {
    const std::string marker =
        LockFolder() + "/" + DocumentPublication::NameHash("Label.qx") + ".lock";
    Helper holder({"lease", label_});
    ASSERT_EQ(holder.Said(), "ready\n");
    // The kernel drops a flock when the process holding it dies, but the marker file stays because
    // nobody was left to remove it. The next save must go by the lock and not by the mere presence
    // of the file.
    holder.Kill();
    EXPECT_TRUE(fs::exists(marker));  // no lock on it any more
    Save("{}", Capture());
    EXPECT_EQ(Get(label_), "{}");
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(DocumentPublicationTest, OtherFailuresWhileTakingTheLeaseKeepTheirOwnCause) {
    // A plain file where the lock folder belongs makes the lease impossible, yet nobody holds it.
    // The message has to name that path instead of telling the user to wait for another copy.
    Put(LockFolder(), "not a folder");
    try {
        Save("{}", Capture());
        FAIL();
    } catch (const IoError& e) {
        EXPECT_NE(e.what(), kBusy);
        EXPECT_NE(std::string(e.what()).find(".labeldorvane-locks"), std::string::npos);
    }
    fs::remove(LockFolder());
    fs::create_directories(temp_ + "/elsewhere");
    // A link to a real folder would work if it were followed, and the markers would then land
    // outside the label's folder. The save must fail and leave the other folder empty.
    fs::create_directory_symlink(temp_ + "/elsewhere", LockFolder());
    EXPECT_THROW(Save("{}", Capture()), PraloError);
    EXPECT_TRUE(Names(temp_ + "/elsewhere").empty());
}

TEST_F(DocumentPublicationTest, ASaverKilledAtAnyStepLeavesOldOrNewAndTheNextSaveTidiesUp) {
    const std::string fresh = "{\"id\":\"" + std::string(100'000, 'n') + "\"}";
    const char* steps[] = {"document.lease",       "document.leased",     "document.temp-create",
                           "document.temp-write",  "document.temp-flush", "document.final-read",
                           "document.pre-replace", "document.published"};
    // The folder is built anew for each step, so what one killed save leaves cannot hide or cause
    // a failure in the next round.
    for (const std::string step : steps) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        ::chmod(folder_.c_str(), 0755);
        Put(label_, "{\"id\":\"old\"}");
        Helper saver({"stall-at", label_, step, "save", fresh});
        ASSERT_EQ(saver.Said(), "ready\n") << step;
        saver.Kill();
        // Of these steps only the last lies behind the move, so a kill at any other must leave the
        // old bytes. Comparing the whole content also rules out a label that was written in part.
        const bool moved = step == "document.published";
        EXPECT_EQ(Get(label_), moved ? fresh : "{\"id\":\"old\"}") << step;

        // The capture is taken after the kill, so the save accepts whichever content it finds. The
        // exact list of names below shows that the dead save's staging file went too.
        Save("{\"id\":\"next\"}", Capture());
        EXPECT_EQ(Get(label_), "{\"id\":\"next\"}") << step;
        EXPECT_EQ(Names(folder_), (std::vector<std::string>{".labeldorvane-locks", "Label.qx"}))
            << step;
        EXPECT_TRUE(Names(LockFolder()).empty()) << step;
    }
}

TEST_F(DocumentPublicationTest, OnlyOurOwnRecordOfALeftoverStagingFileIsHonoured) {
    // In a shared lock folder another user could leave a record naming a file of ours, or
    // a link or FIFO in its place. Only root can make a file of another user.
    enum class Planted { OtherUsersFile, Link, Fifo };
    for (const Planted planted : {Planted::OtherUsersFile, Planted::Link, Planted::Fifo}) {
        // Giving a file to another user takes root, so for anyone else this round is left out and
        // the other two still run.
        if (planted == Planted::OtherUsersFile && ::geteuid() != 0)
            continue;
        const std::string staging = folder_ + "/" + Paths::NewStagingName();
        // Stands for a file that a record could name for deletion. It has a proper staging name,
        // so the name alone gives the save no reason to spare it.
        Put(staging, "mine");
        const std::string record =
            LockFolder() + "/" + DocumentPublication::NameHash("Label.qx") + ".staging";
        const std::string name = fs::path(staging).filename().string();
        switch (planted) {
            case Planted::OtherUsersFile:
                Put(record, name);
                ASSERT_EQ(::chown(record.c_str(), 65534, 65534), 0);
                break;
            case Planted::Link:
                Put(temp_ + "/naming", name);
                // Neither a link nor a FIFO can be created in a folder that does not exist yet,
                // and no save has made the lock folder in the first round.
                fs::create_directories(LockFolder());
                fs::create_symlink(temp_ + "/naming", record);
                break;
            case Planted::Fifo:
                fs::create_directories(LockFolder());
                // Opening a FIFO for reading normally blocks until a writer comes, so a save that
                // simply opened the record would hang here.
                ASSERT_EQ(::mkfifo(record.c_str(), 0600), 0);
                break;
        }
        Save("{}", Capture());
        // The record is cleared away in each case, but the file it names must keep its content.
        EXPECT_EQ(Get(staging), "mine") << static_cast<int>(planted);
        EXPECT_TRUE(Names(LockFolder()).empty()) << static_cast<int>(planted);
        fs::remove(staging);
    }
}

TEST_F(DocumentPublicationTest, TheNextStartRemovesWhatASaveKilledAtAnyStepLeft) {
    const std::string fresh = "{\"id\":\"" + std::string(100'000, 'n') + "\"}";
    const std::string journal = root_ + "/runtime/label-saves";
    const char* steps[] = {"document.temp-create", "document.temp-write",  "document.temp-flush",
                           "document.final-read",  "document.pre-replace", "document.published"};
    for (const std::string step : steps) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        ::chmod(folder_.c_str(), 0755);
        Put(label_, "{\"id\":\"old\"}");
        Helper saver({"stall-at", label_, step, "save", fresh});
        ASSERT_EQ(saver.Said(), "ready\n") << step;
        saver.Kill();

        // The next run's start, before any save of this label.
        DocumentsHost::ResetForTesting();
        // Reset and Configure stand in for a new start of the program. No save follows, so the
        // clean folder, lock folder and journal below are the work of the start alone.
        DocumentsConfiguration::Configure();
        EXPECT_EQ(Get(label_), step == "document.published" ? fresh : "{\"id\":\"old\"}") << step;
        EXPECT_EQ(Names(folder_), (std::vector<std::string>{".labeldorvane-locks", "Label.qx"}))
            << step;
        EXPECT_TRUE(Names(LockFolder()).empty()) << step;
        EXPECT_TRUE(Names(journal).empty()) << step;
    }
}

TEST_F(DocumentPublicationTest, TheStartLeavesASaveThatIsStillRunning) {
    const std::string journal = root_ + "/runtime/label-saves";
    Put(label_, "{\"id\":\"old\"}");
    Helper saver({"stall-at", label_, "document.temp-flush", "save", "{\"id\":\"new\"}"});
    ASSERT_EQ(saver.Said(), "ready\n");
    // Another copy of the program starts meanwhile.
    DocumentsHost::ResetForTesting();
    DocumentsConfiguration::Configure();
    EXPECT_EQ(Names(folder_).size(), 3u);  // the lock folder, the label, its staging file
    EXPECT_EQ(Names(journal).size(), 1u);
    // Stop lets the stalled save run on to its end. Had the start removed the staging file or the
    // journal entry, the save could not finish with the new content in place.
    EXPECT_EQ(saver.Stop(), 0);
    EXPECT_EQ(Get(label_), "{\"id\":\"new\"}");
    EXPECT_EQ(Names(folder_), (std::vector<std::string>{".labeldorvane-locks", "Label.qx"}));
    EXPECT_TRUE(Names(journal).empty());
}

TEST_F(DocumentPublicationTest, AWaiterThatLockedARemovedMarkerDoesNotShareTheLease) {
    // Between our open and our lock the holder finished (removing its marker) and a new
    // holder locked a fresh marker under the same name: the lock we get is on a file that
    // no longer guards anything, and must not count.
    const std::string hash = DocumentPublication::NameHash("Label.qx");
    const std::string marker = LockFolder() + "/" + hash + ".lock";
    fs::create_directories(LockFolder());
    // Declared outside the listener so that the descriptor stays open until the test ends; closing
    // it would release the lock that the save must run into.
    UniqueFd other;
    bool struck = false;
    PersistenceProbe::SetListenerForTesting([&](std::string_view step, std::string_view path) {
        // The swap must happen once only: the save may open the marker again, and replacing it
        // each time would not leave the new holder's file in place.
        if (step != "lock.opened" || path != marker || struck)
            return;
        struck = true;
        fs::remove(marker);
        other = UniqueFd(::open(marker.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600));
        // A flock belongs to the open file and not to the process, so this one conflicts with the
        // save's own attempt although both run in the same process.
        ASSERT_EQ(::flock(other.Get(), LOCK_EX | LOCK_NB), 0);
    });
    try {
        Save("{}", Capture());
        FAIL();
    } catch (const IoError& e) {
        EXPECT_EQ(e.what(), kBusy);
    }
    EXPECT_TRUE(struck);
    EXPECT_FALSE(fs::exists(label_));
}

TEST_F(DocumentPublicationTest, TheMarkerIsGoneBeforeItsLockIsReleased) {
    // A process that opened the marker while we held it finds, once it gets the lock, that
    // the name no longer leads to its file.
    const std::string marker =
        LockFolder() + "/" + DocumentPublication::NameHash("Label.qx") + ".lock";
    UniqueFd waiter;
    PersistenceProbe::SetListenerForTesting([&](std::string_view step, std::string_view) {
        // Opens the marker without locking it, as a waiting process would have done just before it
        // asks for the lock.
        if (step == "document.leased")
            waiter = UniqueFd(::open(marker.c_str(), O_RDONLY));
    });
    Save("{}", Capture());
    ASSERT_TRUE(waiter);
    // The lock is free now, so the waiter gets it, but the failing stat shows that the name is
    // gone. The lock is on a file that no other process can find any more.
    EXPECT_EQ(::flock(waiter.Get(), LOCK_EX | LOCK_NB), 0);
    struct stat st {};
    EXPECT_NE(::stat(marker.c_str(), &st), 0);
}

TEST_F(DocumentPublicationTest, SharedFoldersGetASharedMarkerAndWiderLockFolder) {
    // The lock folder takes the folder's mode without the read bits of group and others: 0777
    // gives 0733 and 01775 gives 01731. A marker is readable for those classes that may write the
    // folder, so 01775 gives 0640 and 0755 only 0600. The second marker, in the label's own
    // folder, appears when group or others may write there.
    struct Case {
        mode_t folderMode;
        std::vector<std::string> markersWhileSaving;
        mode_t markerBits;
        mode_t lockFolderMode;
    } cases[] = {
        {0777, {"lock", "shared"}, 0644, 0733},
        {0755, {"lock"}, 0600, 0711},
        {01775, {"lock", "shared"}, 0640, 01731},
    };
    for (const auto& c : cases) {
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        ASSERT_EQ(::chmod(folder_.c_str(), c.folderMode), 0);
        const std::string hash = DocumentPublication::NameHash("Label.qx");
        const std::string shared = folder_ + "/.labeldorvane-" + hash + ".lock";
        const std::string lock = LockFolder() + "/" + hash + ".lock";
        std::vector<std::string> seen;
        // The check callback runs while the lease is held, which is the one moment when a test in
        // the same process can see the markers. They are gone once Save returns.
        Save("{}", Capture(), [&] {
            if (fs::exists(lock)) {
                seen.push_back("lock");
                EXPECT_EQ(Mode(lock), c.markerBits) << std::oct << c.folderMode;
            }
            if (fs::exists(shared)) {
                seen.push_back("shared");
                EXPECT_EQ(Mode(shared), c.markerBits) << std::oct << c.folderMode;
            }
        });
        EXPECT_EQ(seen, c.markersWhileSaving) << std::oct << c.folderMode;
        EXPECT_EQ(Mode(LockFolder()), c.lockFolderMode) << std::oct << c.folderMode;
        EXPECT_FALSE(fs::exists(shared));
        EXPECT_TRUE(Names(LockFolder()).empty());
    }
}

TEST_F(DocumentPublicationTest, SizeLimitIsCheckedBeforeAnyLease) {
    const std::string exact(DocumentPublication::kLimit, 'x');
    Save(exact, Capture());
    EXPECT_EQ(fs::file_size(label_), DocumentPublication::kLimit);
    // The first save made this folder. With it removed, its absence at the end proves that the
    // oversized save was refused before it tried for a lease.
    fs::remove_all(LockFolder());
    try {
        Save(exact + "x", Capture());
        FAIL();
    } catch (const PraloError& e) {
        EXPECT_EQ(e.Code(), "OUTPUT_LIMIT");
    }
    EXPECT_FALSE(fs::exists(LockFolder()));
}

TEST_F(DocumentPublicationTest, SelectionAndTargetMustNameOneFile) {
    Put(folder_ + "/label.qx", "{}");
    // The hash is the right one for that file, so only the difference between the two paths,
    // Label.qx and label.qx, can lead to the refusal.
    const DocumentTarget other{folder_ + "/label.qx", ValueRules::Hash("{}")};
    try {
        Save("{}", other);
        FAIL();
    } catch (const PraloError& e) {
        EXPECT_EQ(e.Code(), "FILE_CAPABILITY");
    }
    EXPECT_EQ(Get(folder_ + "/label.qx"), "{}");
}

TEST_F(DocumentPublicationTest, ReadOnlyFilesAndSharedFolderReplacement) {
    // Files of "another user" are owned by nobody, which only root can arrange; the rule
    // for them is checked directly as well, so it is tested under any user.
    struct Case {
        mode_t fileMode;
        bool ownedByOther;
        mode_t folderMode;
        bool replaced;
    } cases[] = {
        {0444, false, 0755, false}, {0444, false, 0775, false}, {0644, false, 0755, true},
        {0644, true, 0775, true},   {0644, true, 01775, false}, {0644, true, 0755, false},
        {0644, true, 0757, true},
    };
    for (const auto& c : cases) {
        if (c.ownedByOther) {
            // The rule is a plain function of the two modes and needs no real files, so it is
            // checked for every user before the part that needs root.
            EXPECT_EQ(DocumentPublication::AllowSharedReplacement(c.fileMode, c.folderMode),
                      c.replaced)
                << std::oct << c.fileMode << " " << c.folderMode;
            if (::geteuid() != 0)
                continue;
        }
        ::chmod(folder_.c_str(), c.folderMode);
        Put(label_, "{\"v\":1}");
        ::chmod(label_.c_str(), c.fileMode);
        if (c.ownedByOther) {
            ASSERT_EQ(::chown(label_.c_str(), 65534, 65534), 0);
        }
        const DocumentTarget target = Capture();
        try {
            Save("{\"v\":2}", target);
            EXPECT_TRUE(c.replaced) << std::oct << c.fileMode << " " << c.folderMode;
            EXPECT_EQ(Get(label_), "{\"v\":2}");
        } catch (const InvalidDataError& e) {
            EXPECT_FALSE(c.replaced) << std::oct << c.fileMode << " " << c.folderMode;
            EXPECT_EQ(e.what(), kReadOnly);
            EXPECT_EQ(Get(label_), "{\"v\":1}");
        }
        // The next round must start from a new file, not from one that carries this round's owner
        // and mode.
        fs::remove(label_);
    }
}

TEST_F(DocumentPublicationTest, AFolderTheUserMayNotWriteRefusesTheSaveAsAnAccessError) {
    // Root may write anywhere: the save runs as an unprivileged user that owns the label
    // but not the right to change its folder.
    Put(label_, "{\"v\":1}");
    if (::geteuid() == 0) {
        // The unprivileged user has to pass through this folder to reach the label; without search
        // permission the save would fail for another reason.
        ASSERT_EQ(::chmod(temp_.c_str(), 0755), 0);
        ASSERT_EQ(::chown(folder_.c_str(), 65534, 65534), 0);
        ASSERT_EQ(::chown(label_.c_str(), 65534, 65534), 0);
    }
    // Without write permission the lock folder cannot be created. That is the first thing the save
    // needs, so the error names that path.
    ASSERT_EQ(::chmod(folder_.c_str(), 0555), 0);
    const std::string expected =
        "Не удалось создать папку: " + LockFolder() + " (" + SystemErrors::Text(EACCES) + ")";
    // The outcome comes back as a number: 0 for the expected error, 1 if the save went through, 2
    // for an access error with another text and 3 for any other exception.
    const int result = AsUnprivileged([&] {
        try {
            Save("{\"v\":2}", Capture());
        } catch (const AccessError& e) {
            return e.what() == expected ? 0 : 2;
        } catch (...) {
            return 3;
        }
        return 1;
    });
    ::chmod(folder_.c_str(), 0755);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Get(label_), "{\"v\":1}");
    EXPECT_EQ(Names(folder_), (std::vector<std::string>{"Label.qx"}));
}

TEST_F(DocumentPublicationTest, AFailedMoveIsUncertainAndReadsTheFileBack) {
    Put(label_, "{\"id\":\"old-id\"}");
    const DocumentTarget target = Capture();
    // A list of optionals keeps two outcomes apart: an empty list means the callback was not
    // called, while a list holding nullopt means it was called and no id was found.
    std::vector<std::optional<std::string>> ids;
    try {
        DocumentPublication::Publish(
            Paths::Selection::Make(label_, true), target, "{\"id\":\"new-id\"}", [] {},
            [&] {
                // What stands in the label file's place when the move runs refuses it.
                fs::remove(label_);
                // A file cannot be renamed over a directory, so the move fails. Nor can a
                // directory be read back as a label, so no id is reported and the message says
                // that the result could not be checked.
                fs::create_directories(label_ + "/x");
            },
            [&](const std::optional<std::string>& id) { ids.push_back(id); });
        FAIL();
    } catch (const PublicationException& e) {
        EXPECT_EQ(e.State(), PublicationState::Uncertain);
        EXPECT_STREQ(e.what(), "Не удалось проверить результат сохранения");
        EXPECT_TRUE(e.Cause());
    }
    EXPECT_TRUE(ids.empty());
    // The staging file with the new content stays beside the label.
    int staging = 0;
    for (const auto& name : Names(folder_))
        staging += Paths::StagingName(name);
    EXPECT_EQ(staging, 1);
}

TEST_F(DocumentPublicationTest, AnUnconfirmedMoveReportsTheIdFoundInTheFile) {
    // The staging file vanishes before the move; what the label file holds afterwards
    // (the old document, or nothing) is handed to the caller before the save fails.
    struct Case {
        bool removeLabel;
        std::optional<std::string> id;
    } cases[] = {{false, "old-id"}, {true, std::nullopt}};
    for (const auto& c : cases) {
        Put(label_, "{\"id\":\"old-id\"}");
        const DocumentTarget target = Capture();
        std::vector<std::optional<std::string>> ids;
        try {
            DocumentPublication::Publish(
                Paths::Selection::Make(label_, true), target, "{\"id\":\"new-id\"}", [] {},
                [&] {
                    for (const auto& name : Names(folder_)) {
                        // With the staging file gone the move has nothing to move, which is why
                        // the cause further down is FileMissingError. The lock folder does not
                        // match this name and stays.
                        if (Paths::StagingName(name))
                            fs::remove(folder_ + "/" + name);
                    }
                    if (c.removeLabel)
                        fs::remove(label_);
                },
                [&](const std::optional<std::string>& id) { ids.push_back(id); });
            FAIL();
        } catch (const PublicationException& e) {
            EXPECT_EQ(e.State(), PublicationState::Uncertain);
            EXPECT_STREQ(e.what(), "Не удалось сохранить этикетку. Повторите сохранение");
            EXPECT_THROW(std::rethrow_exception(e.Cause()), FileMissingError);
        }
        // The id comes from what is on disk and not from the document being saved, so "new-id"
        // must not turn up in either case.
        EXPECT_EQ(ids, (std::vector<std::optional<std::string>>{c.id})) << c.removeLabel;
        EXPECT_TRUE(Names(LockFolder()).empty());
    }
}

TEST_F(DocumentPublicationTest, EveryRefusedSaveLeavesTheFileAndRemovesItsStagingFile) {
    // The first three are probe steps and the last two stand for the callbacks of Publish, so each
    // round fails in one place only.
    const std::string kinds[] = {"document.temp-write", "document.temp-flush",
                                 "document.final-read", "check", "before-replace"};
    for (const std::string& kind : kinds) {
        Put(label_, "{\"v\":1}");
        const DocumentTarget target = Capture();
        PersistenceProbe::SetListenerForTesting([&](std::string_view step, std::string_view) {
            if (step == kind)
                throw IoError("struck");
        });
        const auto strike = [&](const char* at) {
            // The name is captured by value because the parameter is gone once strike has
            // returned, whereas kind outlives the callback.
            return [&, at] {
                if (kind == at)
                    throw IoError("struck");
            };
        };
        EXPECT_EQ(MessageOf([&] {
                      DocumentPublication::Publish(Paths::Selection::Make(label_, true), target,
                                                   "{\"v\":2}", strike("check"),
                                                   strike("before-replace"));
                  }),
                  "struck")
            << kind;
        // The listener refers to this round's kind, so it must not stay installed beyond the
        // round.
        PersistenceProbe::SetListenerForTesting({});
        EXPECT_EQ(Get(label_), "{\"v\":1}") << kind;
        EXPECT_EQ(Names(folder_), (std::vector<std::string>{".labeldorvane-locks", "Label.qx"}))
            << kind;
        EXPECT_TRUE(Names(LockFolder()).empty()) << kind;
    }
}

TEST_F(DocumentPublicationTest, AFailingLastStepBecomesAWarning) {
    // At this step the new content already stands in the label file, so an exception would wrongly
    // tell the caller that nothing was saved. The state stays Published and the error's text goes
    // into the warning.
    PersistenceProbe::SetListenerForTesting([](std::string_view step, std::string_view) {
        if (step == "document.published")
            throw IoError("journal full");
    });
    const PublicationResult result = Save("{}", Capture());
    EXPECT_EQ(result.State, PublicationState::Published);
    EXPECT_EQ(result.Warning,
              "Этикетка сохранена; дополнительная операция не завершена: journal full");
    EXPECT_EQ(Get(label_), "{}");
}

TEST_F(DocumentPublicationTest, ReadingATarget) {
    Put(label_, "{}");
    EXPECT_EQ(DocumentTarget::OptionalHash(label_), ValueRules::Hash("{}"));
    EXPECT_EQ(DocumentTarget::OptionalHash(folder_ + "/none.qx"), std::nullopt);
    // A missing folder counts as a missing file and is not an error.
    EXPECT_EQ(DocumentTarget::OptionalHash(folder_ + "/no/none.qx"), std::nullopt);
    ::truncate(label_.c_str(), DocumentTarget::kLimit + 1);
    // The file has just been stretched to one byte over the limit. The added part is a hole, so
    // nothing large had to be written to test the refusal.
    try {
        DocumentTarget::Read(label_);
        FAIL();
    } catch (const PraloError& e) {
        EXPECT_EQ(e.Code(), "INPUT_LIMIT");
    }
}

TEST_F(DocumentPublicationTest, ReplacementRuleTable) {
    // A file without write permission is refused even in an open folder, and a sticky folder
    // refuses as well. Otherwise group or others need both write and search on the folder: 0770
    // and 0703 have the two together, while 0760 and 0702 lack search.
    struct Case {
        mode_t file, folder;
        bool allowed;
    } cases[] = {{0444, 0777, false}, {0644, 01777, false}, {0644, 0770, true},
                 {0644, 0760, false}, {0644, 0703, true},   {0644, 0702, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(DocumentPublication::AllowSharedReplacement(c.file, c.folder), c.allowed)
            << std::oct << c.file << " " << c.folder;
    }
    EXPECT_EQ(DocumentPublication::NameHash("label.QX"), DocumentPublication::NameHash("LABEL.qx"));
    // The first name holds a small accented letter as one code point, the second a capital E
    // followed by a combining accent. Equal hashes show that composition is evened out along with
    // case, so both spellings share one marker.
    EXPECT_EQ(DocumentPublication::NameHash("\xC3\xA9.qx"),
              DocumentPublication::NameHash("E\xCC\x81.qx"));
}

}  // namespace
}  // namespace daduz::testing
