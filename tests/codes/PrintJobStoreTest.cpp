/*
 * Exercises the folder of print jobs, where each job is a job-<id>.json file with a job-<id>.lock
 * beside it. Most tests write records straight into the folder, let PrintJobStore load, offer,
 * prune or rewrite them, and then look at the returned jobs and the files left behind. The locking
 * tests start separate processes, because a job held by another process must be treated
 * differently from one held by this one. The fixture gives each test its own home and resets the
 * path, vault and lock settings that are shared by the process.
 */
#include "codes/PrintJobStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include <fmt/format.h>

#include "codes/CodeVault.h"
#include "codes/CodesTestSupport.h"
#include "codes/CrossProcessLock.h"
#include "codes/HonestCodeStore.h"
#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/document/Program.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A job's firstNumbers and codes are keyed by ids of variables in its document, so these two must
// stay equal to the ids in variables.qx.
const std::string kCounter = "b4c59e7f-826e-5d69-8b61-89acd60bed8e";
const std::string kMark = "01ca595f-30fb-53d7-8b3f-b476647145ca";

// A marking code of the document's product: 01 GTIN 21 serial GS 91 key GS 92 signature.
std::string Code(int n) {
    // Adding n to a 13-digit number and cutting off the leading 1 leaves n padded to 12 digits: n
    // = 2 gives S000000000002.
    std::string serial = "S" + std::to_string(1'000'000'000'000 + n).substr(1);
    // The literal is split after \x1d because a hex escape takes every hex digit that follows;
    // written together with 91 it would be read as one longer escape.
    return "0104600000000008"
           "21" +
           serial +
           "\x1d"
           "91EE07\x1d"
           "92" +
           std::string(44, 'Q');
}

class PrintJobStoreTest : public testing::TempHome {
  protected:
    // TempHome comes first so that the resets take place with the new home already set. TearDown
    // undoes the steps in the opposite order, which keeps one test's root and vault state out of
    // the next.
    void SetUp() override {
        TempHome::SetUp();
        Paths::ResetRootForTesting();
        CodeVault::ResetForTesting();
        // A function-local static is initialised once, so the definitions are loaded for the first
        // test only and serve the whole run.
        static const bool loaded = [] {
            Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
            return true;
        }();
        (void)loaded;
        marked_ = JsonReader::Parse(
            FileBytes::ReadAll(fs::path(DADUZ_TEST_DATA) / "labels" / "variables.qx", 1u << 20));
        // The plain document is the marked one without variables, elements and column bindings, so
        // every label of it is the same and a job needs neither counters nor codes.
        plain_ = marked_;
        plain_.Remove("variables");
        plain_.Set("elements", JsonValue::MakeArray());
        plain_.Set("dataColumnBindings", JsonValue::MakeArray());
        // Several tests run into a held lock on purpose; with this short timing they fail quickly
        // instead of waiting for the default.
        CrossProcessLock::SetDefaultTimingForTesting({300ms, 20ms});
    }
    void TearDown() override {
        CrossProcessLock::SetDefaultTimingForTesting({});
        CodeVault::ResetForTesting();
        Paths::ResetRootForTesting();
        TempHome::TearDown();
    }
    // Only names the folder and creates nothing, which the test for a missing folder relies on.
    fs::path Folder() const { return Root() / "print-jobs"; }
    PrintJobStore Store() const { return PrintJobStore(Folder().string()); }

