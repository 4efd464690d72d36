/*
 * Drives the code store through real files in a temporary profile: the tests plant or import
 * codes, move them between free, reserved and printed, then look at the result, the stored bytes
 * or the message of the exception. Helpers build a code and its store key from the same number,
 * and others build raw store texts that can be planted plain or sealed. Store objects share one
 * snapshot and one file, so a test that swaps files behind the store drops the snapshot first.
 * Direct edits follow one path: a changeable copy from Read(true), the change, then Write under
 * the lock. Many checks compare file hashes before and after, because a refused action must leave
 * the store as it was.
 */
#include "codes/HonestCodeStore.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>

#include "codes/CodeVault.h"
#include "codes/CodeStoreFixture.h"
#include "codes/HonestCodeRules.h"
#include "codes/HonestFiles.h"
#include "codes/HonestKeyArchive.h"
#include "core/base/Errors.h"
#include "core/base/Sha256.h"
#include "core/culture/PrintClock.h"
#include "core/base/TextForms.h"
#include "core/storage/Paths.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;

// The last digit is the GTIN check digit; the bad-store table uses the same number ending in 9 to
// get a refusal.
const std::string G = "04600000000008";
const std::string G2 = "04601234567893";
// The group separator character that ends the variable-length serial inside a code. In JSON it has
// to be escaped, see Escaped.
const std::string GS = "\x1D";
// Ten digits with a matching control digit: the INN checks further down accept this number and
// refuse the same one ending in 5.
const std::string Inn = "1234567894";

// Code(1) gives 01, the GTIN, 21, S000000000001, the separator and 93dGVz. The serial is one
// letter and twelve digits, so 13 characters and the terminating zero fit the 16 bytes.
std::string Code(int n, const std::string& gtin = G) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "S%012d", n);
    return "01" + gtin + "21" + serial + GS + "93" + "dGVz";
}
// The key holds the GTIN and the serial but not the check part, so two codes that differ only
// after the separator share one key. The serial format has to stay the same as in Code, or lookups
// by KeyOf find nothing.
std::string KeyOf(int n, const std::string& gtin = G) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "S%012d", n);
    return gtin + "/" + serial;
}
// The damaged store's refusal names its previous copy only while one lies beside it.
std::string Damage(const std::string& path) {
    // The disk is looked at when this is called, so the expected text depends on the moment: call
    // it after the previous copy has been put in place or removed, not before.
    if (!fs::exists(path + ".previous"))
        return "Файл кодов повреждён: " + path + ". Сохраните файл и обратитесь в поддержку для восстановления.";
    return "Файл кодов повреждён: " + path + ". В той же папке есть предыдущая версия — " +
           fs::path(path).filename().string() +
           ".previous. Сохраните оба файла и обратитесь в поддержку для восстановления.";
}

// Fixture for all tests here. Its text builders make version 2 stores by hand, so a test can plant
// states and damage that Import would not produce.
class HonestCodeStoreTest : public testing::CodeProfileTest {
  protected:
    HonestCodeStore Store() const { return HonestCodeStore(); }
    // Codes 1..n of G imported for the selected organisation.
    HonestCodeStore Loaded(int n, const std::string& gtin = G) {
        // Numbers start at 1, so Loaded(3) holds Code(1) to Code(3), and a test can use a higher
        // number as a code the store has not seen.
        HonestCodeStore store;
        store.SelectOrganisation(Inn);
        std::vector<std::string> lines;
        for (int i = 1; i <= n; ++i) lines.push_back(Code(i, gtin));
        store.Import("codes.txt", lines, HonestFiles::Source("codes.txt", Inn, "/tmp/codes.txt"));
        return store;
    }
    // A missing file hashes to a dash, so comparing two results also catches a file that was
    // created or deleted in between. The error_code overload keeps the existence check from
    // throwing.
    std::string Hash(const std::string& path) const {
        std::error_code e;
        return fs::exists(path, e) ? Sha256::Hex(ReadText(path)) : "-";
    }
    // The plain text written straight into the store's place, as an older version left it.
    void Plain(const std::string& text) const {
        // The text goes in unsealed and past the store's own writer. Dropping the snapshot
        // afterwards makes the next Read parse this text rather than return what was held in
        // memory.
        const HonestCodeStore store;
        WriteText(store.Path(), text);
        HonestCodeStore::InvalidateSnapshot();
    }
    static std::string Entry(const std::string& fields) { return "{" + fields + "}"; }
    // The second argument lands in the root object right after the organisation, so it must start
    // with a comma, as in ,"exports":[...]. The codes argument is the inside of the codes object,
    // without braces.
    static std::string V2(const std::string& codes, const std::string& extra = "") {
        return R"({"version":2,"products":[{"gtin":")" + G + R"(","name":"Вода","codes":{)" +
               codes + R"(}}],"journal":[],"organisation":")" + Inn + "\"" + extra + "}";
    }
    // One free entry under its own key. Extra fields go in after the owner and need a leading
    // comma; adding a job this way turns the entry into a reserved one when it is read.
    static std::string Free(int n, const std::string& more = "") {
        return "\"" + KeyOf(n) + "\":{\"code\":\"" + Escaped(Code(n)) +
               "\",\"state\":\"free\",\"owner\":\"" + Inn + "\"" + more + "}";
    }
    // JSON forbids raw control characters in strings. Only the separator is replaced, so the code
    // must hold no quotes or backslashes.
    static std::string Escaped(const std::string& code) {
        return TextForms::ReplaceAll(code, GS, "\\u001D");
    }
    // Turns an exception into its text, so one comparison covers both that the call failed and
    // why. A call that succeeds gives "no error", which the tests compare against when just the
    // failure matters.
    std::string Message(const std::function<void()>& action) {
        try {
            action();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no error";
    }
};

// --- the file -----------------------------------------------------------------------

TEST_F(HonestCodeStoreTest, NoFileIsAnEmptyStoreAndNothingIsCreated) {
    const HonestCodeStore store;
    EXPECT_TRUE(store.Products().empty());
    EXPECT_TRUE(store.Reprints().empty());
    EXPECT_FALSE(fs::exists(store.Path()));
    // A previous copy with no store beside it means the store was lost, so it is reported as
    // damage. Treated as an empty store, the next import would start a new list over the lost one.
    WriteText(store.Previous(), "x");
    EXPECT_EQ(Message([&] { store.Products(); }), Damage(store.Path()));
    EXPECT_FALSE(fs::exists(store.Path()));
}

