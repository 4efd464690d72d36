/*
 * Checks how a numbered export settles the codes and counter numbers it reserved: as used, as
 * returned, or left undecided. An export is reserved either in this process or by a worker process
 * that is then killed, after which the tests call finish, cancel or recovery on the store. The
 * results are read back from the store, the counter, the reprint list and the files on disk. A
 * reservation comes first in each of these paths, because finishing, cancelling and recovery act
 * on the export record it leaves.
 */
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "NumberingFixtures.h"
#include "codes/FieldNumbering.h"
#include "codes/ReprintDocs.h"
#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/base/Sha256.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using testing::kGtin;

// One code's entry copied out as plain strings. The store's entries hold their job and export as
// references into the data's text table, so the texts are resolved while that data is at hand.
struct CodeState {
    HonestCodeState State = HonestCodeState::Free;
    std::string Job;
    std::string ExportId;
};

// Each test starts with five codes and an empty output folder. The usual export takes three, which
// leaves two, enough to tell a partial take from a full one and to provoke a shortage.
class HonestCodeExportsTest : public testing::NumberingTest {
  protected:
    // The store is built here and not at construction, hence the optional. A repeated SetUp, as in
    // the crash test, replaces the store with a new one.
    void SetUp() override {
        NumberingTest::SetUp();
        store_.emplace(Loaded(5));
        folder_ = Root() / "out";
        fs::create_directories(folder_);
        target_ = folder_ / "labels.pdf";
    }
    const HonestCodeStore& Store() const { return *store_; }

    std::map<std::string, CodeState> States() const {
        // Another process may have changed the store since the last read, as the killed worker
        // does, so the snapshot is dropped before reading.
        HonestCodeStore::InvalidateSnapshot();
        return Store().WithLock([&] {
            std::map<std::string, CodeState> out;
            const auto data = Store().Read(false);
            for (const auto& product : data->Products) {
                for (const auto& e : product.Entries()) {
                    out[e.Code] = {e.State, data->Text(e.Job), data->Text(e.ExportId)};
                }
            }
            return out;
        });
    }
    // Reads the store afresh on each call, so two counts taken around an operation can be compared
    // directly.
    size_t Count(HonestCodeState state) const {
        size_t n = 0;
        for (const auto& [code, s] : States()) n += s.State == state ? 1 : 0;
        return n;
    }
    std::vector<HonestCodeStore::ExportReservation> Records() const {
        HonestCodeStore::InvalidateSnapshot();
        return Store().WithLock([&] {
            std::vector<HonestCodeStore::ExportReservation> out;
            for (const auto& [id, record] : Store().Read(false)->Exports) out.push_back(record);
            return out;
        });
    }
    bool InReprint(const std::string& id) const {
        for (const ReprintJob& job : Store().Reprints()) {
            if (job.Id == id) return true;
        }
        return false;
    }
    // The number the label's first variable would get next. The counter starts at 1 with step 5,
    // so three labels take 1, 6 and 11 and the next is 16; a full return brings it back to 1.
    int64_t CounterNext() const {
        return FieldCounterStore::Default().Next((*testing::NumberedLabel().Find("variables"))[0]);
    }
    // Equal hashes before and after a call show that the store file's content did not change,
    // which covers more than counting states would.
    std::string StoreHash() const { return Sha256::Hex(ReadText(Store().Path())); }

    // Reserves a numbered export of `labels` labels in this process, as the file writer does.
    FieldNumbering Reserved(std::string& bytes, int labels = 3) {
        FieldNumbering run = Run();
        const JsonValue label = testing::NumberedLabel();
        // Callers may pass the same string for a second export, so the first one's lines must go.
        bytes.clear();
        for (int i = 0; i < labels; ++i) bytes += JsonWriter::Compact(*run.Number(label)) + "\n";
        // Only the reservation is made here: neither the staging file nor the target is written. A
        // test that wants the target to match must write `bytes` there itself.
        run.ReserveExport(target_.string(), (folder_ / Paths::NewStagingName()).string(), bytes);
        return run;
    }