    // A job with a counter and a marking-code field, `total` labels.
    JsonValue MarkedJob(const std::string& id, int total, int sent,
                        const std::string& created = "2025-01-31T14:05:09.1234567+03:00") const {
        JsonValue job = Base(id, total, sent, created, marked_);
        job.Find("firstNumbers")->Set(kCounter, JsonValue::Integer(100));
        JsonValue codes = JsonValue::MakeArray();
        // A job needs exactly one code per label, and code i belongs to the label with zero-based
        // index i.
        for (int i = 0; i < total; ++i) {
            codes.Push(JsonValue::String(Code(i)));
        }
        job.Find("codes")->Set(kMark, std::move(codes));
        return job;
    }
    // Five labels, all sent when the state is "done" and two sent in every other state, "closed"
    // included.
    JsonValue PlainJob(const std::string& id, const std::string& state,
                       const std::string& created) const {
        JsonValue job = Base(id, 5, state == "done" ? 5 : 2, created, plain_);
        job.Set("state", JsonValue::String(state));
        return job;
    }
    // Builds a record with every field filled in, so a test can spoil one and know what caused the
    // refusal. Two nulls for the in-flight range mean that no batch is under way.
    static JsonValue Base(const std::string& id, int total, int sent, const std::string& created,
                          const JsonValue& document) {
        JsonValue job = JsonValue::MakeObject();
        job.Set("version", JsonValue::Integer(1));
        job.Set("id", JsonValue::String(id));
        job.Set("title", JsonValue::String("Заказ 17"));
        job.Set("created", JsonValue::String(created));
        job.Set("queue", JsonValue::String("Xprinter_XP-365B"));
        job.Set("total", JsonValue::Integer(total));
        job.Set("sent", JsonValue::Integer(sent));
        job.Set("inFlightFirst", JsonValue::Null());
        job.Set("inFlightLast", JsonValue::Null());
        job.Set("state", JsonValue::String("stopped"));
        job.Set("firstNumbers", JsonValue::MakeObject());
        job.Set("reserved", JsonValue::Bool(false));
        job.Set("codesRemoved", JsonValue::Bool(false));
        job.Set("document", document);
        job.Set("codes", JsonValue::MakeObject());
        return job;
    }
    // Writes unsealed JSON without going through Save, so records that Save would refuse can still
    // be placed in the folder.
    void Put(const std::string& name, const JsonValue& job) const {
        WriteText(Folder() / name, JsonWriter::Compact(job));
    }
    // Also works on a file that was never sealed: the lock test reads job-m.json this way after
    // Put wrote it plain.
    std::string Opened(const std::string& name) const {
        return CodeVault::Open(ReadText(Folder() / name), name);
    }
    JsonValue marked_;
    JsonValue plain_;
};

