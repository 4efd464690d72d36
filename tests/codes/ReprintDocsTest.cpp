/*
 * Checks how ReprintDocs keeps a printed document on disk and rebuilds a label from it. Save
 * writes a snapshot named by a key taken from its content, plain as .json or sealed as .vault, and
 * Load gives it back only while file and key still agree. RememberJob passes a range of a job's
 * labels to a recorder, here one that keeps them in memory, and Page turns such a label back into
 * a document. The tests share a temporary home, so path root, vault state and clock are reset
 * around each one.
 */
#include "codes/ReprintDocs.h"

#include <sys/stat.h>

#include "codes/CodeVault.h"
#include "codes/CodesTestSupport.h"
#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/base/Sha256.h"
#include "core/culture/PrintClock.h"
#include "core/document/Program.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/storage/Paths.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;

// Job files its first number under this id and its codes under the next one; the recorded labels
// are looked up by the same two ids.
const std::string kCounter = "b4c59e7f-826e-5d69-8b61-89acd60bed8e";
const std::string kMark = "01ca595f-30fb-53d7-8b3f-b476647145ca";

// Keeps the arguments of the last successful Remember so that a test can inspect them. With fail
// set it throws IoError instead, standing in for a store that cannot write.
class Recorded final : public ReprintRecorder {
  public:
    void Remember(const std::string& jobId, const std::string& title, const std::string& printer,
                  int32_t total, const std::vector<ReprintDaduz>& labels,
                  const std::optional<std::string>& owner) override {
        // Counted before the failure check, so a refused call is counted too.
        ++calls;
        if (fail) {
            throw IoError("Не удалось записать файл кодов");
        }
        // The parameters have the same names as the fields, so this-> is needed to reach the
        // fields.
        this->jobId = jobId;
        this->title = title;
        this->printer = printer;
        this->total = total;
        this->labels = labels;
        this->owner = owner;
    }
    int calls = 0;
    bool fail = false;
    std::string jobId, title, printer;
    int32_t total = 0;
    std::vector<ReprintDaduz> labels;
    std::optional<std::string> owner;
};

class ReprintDocsTest : public testing::TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
        // Reset after the temporary home is set up, so that no path root or vault state from a
        // preceding test is carried into this one.
        Paths::ResetRootForTesting();
        CodeVault::ResetForTesting();
        // A function-local static runs its initialiser once per process, so the core definitions
        // are loaded for the first test and shared by the later ones.
        static const bool loaded = [] {
            Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
            return true;
        }();
        (void)loaded;
        document_ = JsonReader::Parse(
            FileBytes::ReadAll(fs::path(DADUZ_TEST_DATA) / "labels" / "variables.qx", 1u << 20));
    }
    void TearDown() override {
        PrintClock::FixForTesting(std::nullopt);
        CodeVault::ResetForTesting();
        Paths::ResetRootForTesting();
        TempHome::TearDown();
    }
    // Where Save puts its files when it is given no folder of its own.
    fs::path Folder() const { return fs::path(Paths::At("runtime/profile/reprint-labels")); }

    // A running job of four labels with no title set, so a recorded title has to come from the
    // document. Without codes it still has its counter number.
    PrintJob Job(bool withCodes) const {
        PrintJob job;
        job.Id = "job7";
        job.Created = *DateTimeOffset::Parse("2025-01-31T14:05:09+03:00");
        job.Queue = "XP-365B";
        job.Total = 4;
        job.State = "running";
        job.Document = document_;
        // Number of the label at offset 0; the one at offset 1 gets 10 + 1 = 11.
        job.FirstNumbers[kCounter] = 10;
        // One code for each of the four labels, picked by the label's zero-based offset.
        job.Codes[kMark] = {"c0", "c1", "c2", "c3"};
        if (!withCodes) {
            job.Codes.clear();
        }
        return job;
    }

    JsonValue document_;
};