    // A worker numbers three labels, reserves their export, writes `mode` of its staging
    // file and is killed with SIGKILL; returns the export's id.
    std::string Crashed(const std::string& mode) {
        const fs::path label = Root() / "label.json";
        WriteText(label, JsonWriter::Compact(testing::NumberedLabel()));
        testing::Child worker({"codes-export", label.string(), target_.string(), mode, "3"});
        // Waiting for this line makes the kill land after the worker has reported its work done,
        // not at a random point.
        EXPECT_EQ(worker.ReadLine(), "ready");
        worker.Kill9();
        worker.Wait();
        const auto records = Records();
        // An EXPECT does not stop the function, so the empty list is handled again in the return.
        EXPECT_EQ(records.size(), 1u);
        return records.empty() ? "" : records.front().History.Id;
    }

    std::optional<HonestCodeStore> store_;
    fs::path folder_;
    fs::path target_;
};

TEST_F(HonestCodeExportsTest, ACrashedExportIsSettledFromItsFilesAtTheNextStart) {
    // `Used` means recovery itself finds the export published and keeps its codes; `Undecided`
    // means it hands the export back for a decision. With both false the codes return to the free
    // list.
    struct Case {
        const char* Mode;
        bool Used;
        bool Undecided;
    } cases[] = {{"stage", false, false},
                 {"partial", false, false},
                 {"publish", true, false},
                 {"none", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Mode);
        // Every case needs an untouched store, counter and folder; otherwise the codes printed by
        // an earlier case would shift the counts. The calls stay paired, since the framework runs
        // the first SetUp and the last TearDown.
        TearDown();
        SetUp();
        const std::string id = Crashed(c.Mode);
        // The reservation outlives the killed process: three codes are held and the counter has
        // already moved on.
        EXPECT_EQ(Count(HonestCodeState::Reserved), 3u);
        EXPECT_EQ(CounterNext(), 16);
        const auto records = Records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].History.Labels.size(), 3u);
        EXPECT_TRUE(fs::exists(Store().ReplayFile(id)));

        std::vector<std::string> problems;
        const auto undecided = Store().RecoverExports(&problems);
        EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems[0]);
        if (c.Undecided) {
            // Neither file tells: the start-up offer settles it as used.
            ASSERT_EQ(undecided.size(), 1u);
            EXPECT_EQ(Count(HonestCodeState::Reserved), 3u);
            EXPECT_TRUE(Store().FinishExport(id));
        } else {
            EXPECT_TRUE(undecided.empty());
        }
        const bool used = c.Used || c.Undecided;
        EXPECT_EQ(Count(HonestCodeState::Printed), used ? 3u : 0u);
        EXPECT_EQ(Count(HonestCodeState::Free), used ? 2u : 5u);
        for (const auto& [code, s] : States()) {
            EXPECT_TRUE(s.Job.empty());
            // The export's id stays on a code that was used, while a returned code keeps no trace
            // of it.
            EXPECT_EQ(s.ExportId, s.State == HonestCodeState::Printed ? id : "");
        }
        EXPECT_EQ(InReprint(id), used);
        EXPECT_EQ(CounterNext(), used ? 16 : 1);
        EXPECT_TRUE(Records().empty());
        EXPECT_FALSE(fs::exists(Store().ReplayFile(id)));
        // The undecided case ends as used although no target exists, so this follows `Used` alone
        // and not `used`.
        EXPECT_EQ(fs::exists(target_), c.Used);
        // No staging file is left beside the target.
        size_t left = 0;
        for (const auto& item : fs::directory_iterator(folder_)) {
            left += Paths::StagingName(item.path().filename().string()) ? 1 : 0;
        }
        EXPECT_EQ(left, 0u);
        // Settling again changes nothing, and the answer still tells how the export ended: true
        // when used, false when returned.
        EXPECT_EQ(Store().FinishExport(id), used);
    }
}

