/*
 * Checks a store that keeps the next number of each counter in a small JSON file, by comparing the
 * exact text on disk as well as the returned values. The flow under test is to read a number,
 * exchange it for a higher one under a job id, and later commit or give back that reservation. An
 * export may add an output record, which a later store call settles from the files it finds unless
 * the job's own lock is held. Further tests cover threads, failed writes, a lock held by another
 * process and file digests. Much of the suite is tables of cases, so a change in the file format
 * or in a recovery rule shows up as a table row.
 */
#include "codes/FieldCounterStore.h"

#include <sys/stat.h>

#include <set>
#include <thread>

#include "codes/CodesTestSupport.h"
#include "codes/CrossProcessLock.h"
#include "codes/FileDigest.h"
#include "core/base/Errors.h"
#include "core/storage/Paths.h"
#include "core/storage/PersistenceProbe.h"
#include "core/storage/Publication.h"
#include "core/storage/SafeFiles.h"

namespace daduz {
namespace {

using namespace std::chrono_literals;
using Store = FieldCounterStore;

// The two ids differ in the last digit only, so kA sorts before kB wherever the file order is
// checked.
const std::string kA = "0a1b2c3d-0000-4000-8000-00000000000a";
const std::string kB = "0a1b2c3d-0000-4000-8000-00000000000b";
const std::string kJobA = "print-0123456789abcdef0123456789abcdef";
// A job id is a prefix and 32 hex digits. The two constants cover both prefixes used here and both
// letter cases; a short one such as "print-123" is refused further down.
const std::string kJobB = "market-FEDCBA9876543210FEDCBA9876543210";

// The start is a double so that tests can pass fractions such as 5.9, which the store truncates to
// 5.
JsonValue Counter(const std::string& id, double start) {
    JsonValue field = JsonValue::MakeObject();
    field.Set("id", JsonValue::String(id));
    field.Set("kind", JsonValue::String("counter"));
    field.Set("start", JsonValue::Number(start));
    return field;
}

// gtest names from the cases' own names.
struct CaseName {
    // gtest accepts only letters, digits and underscores in these names, so "fourth key" becomes
    // "fourth_key". Two cases of one suite must still differ after the replacement, for gtest
    // refuses duplicate names.
    template <class Info>
    std::string operator()(const Info& info) const {
        std::string name;
        for (const char c : std::string(info.param.name)) {
            // The cast matters: isalnum is undefined for a negative char, which a non-ASCII byte
            // can be.
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    }
};

class FieldCounterStoreTest : public testing::TempHome {
  protected:
    std::filesystem::path File() const { return Profile() / "field-counters.json"; }
    Store MakeStore() const { return Store(File()); }
    // A target and its staging file; the folder name is not ASCII, as users' folders are.
    std::pair<std::filesystem::path, std::filesystem::path> NewExport() const {
        // Only the paths are built here, no file or folder. Both lie in one folder because the
        // store calls a record damaged when its staging file is in another folder than its target.
        const auto folder = Root() / "Экспорт этикеток";
        return {folder / "Этикетки.pdf", folder / Paths::NewStagingName()};
    }
    std::string Damage() const { return "Файл памяти счётчиков повреждён: " + File().string(); }