TEST_F(HonestCodeStoreTest, BadStoresAreRefusedWithTheirOwnMessage) {
    const HonestCodeStore store;
    const std::string path = store.Path();
    // Eight arrays around a number. The depth case puts them into the pool object: counting the
    // root as 0, pool is at 1 and the arrays take 2 to 9.
    std::string deep = "1";
    for (int i = 0; i < 8; ++i) deep = "[" + deep + "]";

    // Message is searched for as a part of the thrown text, not compared whole. The expected
    // damage texts are built here, while no previous copy exists, so they are the short form of
    // the message.
    const struct {
        const char* Name;
        std::string Text;
        std::string Message;
    } cases[] = {
        // A store that is no JSON (emptied, cut short) is a damaged store too.
        {"not JSON", "{\"version\":", Damage(path)},
        {"an empty file", "", Damage(path)},
        {"depth 9", V2(Free(1), ",\"pool\":{\"x\":" + deep + "}"), Damage(path)},
        {"a duplicate key", V2(Free(1)).substr(0, V2(Free(1)).size() - 1) + ",\"journal\":[]}",
         Damage(path)},
        {"version 3", "{\"version\":3,\"products\":[],\"journal\":[]}", Damage(path)},
        {"products an object", "{\"version\":2,\"products\":{},\"journal\":[]}", Damage(path)},
        {"bad GTIN check digit",
         R"({"version":2,"products":[{"gtin":"04600000000009","name":"a","codes":{}}],"journal":[]})",
         Damage(path)},
        {"one GTIN twice",
         R"({"version":2,"products":[{"gtin":")" + G + R"(","name":"a","codes":{}},{"gtin":")" + G +
             R"(","name":"b","codes":{}}],"journal":[]})",
         Damage(path)},
        {"a name of 121 characters",
         R"({"version":2,"products":[{"gtin":")" + G + R"(","name":")" + std::string(121, 'n') +
             R"(","codes":{}}],"journal":[]})",
         Damage(path)},
        {"an entry key that is not its code's key",
         V2("\"" + KeyOf(2) + "\":{\"code\":\"" + Escaped(Code(1)) + "\",\"state\":\"free\"}"),
         "Повреждена запись реестра кодов"},
        {"pool maybe", V2(Free(1, ",\"pool\":\"maybe\"")), "Повреждена запись реестра кодов"},
        {"a test code with a pool mark", V2(Free(1, ",\"pool\":\"out\",\"test\":true")),
         "Повреждена запись реестра кодов"},
        {"a printed code with a job",
         V2("\"" + KeyOf(1) + "\":{\"code\":\"" + Escaped(Code(1)) +
            "\",\"state\":\"printed\",\"printedAt\":null,\"job\":\"print-1\"}"),
         "Повреждена запись реестра кодов"},
        {"codes not an object",
         R"({"version":2,"products":[{"gtin":")" + G + R"(","name":"a","codes":[]}],"journal":[]})",
         "Повреждён список кодов товара " + G},
        {"a code too short", V2("\"" + G + "/AB\":{\"code\":\"01" + G + "21AB\",\"state\":\"free\"}"),
         "Повреждён код товара " + G},
        {"an export digest of 63 characters",
         V2(Free(1), R"(,"exports":[{"id":"print-00000000000000000000000000000001","title":"t","at":"2025-01-01T00:00:00.0000000+00:00","printer":"p","total":1,"labels":[{"pos":1,"doc":"d","at":"2025-01-01T00:00:00.0000000+00:00","numbers":{},"codes":{"c":"x"}}],"owner":null,"attempted":null,"file":"/tmp/a.pdf","sha256":")" +
                        std::string(63, 'A') + "\"}]"),
         "Повреждена запись об экспорте марки"},
        {"a staging name that is not one",
         V2(Free(1), R"(,"exports":[{"id":"print-00000000000000000000000000000001","title":"t","at":"2025-01-01T00:00:00.0000000+00:00","printer":"p","total":1,"labels":[{"pos":1,"doc":"d","at":"2025-01-01T00:00:00.0000000+00:00","numbers":{},"codes":{"c":"x"}}],"owner":null,"attempted":null,"file":"/tmp/a.pdf","sha256":")" +
                        std::string(64, 'A') + R"(","staging":"a.tmp"}])"),
         "Неверное имя временного файла экспорта"},
        {"a reprint label without doc",
         V2(Free(1), R"(,"reprint":[{"id":"print-1","title":"t","at":"2025-01-01T00:00:00.0000000+00:00","printer":"p","total":1,"labels":[{"pos":1,"at":"2025-01-01T00:00:00.0000000+00:00","numbers":{},"codes":{}}],"owner":null,"attempted":null}])"),
         "MISSING_STRING: doc"},
        {"total as a string",
         V2(Free(1), R"(,"pendingPrints":[{"id":"print-1","title":"t","at":"2025-01-01T00:00:00.0000000+00:00","printer":"p","total":"1","labels":[],"owner":null,"attempted":null}])"),
         Damage(path)},
    };
    // Each text is planted plain and sealed and must be refused the same way. Both a read and a
    // write are tried: Note has to load the store before it can add a line, so damage stops it
    // too, and neither may rewrite the file or leave a previous copy made from damaged data.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        for (bool sealed : {false, true}) {
            WriteText(path, sealed ? CodeVault::Seal(c.Text) : c.Text);
            HonestCodeStore::InvalidateSnapshot();
            const std::string before = Hash(path);
            EXPECT_NE(Message([&] { store.Products(); }).find(c.Message), std::string::npos);
            EXPECT_NE(Message([&] { store.Note("x"); }).find(c.Message), std::string::npos);
            EXPECT_EQ(Hash(path), before);
            EXPECT_FALSE(fs::exists(store.Previous()));
        }
    }
    // With a previous copy beside it, that copy is named.
    WriteText(store.Previous(), CodeVault::Seal(V2(Free(1))));
    // One text that does not parse and one that parses but has an unknown version: both ways of
    // being damaged must point to the previous copy.
    for (const char* damaged : {"", "{\"version\":3,\"products\":[],\"journal\":[]}"}) {
        WriteText(path, damaged);
        HonestCodeStore::InvalidateSnapshot();
        EXPECT_NE(Message([&] { store.Products(); }).find(".previous. Сохраните оба файла"), std::string::npos)
            << damaged;
    }
}

TEST_F(HonestCodeStoreTest, ReservedIsWrittenFreeWithItsJobAndExpiredEntriesKeepTheirKey) {
    // An expired entry has lost its code text, so its key can no longer be derived from the code
    // and must be taken from the file as written.
    const std::string expired = "\"" + KeyOf(9) + "\":{\"code\":\"\",\"state\":\"printed\",\"printedAt\":null}";
    Plain(V2(Free(1, ",\"job\":\"print-7\"") + "," + expired));
    const HonestCodeStore store;
    const auto data = store.Read(false);
    ASSERT_EQ(data->Products.size(), 1u);
    const auto& product = data->Products[0];
    // The file has no word for reserved: the planted entry says free and carries a job, and that
    // pair is read as Reserved. Serialize has to write the pair back, or a reservation would be
    // lost on the next write.
    EXPECT_EQ(product.Find(KeyOf(1))->State, HonestCodeState::Reserved);
    EXPECT_EQ(product.Find(KeyOf(9))->State, HonestCodeState::Printed);
    const std::string text = HonestCodeStore::Serialize(*data);
    EXPECT_NE(text.find("\"state\":\"free\",\"owner\":\"" + Inn + "\",\"job\":\"print-7\""),
              std::string::npos);
    // The same empty code under a short key is damage.
    Plain(V2("\"" + G + "/A\":{\"code\":\"\",\"state\":\"printed\",\"printedAt\":null}"));
    // With no code text to compare against, the key itself is still checked: a serial of one
    // character is refused.
    EXPECT_EQ(Message([&] { store.Read(false); }), "Повреждён код товара " + G);
}