// When the staging file's content no longer matches, recovery reports a problem, deletes nothing
// and leaves both the store and the reservation as they were.
TEST_F(HonestCodeExportsTest, AStageChangedByAnotherProgramKeepsTheRecord) {
    const std::string id = Crashed("stage");
    const auto record = Records().at(0);
    const std::string stage = HonestCodeStore::StagingPath(record);
    WriteText(stage, "another program's bytes");
    const std::string before = StoreHash();
    std::vector<std::string> problems;
    EXPECT_TRUE(Store().RecoverExports(&problems).empty());
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_EQ(problems[0], target_.string() + " — Временный файл экспорта изменился: " + stage);
    EXPECT_EQ(StoreHash(), before);
    EXPECT_EQ(Count(HonestCodeState::Reserved), 3u);
    EXPECT_TRUE(fs::exists(stage));
    // A link in the stage's place is no stage of ours either.
    fs::remove(stage);
    // The link points to a file that exists, so a mere existence check would accept it. The old
    // stage is removed first because a link cannot be created over an existing path.
    fs::create_symlink(Root() / "label.json", stage);
    problems.clear();
    Store().RecoverExports(&problems);
    EXPECT_EQ(problems.size(), 1u);
    EXPECT_EQ(Records().size(), 1u);
    EXPECT_EQ(Records().at(0).History.Id, id);
}

TEST_F(HonestCodeExportsTest, FinishingAndCancellingAnswerForTheRecord) {
    std::string bytes;
    FieldNumbering used = Reserved(bytes);
    EXPECT_EQ(Count(HonestCodeState::Reserved), 3u);
    EXPECT_TRUE(used.FinishExport());
    EXPECT_TRUE(Store().FinishExport(used.JobId()));  // already settled as used
    EXPECT_FALSE(Store().CancelExport(used.JobId()));
    EXPECT_EQ(Count(HonestCodeState::Printed), 3u);

    // Two labels, because the first export used three of the five codes; a third would run short.
    FieldNumbering returned = Reserved(bytes, 2);
    EXPECT_EQ(Count(HonestCodeState::Reserved), 2u);
    returned.CancelFileExport();
    EXPECT_FALSE(Store().FinishExport(returned.JobId()));
    EXPECT_EQ(Count(HonestCodeState::Free), 2u);
    // An id the store has never seen answers false, the same as a returned export.
    EXPECT_FALSE(Store().FinishExport("print-" + Guid::New().Hex()));
    EXPECT_EQ(Store().Reprints().size(), 1u);
}

TEST_F(HonestCodeExportsTest, AShortRunReservesNothingForItsFile) {
    std::string bytes;
    FieldNumbering first = Reserved(bytes);
    first.FinishExport();
    // Taken after the first export is finished, since finishing changes the store as well.
    const std::string before = StoreHash();
    FieldNumbering second = Run();
    const JsonValue label = testing::NumberedLabel();
    for (int i = 0; i < 3; ++i) second.Number(label);  // two codes are left
    // Numbering past the free codes does not fail; the shortage surfaces here. The refusal is
    // complete: the two codes that were left are not reserved either.
    EXPECT_THROW(second.ReserveExport(target_.string(),
                                      (folder_ / Paths::NewStagingName()).string(), "x"),
                 InvalidDataError);
    EXPECT_EQ(StoreHash(), before);
    EXPECT_TRUE(Records().empty());
}

TEST_F(HonestCodeExportsTest, AReturningRecordIsReturnedEvenWhenItsTargetMatches) {
    std::string bytes;
    FieldNumbering run = Reserved(bytes);
    WriteText(target_, bytes);
    // Marks the return as already begun. Reading and writing under one lock keeps another writer
    // from getting in between.
    Store().WithLock([&] {
        auto data = Store().Read(true);
        data->Exports.front().second.Returning = true;
        Store().Write(data, false);
    });
    EXPECT_TRUE(Store().RecoverExports().empty());
    // A matching target would normally count as published. The mark outranks it, so all five codes
    // are free again.
    EXPECT_EQ(Count(HonestCodeState::Free), 5u);
    EXPECT_FALSE(Store().FinishExport(run.JobId()));
    EXPECT_TRUE(fs::exists(target_));  // only a staging file is ever deleted
    EXPECT_EQ(CounterNext(), 1);
}