// util-linux flock(1) holding a lock file from a process of its own.
class FlockHolder {
  public:
    // Returns once the lock is seen as held, so the test body starts with the conflict in place.
    // The path string is built before fork, which leaves the child nothing to do but set its group
    // and exec.
    explicit FlockHolder(const fs::path& lock) : lock_(lock) {
        const std::string path = lock.string();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setpgid(0, 0);  // flock's own child, the sleep, goes with it
            ::execl("/usr/bin/flock", "flock", "--exclusive", path.c_str(), "sleep", "60",
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        // Gives the other program up to 500 × 10 ms, about five seconds, to take the lock.
        for (int i = 0; i < 500 && !CrossProcessLock::HeldElsewhere(lock); ++i) {
            std::this_thread::sleep_for(10ms);
        }
    }
    // The negative pid signals the whole process group, so flock and its sleep both die. Both have
    // the lock's descriptor open, and the lock is released only when the last of them is gone.
    ~FlockHolder() {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        // flock's child, the sleep, is not ours to wait for: wait for its lock to go.
        for (int i = 0; i < 500 && CrossProcessLock::HeldElsewhere(lock_); ++i) {
            std::this_thread::sleep_for(10ms);
        }
    }

  private:
    fs::path lock_;
    pid_t pid_;
};

TEST_F(PrintJobStoreTest, AFolderThatDoesNotExistHasNoJobsAndNoProblems) {
    const auto loaded = Store().Load();
    EXPECT_TRUE(loaded.Jobs.empty());
    EXPECT_TRUE(loaded.Problems.empty());
    EXPECT_TRUE(Store().Offer().Jobs.empty());
    // Pruning with nothing to prune must not create the folder as a side effect.
    Store().Prune();
    EXPECT_FALSE(fs::exists(Folder()));
}

// Each case spoils an otherwise valid record in one way. Some files, such as job-n1.json with the
// id n, also have a name that does not match, yet the expected message is about the content: the
// record's own faults are reported before the name is compared.
TEST_F(PrintJobStoreTest, EveryFaultOfAJobFileIsOneProblemLineAndHidesNoOtherJob) {
    // Takes the job by value, so the change goes into a copy and the caller's record stays valid.
    const auto with = [&](JsonValue job, const std::string& key, JsonValue value) {
        job.Set(key, std::move(value));
        return job;
    };
    // Three kinds of bad list come from here: drop 1 leaves three codes for four labels, drop -1
    // makes the second code empty, and drop 0 with a text puts an overlong code of 513 characters
    // in its place.
    const auto codes = [&](int drop, const std::string& replace) {
        JsonValue job = MarkedJob("c1", 4, 0);
        JsonValue& list = *job.Find("codes")->Find(kMark);
        if (drop > 0) {
            list.Items().pop_back();
        }
        if (!replace.empty() || drop < 0) {
            list[1] = JsonValue::String(replace);
        }
        return job;
    };
    JsonValue noId = MarkedJob("x", 4, 0);
    noId.Remove("id");
    // With 4 labels sent the next batch begins at label 5, so a range of 6 to 7 leaves a gap and
    // is refused.
    JsonValue inFlight = with(MarkedJob("f", 10, 4), "inFlightFirst", JsonValue::Integer(6));
    inFlight.Set("inFlightLast", JsonValue::Integer(7));
    // The document's own counter keeps its number; the fault is the additional key, which no
    // counter of the document has.
    JsonValue wrongCounter = MarkedJob("n", 4, 0);
    wrongCounter.Find("firstNumbers")->Set("other", JsonValue::Integer(1));
    JsonValue negative = MarkedJob("n", 4, 0);
    negative.Find("firstNumbers")->Set(kCounter, JsonValue::Integer(-1));
    // The record contradicts itself: it says the codes were removed while still listing them.
    JsonValue removed = with(MarkedJob("r", 4, 0), "codesRemoved", JsonValue::Bool(true));
    struct Case {
        const char* file;
        std::string content;
        // The text expected after the file name. An empty one only requires that a problem line
        // exists, as for the JSON cut short in job-j.json.
        std::string message;
    } cases[] = {
        {"job-abc.json", JsonWriter::Compact(MarkedJob("ABC", 4, 0)),
         "имя файла не совпадает с заданием ABC"},
        {"job-v.json",
         JsonWriter::Compact(with(MarkedJob("v", 4, 0), "version", JsonValue::Integer(2))),
         "неизвестный формат"},
        {"job-d.json",
         JsonWriter::Compact(with(MarkedJob("d", 4, 0), "document", JsonValue::MakeArray())),
         "неизвестный формат"},
        {"job-t.json",
         JsonWriter::Compact(with(PlainJob("t", "stopped", "2025-01-01T00:00:00Z"), "total",
                                  JsonValue::Integer(0))),
         "неверные значения: количество"},
        {"job-s.json",
         JsonWriter::Compact(with(MarkedJob("s", 4, 0), "sent", JsonValue::Integer(5))),
         "неверные значения: количество"},
        {"job-i.json", JsonWriter::Compact(MarkedJob(std::string(65, 'a'), 4, 0)),
         "неверные значения: id"},
        {"job-h.json", JsonWriter::Compact(MarkedJob("a-b", 4, 0)), "неверные значения: id"},
        {"job-q.json",
         JsonWriter::Compact(
             with(MarkedJob("q", 4, 0), "queue", JsonValue::String("Xprinter\tXP"))),
         "неверные значения: состояние"},
        {"job-st.json",
         JsonWriter::Compact(with(MarkedJob("st", 4, 0), "state", JsonValue::String("paused"))),
         "неверные значения: состояние"},
        {"job-f.json", JsonWriter::Compact(inFlight), "неверные значения: пачка в полёте"},
        {"job-g.json",
         JsonWriter::Compact(with(MarkedJob("g", 10, 4), "inFlightFirst", JsonValue::Integer(5))),
         "неверные значения: пачка в полёте"},
        {"job-c1.json", JsonWriter::Compact(codes(1, "")),
         "неверные значения: коды «Честного знака»"},
        {"job-c2.json", JsonWriter::Compact(codes(-1, "")),
         "неверные значения: коды «Честного знака»"},
        {"job-c3.json", JsonWriter::Compact(codes(0, std::string(513, 'x'))),
         "неверные значения: коды «Честного знака»"},
        {"job-n1.json", JsonWriter::Compact(wrongCounter), "неверные значения: счётчики"},
        {"job-n2.json", JsonWriter::Compact(negative), "неверные значения: номера"},
        {"job-r.json", JsonWriter::Compact(removed), "неверные значения: коды «Честного знака»"},
        {"job-x.json", JsonWriter::Compact(noId), "MISSING_STRING: id"},
        {"job-k.json",
         JsonWriter::Compact(with(MarkedJob("k", 4, 0), "created", JsonValue::String("вчера"))),
         "неверная дата создания «вчера»"},
        {"job-e.json",
         JsonWriter::Compact(with(MarkedJob("e", 4, 0), "total", JsonValue::NumberText("1e3"))),
         "неверное целое число «total»"},
        {"job-a.json", "[1,2]", "не объект"},
        {"job-j.json", "{\"version\":1,", ""},
        {"job-u.json", "{\"version\":1,\"version\":1}", "повторяется ключ «version»"},
    };
    for (const Case& c : cases) {
        WriteText(Folder() / c.file, c.content);
    }
    Put("job-good.json", MarkedJob("good", 4, 0));
    // Not files of the store: other names, a folder named like a job.
    WriteText(Folder() / "job-note.txt", "x");
    fs::create_directories(Folder() / "job-dir.json");
    const auto loaded = Store().Load();
    ASSERT_EQ(loaded.Jobs.size(), 1u);
    EXPECT_EQ(loaded.Jobs[0].Id, "good");
    std::map<std::string, std::string> problems;
    for (const std::string& line : loaded.Problems) {
        // Splits at the first ": " because many messages contain the same separator, and the rest
        // must stay whole.
        problems[line.substr(0, line.find(": "))] = line.substr(line.find(": ") + 2);
    }
    EXPECT_EQ(problems.size(), std::size(cases));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_EQ(problems.count(c.file), 1u);
        if (!c.message.empty()) {
            EXPECT_EQ(problems[c.file], c.message);
        }
    }
}