TEST_F(HonestCodeStoreTest, AVersionOneStoreMergesRepeatsAndIsRewrittenSealed) {
    // Retention aside: the printed repeat has no print time and would leave at once.
    HonestCodeStore::SetMaintenance([](HonestCodeStore::Data&, bool) { return false; });
    // Clears the hook in a destructor because a failed ASSERT returns from the test at once; a
    // plain call at the end would be skipped and later tests would run without the default
    // maintenance.
    struct Restore {
        ~Restore() { HonestCodeStore::SetMaintenance({}); }
    } restore;
    // Version 1 keeps codes in an array, so one key can occur twice. The second code ends in dGVX
    // instead of dGVz: same serial, other check part. The merge must leave one entry that is
    // printed and marked as conflicting, so the code cannot be handed out again.
    const std::string entries = "{\"code\":\"" + Escaped(Code(1)) + "\",\"state\":\"free\"}," +
                                "{\"code\":\"" + Escaped(Code(1).substr(0, Code(1).size() - 1)) +
                                "X\",\"state\":\"printed\",\"printedAt\":null}";
    Plain(R"({"version":1,"products":[{"gtin":")" + G + R"(","name":"a","codes":[)" + entries +
          R"(]}],"journal":[]})");
    const HonestCodeStore store;
    // Taken before Read, because reading a version 1 store already rewrites the file.
    const std::string plain = ReadText(store.Path());
    const auto data = store.Read(false);
    const auto* entry = data->Products[0].Find(KeyOf(1));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(data->Products[0].Size(), 1u);
    EXPECT_EQ(entry->State, HonestCodeState::Printed);
    EXPECT_TRUE(entry->Conflict);
    // Rewritten as version 2, sealed; the plain original is kept, sealed, as previous.
    EXPECT_TRUE(CodeVault::SealedFile(store.Path()));
    // The previous copy is opened and compared with the whole original text: the upgrade may
    // change the format of the store, but the old text must survive unchanged inside the seal.
    EXPECT_EQ(CodeVault::Open(ReadText(store.Previous()), "p"), plain);
    EXPECT_NE(CodeVault::Open(ReadText(store.Path()), "p").find("\"version\":2"), std::string::npos);
}

TEST_F(HonestCodeStoreTest, APlainStoreIsKeptSealedAsThePreviousGenerationOnTheFirstWrite) {
    Plain(V2(Free(1)));
    // Has to be read before the first Note, which replaces the plain file with a sealed one.
    const std::string plain = ReadText(Store().Path());
    Store().Note("первая запись");
    EXPECT_TRUE(CodeVault::SealedFile(Store().Path()));
    EXPECT_EQ(CodeVault::Open(ReadText(Store().Previous()), "p"), plain);
    const std::string sealed = ReadText(Store().Path());
    Store().Note("вторая");
    // By the second write the store is already sealed, and its bytes become the previous copy
    // exactly as they were. The first write differs in that the plain text had to be sealed on the
    // way.
    EXPECT_EQ(ReadText(Store().Previous()), sealed);
}

// A disk that takes no more (here a file size limit below the store's): the copy of the
// previous generation fails with the system's reason in Russian, nothing cut short stays
// beside the store, and the store and its previous generation are as they were.
TEST_F(HonestCodeStoreTest, AFullDiskLeavesNoCopyAndNamesTheReason) {
    Loaded(200);
    // The extra write makes sure a previous copy exists, so the test can show that the failed
    // third write leaves this older copy in place as well.
    Store().Note("вторая");
    const std::string store = Hash(Store().Path()), previous = Hash(Store().Previous());
    const uintmax_t size = fs::file_size(Store().Path());
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // The default action of SIGXFSZ ends the process. Ignored, the signal lets the write return an
    // error that the store can report.
    const auto handler = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before;
    // Half the store's size lets the copy start and then fail part of the way. Just the soft limit
    // is lowered; the hard one stays, so the process may raise it again without special rights.
    small.rlim_cur = size / 2;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The message is kept and the limit lifted before any check runs, because the limit holds for
    // every file this process writes, test output included.
    const std::string message = Message([&] { Store().Note("третья"); });
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::signal(SIGXFSZ, handler);
    // The failing file is the .copy beside the previous one. The step that keeps the old
    // generation comes before the store is replaced, so a failure here leaves both finished files
    // alone.
    EXPECT_EQ(message, "Не удалось записать файл: " + Store().Previous() + ".copy (файл слишком большой)");
    EXPECT_FALSE(fs::exists(Store().Previous() + ".copy"));
    EXPECT_EQ(Hash(Store().Path()), store);
    EXPECT_EQ(Hash(Store().Previous()), previous);
}

TEST_F(HonestCodeStoreTest, TheJournalKeepsItsLast2000Lines) {
    auto data = std::make_shared<HonestCodeData>();
    for (int i = 1; i <= 2001; ++i) HonestCodeStore::Log(*data, "строка " + std::to_string(i));
    const HonestCodeStore store;
    store.WithLock([&] { store.Write(data, false); });
    // Without this, Read could return the object just written and the check would say nothing
    // about the file.
    HonestCodeStore::InvalidateSnapshot();
    const auto read = store.Read(false);
    ASSERT_EQ(read->Journal.size(), 2000u);
    EXPECT_EQ(read->Journal.front().Text, "строка 2");
    EXPECT_EQ(read->Journal.back().Text, "строка 2001");
}

TEST_F(HonestCodeStoreTest, TheSnapshotIsSharedUntilTheFileOrTheClockMovesOn) {
    const HonestCodeStore store = Loaded(3);
    // The comparisons here are between pointers: equal means the same parsed object was handed out
    // again, different means the file was parsed anew.
    const auto first = store.WithLock([&] { return store.Read(false); });
    EXPECT_EQ(store.WithLock([&] { return store.Read(false); }), first);
    // Another writer: the file's generation changes under the snapshot.
    const std::string sealed = CodeVault::Seal(HonestCodeStore::Serialize(*first));
    // The content is the same as before, yet a new object must come back: the store goes by the
    // file's identity, not by its text. Written past the store's own Write, as another process
    // would do it.
    Paths::Atomic(store.Path(), sealed, HonestCodeStore::kMaxFileBytes);
    EXPECT_NE(store.WithLock([&] { return store.Read(false); }), first);
    // A passed expiry of a printed text parses again.
    ASSERT_TRUE(store.Move({Code(1)}, "free", "printed", ""));
    const auto printed = store.WithLock([&] { return store.Read(false); });
    EXPECT_EQ(store.WithLock([&] { return store.Read(false); }), printed);
    // The file does not change here, just the clock. A printed code's text is kept for a limited
    // time, so a snapshot taken before that moment must not be served after it.
    PrintClock::FixForTesting(PrintMoment::Of(2999, 1, 1));
    EXPECT_NE(store.WithLock([&] { return store.Read(false); }), printed);
    // The clock setting outlives the test object, so it is lifted here; otherwise later tests
    // would run in the year 2999.
    PrintClock::FixForTesting(std::nullopt);
}