TEST_F(HonestCodeExportsTest, AnExportedBarcodeIsRememberedAsItsOwnLayout) {
    FieldNumbering run = Run();
    const JsonValue label = testing::NumberedLabel();
    const JsonValue baked = *run.Number(label);
    const JsonValue& element = (*label.Find("elements"))[0];
    // The writer's single-barcode document, its value already the code.
    JsonValue layout = JsonReader::Parse(R"({"id":"one","elements":[{"id":"e1","kind":"gs1DataMatrix"}]})");
    (*layout.Find("elements"))[0].Set("barcodeValue",
                                       JsonValue::String(testing::MatrixOf(baked)));
    // Differs from the real element in its id alone, so the refusal shows that the element is
    // looked up on the label by id. The failed call leaves no layout behind.
    JsonValue stranger = element;
    stranger.Set("id", JsonValue::String("nowhere"));
    EXPECT_THROW(run.RememberSelectedLayout(layout, label, stranger), InvalidDataError);
    EXPECT_FALSE(run.Layout());
    run.RememberSelectedLayout(layout, label, element);
    ASSERT_TRUE(run.Layout());
    // The remembered layout holds the element's template again in place of the printed code, and
    // brings the label's variables along, so a reprint can fill it in anew.
    EXPECT_EQ(ValueRules::S((*run.Layout()->Find("elements"))[0], "barcodeValue"), "{КМ}");
    EXPECT_EQ(*run.Layout()->Find("variables"), *label.Find("variables"));

    run.ReserveExport(target_.string(), (folder_ / Paths::NewStagingName()).string(), "png");
    ASSERT_TRUE(run.FinishExport());
    const auto reprints = Store().Reprints();
    ASSERT_EQ(reprints.size(), 1u);
    ASSERT_EQ(reprints[0].Labels.size(), 1u);
    // The reprint snapshot is the one-barcode layout, and printing it again shows the code.
    const std::optional<JsonValue> page = ReprintDocs::Page(reprints[0].Labels[0]);
    ASSERT_TRUE(page);
    ASSERT_EQ(page->Find("elements")->Size(), 1u);
    EXPECT_EQ(testing::MatrixOf(*page), testing::MatrixOf(baked));
}

TEST_F(HonestCodeExportsTest, DamagedRecordsAndStrayReplays) {
    std::string bytes;
    FieldNumbering run = Reserved(bytes);
    const std::string text = Store().WithLock([&] {
        return HonestCodeStore::Serialize(*Store().Read(false));
    });
    const std::string digest = Records().at(0).Digest;
    std::string damaged = text;
    // Dropping one character turns the 64-digit digest into 63 digits. Only this copy of the text
    // is damaged; the store on disk stays readable for the steps below.
    damaged.replace(damaged.find(digest), 64, digest.substr(1));
    bool rewrite = false;
    bool first = false;
    try {
        HonestCodeStore::Deserialize(damaged, Store().Path(), rewrite, first);
        ADD_FAILURE() << "a 63-digit digest was read";
    } catch (const InvalidDataError& error) {
        EXPECT_STREQ(error.what(), "Повреждена запись об экспорте марки");
    }

    const fs::path folder = Store().ReplayFolder();
    // Named like an export's replay but with no record behind it, so recovery removes it. The
    // other file's name does not have that form and is left alone.
    const fs::path stray = folder / ("print-" + Guid::New().Hex());
    const fs::path other = folder / "notes.txt";
    WriteText(stray, "x");
    WriteText(other, "x");
    Store().RecoverExports();
    EXPECT_FALSE(fs::exists(stray));
    EXPECT_TRUE(fs::exists(other));
    EXPECT_EQ(Records().size(), 1u);  // no files tell: undecided, kept
    EXPECT_TRUE(fs::exists(Store().ReplayFile(run.JobId())));
}

// The replay folder holds what recovery needs of an export's codes: private whatever the
// umask, and closed again when an earlier version left it open.
TEST_F(HonestCodeExportsTest, TheReplayFolderIsPrivate) {
    // With a zero mask nothing trims the permissions of a new folder, so privacy has to come from
    // the code under test. The mask belongs to the whole process, and the destructor restores it
    // even when an assertion leaves the test early.
    struct Umask {
        mode_t was = ::umask(0);
        ~Umask() { ::umask(was); }
    } mask;
    const auto mode = [&] {
        return fs::status(Store().ReplayFolder()).permissions() & fs::perms::all;
    };
    Store().SaveReplay("print-" + Guid::New().Hex(), "x");
    EXPECT_EQ(mode(), fs::perms::owner_all);
    // Opens the existing folder to everyone; the next save must tighten it again and not just set
    // permissions on creation.
    fs::permissions(Store().ReplayFolder(), fs::perms::all);
    Store().SaveReplay("print-" + Guid::New().Hex(), "x");
    EXPECT_EQ(mode(), fs::perms::owner_all);
}

}  // namespace
}  // namespace daduz