TEST_F(PrintJobStoreTest, LinksFifosHugeAndDamagedSealedFilesAreProblemsToo) {
    Put("job-good.json", MarkedJob("good", 4, 0));
    fs::create_directories(Folder());
    // Nothing ever writes to this pipe, so an ordinary blocking open for reading would hang. The
    // test passes only if Load does not wait on it.
    ASSERT_EQ(::mkfifo((Folder() / "job-fifo.json").c_str(), 0600), 0);
    // The link's target is a valid record whose id fits the link's name, so being a link is the
    // only reason to refuse it. The target itself is ignored, since its name does not begin with
    // "job-".
    Put("elsewhere.json", MarkedJob("link", 4, 0));
    fs::create_symlink(Folder() / "elsewhere.json", Folder() / "job-link.json");
    {
        // Sparse: the size is checked before anything is read.
        const int fd = ::open((Folder() / "job-big.json").c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_EQ(::ftruncate(fd, 83'886'080 + 39), 0);
        ::close(fd);
    }
    std::string sealed = CodeVault::Seal(JsonWriter::Compact(MarkedJob("sealed", 4, 0)));
    // Flips a single bit, which is enough for the vault to refuse to open the file.
    sealed[20] = static_cast<char>(sealed[20] ^ 1);
    WriteText(Folder() / "job-sealed.json", sealed);
    const auto loaded = Store().Load();
    ASSERT_EQ(loaded.Jobs.size(), 1u);
    std::string all;
    for (const std::string& line : loaded.Problems) {
        all += line + "\n";
    }
    EXPECT_EQ(loaded.Problems.size(), 4u) << all;
    EXPECT_NE(all.find("job-big.json: слишком большой файл"), std::string::npos) << all;
    EXPECT_NE(all.find("job-link.json: SYMLINK_REFUSED"), std::string::npos) << all;
    EXPECT_NE(all.find("job-fifo.json: "), std::string::npos) << all;
    EXPECT_NE(all.find("job-sealed.json: Не удалось открыть файл кодов"), std::string::npos) << all;
}

// The creation time comes in with two fraction digits and goes out with seven. After that one
// normalisation, reading and writing again must give the same text.
TEST_F(PrintJobStoreTest, ARecordReadsAndWritesTheSameJob) {
    JsonValue file = MarkedJob("A1b2", 6, 2, "2025-01-31T14:05:09.12+03:00");
    // A valid range: with 2 labels sent, the batch in flight starts at label 3.
    file.Set("inFlightFirst", JsonValue::Integer(3));
    file.Set("inFlightLast", JsonValue::Integer(4));
    file.Set("reserved", JsonValue::Bool(true));
    file.Set("state", JsonValue::String("running"));
    const PrintJob job = PrintJob::FromJson(file);
    EXPECT_TRUE(job.Unfinished());
    EXPECT_TRUE(job.Varies());
    EXPECT_EQ(job.Created.Text(), "2025-01-31T14:05:09.1200000+03:00");
    const JsonValue written = job.ToJson();
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.Members()) {
        keys.push_back(*key);
    }
    // The comparison is ordered, so ToJson has to write these keys in exactly this sequence, not
    // merely contain them.
    EXPECT_EQ(keys, (std::vector<std::string>{"version", "id", "title", "created", "queue", "total",
                                              "sent", "inFlightFirst", "inFlightLast", "state",
                                              "firstNumbers", "reserved", "codesRemoved",
                                              "document", "codes"}));
    const PrintJob again = PrintJob::FromJson(written);
    EXPECT_EQ(JsonWriter::Compact(again.ToJson()), JsonWriter::Compact(written));
    // Missing flags and codes read as false and empty.
    JsonValue bare = PlainJob("p", "stopped", "2025-01-01T00:00:00Z");
    bare.Remove("reserved");
    bare.Remove("codesRemoved");
    bare.Remove("codes");
    const PrintJob plain = PrintJob::FromJson(bare);
    EXPECT_FALSE(plain.Reserved);
    EXPECT_FALSE(plain.Varies());
    EXPECT_EQ(plain.Daduz(3), plain.Document) << "a job that does not vary prints its document";
}