TEST_F(HonestCodeStoreTest, SizeFifoAndLinkAreRefusedWithoutReading) {
    const HonestCodeStore store;
    fs::create_directories(fs::path(store.Path()).parent_path());
    {
        std::ofstream out(store.Path(), std::ios::binary);
        // Seeking to the limit and writing one byte makes a file exactly one byte too large. The
        // skipped part is a hole on file systems that support it, so the test need not write the
        // whole size.
        out.seekp(static_cast<std::streamoff>(HonestCodeStore::kMaxFileBytes));
        out.put(' ');
    }
    EXPECT_EQ(Message([&] { store.Products(); }),
              "Файл кодов больше 160 МиБ: " + store.Path() +
                  ". Сохраните файл и обратитесь в поддержку для восстановления списка кодов.");
    fs::remove(store.Path());
    // A plain blocking open of a FIFO for reading waits until a writer appears, and there is none
    // here. The store has to refuse it by its type, or the test would hang.
    ASSERT_EQ(::mkfifo(store.Path().c_str(), 0600), 0);
    EXPECT_NE(Message([&] { store.Products(); }), "no error");
    fs::remove(store.Path());
    // The target is a well-formed store, so the refusal can come from the link alone and not from
    // what it points to.
    WriteText(Root() / "elsewhere.json", V2(Free(1)));
    fs::create_symlink(Root() / "elsewhere.json", store.Path());
    EXPECT_NE(Message([&] { store.Products(); }).find("SYMLINK"), std::string::npos);
    EXPECT_FALSE(fs::exists(store.Previous()));
}

TEST_F(HonestCodeStoreTest, AStoreSealedUnderAnotherKeyIsRefused) {
    const HonestCodeStore store = Loaded(2);
    const std::string profile = fs::path(store.Path()).parent_path().string();
    const std::string sealed = ReadText(store.Path());
    // The order matters: the secrets go first, then the vault and the snapshot forget what they
    // hold in memory, and the Seal call after that works under a new key. With the old snapshot
    // kept, Products could answer without opening the file.
    fs::remove_all(profile + "/device-secrets");
    CodeVault::ResetForTesting();
    HonestCodeStore::InvalidateSnapshot();
    CodeVault::Seal("another key");
    EXPECT_NE(Message([&] { store.Products(); }), "no error");
    // A store that cannot be opened may still be wanted under its old key, so its bytes must stay
    // untouched.
    EXPECT_EQ(ReadText(store.Path()), sealed);
}

TEST_F(HonestCodeStoreTest, AnIndependentReaderOpensTheSealedStore) {
    const HonestCodeStore store = Loaded(20);
    auto codes = store.FreeCodes(G, false);
    codes.resize(5);
    ASSERT_TRUE(store.Move(codes, "free", "reserved", "print-a"));
    const std::string profile = fs::path(store.Path()).parent_path().string();
    // Runs a separate Python reader on the profile, so the sealed format is checked by code that
    // shares nothing with the C++ reader. It needs python3 on the path; the single quotes keep
    // paths with spaces whole.
    const std::string command = "python3 " DADUZ_SOURCE_DIR "/tests/codes/open_sealed_store.py '" +
                                profile + "' > '" + (Root() / "summary.json").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string summary = ReadText(Root() / "summary.json");
    // All 20 imported codes must be there, and the five reserved ones show up as entries with a
    // job, since the file stores a reservation as free with a job.
    EXPECT_NE(summary.find("\"entries\": 20"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"withJob\": 5"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"repeatedKeys\": 0"), std::string::npos) << summary;
}

// --- states and attempts --------------------------------------------------------------