    template <class F>
    std::string InvalidDataMessage(F&& action) {
        // Only InvalidDataError is turned into text. Any other exception passes through and fails
        // the test, and a call that throws nothing gives "(no error)", which matches no expected
        // message.
        try {
            action();
        } catch (const InvalidDataError& error) {
            return error.what();
        }
        return "(no error)";
    }
};

TEST_F(FieldCounterStoreTest, AMissingFileShowsStartNumbersAndIsNotCreated) {
    const Store store = MakeStore();
    EXPECT_TRUE(store.Read().empty());
    EXPECT_EQ(store.Next(Counter(kA, 5.9)), 5);
    EXPECT_EQ(store.Shown(Counter(kA, 7)), 7);
    // The second argument counts only for a stored counter. Here nothing is stored, so the start 3
    // comes back; once kA is stored, the same call returns 99.
    EXPECT_EQ(store.Compared(Counter(kA, 3), 99), 3);
    EXPECT_FALSE(std::filesystem::exists(File()));
}

TEST_F(FieldCounterStoreTest, TheProgramsStoreLivesInTheProfileUnderTheDataRoot) {
    // The root is reset before and after, so that the path is worked out for this test's home and
    // is not carried over into the next test.
    Paths::ResetRootForTesting();
    const Store store = Store::Default();
    EXPECT_EQ(store.Path(),
              std::filesystem::path(Paths::Root()) / "runtime/profile/field-counters.json");
    EXPECT_EQ(Paths::Root(), (Root() / "home/.local/share/Daduz Dorvane").string());
    store.Set({{kA, 3}});
    EXPECT_TRUE(std::filesystem::exists(store.LockPath()));
    // Masking with perms::all leaves the nine permission bits and drops set-id and sticky bits, so
    // the comparison is with exactly 0700.
    EXPECT_EQ((std::filesystem::status(store.Path().parent_path()).permissions() &
               std::filesystem::perms::all),
              std::filesystem::perms::owner_all);
    Paths::ResetRootForTesting();
}

TEST_F(FieldCounterStoreTest, SetWritesTheCompactFormWithIdsInOrdinalOrder) {
    const Store store = MakeStore();
    // kB is passed first on purpose: the file must list kA first whatever the order of the
    // arguments.
    store.Set({{kB, 20}, {kA, 10}});
    EXPECT_EQ(ReadText(File()),
              "{\"version\":1,\"counters\":{\"" + kA + "\":10,\"" + kB + "\":20}}");
    EXPECT_EQ(store.Next(Counter(kA, 1)), 10);
    EXPECT_EQ(store.Compared(Counter(kA, 3), 99), 99);
    // A counter set again loses its reservations.
    ASSERT_TRUE(store.Exchange({{Counter(kA, 1), 10, 15}}, true, kJobA, std::nullopt));
    // Set merges into the stored counters: kB keeps its 20 although only kA is named. For kA the
    // object form with next 15 and one pending job is replaced by the bare number 40.
    store.Set({{kA, 40}});
    EXPECT_EQ(ReadText(File()),
              "{\"version\":1,\"counters\":{\"" + kA + "\":40,\"" + kB + "\":20}}");
}

TEST_F(FieldCounterStoreTest, ReservationsAndOutputsAreWrittenInTheirKeyOrder) {
    const Store store = MakeStore();
    const std::string target = (Root() / "out" / "labels.pdf").string();
    const std::string stage =
        (Root() / "out" / ".pralo-00112233445566778899aabbccddeeff.tmp").string();
    const std::string digest(64, 'A');
    // Inside the export's own lock, so the second exchange's recovery leaves the record be.
    store.WithOutputLock(kJobA, [&] {
        ASSERT_TRUE(store.Exchange({{Counter(kA, 1), 1, 6}}, true, kJobA,
                                   Store::Output{target, stage, digest, false}));
        // The first exchange met an unstored counter, so its "previous" is null; this one finds 6
        // and records that. "next" holds the latest number, 9. The output was given no target
        // identity, so no "before" key is written.
        ASSERT_TRUE(store.Exchange({{Counter(kA, 1), 6, 9}}, true, kJobB, std::nullopt));
    });
    EXPECT_EQ(ReadText(File()), "{\"version\":1,\"counters\":{\"" + kA +
                                    "\":{\"next\":9,\"pending\":[{\"export\":\"" + kJobA +
                                    "\",\"previous\":null},{\"export\":\"" + kJobB +
                                    "\",\"previous\":6}]}},\"outputs\":{\"" + kJobA +
                                    "\":{\"file\":\"" + target + "\",\"stage\":\"" + stage +
                                    "\",\"digest\":\"" + digest + "\",\"returning\":false}}}");
}

// One file text and what the store makes of it. For a damaged text "next" is not looked at and
// stands as 0.
struct FileCase {
    const char* name;
    std::string text;
    bool damaged;
    int64_t next;  // of kA when readable
};

class FieldCounterStoreFileTest : public FieldCounterStoreTest,
                                  public ::testing::WithParamInterface<FileCase> {};

// A damaged file splits the methods in two. Read and Set throw the same message, because going on
// would lose the numbering, while Shown and ShownOnce fall back to the counter's start and do not
// throw. In neither case may the file's bytes change.
TEST_P(FieldCounterStoreFileTest, ReadsOrRefusesTheFile) {
    const auto& c = GetParam();
    WriteText(File(), c.text);
    const Store store = MakeStore();
    if (c.damaged) {
        EXPECT_EQ(InvalidDataMessage([&] { store.Read(); }), Damage());
        EXPECT_EQ(store.Shown(Counter(kA, 4)), 4) << "a damaged store shows the start";
        EXPECT_EQ(store.ShownOnce()(Counter(kA, 4)), 4);
        EXPECT_EQ(InvalidDataMessage([&] { store.Set({{kA, 1}}); }), Damage());
        EXPECT_EQ(ReadText(File()), c.text) << "a damaged store is never recreated";
    } else {
        EXPECT_EQ(store.Next(Counter(kA, 4)), c.next);
    }
}

// The extra text goes in after the brace that closes the counters, so it must bring its own comma:
// Doc(A("2"), ",\"x\":1") ends in ":2},\"x\":1}".
std::string Doc(const std::string& counters, const std::string& extra = "") {
    return "{\"version\":1,\"counters\":{" + counters + "}" + extra + "}";
}
std::string A(const std::string& value) {
    return "\"" + kA + "\":" + value;
}
// The previous number is pasted in as raw JSON, so a case can pass null, a number or a forbidden
// value such as -2.
std::string Res(const std::string& job, const std::string& previous) {
    return "{\"export\":\"" + job + "\",\"previous\":" + previous + "}";
}
// The last argument is the raw tail of the record. An empty one leaves "returning" out, and a
// longer one can add a "before" key after it.
std::string Out(const std::string& file, const std::string& stage, const std::string& digest,
                const std::string& returning = ",\"returning\":false") {
    return ",\"outputs\":{\"" + kJobA + "\":{\"file\":\"" + file + "\",\"stage\":\"" + stage +
           "\",\"digest\":\"" + digest + "\"" + returning + "}}";
}
// The folder /x has to match the target's folder in the cases that use this path; "/y/a.pdf" with
// this stage is the refused counterpart.
const std::string kStage = "/x/.pralo-00112233445566778899AABBCCDDEEFF.tmp";
const std::string kDigest(64, 'b');

// The limits come in pairs: 1999999999998 is read and 1999999999999 is refused. A counter missing
// from a readable file yields the start 4 that the test passes. In "cut off", 30 characters are
// the 25 up to the opening brace of the counters, a quote and four id digits, so the text stops
// inside the id. The number cases also show that 1e3 and 5.5 are refused, although both are valid
// JSON.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldCounterStoreFileTest,
    ::testing::Values(
        FileCase{"bare", Doc(A("12")), false, 12},
        FileCase{"largest", Doc(A("1999999999998")), false, 1'999'999'999'998},
        FileCase{"zero", Doc(A("0")), false, 0},
        FileCase{"pending", Doc(A("{\"next\":8,\"pending\":[" + Res(kJobA, "null") + "]}")), false,
                 8},
        FileCase{"older form", Doc(A("{\"export\":\"" + kJobA + "\",\"previous\":3,\"next\":7}")),
                 false, 7},
        FileCase{"with outputs", Doc(A("2"), Out("/x/a.pdf", kStage, kDigest)), false, 2},
        FileCase{"empty outputs", Doc(A("2"), ",\"outputs\":{}"), false, 2},
        FileCase{"other counter only", Doc("\"" + kB + "\":9"), false, 4},
        // Ids are compared ordinally: an upper-case spelling is another counter.
        FileCase{"upper-case id", Doc("\"0A1B2C3D-0000-4000-8000-00000000000A\":9"), false, 4},
        FileCase{"id in braces", Doc("\"{" + kA + "}\":9"), true, 0},
        FileCase{"fourth key", Doc(A("1"), ",\"outputs\":{},\"x\":1"), true, 0},
        FileCase{"other third key", Doc(A("1"), ",\"x\":1"), true, 0},
        FileCase{"version 2", "{\"version\":2,\"counters\":{}}", true, 0},
        FileCase{"version text", "{\"version\":\"1\",\"counters\":{}}", true, 0},
        FileCase{"no counters", "{\"version\":1,\"outputs\":{}}", true, 0},
        FileCase{"counters array", "{\"version\":1,\"counters\":[]}", true, 0},
        FileCase{"root array", "[1]", true, 0},
        FileCase{"id without hyphens", Doc("\"0a1b2c3d00004000800000000000000a\":1"), true, 0},
        FileCase{"negative", Doc(A("-1")), true, 0},
        FileCase{"beyond the largest", Doc(A("1999999999999")), true, 0},
        FileCase{"fraction", Doc(A("5.5")), true, 0}, FileCase{"exponent", Doc(A("1e3")), true, 0},
        FileCase{"text number", Doc(A("\"5\"")), true, 0},
        FileCase{"empty pending", Doc(A("{\"next\":8,\"pending\":[]}")), true, 0},
        FileCase{
            "one job twice",
            Doc(A("{\"next\":8,\"pending\":[" + Res(kJobA, "1") + "," + Res(kJobA, "2") + "]}")),
            true, 0},
        FileCase{"bad job id", Doc(A("{\"next\":8,\"pending\":[" + Res("print-123", "1") + "]}")),
                 true, 0},
        FileCase{"previous missing",
                 Doc(A("{\"next\":8,\"pending\":[{\"export\":\"" + kJobA + "\"}]}")), true, 0},
        FileCase{"previous negative", Doc(A("{\"next\":8,\"pending\":[" + Res(kJobA, "-2") + "]}")),
                 true, 0},
        FileCase{"pending without next",
                 Doc(A("{\"nxt\":8,\"pending\":[" + Res(kJobA, "null") + "]}")), true, 0},
        FileCase{"older form without next",
                 Doc(A("{\"export\":\"" + kJobA + "\",\"previous\":3,\"n\":7}")), true, 0},
        FileCase{"four keys",
                 Doc(A("{\"export\":\"" + kJobA + "\",\"previous\":3,\"next\":7,\"x\":1}")), true,
                 0},
        FileCase{"duplicate counter", Doc(A("1") + "," + A("2")), true, 0},
        FileCase{"cut off", Doc(A("12")).substr(0, 30), true, 0},
        FileCase{"not JSON", "version=1", true, 0}, FileCase{"empty file", "", true, 0},
        FileCase{"too deep",
                 Doc(A("{\"next\":8,\"pending\":[{\"export\":\"" + kJobA +
                       "\",\"previous\":null,\"x\":[[[[1]]]]}]}")),
                 true, 0},
        FileCase{"stage in another folder", Doc(A("2"), Out("/y/a.pdf", kStage, kDigest)), true, 0},
        FileCase{"stage not a staging name", Doc(A("2"), Out("/x/a.pdf", "/x/a.tmp", kDigest)),
                 true, 0},
        FileCase{
            "relative file",
            Doc(A("2"), Out("x/a.pdf", "x/.pralo-00112233445566778899AABBCCDDEEFF.tmp", kDigest)),
            true, 0},
        FileCase{"short digest", Doc(A("2"), Out("/x/a.pdf", kStage, std::string(63, 'b'))), true,
                 0},
        FileCase{"returning missing", Doc(A("2"), Out("/x/a.pdf", kStage, kDigest, "")), true, 0},
        FileCase{"returning text",
                 Doc(A("2"), Out("/x/a.pdf", kStage, kDigest, ",\"returning\":\"no\"")), true, 0},
        FileCase{"target was absent",
                 Doc(A("2"),
                     Out("/x/a.pdf", kStage, kDigest, ",\"returning\":false,\"before\":\"none\"")),
                 false, 2},
        FileCase{"target identity",
                 Doc(A("2"), Out("/x/a.pdf", kStage, kDigest,
                                 ",\"returning\":false,\"before\":\"2049:131\"")),
                 false, 2},
        FileCase{"target identity not digits",
                 Doc(A("2"), Out("/x/a.pdf", kStage, kDigest,
                                 ",\"returning\":false,\"before\":\"2049:x\"")),
                 true, 0},
        FileCase{"target identity a number",
                 Doc(A("2"), Out("/x/a.pdf", kStage, kDigest, ",\"returning\":false,\"before\":5")),
                 true, 0}),
    CaseName());

TEST_F(FieldCounterStoreTest, AFolderInPlaceOfTheFileIsDamage) {
    // Something is at the path but it is no file, so this must not pass for the missing file that
    // yields start numbers.
    std::filesystem::create_directories(File());
    EXPECT_EQ(InvalidDataMessage([&] { MakeStore().Read(); }), Damage());
}

TEST_F(FieldCounterStoreTest, OneMebibyteReadsAndOneByteMoreIsRefused) {
    std::string text = Doc(A("3"));
    // Trailing spaces are valid JSON whitespace, so the padding changes the size and nothing else.
    // The text reaches exactly kMaxFileBytes and is still read; the one space added below tips it
    // over the limit.
    text += std::string(Store::kMaxFileBytes - text.size(), ' ');
    WriteText(File(), text);
    EXPECT_EQ(MakeStore().Next(Counter(kA, 1)), 3);
    WriteText(File(), text + " ");
    EXPECT_EQ(InvalidDataMessage([&] { MakeStore().Read(); }),
              "Файл сохранённых номеров больше 1 МиБ: " + File().string() +
                  ". Сохраните файл и обратитесь в поддержку, чтобы восстановить нумерацию.");
}

std::string CounterId(int i) {
    // The buffer holds 24 characters of fixed text, 12 zero-padded digits and the terminating
    // null, 37 in all. CounterId(7) ends in 000000000007.
    char text[37];
    std::snprintf(text, sizeof text, "00000000-0000-4000-8000-%012d", i);
    return text;
}

TEST_F(FieldCounterStoreTest, TenThousandCountersWriteAndOneMoreIsRefused) {
    const Store store = MakeStore();
    std::vector<std::pair<std::string, int64_t>> values;
    // The indexes 0 to 9999 fill the store to its limit in a single Set. CounterId(10'000) below
    // is therefore a new id, the 10001st, and not a replacement, which would leave the count as it
    // was.
    for (int i = 0; i < 10'000; ++i) {
        values.emplace_back(CounterId(i), i);
    }
    store.Set(values);
    const std::string before = ReadText(File());
    EXPECT_EQ(store.Read().size(), 10'000u);
    EXPECT_EQ(InvalidDataMessage([&] {
                  store.Set({{CounterId(10'000), 1}});
              }),
              "В файле сохранено 10001 счётчиков при пределе 10 000. Обратитесь в поддержку, "
              "чтобы сохранить нумерацию.");
    EXPECT_EQ(ReadText(File()), before);
}

TEST_F(FieldCounterStoreTest, ExchangeComparesEveryCounterBeforeWritingAny) {
    const Store store = MakeStore();
    store.Set({{kA, 10}});
    const std::string before = ReadText(File());
    // The kA part matches its stored 10, but kB is not stored and starts at 1, not 2. The one
    // mismatch refuses the whole exchange, so kA must not move to 11.
    EXPECT_FALSE(store.Exchange({{Counter(kA, 1), 10, 11}, {Counter(kB, 1), 2, 3}}, true,
                                std::nullopt, std::nullopt));
    EXPECT_EQ(ReadText(File()), before);
    // An unstored counter is expected at its start, truncated toward zero.
    EXPECT_TRUE(store.Exchange({{Counter(kA, 1), 10, 11}, {Counter(kB, 1.9), 1, 3}}, true,
                               std::nullopt, std::nullopt));
    // The extra parentheses keep the macro from splitting its arguments at the commas in the
    // template list and the braces.
    EXPECT_EQ((store.Read()), (std::map<std::string, int64_t>{{kA, 11}, {kB, 3}}));
}

TEST_F(FieldCounterStoreTest, ExchangeRefusesWhatWouldDamageTheFile) {
    const Store store = MakeStore();
    // This leaves kA at 5 with one pending job. The refused exchanges on kA below all expect 5,
    // the correct current number, so they fail for their bad argument and not for a mismatch,
    // which would return false instead of throwing.
    ASSERT_TRUE(store.Exchange({{Counter(kA, 1), 1, 5}}, true, kJobA, std::nullopt));
    const std::string before = ReadText(File());
    // The same job twice on one counter, a bad job id, an output without a job, numbers out of
    // range and bad counter ids would all make the next read call the file damaged.
    EXPECT_THROW(store.Exchange({{Counter(kA, 1), 5, 7}}, true, kJobA, std::nullopt),
                 std::logic_error);
    EXPECT_THROW(store.Exchange({{Counter(kA, 1), 5, 7}}, true, "print-1", std::nullopt),
                 std::invalid_argument);
    EXPECT_THROW(store.Exchange({{Counter(kA, 1), 5, 7}}, true, std::nullopt,
                                Store::Output{"/x/a", kStage, kDigest, false}),
                 std::invalid_argument);
    EXPECT_THROW(store.Exchange({{Counter("x", 1), 5, 7}}, true, std::nullopt, std::nullopt),
                 std::invalid_argument);
    // Numbers outside the range are reported as InvalidDataError with the number in the text,
    // unlike the malformed arguments above. Set applies the lower bound too, so -1 is refused.
    EXPECT_EQ(InvalidDataMessage([&] {
                  store.Exchange({{Counter(kA, 1), 5, 2'000'000'000'000}}, true, std::nullopt,
                                 std::nullopt);
              }),
              "Номер счётчика 2000000000000 вне допустимых значений от 0 до 1 999 999 999 998.");
    EXPECT_THROW(store.Set({{kA, -1}}), InvalidDataError);
    EXPECT_EQ(ReadText(File()), before);
}

// The store's pending list of kA as (job, previous) pairs and its next number.
struct Pending {
    int64_t next;
    std::vector<Store::Range> ranges;
};

class FieldCounterStoreSettleTest : public FieldCounterStoreTest {
  protected:
    // A then B reserve on one counter: next 10 -> 20 -> 30.
    void ReserveTwice() {
        // Afterwards "next" is 30 and the pending list holds job A with previous 10, then job B
        // with previous 20. The settle tests start from this state.
        store->Set({{kA, 10}});
        // A failed ASSERT in a helper returns from the helper only; the calling test goes on and
        // then fails on the file text.
        ASSERT_TRUE(store->Exchange({{Counter(kA, 1), 10, 20}}, true, kJobA, std::nullopt));
        ASSERT_TRUE(store->Exchange({{Counter(kA, 1), 20, 30}}, true, kJobB, std::nullopt));
    }
    std::string Entry(const std::string& value) { return Doc(A(value)); }
    void SetUp() override {
        // The base set-up must run first, since File() lies in the temporary home that the base
        // class provides.
        FieldCounterStoreTest::SetUp();
        store.emplace(File());
    }
    // Optional because the store can only be made in SetUp, once its path is known, and not along
    // with the fixture.
    std::optional<Store> store;
};

TEST_F(FieldCounterStoreSettleTest, GivingBackTheLaterReservationRestoresItsPrevious) {
    ReserveTwice();
    // Job B was the last to reserve, so the number can simply go back to its previous 20. Job A's
    // numbers, 10 to 19, stay reserved.
    store->SettleExport(kJobB, false);
    EXPECT_EQ(ReadText(File()), Entry("{\"next\":20,\"pending\":[" + Res(kJobA, "10") + "]}"));
}

TEST_F(FieldCounterStoreSettleTest, GivingBackTheEarlierFirstHandsItsPreviousOn) {
    ReserveTwice();
    // Job B still holds 20 to 29, so "next" must stay at 30. Job B takes over previous 10 from job
    // A; if it kept 20, giving it back later would stop at 20 and leave 10 to 19 as a gap.
    store->SettleExport(kJobA, false);
    EXPECT_EQ(ReadText(File()), Entry("{\"next\":30,\"pending\":[" + Res(kJobB, "10") + "]}"));
    store->SettleExport(kJobB, false);
    EXPECT_EQ(ReadText(File()), Entry("10"));
}

TEST_F(FieldCounterStoreSettleTest, CommittingTheLaterDropsBoth) {
    ReserveTwice();
    // With B's numbers used, "next" can never fall below 30 again, so A's older reservation has
    // nothing left to give back and is dropped with it. An empty pending list is not allowed in
    // the file, hence the bare number.
    store->SettleExport(kJobB, true);
    EXPECT_EQ(ReadText(File()), Entry("30"));
}

TEST_F(FieldCounterStoreSettleTest, GivingBackTheOnlyReservationOfANewCounterRemovesIt) {
    ASSERT_TRUE(store->Exchange({{Counter(kA, 3), 3, 8}}, true, kJobA, std::nullopt));
    // The reservation's previous is null, meaning the counter was not stored. Giving it back
    // removes the entry instead of writing 3, so the counter follows its own start again.
    store->SettleExport(kJobA, false);
    EXPECT_EQ(ReadText(File()), Doc(""));
    EXPECT_EQ(store->Next(Counter(kA, 3)), 3);
}

TEST_F(FieldCounterStoreSettleTest, SettlingAnUnknownJobWritesNothing) {
    // Nothing is pending for this job, so the call must neither fail nor create the file.
    store->SettleExport(kJobA, true);
    EXPECT_FALSE(std::filesystem::exists(File()));
}

// Interrupted exports: what the next caller of the store does with their records.
enum class StageFile { Kept, Gone, Changed, NotAFile, FolderGone };

// What the record says was at the target when the numbers were reserved, and what happened
// to the target since.
enum class Before { NotRecorded, Absent, OtherFile, AbsentThenReplaced };

// One state left by an interrupted export and the expected verdict. A target with the recorded
// digest counts as published, so 15 stands. Otherwise a staging file still present means not
// published, so 10 comes back. With the staging file gone, the target's identity decides:
// unchanged gives 10, changed or not recorded gives 15. If the staging path is no regular file or
// the folder is missing, nothing is decided and the record stays.
struct RecoveryCase {
    const char* name;
    bool targetHasDigest;
    StageFile stageFile;
    int64_t next;  // of kA after recovery
    // When true, both the output record and the pending reservation remain in the file, so a later
    // call can decide again.
    bool recordStays;
    // Cases that give only five values get NotRecorded, which stands for a record without a
    // "before" key.
    Before before = Before::NotRecorded;
};

class FieldCounterStoreRecoveryTest : public FieldCounterStoreTest,
                                      public ::testing::WithParamInterface<RecoveryCase> {};

TEST_P(FieldCounterStoreRecoveryTest, DecidesByTargetAndStagingFile) {
    const auto& c = GetParam();
    const Store store = MakeStore();
    const auto [target, stage] = NewExport();
    const std::string bytes = "exported bytes";
    WriteText(stage, bytes);
    // The digest is taken before the switch below alters the staging file, so the record describes
    // the complete content even where that file is later cut short.
    const auto digest = *FileDigest::Sha256(stage.string(), 1 << 20);
    store.Set({{kA, 10}});
    if (c.before == Before::OtherFile) {
        WriteText(target, "the user's earlier file");
    }
    // The order matters: the identity is read after any earlier file is in place and before the
    // target is written or replaced, so it describes the target at the time of the reservation. An
    // empty string leaves the identity out.
    const std::string before =
        c.before == Before::NotRecorded ? "" : Store::TargetIdentity(target.string());
    ASSERT_TRUE(
        store.Exchange({{Counter(kA, 1), 10, 15}}, true, kJobA,
                       Store::Output{target.string(), stage.string(), digest, false, before}));
    if (c.targetHasDigest) {
        WriteText(target, bytes);
    }
    if (c.before == Before::AbsentThenReplaced) {
        // Published, then replaced by another file before anyone settled the export.
        WriteText(target.string() + ".new", "changed since");
        // The rename puts a different file at the target, so the digest no longer matches. The
        // recorded state was "absent" and now a file is there, which shows that something was
        // published, and 15 stands.
        std::filesystem::rename(target.string() + ".new", target);
    }
    switch (c.stageFile) {
        case StageFile::Kept:
            break;
        case StageFile::Gone:
            std::filesystem::remove(stage);
            break;
        case StageFile::Changed:
            WriteText(stage, "export");  // cut short by a kill
            break;
        case StageFile::NotAFile:
            std::filesystem::remove(stage);
            std::filesystem::create_directories(stage);
            break;
        case StageFile::FolderGone:
            std::filesystem::remove_all(stage.parent_path());
            break;
    }
    // Read is more than a look at the file: nobody holds the job's lock here, so this call settles
    // the record before it answers. The file text must be fetched after it.
    EXPECT_EQ(store.Read().at(kA), c.next);
    const std::string text = ReadText(File());
    EXPECT_EQ(text.find("\"outputs\"") != std::string::npos, c.recordStays) << text;
    if (c.recordStays) {
        EXPECT_NE(text.find("\"pending\""), std::string::npos) << "reservation stays pending";
        EXPECT_EQ(std::filesystem::exists(stage), c.stageFile != StageFile::FolderGone);
    } else {
        EXPECT_EQ(text, Doc(A(std::to_string(c.next))));
        // A give-back deletes the staging file, even a shortened one. Where the target already has
        // the digest, a staging file that is still there is left alone.
        EXPECT_EQ(std::filesystem::exists(stage),
                  c.targetHasDigest && c.stageFile == StageFile::Kept);
    }
}

// 10 means that the reserved numbers 10 to 14 were given back, 15 that they count as used.
// Whenever it cannot be shown that nothing was published, 15 stands, so doubt costs a gap in the
// numbering and never a number printed twice.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldCounterStoreRecoveryTest,
    ::testing::Values(RecoveryCase{"published", true, StageFile::Kept, 15, false},
                      RecoveryCase{"staged only", false, StageFile::Kept, 10, false},
                      RecoveryCase{"stage gone, target differs", false, StageFile::Gone, 15, false},
                      // Its record was written before it: a staging file still there was
                      // never published, whatever it holds.
                      RecoveryCase{"stage cut short", false, StageFile::Changed, 10, false},
                      RecoveryCase{"stage not a file", false, StageFile::NotAFile, 15, true},
                      RecoveryCase{"export folder gone", false, StageFile::FolderGone, 15, true},
                      // Killed after the reservation, before its staging file was made: the
                      // target is as it was, so nothing was published.
                      RecoveryCase{"never staged, no file at the target", false, StageFile::Gone,
                                   10, false, Before::Absent},
                      RecoveryCase{"never staged, an earlier file at the target", false,
                                   StageFile::Gone, 10, false, Before::OtherFile},
                      RecoveryCase{"published, then the target replaced", false, StageFile::Gone,
                                   15, false, Before::AbsentThenReplaced},
                      RecoveryCase{"published over an earlier file", true, StageFile::Gone, 15,
                                   false, Before::OtherFile}),
    CaseName());

TEST_F(FieldCounterStoreTest, AReturningRecordGivesBackEvenWhenTheTargetMatches) {
    const Store store = MakeStore();
    const auto [target, stage] = NewExport();
    WriteText(target, "bytes");
    const auto digest = *FileDigest::Sha256(target.string(), 1 << 20);
    // The record is written by hand with "returning" true. The target matches the digest, which
    // with "returning" false would keep 15; the flag outranks that evidence and the counter goes
    // back to 10.
    WriteText(File(), Doc(A("{\"next\":15,\"pending\":[" + Res(kJobA, "10") + "]}"),
                          Out(target.string(), stage.string(), digest, ",\"returning\":true")));
    EXPECT_EQ(store.Read().at(kA), 10);
    EXPECT_EQ(ReadText(File()), Doc(A("10")));
}

TEST_F(FieldCounterStoreTest, TheOwnExportIsLeftAloneInsideItsLockAndGivenBackByItsOwner) {
    const Store store = MakeStore();
    const auto [target, stage] = NewExport();
    WriteText(stage, "bytes");
    const auto digest = *FileDigest::Sha256(stage.string(), 1 << 20);
    // While this lock is held the job counts as alive, so store calls made inside leave its record
    // alone. Calls made after it is released may settle it.
    store.WithOutputLock(kJobA, [&] {
        ASSERT_TRUE(store.Exchange({{Counter(kA, 1), 1, 6}}, true, kJobA,
                                   Store::Output{target.string(), stage.string(), digest, false}));
        // Same thread: monitor and lock pass again, and the job's record is not recovered.
        EXPECT_EQ(store.Read().at(kA), 6);
        EXPECT_NE(ReadText(File()).find("\"outputs\""), std::string::npos);
    });
    // Its owner recovers it without looking at the target, which here even matches.
    WriteText(target, "bytes");
    // No store call may come between the two lock spans: the job would be found unlocked, and the
    // matching target would settle the counter at 6. RecoverOwnOutput gives back 1 to 5 whatever
    // the target holds and deletes the staging file. As the counter was not stored before, its
    // entry disappears.
    const int answer = store.WithOutputLock(kJobA, [&] {
        store.RecoverOwnOutput(kJobA);
        return 42;
    });
    // WithOutputLock passes on what its action returns.
    EXPECT_EQ(answer, 42);
    EXPECT_EQ(ReadText(File()), Doc(""));
    EXPECT_FALSE(std::filesystem::exists(stage));
}

TEST_F(FieldCounterStoreTest, AFailingExportActionLeavesItsRecordToRecovery) {
    const Store store = MakeStore();
    const auto [target, stage] = NewExport();
    WriteText(stage, "bytes");
    const auto digest = *FileDigest::Sha256(stage.string(), 1 << 20);
    EXPECT_THROW(
        store.WithOutputLock(kJobA,
                             [&] {
                                 store.Exchange(
                                     {{Counter(kA, 1), 1, 6}}, true, kJobA,
                                     Store::Output{target.string(), stage.string(), digest, false});
                                 // The exception must leave WithOutputLock unchanged and release
                                 // the lock on its way. The record is already written, the staging
                                 // file is there and the target is not, which is the state that
                                 // gives the numbers back.
                                 throw std::runtime_error("renderer failed");
                             }),
        std::runtime_error);
    // The job is no longer being written: the next read gives its numbers back.
    EXPECT_EQ(store.Next(Counter(kA, 1)), 1);
    EXPECT_FALSE(std::filesystem::exists(stage));
}

TEST_F(FieldCounterStoreTest, ThreadsOfOneProcessNeverShareANumber) {
    // The lock file's holds are per process, so only the monitor keeps threads apart.
    const Store store = MakeStore();
    // One field object is shared by all the threads, which only read it.
    const JsonValue field = Counter(kA, 1);
    std::vector<std::vector<int64_t>> taken(4);
    std::vector<std::thread> threads;
    for (auto& mine : taken) {
        // The reference capture binds to the vector element, not to the loop variable, so each
        // thread appends to its own list. The outer vector must not be resized while they run.
        threads.emplace_back([&] {
            for (int i = 0; i < 100; ++i) {
                while (true) {
                    const int64_t seen = store.Next(field);
                    // Next reserves nothing, so two threads can both see 7. Exchange succeeds only
                    // if 7 is still current; the thread that comes second gets false and reads
                    // again.
                    if (store.Exchange({{field, seen, seen + 1}}, true, std::nullopt,
                                       std::nullopt)) {
                        mine.push_back(seen);
                        break;
                    }
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    std::set<int64_t> all;
    for (const auto& mine : taken) {
        all.insert(mine.begin(), mine.end());
    }
    EXPECT_EQ(all.size(), 400u);
    // 400 different numbers starting at 1 with 400 as the largest leave no room for a gap.
    EXPECT_EQ(*all.rbegin(), 400);
    EXPECT_EQ(store.Next(field), 401);
}

// Strikes once at a step of the next atomic write of the store file.
class StrikeOnce {
  public:
    explicit StrikeOnce(std::string step) {
        // The listener is one setting for the whole process and keeps a pointer to this object, so
        // only one StrikeOnce may exist at a time and it has to outlive the write under test.
        PersistenceProbe::SetListenerForTesting(
            [this, step = std::move(step)](std::string_view at, std::string_view) {
                if (at == step && !struck_) {
                    // Set before the throw, since nothing after the throw runs. The write that
                    // undoes a reservation passes through the same step and must be let through.
                    struck_ = true;
                    throw IoError("the disk went away");
                }
            });
    }
    // Without this the probe would go on calling a listener that points to a destroyed object.
    ~StrikeOnce() { PersistenceProbe::SetListenerForTesting({}); }

  private:
    bool struck_ = false;
};

struct UncertainCase {
    const char* name;
    const char* step;  // where the write fails, its outcome unknown
    // Handed to Exchange: true asks it to restore the earlier state when the outcome of the write
    // is uncertain.
    bool undo;
    bool reserved;  // whether the file holds the reservation afterwards
};

class FieldCounterStoreUncertainTest : public FieldCounterStoreTest,
                                       public ::testing::WithParamInterface<UncertainCase> {};

// A failure right after the rename finds next 20 already in the file: with undo the file must read
// 10 again, without it the reservation stays for the caller to settle. A failure before the rename
// has left the old file in place. The caller sees Uncertain in all three cases.
TEST_P(FieldCounterStoreUncertainTest, AnUnconfirmedReservationIsTakenBackWhenAskedTo) {
    const auto& c = GetParam();
    const Store store = MakeStore();
    store.Set({{kA, 10}});
    const std::string before = ReadText(File());
    {
        StrikeOnce strike(c.step);
        try {
            store.Exchange({{Counter(kA, 1), 10, 20}}, c.undo, kJobA, std::nullopt);
            // Reached whenever Exchange returns normally, whether with true or false; only the
            // exception is accepted.
            FAIL() << "the write was reported as done";
        } catch (const PublicationException& error) {
            EXPECT_EQ(error.State(), PublicationState::Uncertain);
        }
    }
    EXPECT_EQ(ReadText(File()),
              c.reserved ? Doc(A("{\"next\":20,\"pending\":[" + Res(kJobA, "10") + "]}")) : before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FieldCounterStoreUncertainTest,
    ::testing::Values(UncertainCase{"renamed, undone", "private.replace-returned", true, false},
                      UncertainCase{"renamed, kept", "private.replace-returned", false, true},
                      UncertainCase{"not renamed", "private.replace-enter", true, false}),
    CaseName());

TEST_F(FieldCounterStoreTest, ALockHeldByAnotherCopyFailsReadsButNotTheShownNumber) {
    const Store store = MakeStore();
    store.Set({{kA, 10}});
    testing::Child holder({"hold", store.LockPath().string(), "10000"});
    // The line proves that the other process has the lock. Without waiting for it, the read below
    // could get there first and succeed.
    ASSERT_EQ(holder.ReadLine(), "held");
    // The timing applies to the whole process, so it is put back at the end of the test. Setting
    // it after the ASSERT means that an early return there leaves it untouched.
    CrossProcessLock::SetDefaultTimingForTesting({200ms, 20ms});
    // A lock held elsewhere reaches the caller as InvalidDataError, with a text about the open
    // program and not about damage. Shown gives 3, the start, although 10 is stored.
    EXPECT_EQ(InvalidDataMessage([&] { store.Read(); }),
              "Daduz Dorvane уже открыта. Продолжите работу в открытом окне программы. Закройте "
              "её или подождите и повторите.");
    EXPECT_EQ(store.Shown(Counter(kA, 3)), 3);
    EXPECT_EQ(store.ShownOnce()(Counter(kA, 3)), 3);
    CrossProcessLock::SetDefaultTimingForTesting({});
}

// A check over many labels reads the store once: what it shows stays the first read's.
TEST_F(FieldCounterStoreTest, ShownOnceKeepsTheNumbersOfItsFirstRead) {
    const Store store = MakeStore();
    store.Set({{kA, 10}});
    const auto shown = store.ShownOnce();
    store.Set({{kA, 11}});
    // The results are sized in advance, so each thread writes to its own element and nothing is
    // reallocated. The index is captured by value because the loop goes on changing it.
    std::vector<int64_t> seen(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = shown(Counter(kA, 1)); });
    for (std::thread& thread : threads)
        thread.join();
    // The eight calls may race to be the first one, yet a single read has to serve them all.
    EXPECT_EQ(seen, std::vector<int64_t>(8, 11)) << "read at the first call, not when made";
    store.Set({{kA, 12}});
    EXPECT_EQ(shown(Counter(kA, 1)), 11);
    EXPECT_EQ(shown(Counter(kB, 4.5)), 4) << "a counter not stored shows its start";
    EXPECT_EQ(store.ShownOnce()(Counter(kA, 1)), 12);
    // For a field without an id the test only asks that both functions agree, not which number
    // they give.
    JsonValue unnamed = Counter(kA, 6);
    unnamed.Remove("id");
    EXPECT_EQ(shown(unnamed), store.Shown(unnamed));
}

TEST_F(FieldCounterStoreTest, OnlyARegularFileHasADigest) {
    // A FIFO at an export's name reads as "would block", which must not pass for a lock
    // held elsewhere; a device would be read as endless content.
    const auto [target, stage] = NewExport();
    // mkfifo does not create parent folders, and NewExport has only built the path.
    std::filesystem::create_directories(target.parent_path());
    ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
    for (const std::string path : {target.string(), std::string("/dev/zero")}) {
        try {
            FileDigest::Sha256(path, 1 << 20);
            ADD_FAILURE() << path;
        } catch (const LockBusyError&) {
            ADD_FAILURE() << path;
        } catch (const IoError& error) {
            // The message has to name the path, so that a user can tell which file was refused.
            EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
        }
        // For the same paths Matches answers false and does not throw.
        EXPECT_FALSE(FileDigest::Matches(path, std::string(64, '0'))) << path;
    }
}

}  // namespace
}  // namespace daduz