TEST_F(PrintJobStoreTest, LabelsOfAJobCarryTheirNumbersAndCodes) {
    const PrintJob job = PrintJob::FromJson(MarkedJob("j", 5, 0));
    // The index counts from 0, so the third label has number 100 + 2 = 102.
    const JsonValue third = job.Daduz(2);
    const std::string text = JsonWriter::Compact(third);
    // Counter 100 with step 1 and six digits; the third label's code.
    EXPECT_NE(text.find("000102"), std::string::npos);
    EXPECT_EQ(text.find("000101"), std::string::npos);
    // Numbers counts labels from 1, unlike Daduz above: label 3 here is index 2 there, and both
    // give 102.
    EXPECT_EQ(job.Numbers(3), "«Номер» 000102");
    // The range is zero-based and excludes its end: 1 to 3 yields the codes at 1 and 2, and 3 to 3
    // yields none.
    EXPECT_EQ(job.CodesOf(1, 3), (std::vector<std::string>{Code(1), Code(2)}));
    EXPECT_TRUE(job.CodesOf(3, 3).empty());
    // Moving from 2 to 5 labels means the counter is expected at 100 + 2 = 102 and goes to 100 + 5
    // = 105.
    const auto moves = job.Move(2, 5);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(ValueRules::S(moves[0].Field, "id"), kCounter);
    EXPECT_EQ(moves[0].Expected, 102);
    EXPECT_EQ(moves[0].New, 105);
    // The last label's number may not pass the counters' ceiling.
    JsonValue high = MarkedJob("h", 5, 0);
    // Five labels starting here end at 999'999'999'999, the highest number allowed. Starting one
    // higher, the fifth would need a thirteenth digit, so the whole job is refused on reading.
    high.Find("firstNumbers")->Set(kCounter, JsonValue::Integer(999'999'999'995));
    EXPECT_NO_THROW(PrintJob::FromJson(high));
    high.Find("firstNumbers")->Set(kCounter, JsonValue::Integer(999'999'999'996));
    EXPECT_THROW(PrintJob::FromJson(high), InvalidDataError);
}

// Three of five labels are sent, so the codes at 0 to 2 are stored as their short keys and those
// at 3 and 4 in full, since they are still to be printed. As long as one full code remains the
// file is sealed.
TEST_F(PrintJobStoreTest, SavedCodesAreStoreKeysOnceSentAndSealedWhileAnyIsWhole) {
    PrintJob job = PrintJob::FromJson(MarkedJob("k3", 5, 3));
    // Save takes the job itself and may change it: for this unfinished job the codes in memory
    // stay whole, while for the finished one below they are cleared there as well.
    Store().Save(job);
    const std::string raw = ReadText(Folder() / "job-k3.json");
    EXPECT_TRUE(raw.rfind(std::string(CodeVault::kMagic), 0) == 0) << "sealed on disk";
    EXPECT_EQ(raw.find("0104600000000008"), std::string::npos);
    const JsonValue opened = JsonReader::Parse(Opened("job-k3.json"));
    const JsonValue& list = *opened.Find("codes")->Find(kMark);
    ASSERT_EQ(list.Size(), 5u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(list[i].AsString(), i < 3 ? HonestCodeStore::StoredKey(Code(i)) : Code(i));
    }
    EXPECT_EQ(list[0].AsString(), "04600000000008/S000000000000");
    // The record keeps its whole codes.
    EXPECT_EQ(job.Codes.at(kMark)[0], Code(0));
    const auto loaded = Store().Load();
    ASSERT_EQ(loaded.Jobs.size(), 1u) << (loaded.Problems.empty() ? "" : loaded.Problems[0]);
    EXPECT_EQ(loaded.Jobs[0].Codes.at(kMark)[4], Code(4));

    // A finished job drops its codes and is written plain.
    job.State = "done";
    job.Sent = 5;
    Store().Save(job);
    EXPECT_TRUE(job.Codes.empty());
    EXPECT_TRUE(job.CodesRemoved);
    // Parsed without opening the vault, which proves that the file is no longer sealed.
    const JsonValue done = JsonReader::Parse(ReadText(Folder() / "job-k3.json"));
    EXPECT_EQ(JsonWriter::Compact(*done.Find("codes")), "{}");
    EXPECT_TRUE(done.Find("codesRemoved")->AsBool());
    // An invalid job writes nothing.
    job.Total = 0;
    // The check must come before any write, so the file from the previous save has to survive
    // unchanged.
    EXPECT_THROW(Store().Save(job), InvalidDataError);
    EXPECT_EQ(ReadText(Folder() / "job-k3.json"), JsonWriter::Compact(done));
}

// Sixty finished jobs plus the one with codes make 61, so pruning to 50 removes the 11 oldest. Age
// comes from the created field: job i is dated minute i, which makes done0 the oldest.
TEST_F(PrintJobStoreTest, PruneKeepsFiftyFinishedJobsAndEveryUnfinishedOne) {
    for (int i = 0; i < 60; ++i) {
        const std::string id = "done" + std::to_string(i);
        // States alternate between "done" and "closed", as both count as finished.
        Put("job-" + id + ".json", PlainJob(id, i % 2 ? "done" : "closed",
                                            fmt::format("2025-01-01T10:{:02}:00+00:00", i)));
        WriteText(Folder() / ("job-" + id + ".lock"), "");
    }
    // Older than every finished job, still unfinished.
    Put("job-open1.json", PlainJob("open1", "stopped", "2024-01-01T00:00:00Z"));
    Put("job-open2.json", PlainJob("open2", "running", "2024-01-02T00:00:00Z"));
    // A finished job whose codes are still there gets them dropped.
    JsonValue withCodes = MarkedJob("codes", 4, 4, "2025-02-01T00:00:00Z");
    withCodes.Set("state", JsonValue::String("closed"));
    Put("job-codes.json", withCodes);
    // A lock file of a dropped job that another program holds stays.
    const FlockHolder holder(Folder() / "job-done1.lock");
    Store().Prune();
    for (int i = 0; i < 60; ++i) {
        const std::string id = "done" + std::to_string(i);
        SCOPED_TRACE(id);
        // The codes job is one of the 50 newest: done0 .. done10 go.
        const bool dropped = i <= 10;
        EXPECT_EQ(fs::exists(Folder() / ("job-" + id + ".json")), !dropped);
        // A locked file must not be deleted: another process could then create a new file under
        // the same name and lock it, and two would hold the same job at once.
        EXPECT_EQ(fs::exists(Folder() / ("job-" + id + ".lock")), !dropped || i == 1);
    }
    EXPECT_TRUE(fs::exists(Folder() / "job-open1.json"));
    EXPECT_TRUE(fs::exists(Folder() / "job-open2.json"));
    const JsonValue codes = JsonReader::Parse(ReadText(Folder() / "job-codes.json"));
    EXPECT_TRUE(codes.Find("codesRemoved")->AsBool());
}

// Of four jobs only a is offered: b and m are held by another process, and c is finished.
TEST_F(PrintJobStoreTest, ALockHeldByAnotherProgramHidesTheJob) {
    Put("job-a.json", PlainJob("a", "stopped", "2025-01-01T00:00:00Z"));
    Put("job-b.json", PlainJob("b", "running", "2025-01-02T00:00:00Z"));
    Put("job-c.json", PlainJob("c", "done", "2025-01-03T00:00:00Z"));
    JsonValue finishedWithCodes = MarkedJob("m", 4, 4, "2025-01-04T00:00:00Z");
    finishedWithCodes.Set("state", JsonValue::String("done"));
    Put("job-m.json", finishedWithCodes);
    // A lock file an ended process left behind hides nothing.
    WriteText(Folder() / "job-a.lock", "");
    const FlockHolder holdsB(Folder() / "job-b.lock");
    const FlockHolder holdsM(Folder() / "job-m.lock");
    const auto offered = Store().Offer();
    ASSERT_EQ(offered.Jobs.size(), 1u);
    EXPECT_EQ(offered.Jobs[0].Id, "a");
    Store().Prune();
    EXPECT_TRUE(fs::exists(Folder() / "job-b.json"));
    EXPECT_FALSE(JsonReader::Parse(Opened("job-m.json")).Find("codesRemoved")->AsBool())
        << "a job another copy holds is not rewritten";
    // Prune passes over a held job, but ForgetPrinted throws. Code(0) is listed in job-m.json, and
    // leaving it there unnoticed would break the promise that the code is forgotten.
    EXPECT_THROW(Store().ForgetPrinted({{Code(0), "x"}}), LockBusyError);
}

TEST_F(PrintJobStoreTest, HoldsAreOneProcessAtATime) {
    Put("job-a.json", PlainJob("a", "stopped", "2025-01-01T00:00:00Z"));
    const PrintJobStore store = Store();
    testing::Child other({"hold", store.LockOf("a"), "30000"});
    // The child prints this line once it has the lock; without waiting for it, the Hold below
    // could win the race.
    ASSERT_EQ(other.ReadLine(), "held");
    try {
        store.Hold("a");
        ADD_FAILURE() << "held twice";
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(),
                     "Daduz Dorvane уже открыта. Продолжите работу в открытом окне программы. "
                     "Закройте её или подождите и повторите.");
    }
    // A killed process cannot clean up, so its lock file may remain, but the system drops the lock
    // itself. Waiting for the child ensures that this has happened before the next Hold.
    other.Kill9();
    other.Wait();
    // Holding twice in one process is allowed and is not counted: the single Drop below frees the
    // job, as the second probe shows.
    store.Hold("a");
    store.Hold("a");
    EXPECT_TRUE(Store().Offer().Jobs.size() == 1u) << "our own hold does not hide it from us";
    // The probe runs as another process and prints 1 if the lock is held there and 0 if it is
    // free.
    testing::Child probe({"probe", store.LockOf("a")});
    EXPECT_EQ(probe.ReadLine(), "1");
    store.Drop("a");
    testing::Child after({"probe", store.LockOf("a")});
    EXPECT_EQ(after.ReadLine(), "0");
    store.Drop("a");  // not held: nothing happens
}

TEST_F(PrintJobStoreTest, AHeldJobStaysFreeForOthersOnceItsHolderLetGoEvenWithChildrenAlive) {
    const PrintJobStore store = Store();
    store.Hold("a");
    // A child started the plain way (no descriptor clean-up of its own) keeps nothing.
    pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // A forked child inherits open descriptors, and a flock lock lives until it is unlocked or the
    // last copy of its descriptor is closed. The sleep is still running here, so the job must come
    // free without waiting for it to end.
    store.Drop("a");
    testing::Child probe({"probe", store.LockOf("a")});
    EXPECT_EQ(probe.ReadLine(), "0");
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

TEST_F(PrintJobStoreTest, PhysicalHoldsTakeALeftoverFileAndRemoveTheirOwn) {
    const PrintJobStore store = Store();
    fs::create_directories(Folder());
    WriteText(Folder() / "job-print-1.lock", "");  // left by a process that ended
    {
        // The returned object owns the lock, and leaving the block releases it and removes the
        // file. Unlike Hold, a second HoldPhysical is refused even within the same process.
        FileLock held = store.HoldPhysical("print-1");
        EXPECT_TRUE(held.Held());
        EXPECT_THROW(store.HoldPhysical("print-1"), LockBusyError);
        testing::Child probe({"probe", store.LockOf("print-1")});
        EXPECT_EQ(probe.ReadLine(), "1");
    }
    EXPECT_FALSE(fs::exists(Folder() / "job-print-1.lock"));
    {
        const FlockHolder other(Folder() / "job-print-2.lock");
        EXPECT_THROW(store.HoldPhysical("print-2"), LockBusyError);
    }
    EXPECT_NO_THROW(store.HoldPhysical("print-2"));
    // The link points to a file that does not exist. An open that followed it and created the file
    // would leave x behind, which the check after the refusal rules out.
    fs::create_symlink(Root() / "x", Folder() / "job-print-3.lock");
    EXPECT_THROW(store.HoldPhysical("print-3"), PraloError);
    EXPECT_FALSE(fs::exists(Root() / "x"));
    // An id becomes part of a file name, so one with path characters is refused before it can lead
    // out of the folder.
    EXPECT_THROW(store.LockOf("../x"), std::invalid_argument);
}

TEST_F(PrintJobStoreTest, ForgottenCodesAreReplacedInEveryJob) {
    Put("job-a.json", MarkedJob("a", 4, 0));
    Put("job-b.json", PlainJob("b", "stopped", "2025-01-01T00:00:00Z"));
    // With nothing to forget no job is locked, so not even a lock file appears.
    Store().ForgetPrinted({});
    EXPECT_FALSE(fs::exists(Folder() / "job-a.lock"));
    // Maps a whole code to the key that replaces it. Only the matching entry changes, so the
    // positions still line up with the labels.
    Store().ForgetPrinted({{Code(2), "04600000000008/S000000000002"}});
    const auto jobs = Store().Load().Jobs;
    // Looks the job up by id, so the test does not depend on the order in which Load returns jobs.
    const auto a = std::find_if(jobs.begin(), jobs.end(), [](auto& j) { return j.Id == "a"; });
    ASSERT_NE(a, jobs.end());
    EXPECT_EQ(a->Codes.at(kMark)[2], "04600000000008/S000000000002");
    EXPECT_EQ(a->Codes.at(kMark)[1], Code(1));
}

// The serial ends at the separator or at the end of the text, and a leading ]d2 is skipped.
// Without prefixes, 29 characters are read as 14 for the product, 7 for the serial and 8 for the
// tail. In the bracketed form a serial of 7 gives a key, while one of 8 leaves the text as it is.
// Text that is not recognised, the empty string included, comes back unchanged.
TEST(HonestCodeStoreKeys, KeysOfTheCodeForms) {
    const std::string gs = "\x1d";
    struct Case {
        std::string code;
        std::string key;
    } cases[] = {
        {"0460000000000"
         "8ABCDEFG"
         "12345678",
         "04600000000008/ABCDEFG"},
        {"010460000000000821ABCDEF" + gs + "93ZZZZ", "04600000000008/ABCDEF"},
        {"010460000000000821SERIAL7", "04600000000008/SERIAL7"},
        {"]d2010460000000000821ABCDEFG" + gs + "93ZZZZ", "04600000000008/ABCDEFG"},
        {"(01)04600000000008(21)ABCDEFG(93)ZZZZ", "04600000000008/ABCDEFG"},
        {"(01)04600000000008(21)ABCDEFGH(93)ZZZZ", "(01)04600000000008(21)ABCDEFGH(93)ZZZZ"},
        {"не код", "не код"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HonestCodeStore::StoredKey(c.code), c.key) << c.code;
    }
}

}  // namespace
}  // namespace daduz