TEST_F(HonestCodeStoreTest, MovesRefuseEveryCodeThatIsNotTheirsToHandOut) {
    HonestCodeStore store = Loaded(6);
    // Code 2 conflicting, 3 a test code, 4 of another organisation.
    store.Import("other.txt", {Code(4)}, HonestFiles::Source("other.txt", "7707083893", "/o"));
    store.Import("test.txt", {Code(3)}, std::nullopt, {}, {}, nullptr, true);
    {
        // Read(true) gives data that may be changed, while Read(false) gives the shared snapshot.
        // Nothing else writes between the two lock turns in this test, so the copy is still
        // current when it is written.
        auto data = store.WithLock([&] { return store.Read(true); });
        data->Products[0].Find(KeyOf(2))->Conflict = true;
        // Owner holds a reference into the text table of this data object, so the text must be
        // interned in the same object the entry belongs to.
        data->Products[0].Find(KeyOf(4))->Owner = data->Texts.Intern("7707083893");
        store.WithLock([&] { store.Write(data, false); });
    }
    const std::string before = Hash(store.Path());
    // Each row breaks one rule of Move. A refusal covers the whole list, and the hash check after
    // each row shows that no part of it was stored.
    const struct {
        const char* Name;
        std::vector<std::string> Codes;
        const char* From;
        const char* To;
        std::string Job;
        bool Result;
    } cases[] = {
        {"from printed", {Code(1)}, "printed", "free", "", false},
        {"an unknown state", {Code(1)}, "free", "question", "", false},
        {"reserved without a job", {Code(1)}, "free", "reserved", "", false},
        {"conflicting", {Code(2)}, "free", "reserved", "print-a", false},
        {"a test code", {Code(3)}, "free", "reserved", "print-a", false},
        {"another organisation", {Code(4)}, "free", "reserved", "print-a", false},
        {"the same code twice", {Code(1), Code(1)}, "free", "reserved", "print-a", false},
        {"another text under the key", {Code(1) + "X"}, "free", "reserved", "print-a", false},
        {"not reserved", {Code(1)}, "reserved", "free", "print-a", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(store.Move(c.Codes, c.From, c.To, c.Job), c.Result);
        EXPECT_EQ(Hash(store.Path()), before);
    }
    // An empty list succeeds without writing: there is nothing to move, so the generation on disk
    // stays the same.
    EXPECT_TRUE(store.Move({}, "free", "reserved", "print-a"));
    EXPECT_EQ(Hash(store.Path()), before);
    ASSERT_TRUE(store.Move({Code(5), Code(6)}, "free", "reserved", "print-a"));
    // A reservation belongs to its job. Code 5 is held by print-a, so print-b can neither free it
    // nor mark it printed.
    EXPECT_FALSE(store.Move({Code(5)}, "reserved", "free", "print-b"));
    ASSERT_TRUE(store.Move({Code(5)}, "reserved", "printed", "print-a"));
    const auto printedAt = *store.Read(false)->Products[0].Find(KeyOf(5))->PrintedAt;
    // Print times are stored with a zero offset, so they do not depend on the time zone of the
    // machine.
    EXPECT_EQ(printedAt.Moment.OffsetMinutes, 0);
    // Marking a printed code again is refused and keeps the first print time; a new time would
    // move the moment its text expires.
    EXPECT_FALSE(store.Move({Code(5)}, "printed", "printed", "print-a"));
    EXPECT_EQ(*store.Read(false)->Products[0].Find(KeyOf(5))->PrintedAt, printedAt);
    // Of six codes one is left: 2 is conflicting, 3 is a test code, 4 belongs to another
    // organisation, 5 is printed and 6 is reserved. Asking for three therefore names one as
    // available.
    EXPECT_EQ(store.Peek(G, 1), std::vector<std::string>{Code(1)});
    EXPECT_EQ(Message([&] { store.Peek(G, 3); }),
              "Для товара " + G +
                  " нужно 3 кодов маркировки, доступно 1. Загрузите недостающие коды или "
                  "уменьшите тираж.");
}

TEST_F(HonestCodeStoreTest, PoolEventsFollowTheMarks) {
    HonestCodeStore store = Loaded(4);
    {
        // An object in Pool switches the store to pool mode. The marks are set by hand on codes 1
        // to 3, which then count as taken from the pool.
        auto data = store.WithLock([&] { return store.Read(true); });
        data->Pool = JsonValue::MakeObject();
        data->Pool->Set("salt", JsonValue::String("c2FsdA"));
        for (int i = 1; i <= 3; ++i) data->Products[0].Find(KeyOf(i))->Pool = HonestPoolMark::Taken;
        store.WithLock([&] { store.Write(data, false); });
    }
    ASSERT_TRUE(store.Move({Code(1), Code(2), Code(3)}, "free", "reserved", "print-a"));
    {
        // An unmarked reserved code becomes printed in pool mode: adopt.
        auto data = store.WithLock([&] { return store.Read(true); });
        // Removes the mark while code 3 is reserved, so that printing it takes a different path
        // from code 2, which is still marked as taken.
        data->Products[0].Find(KeyOf(3))->Pool = HonestPoolMark::None;
        store.WithLock([&] { store.Write(data, false); });
    }
    ASSERT_TRUE(store.Move({Code(1)}, "reserved", "free", "print-a"));
    ASSERT_TRUE(store.Move({Code(2), Code(3)}, "reserved", "printed", "print-a"));
    const auto data = store.Read(false);
    const JsonValue& unsent = *data->Pool->Find("unsent");
    // Three events for five moved codes: reserving queued nothing, and just the way out of the
    // reservation counts. Code 1 was freed and gives return, code 2 was printed with its mark and
    // gives spend, code 3 was printed without one and gives adopt.
    ASSERT_EQ(unsent.Size(), 3u);
    EXPECT_EQ(unsent[0].Find("type")->AsString(), "return");
    EXPECT_EQ(unsent[0].Find("c")->AsString(), Code(1));
    EXPECT_EQ(unsent[0].Find("key")->AsString(), KeyOf(1));
    EXPECT_EQ(unsent[1].Find("type")->AsString(), "spend");
    EXPECT_EQ(unsent[2].Find("type")->AsString(), "adopt");
    // An adopt event carries no code text, unlike the return event, which sends both the text and
    // the key.
    EXPECT_EQ(unsent[2].Find("c"), nullptr);
    // A returned code does not become unmarked at once: it stays marked as on its way back while
    // its event is still in the unsent list.
    EXPECT_EQ(data->Products[0].Find(KeyOf(1))->Pool, HonestPoolMark::Returning);
}

// Builds the print record that goes with a reservation: one label per code, positions counted from
// 1, and Total equal to the number of codes. Attempt is checked against that total, so the two
// must agree.
ReprintJob Pending(const std::string& id, const std::vector<std::string>& codes) {
    ReprintJob job;
    job.Id = id;
    job.Title = "Этикетка";
    job.At = DateTimeOffset::Now();
    job.Printer = "XP-420B";
    job.Total = static_cast<int32_t>(codes.size());
    for (size_t i = 0; i < codes.size(); ++i) {
        ReprintDaduz label;
        label.Position = static_cast<int32_t>(i + 1);
        label.Doc = "0123456789abcdef0123456789abcdef";
        label.At = job.At;
        label.Codes["mark"] = codes[i];
        job.Labels.push_back(label);
    }
    return job;
}

TEST_F(HonestCodeStoreTest, AttemptsSettleWhatMayHaveReachedThePrinter) {
    HonestCodeStore store = Loaded(10);
    const std::vector<std::string> five{Code(1), Code(2), Code(3), Code(4), Code(5)};
    const std::string job = "print-00000000000000000000000000000005";
    // The reservation and its print record go in with one Move. If the program died between two
    // separate writes, codes could stay reserved with no record to settle them by.
    ASSERT_TRUE(store.Move(five, "free", "reserved", job, std::nullopt, std::nullopt,
                           std::nullopt, Pending(job, five)));
    // A second print under the same id is refused: settled with the first, its codes would
    // be freed though printed.
    const std::string before = Sha256::Hex(ReadText(store.Path()));
    EXPECT_FALSE(store.Move({Code(6)}, "free", "reserved", job, std::nullopt, std::nullopt,
                            std::nullopt, Pending(job, {Code(6)})));
    EXPECT_EQ(Sha256::Hex(ReadText(store.Path())), before);
    // Says that labels up to the third may have reached the printer. The mark can only grow within
    // the job: 2 is below what is recorded, 6 is above the total of five, and an unknown job has
    // nothing to mark.
    store.Attempt(job, 3);
    EXPECT_EQ(Message([&] { store.Attempt(job, 2); }), "Данные изменились. Повторите действие");
    EXPECT_EQ(Message([&] { store.Attempt(job, 6); }), "Данные изменились. Повторите действие");
    EXPECT_EQ(Message([&] { store.Attempt("print-x", 1); }),
              "Данные изменились. Повторите действие");
    // The print vanished: its attempt decides.
    EXPECT_EQ(store.Orphans([&](const std::string& id) { return id == job; }), 0);
    // The callback tells whether a job is still alive. Once it says no, the recorded attempt of 3
    // splits the five codes: 1 to 3 become printed, 4 and 5 go back to free, and the result counts
    // all five.
    EXPECT_EQ(store.Orphans([](const std::string&) { return false; }), 5);
    const auto data = store.Read(false);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_EQ(data->Products[0].Find(KeyOf(i))->State,
                  i <= 3 ? HonestCodeState::Printed : HonestCodeState::Free)
            << i;
    }
    ASSERT_EQ(data->Reprint.size(), 1u);
    // The history keeps just the three labels that may have been printed, and the job leaves the
    // pending list, so a second call would find nothing to settle.
    EXPECT_EQ(data->Reprint[0].Labels.size(), 3u);
    EXPECT_FALSE(data->Reprint[0].Attempted);
    EXPECT_TRUE(data->PendingPrints.empty());
    EXPECT_EQ(data->Journal.back().Text, "Отправлено на печать: 5.");

    // Without a recorded attempt everything counts as printed; FinishAttempt(0) frees all.
    const std::string two = "print-00000000000000000000000000000002";
    ASSERT_TRUE(store.Move({Code(6), Code(7)}, "free", "reserved", two, std::nullopt,
                           std::nullopt, std::nullopt, Pending(two, {Code(6), Code(7)})));
    const size_t history = store.Read(false)->Reprint.size();
    // Zero labels sent means that no code was used, so both are free again and the history gets no
    // record.
    store.FinishAttempt(two, 0);
    EXPECT_EQ(store.Read(false)->Products[0].Find(KeyOf(6))->State, HonestCodeState::Free);
    EXPECT_EQ(store.Read(false)->Reprint.size(), history);
    const std::string three = "print-00000000000000000000000000000003";
    ASSERT_TRUE(store.Move({Code(8)}, "free", "reserved", three, std::nullopt, std::nullopt,
                           std::nullopt, Pending(three, {Code(8)})));
    // No attempt was recorded, so it is unknown whether the label came out. The code counts as
    // printed: losing one code is better than putting it on two labels.
    EXPECT_EQ(store.Orphans([](const std::string&) { return false; }), 1);
    EXPECT_EQ(store.Read(false)->Products[0].Find(KeyOf(8))->State, HonestCodeState::Printed);
}

// --- import and files -----------------------------------------------------------------