TEST_F(ReprintDocsTest, OneFilePerDocumentPlainOrSealed) {
    const std::string key = ReprintDocs::Save(document_, false);
    EXPECT_EQ(key.size(), 32u);
    EXPECT_EQ(key, ReprintDocs::KeyOf(document_));
    const fs::path plain = Folder() / (key + ".json");
    struct stat before {};
    ASSERT_EQ(::stat(plain.c_str(), &before), 0);
    EXPECT_EQ(ReprintDocs::Save(document_, false), key);
    struct stat after {};
    ASSERT_EQ(::stat(plain.c_str(), &after), 0);
    // Equal inode numbers show that the second Save did not put a new file in place of the first,
    // as a rename over the name would.
    EXPECT_EQ(before.st_ino, after.st_ino) << "written once";

    // Sealing changes the file's extension but not the key, because the key comes from the
    // document.
    EXPECT_EQ(ReprintDocs::Save(document_, true), key);
    const fs::path vault = Folder() / (key + ".vault");
    ASSERT_TRUE(fs::exists(vault));
    EXPECT_TRUE(CodeVault::SealedFile(vault.string()));
    // The sealed one is read first: a damaged plain one beside it does not matter.
    WriteText(plain, "{}");
    ASSERT_TRUE(ReprintDocs::Load(key).has_value());
    EXPECT_EQ(*ReprintDocs::Load(key), document_);
    std::string upper = key;
    for (char& c : upper) {
        // The cast to unsigned char matters: toupper is undefined for a negative char value.
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    EXPECT_TRUE(ReprintDocs::Load(upper).has_value()) << "the key in capitals";
}

TEST_F(ReprintDocsTest, WhatDoesNotLoadIsNone) {
    const std::string key = ReprintDocs::Save(document_, false);
    const fs::path plain = Folder() / (key + ".json");
    // A row without content tests only its key and leaves the saved file intact; a row with
    // content first overwrites that file. The one added space in the edited row is still valid
    // JSON, so it is the mismatch with the key that rejects it.
    struct Case {
        const char* name;
        std::string key;
        std::optional<std::string> content;
    } cases[] = {
        {"31 characters", key.substr(0, 31), std::nullopt},
        {"not hexadecimal", key.substr(0, 31) + "g", std::nullopt},
        {"missing", std::string(32, 'a'), std::nullopt},
        {"edited", key, JsonWriter::Compact(document_) + " "},
        {"not JSON", key, "{"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.content) {
            WriteText(plain, *c.content);
        }
        EXPECT_EQ(ReprintDocs::Load(c.key), std::nullopt);
    }
    // A key that cannot be one never touches the disk.
    EXPECT_EQ(ReprintDocs::Load("../../x", (Root() / "nowhere").string()), std::nullopt);
    // The folder passed to Load was not created by the call either.
    EXPECT_FALSE(fs::exists(Root() / "nowhere"));
    // An array whose digest is its name is still no document.
    const std::string array = "[1]";
    // Built like a real key, from the first 32 hexadecimal digits of the SHA-256 of the text, so
    // the digest matches and only the kind of value can cause the refusal.
    const std::string arrayKey = Sha256::Hex(array).substr(0, 32);
    WriteText(Folder() / (arrayKey + ".json"), array);
    EXPECT_EQ(ReprintDocs::Load(arrayKey), std::nullopt);
    // A link or a FIFO in the snapshot's place.
    fs::remove(plain);
    // The name has to be free first, since create_symlink fails on an existing one.
    fs::create_symlink(Root() / "other", plain);
    EXPECT_EQ(ReprintDocs::Load(key), std::nullopt);
    fs::remove(plain);
    // Opening a FIFO for reading normally blocks until a writer appears, so a plain blocking open
    // in Load would hang here.
    ASSERT_EQ(::mkfifo(plain.c_str(), 0600), 0);
    EXPECT_EQ(ReprintDocs::Load(key), std::nullopt);
}

TEST_F(ReprintDocsTest, SealedSnapshotsAreNeverTakenPlainAndFailUnderAnotherKey) {
    const std::string key = ReprintDocs::Save(document_, true);
    const fs::path vault = Folder() / (key + ".vault");
    // Kept so that the genuine sealed bytes can be put back after the plain text has taken their
    // place.
    const std::string sealed = ReadText(vault);
    // The same content, plain, in the sealed one's place.
    WriteText(vault, JsonWriter::Compact(document_));
    EXPECT_EQ(ReprintDocs::Load(key), std::nullopt);
    // Sealed under another device's key: the sealed-file layer's own failure.
    WriteText(vault, sealed);
    // Both steps are needed: the key file goes from disk, and the reset drops what the vault holds
    // in memory.
    fs::remove(fs::path(Paths::At("runtime/profile/device-secrets/honest-codes.key")));
    CodeVault::ResetForTesting();
    EXPECT_EQ(ReprintDocs::Load(key), std::nullopt) << "no key at all: not reprintable";
    // Called for its side effect; the result is dropped. With a key present again, the old
    // snapshot fails authentication and Load throws instead of returning none.
    CodeVault::Seal("a new key");
    EXPECT_THROW(ReprintDocs::Load(key), SealAuthenticationError);
}

TEST_F(ReprintDocsTest, LargeSnapshotsAreRefusedBeforeWriting) {
    JsonValue big = document_;
    // The title alone is 32 MiB, so the serialised document is larger than that.
    big.Set("title", JsonValue::String(std::string(33'554'432, 'a')));
    try {
        ReprintDocs::Save(big, false);
        ADD_FAILURE() << "saved";
    } catch (const PraloError& e) {
        EXPECT_EQ(e.Code(), "OUTPUT_LIMIT");
    }
    // Either outcome is accepted: the folder was not made at all, or it was made and holds no
    // leftover file.
    EXPECT_TRUE(!fs::exists(Folder()) || fs::is_empty(Folder()));
}

TEST_F(ReprintDocsTest, PruneDeletesSnapshotsNotInUseOnly) {
    const std::string kept = ReprintDocs::Save(document_, false);
    JsonValue other = document_;
    other.Set("title", JsonValue::String("Другая"));
    const std::string gone = ReprintDocs::Save(other, true);
    WriteText(Folder() / "notes.txt", "x");
    WriteText(Folder() / "noextension", "x");
    // The arguments are the keys to keep, an optional folder and whether a failed deletion is an
    // error. The sealed snapshot goes because its key is not listed.
    ReprintDocs::Prune({kept}, std::nullopt, true);
    EXPECT_TRUE(fs::exists(Folder() / (kept + ".json")));
    EXPECT_FALSE(fs::exists(Folder() / (gone + ".vault")));
    ReprintDocs::Prune({}, std::nullopt, false);
    EXPECT_FALSE(fs::exists(Folder() / (kept + ".json")));
    EXPECT_TRUE(fs::exists(Folder() / "notes.txt"));
    EXPECT_TRUE(fs::exists(Folder() / "noextension"));
    // A name that cannot be deleted: skipped leniently, the end of a strict prune.
    fs::create_directories(Folder() / "stuck.json" / "inside");
    EXPECT_NO_THROW(ReprintDocs::Prune({}, std::nullopt, false));
    EXPECT_THROW(ReprintDocs::Prune({}, std::nullopt, true), IoError);
    // A folder that does not exist is no failure, even in a strict prune.
    ReprintDocs::Prune({}, (Root() / "missing").string(), true);
}

TEST_F(ReprintDocsTest, StagedSnapshotsArePublishedWithoutReplacing) {
    const fs::path staging = Root() / "staging";
    const std::string a = ReprintDocs::Save(document_, true, staging.string());
    JsonValue other = document_;
    other.Set("title", JsonValue::String("Другая"));
    const std::string b = ReprintDocs::Save(other, true, staging.string());
    // Occupies the name of the second snapshot beforehand, so publishing must leave both this file
    // and the staged one where they are.
    WriteText(Folder() / (b + ".vault"), "already there");
    WriteText(staging / "x.json", "{}");
    ReprintDocs::PublishStaged(staging.string());
    EXPECT_TRUE(fs::exists(Folder() / (a + ".vault")));
    EXPECT_FALSE(fs::exists(staging / (a + ".vault")));
    EXPECT_EQ(ReadText(Folder() / (b + ".vault")), "already there");
    EXPECT_TRUE(fs::exists(staging / (b + ".vault")));
    EXPECT_FALSE(fs::exists(Folder() / "x.json"));
    EXPECT_EQ(*ReprintDocs::Load(a), document_);
}

TEST_F(ReprintDocsTest, AJobsLabelsAreRememberedWithTheirNumbersAndCodes) {
    PrintClock::FixForTesting(PrintMoment::Of(2026, 3, 14, 9, 30, 0, 180));
    Recorded recorder;
    // Nothing is recorded for a job without codes, nor below for a range whose start equals its
    // end.
    ReprintDocs::RememberJob(Job(false), 0, 4, recorder);
    ReprintDocs::RememberJob(Job(true), 2, 2, recorder);
    EXPECT_EQ(recorder.calls, 0);
    // The range is zero-based and leaves out its end: 1 to 3 covers offsets 1 and 2, recorded as
    // positions 2 and 3.
    ReprintDocs::RememberJob(Job(true), 1, 3, recorder);
    ASSERT_EQ(recorder.calls, 1);
    EXPECT_EQ(recorder.jobId, "job7");
    EXPECT_EQ(recorder.title, "Переменные") << "the document's title when the job has none";
    EXPECT_EQ(recorder.printer, "XP-365B");
    EXPECT_EQ(recorder.total, 4);
    EXPECT_EQ(recorder.owner, std::nullopt);
    ASSERT_EQ(recorder.labels.size(), 2u);
    const ReprintDaduz& second = recorder.labels[0];
    EXPECT_EQ(second.Position, 2);
    EXPECT_EQ(second.Numbers.at(kCounter), 11);
    EXPECT_EQ(second.Codes.at(kMark), "c1");
    // The time comes from the fixed print clock, not from the job's creation time in 2025.
    EXPECT_EQ(second.At.Text(), "2026-03-14T09:30:00.0000000+03:00");
    EXPECT_EQ(second.Sheet, std::nullopt);
    EXPECT_EQ(second.Cell, 0);
    // The label comes back as it was printed.
    const auto page = ReprintDocs::Page(second);
    ASSERT_TRUE(page.has_value());
    const std::string text = JsonWriter::Compact(*page);
    EXPECT_NE(text.find("000011"), std::string::npos);
    EXPECT_NE(text.find("c1"), std::string::npos);
    // A failing store never stops the print.
    recorder.fail = true;
    EXPECT_NO_THROW(ReprintDocs::RememberJob(Job(true), 0, 1, recorder));
    // The reference is still valid here, because the failing recorder threw before it assigned its
    // labels.
    ReprintDaduz lost = second;
    lost.Doc = std::string(32, '0');
    EXPECT_EQ(ReprintDocs::Page(lost), std::nullopt);
}

TEST_F(ReprintDocsTest, Titles) {
    JsonValue document = document_;
    EXPECT_EQ(ReprintDocs::TitleOf(nullptr), "Этикетка");
    document.Set("title", JsonValue::String("   "));
    EXPECT_EQ(ReprintDocs::TitleOf(&document), "Этикетка");
    // The no-break space is trimmed along with the ordinary space and the newline.
    document.Set("title", JsonValue::String("\u00a0 Чай \n"));
    EXPECT_EQ(ReprintDocs::TitleOf(&document), "Чай");
    document.Remove("title");
    // A missing title member is an error, whereas a null document or a blank title gives the
    // default.
    EXPECT_THROW(ReprintDocs::TitleOf(&document), PraloError);
}

}  // namespace
}  // namespace daduz