TEST_F(HonestCodeStoreTest, ImportJudgesEveryLineAndRemembersTheFile) {
    HonestCodeStore store;
    store.SelectOrganisation(Inn);
    const std::vector<std::string> lines{Code(1) + "\r", Code(2), "", "", Code(1), "x", "",
                                          "\"" + Code(3) + "\"", ""};
    HonestFile file = HonestFiles::Source("codes.txt", Inn, "/tmp/codes.txt");
    const HonestImport result = store.Import("codes.txt", lines, file);
    EXPECT_EQ(result.AcceptedTotal(), 3);
    EXPECT_EQ(result.Lines, 9);
    EXPECT_EQ(result.SkippedLines(),
              "Пропущены 3 строки (3–4, 7): пустая строка. Пропущена 1 строка (5): повтор: тот "
              "же код, что и в 1-й строке. Пропущена 1 строка (6): слишком короткий код (1 "
              "символов).");
    EXPECT_EQ(store.Read(false)->Journal.back().Text, "Загружено 3 из файла «codes.txt», с ошибками 5");
    // The same source again extends the same record; a stored code with another owner
    // becomes a conflict.
    HonestFile again = HonestFiles::Source("codes.txt", Inn, "/tmp/codes.txt");
    const HonestImport second = store.Import("codes.txt", {Code(1), Code(4)}, again);
    // A code that the store already has counts as repeated, not as an error; errors are for lines
    // that are wrong within the file itself.
    EXPECT_EQ(second.Repeated, 1);
    const auto files = store.AllFiles();
    ASSERT_EQ(files.size(), 1u);
    // The file is recognised by its source, not by its content: the second import keeps the first
    // record's Id and adds code 4, which makes four keys.
    EXPECT_EQ(files[0].Id, file.Id);
    EXPECT_EQ(files[0].Total(), 4u);
    store.Import("other.txt", {Code(2)}, HonestFiles::Source("o", "7707083893", "/tmp/o.txt"));
    EXPECT_TRUE(store.Read(false)->Products[0].Find(KeyOf(2))->Conflict);
    // The file lists four keys, and code 2 has just become conflicting, which leaves three.
    EXPECT_EQ(store.ReceivedFrom(file.Id), 3);
    // The pseudo entry appears only for keys no file lists.
    EXPECT_EQ(HonestFiles::WithEarlier(store).size(), 2u);
    // Imported without a source, so no file record lists code 9. That is what brings up the extra
    // first entry for codes loaded earlier.
    store.Import("bare", {Code(9)});
    const auto withEarlier = HonestFiles::WithEarlier(store);
    ASSERT_EQ(withEarlier.size(), 3u);
    EXPECT_EQ(withEarlier[0].Name, "Загружено раньше");
    EXPECT_EQ(withEarlier[0].Keys.at(G), std::vector<std::string>{KeyOf(9)});
}

TEST_F(HonestCodeStoreTest, ImportingBeforeOrUnderTheLockGivesTheSameStore) {
    // The rules run before the lock; the merge must come out as if each line were judged
    // under it: the same result on the fixture lines whichever way they come.
    std::vector<std::string> lines;
    for (int i = 1; i <= 50; ++i) lines.push_back(i % 7 == 0 ? Code(i / 2) : Code(i));
    lines.push_back("0104600000000008");
    HonestCodeStore store;
    store.SelectOrganisation(Inn);
    const HonestImport all = store.Import("a", lines);
    // Compares just the text before the journal, since one import and many imports leave different
    // journals. This relies on Serialize writing the products first.
    const auto products = [&] {
        const std::string text = HonestCodeStore::Serialize(*store.Read(false));
        return text.substr(0, text.find("\"journal\""));
    };
    const std::string text = products();
    fs::remove(store.Path());
    // The previous copy has to go too: on its own, it would make the store report damage instead
    // of starting empty.
    fs::remove(store.Previous());
    HonestCodeStore::InvalidateSnapshot();
    store.SelectOrganisation(Inn);
    HonestImport pieces;
    // Each round imports all lines up to i again, so a code is new once and repeated afterwards.
    // The last line is too short to be a code, so the final round adds nothing and its repeats
    // equal all codes accepted in the single import.
    for (size_t i = 0; i < lines.size(); ++i) {
        std::vector<std::string> prefix(lines.begin(), lines.begin() + static_cast<long>(i) + 1);
        pieces = store.Import("a", prefix);
    }
    EXPECT_EQ(static_cast<size_t>(all.AcceptedTotal()), store.Read(false)->EntryCount());
    EXPECT_EQ(pieces.Repeated, all.AcceptedTotal());
    EXPECT_EQ(pieces.Errors, all.Errors);
    EXPECT_EQ(products(), text);
}

TEST_F(HonestCodeStoreTest, TestFilesPoolModeAndTheDeviceLimit) {
    HonestCodeStore store = Loaded(3);
    {
        auto data = store.WithLock([&] { return store.Read(true); });
        data->Pool = JsonValue::MakeObject();
        data->Pool->Set("salt", JsonValue::String("c2FsdA"));
        data->Products[0].Find(KeyOf(1))->Pool = HonestPoolMark::Taken;
        store.WithLock([&] { store.Write(data, false); });
    }
    // In pool mode a newly imported code starts with the mark Out. The test import that follows
    // turns codes 1 and 5 into test codes and clears their marks, since a test code may not carry
    // one.
    store.Import("new", {Code(4), Code(5)});
    store.Import("test", {Code(1), Code(5)}, std::nullopt, {}, {}, nullptr, true);
    auto data = store.Read(false);
    EXPECT_EQ(data->Products[0].Find(KeyOf(4))->Pool, HonestPoolMark::Out);
    EXPECT_TRUE(data->Products[0].Find(KeyOf(1))->Test);
    EXPECT_EQ(data->Products[0].Find(KeyOf(1))->Pool, HonestPoolMark::None);
    EXPECT_EQ(data->Products[0].Find(KeyOf(5))->Pool, HonestPoolMark::None);

    // The limit refuses the whole import and leaves the file as it was.
    {
        auto full = store.WithLock([&] { return store.Read(true); });
        auto& product = full->Products[0];
        // Fills the product directly to the limit, which is far quicker than importing. Numbers
        // start at 100, so 98 and 99 are still new; as repeats they would not run into the limit.
        for (int i = 100; product.Size() < HonestCodeStore::kMaxCodes; ++i) {
            HonestCodeEntry e;
            e.Code = Code(i);
            e.Key = KeyOf(i);
            product.Add(std::move(e));
        }
        store.WithLock([&] { store.Write(full, false); });
    }
    const std::string before = Hash(store.Path());
    EXPECT_EQ(Message([&] { store.Import("more", {Code(99), Code(98)}); }),
              "Нельзя загрузить больше 500\u00A0000 кодов на одном устройстве. Проверьте, какие "
              "файлы кодов уже загружены, прежде чем добавлять новые.");
    EXPECT_EQ(Hash(store.Path()), before);
}

TEST_F(HonestCodeStoreTest, AnArchivedKeyIsNeverTakenInAgain) {
    HonestCodeStore store = Loaded(1);
    // The archive lives beside the store and holds just the keys of codes that have left it, so a
    // printed code is still recognised when its entry is gone.
    const HonestKeyArchive archive = HonestKeyArchive::Beside(store.Path());
    EXPECT_TRUE(archive.Read().empty());
    store.WithLock([&] { archive.Add({KeyOf(2), KeyOf(3)}); });
    const HonestImport result = store.Import("again.txt", {Code(2), Code(4)});
    EXPECT_EQ(result.AcceptedTotal(), 1);
    // The archived code 2 is counted both as repeated and as printed, and gets no entry in the
    // store; only code 4 is taken in.
    EXPECT_EQ(result.Repeated, 1);
    EXPECT_EQ(result.Printed, 1);
    EXPECT_EQ(store.Read(false)->Products[0].Find(KeyOf(2)), nullptr);
    // A damaged archive stops the import rather than letting printed codes in.
    WriteText(archive.Path(), CodeVault::Seal("short"));
    // Code 5 is not in question itself, but with an unreadable archive no code can be told from an
    // already printed one, so the whole import stops.
    EXPECT_EQ(Message([&] { store.Import("x", {Code(5)}); }),
              "Архив ключей кодов повреждён: " + archive.Path());
}

TEST_F(HonestCodeStoreTest, RemovingAFileProductsNamesAndInn) {
    HonestCodeStore store;
    store.SelectOrganisation(Inn);
    HonestFile file = HonestFiles::Source("a.txt", Inn, "/tmp/a.txt");
    store.Import("a.txt", {Code(1), Code(2), Code(3)}, file);
    // Codes from a remarking file are listed as a product of their own even though the GTIN is the
    // same, which is why Products returns two rows.
    HonestFile remark = HonestFiles::Source("r.txt", Inn, "/tmp/r.txt");
    remark.Remark = true;
    store.Import("r.txt", {Code(7)}, remark);
    ASSERT_TRUE(store.Move({Code(1)}, "free", "printed", ""));
    const auto products = store.Products();
    ASSERT_EQ(products.size(), 2u);
    EXPECT_EQ(products[1].Name, "Название не указано · перемаркировка");
    EXPECT_EQ(products[0].Loaded, 3);
    EXPECT_EQ(products[0].Printed, 1);
    EXPECT_EQ(store.MatrixKind(G), "gs1DataMatrix");
    const HonestFile stored = store.AllFiles()[0];
    // One of the file's codes is printed. With false the removal is refused; with true it goes
    // through, but takes only the free codes 2 and 3 and keeps the printed one, so that it is
    // still known as used.
    EXPECT_FALSE(store.RemoveLoadedFile(stored, false));
    EXPECT_TRUE(store.RemoveLoadedFile(stored, true));
    EXPECT_EQ(store.Read(false)->Products[0].Size(), 2u);  // the printed one and the remark
    EXPECT_EQ(store.AllFiles().size(), 1u);

    EXPECT_EQ(Message([&] { store.Rename(G, std::string(121, 'n')); }),
              "Введите название — не длиннее 120 символов.");
    EXPECT_EQ(Message([&] { store.Rename(G, "   "); }), "Введите название — не длиннее 120 символов.");
    // Spaces at both ends are cut before the length is checked: 123 characters go in and exactly
    // 120 remain. A name of spaces alone is refused as empty.
    store.Rename(G, "  " + std::string(120, 'n') + " ");
    EXPECT_EQ(store.NameOf(G), std::string(120, 'n'));
    EXPECT_EQ(Message([&] { store.Rename(G2, "x"); }), "Товар не найден: " + G2);
    store.SelectOrganisation("7707083893");
    // Names belong to the selected organisation: after switching, the same GTIN has no name.
    EXPECT_EQ(store.NameOf(G), std::nullopt);

    EXPECT_TRUE(HonestFiles::ValidInn("1234567894"));
    EXPECT_FALSE(HonestFiles::ValidInn("1234567895"));
    // All zeros would satisfy the control digit arithmetic, so it needs a refusal of its own.
    EXPECT_FALSE(HonestFiles::ValidInn("0000000000"));
    EXPECT_FALSE(HonestFiles::ValidInn("12345678941"));
    // Inside other text the number counts only after the word ИНН, in either case and with a
    // colon, an equals sign or a space. A bare number is taken when it is the whole text. A letter
    // stuck to the end or a wrong control digit gives an empty result.
    EXPECT_EQ(HonestFiles::ManualInn("ООО «Ромашка» ИНН: 1234567894"), "1234567894");
    EXPECT_EQ(HonestFiles::ManualInn("ООО «Ромашка» инн=1234567894"), "1234567894");
    EXPECT_EQ(HonestFiles::ManualInn("  1234567894 "), "1234567894");
    EXPECT_EQ(HonestFiles::ManualInn("ООО Ромашка 1234567894"), "");
    EXPECT_EQ(HonestFiles::ManualInn("ИНН 1234567894x"), "");
    EXPECT_EQ(HonestFiles::ManualInn("ИНН 1234567895"), "");
}

TEST_F(HonestCodeStoreTest, CodeFilesAreReadBoundedAndLineByLine) {
    const auto file = Root() / "codes.txt";
    // Three lines: one ending in CRLF, one with bytes that are not UTF-8, and one with no line
    // break at the end. The bad line is passed on, so Import can report it while the good ones
    // around it are still loaded.
    WriteText(file, Code(1) + "\r\n" + std::string("\xFF\xFE", 2) + "\n" + Code(2));
    const auto lines = HonestCodeStore::ReadCodeFile(file.string());
    ASSERT_EQ(lines.size(), 3u);
    HonestCodeStore store;
    const HonestImport result = store.Import("codes.txt", lines);
    EXPECT_EQ(result.AcceptedTotal(), 2);
    EXPECT_EQ(result.Errors.at(0).second, "недопустимые байты: строка не в кодировке UTF-8");
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        // One byte above the limit, made by seeking as in the store's own size test.
        out.seekp(static_cast<std::streamoff>(HonestCodeStore::kMaxCodeFileBytes));
        out.put('\n');
    }
    EXPECT_EQ(Message([&] { HonestCodeStore::ReadCodeFile(file.string()); }),
              "Файл кодов больше 128 МиБ: " + file.string() +
                  ". Разделите его на несколько файлов и загрузите их по очереди.");
    fs::remove(file);
    // No writer is attached, so the reader has to refuse the FIFO rather than wait on it.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_NE(Message([&] { HonestCodeStore::ReadCodeFile(file.string()); }), "no error");
}

// A marketplace export or a spreadsheet of codes holds them in one of its columns: read
// line by line, every line would be refused and nothing loaded.
TEST_F(HonestCodeStoreTest, ATableOfCodesIsRefusedWholeNamingWhereTheCodeStands) {
    // A check part of "," or ";" is one a code may have.
    const std::string comma = "01" + G + "21S000000000001" + GS + "93dG,z";
    const std::string semicolon = "01" + G + "21S000000000002" + GS + "93dG;z";
    // Guards the table below: if these were not valid codes, the rows with separators inside a
    // code would pass for the wrong reason.
    ASSERT_TRUE(HonestCodeRules::Parse(comma, false)) << "the fixture is a code";
    ASSERT_TRUE(HonestCodeRules::Parse(semicolon, false)) << "the fixture is a code";
    const std::string tail = ". Сохраните в файле только коды, по одному в строке, и загрузите его снова.";
    struct {
        const char* Name;
        std::vector<std::string> Lines;
        std::optional<std::string> Problem;
    } cases[] = {
        {"a header and code;gtin;name rows",
         {"code;gtin;name", Code(1) + ";" + G + ";Шапка\r", Code(2) + ";" + G + ";Шапка", ""},
         "Коды стоят в столбце таблицы: строка 2, столбец 1, разделитель — точка с запятой" + tail},
        {"tab-separated, the code second",
         {"1\t" + Code(1), "2\t" + Code(2)},
         "Коды стоят в столбце таблицы: строка 1, столбец 2, разделитель — табуляция" + tail},
        {"a quoted code with a comma among commas",
         {"\"" + comma + "\", " + G},
         "Коды стоят в столбце таблицы: строка 1, столбец 1, разделитель — запятая" + tail},
        {"codes with ; and , alone on their lines", {comma, semicolon, Code(3)}, std::nullopt},
        {"a one-column CSV of quoted codes", {"\"" + Code(1) + "\"", "\"" + comma + "\""}, std::nullopt},
        {"separators but no code in any column", {"a;b", "c,d", "e\tf"}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HonestCodeStore::TableProblem(c.Lines), c.Problem) << c.Name;
    }

    const auto file = Root() / "export.csv";
    WriteText(file, "code;gtin;name\n" + Code(1) + ";" + G + ";Шапка\n");
    // ReadCodeFile itself refuses the table, before any line reaches Import, so no store file is
    // created.
    EXPECT_EQ(Message([&] { HonestCodeStore::ReadCodeFile(file.string()); }),
              "Файл " + file.string() + " не загружен. Коды стоят в столбце таблицы: строка 2, "
              "столбец 1, разделитель — точка с запятой" + tail);
    EXPECT_FALSE(fs::exists(Store().Path())) << "nothing was stored";
}

// A label's matrix has its product's kind of code: a pack code among the unit codes of a
// file would stop every print that reached it, and stay free for the next one.
TEST_F(HonestCodeStoreTest, ACodeFileKeepsToTheKindOfItsProductsCodes) {
    // A pack code has no prefixes and no separator: the 14 digits of the GTIN are followed
    // directly by 15 more characters, 29 in all.
    const std::string pack = G + "ABCDEFG12345678";
    const std::string pack2 = G + "HIJKLMN12345678";
    const std::string packText = "код пачки, а у этого товара коды единиц товара";
    const std::string unitText = "код единицы товара, а у этого товара коды пачек";
    const auto source = [] { return HonestFiles::Source("codes.txt", Inn, "/tmp/codes.txt"); };
    struct {
        const char* Name;
        std::vector<std::string> Before;  // a file loaded first
        std::vector<std::string> Lines;
        int32_t Accepted;
        std::vector<std::pair<int32_t, std::string>> Errors;
    } cases[] = {
        {"a pack code among units", {Code(1)}, {Code(2), pack, Code(3)}, 2, {{2, packText}}},
        {"a unit code among packs", {pack}, {pack2, Code(1)}, 1, {{2, unitText}}},
        {"a new product takes the kind of its first code", {}, {Code(1), pack, pack2}, 1,
         {{2, packText}, {3, packText}}},
        {"a product of packs only", {}, {pack, pack2}, 2, {}},
    };
    // Deletes the store together with its previous copy, because a previous copy left alone is
    // reported as damage. Each case then starts from an empty store.
    const auto fresh = [&] {
        fs::remove(Store().Path());
        fs::remove(Store().Previous());
        HonestCodeStore::InvalidateSnapshot();
        HonestCodeStore store;
        store.SelectOrganisation(Inn);
        return store;
    };
    for (const auto& c : cases) {
        HonestCodeStore store = fresh();
        if (!c.Before.empty()) {
            store.Import("before.txt", c.Before, source());
        }
        const HonestImport result = store.Import("codes.txt", c.Lines, source());
        EXPECT_EQ(result.AcceptedTotal(), c.Accepted) << c.Name;
        EXPECT_EQ(result.Errors, c.Errors) << c.Name;
        EXPECT_EQ(store.Read(false)->EntryCount(), c.Before.size() + size_t(c.Accepted)) << c.Name;
    }
    // The code a label carries in its own data is that label's, whatever the product holds.
    HonestCodeStore store = fresh();
    store.Import("before.txt", {Code(1)}, source());
    // No source is given here, and the pack code is accepted although the product holds a unit
    // code.
    EXPECT_EQ(store.Import("Этикетка", {pack}).AcceptedTotal(), 1);
}

// --- reprint records ------------------------------------------------------------------

TEST_F(HonestCodeStoreTest, RememberMergesByJobAndReprintsFollowTheCodes) {
    HonestCodeStore store = Loaded(4);
    ASSERT_TRUE(store.Move({Code(1), Code(2), Code(3)}, "free", "printed", ""));
    const std::string job = "print-00000000000000000000000000000009";
    // The first list has labels at positions 1 and 2. The second is built from three codes and
    // loses its first label, which leaves positions 2 and 3. The two overlap at position 2, where
    // the changed Doc shows which label is kept.
    auto first = Pending(job, {Code(1), Code(2)}).Labels;
    auto second = Pending(job, {Code(9), Code(2), Code(3)}).Labels;
    second.erase(second.begin());
    first[1].Doc = "11111111111111111111111111111111";
    store.Remember(job, "Первая", "P1", 2, first, std::nullopt);
    const std::string firstAt = store.Read(false)->Reprint[0].At.Text();
    // Puts another record between the two calls. The updated job must then be last in the list and
    // still be there once.
    store.Remember("print-other", "Другая", "P", 1, Pending("print-other", {Code(3)}).Labels, std::nullopt);
    store.Remember(job, "Вторая", "P2", 3, second, std::nullopt);
    const auto data = store.Read(false);
    ASSERT_EQ(data->Reprint.size(), 2u);
    const ReprintJob& merged = data->Reprint.back();
    EXPECT_EQ(merged.Title, "Вторая");
    EXPECT_EQ(merged.Printer, "P2");
    // The later call replaces the title and the printer, but the time stays that of the first one.
    // Labels are joined by position: 1 and 2 stay from the first call, 3 is added from the second.
    EXPECT_EQ(merged.At.Text(), firstAt);
    ASSERT_EQ(merged.Labels.size(), 3u);
    EXPECT_EQ(merged.Labels[1].Doc, "11111111111111111111111111111111");
    // Written with "owner" and "attempted" as null.
    const std::string text = HonestCodeStore::Serialize(*data);
    EXPECT_NE(text.find("\"owner\":null,\"attempted\":null"), std::string::npos);
    // An empty sequence changes nothing; codes back to free leave the history list only.
    const std::string before = Hash(store.Path());
    // With no labels the call is ignored, so the title x and the printer y are not stored either.
    store.Remember(job, "x", "y", 1, {}, std::nullopt);
    EXPECT_EQ(Hash(store.Path()), before);
    auto back = store.WithLock([&] { return store.Read(true); });
    // Freed codes can go on new labels, so their old labels must not be offered for reprinting.
    // Reprints filters by the state of the codes, while the two stored records remain.
    for (int i = 1; i <= 3; ++i) back->Products[0].Find(KeyOf(i))->State = HonestCodeState::Free;
    store.WithLock([&] { store.Write(back, false); });
    EXPECT_TRUE(store.Reprints().empty());
    EXPECT_EQ(store.Read(false)->Reprint.size(), 2u);
}

}  // namespace
}  // namespace daduz
