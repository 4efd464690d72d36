#include "codes/HonestCodeStore.h"

#include <sys/stat.h>

#include <filesystem>

#include "codes/CodeVault.h"
#include "codes/CodesTestSupport.h"
#include "codes/HonestFiles.h"
#include "core/base/Errors.h"
#include "core/base/Sha256.h"
#include "core/culture/PrintClock.h"
#include "core/base/TextForms.h"
#include "core/storage/Paths.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;

const std::string G = "04600000000008";
const std::string G2 = "04601234567893";
const std::string GS = "\x1D";
const std::string Inn = "1234567894";

std::string Code(int n, const std::string& gtin = G) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "S%012d", n);
    return "01" + gtin + "21" + serial + GS + "93" + "dGVz";
}
std::string KeyOf(int n, const std::string& gtin = G) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "S%012d", n);
    return gtin + "/" + serial;
}
std::string Damage(const std::string& path) {
    return "Файл кодов повреждён: " + path + ". В той же папке есть предыдущая версия — " +
           fs::path(path).filename().string() +
           ".previous. Сохраните оба файла и обратитесь в поддержку для восстановления.";
}

class HonestCodeStoreTest : public testing::TempHome {
  protected:
    void SetUp() override {
        TempHome::SetUp();
        Paths::ResetRootForTesting();
        CodeVault::ResetForTesting();
        HonestCodeStore::InvalidateSnapshot();
        CrossProcessLock::SetDefaultTimingForTesting({std::chrono::milliseconds(1500),
                                                      std::chrono::milliseconds(20)});
    }
    void TearDown() override {
        HonestCodeStore::InvalidateSnapshot();
        TempHome::TearDown();
    }
    HonestCodeStore Store() const { return HonestCodeStore(); }
    // Codes 1..n of G imported for the selected organisation.
    HonestCodeStore Loaded(int n, const std::string& gtin = G) {
        HonestCodeStore store;
        store.SelectOrganisation(Inn);
        std::vector<std::string> lines;
        for (int i = 1; i <= n; ++i) lines.push_back(Code(i, gtin));
        store.Import("codes.txt", lines, HonestFiles::Source("codes.txt", Inn, "/tmp/codes.txt"));
        return store;
    }
    std::string Hash(const std::string& path) const {
        std::error_code e;
        return fs::exists(path, e) ? Sha256::Hex(ReadText(path)) : "-";
    }
    // The plain text written straight into the store's place, as an older version left it.
    void Plain(const std::string& text) const {
        const HonestCodeStore store;
        WriteText(store.Path(), text);
        HonestCodeStore::InvalidateSnapshot();
    }
    static std::string Entry(const std::string& fields) { return "{" + fields + "}"; }
    static std::string V2(const std::string& codes, const std::string& extra = "") {
        return R"({"version":2,"products":[{"gtin":")" + G + R"(","name":"Вода","codes":{)" +
               codes + R"(}}],"journal":[],"organisation":")" + Inn + "\"" + extra + "}";
    }
    static std::string Free(int n, const std::string& more = "") {
        return "\"" + KeyOf(n) + "\":{\"code\":\"" + Escaped(Code(n)) +
               "\",\"state\":\"free\",\"owner\":\"" + Inn + "\"" + more + "}";
    }
    static std::string Escaped(const std::string& code) {
        return TextForms::ReplaceAll(code, GS, "\\u001D");
    }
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
    WriteText(store.Previous(), "x");
    EXPECT_EQ(Message([&] { store.Products(); }), Damage(store.Path()));
    EXPECT_FALSE(fs::exists(store.Path()));
}

TEST_F(HonestCodeStoreTest, BadStoresAreRefusedWithTheirOwnMessage) {
    const HonestCodeStore store;
    const std::string path = store.Path();
    std::string deep = "1";
    for (int i = 0; i < 8; ++i) deep = "[" + deep + "]";
    const struct {
        const char* Name;
        std::string Text;
        std::string Message;
    } cases[] = {
        {"not JSON", "{\"version\":", "invalid JSON at byte 11: unexpected end of input"},
        {"depth 9", V2(Free(1), ",\"pool\":{\"x\":" + deep + "}"),
         "nesting deeper than allowed"},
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
}

TEST_F(HonestCodeStoreTest, ReservedIsWrittenFreeWithItsJobAndExpiredEntriesKeepTheirKey) {
    const std::string expired = "\"" + KeyOf(9) + "\":{\"code\":\"\",\"state\":\"printed\",\"printedAt\":null}";
    Plain(V2(Free(1, ",\"job\":\"print-7\"") + "," + expired));
    const HonestCodeStore store;
    const auto data = store.Read(false);
    ASSERT_EQ(data->Products.size(), 1u);
    const auto& product = data->Products[0];
    EXPECT_EQ(product.Find(KeyOf(1))->State, HonestCodeState::Reserved);
    EXPECT_EQ(product.Find(KeyOf(9))->State, HonestCodeState::Printed);
    const std::string text = HonestCodeStore::Serialize(*data);
    EXPECT_NE(text.find("\"state\":\"free\",\"owner\":\"" + Inn + "\",\"job\":\"print-7\""),
              std::string::npos);
    // The same empty code under a short key is damage.
    Plain(V2("\"" + G + "/A\":{\"code\":\"\",\"state\":\"printed\",\"printedAt\":null}"));
    EXPECT_EQ(Message([&] { store.Read(false); }), "Повреждён код товара " + G);
}

TEST_F(HonestCodeStoreTest, AVersionOneStoreMergesRepeatsAndIsRewrittenSealed) {
    const std::string entries = "{\"code\":\"" + Escaped(Code(1)) + "\",\"state\":\"free\"}," +
                                "{\"code\":\"" + Escaped(Code(1).substr(0, Code(1).size() - 1)) +
                                "X\",\"state\":\"printed\",\"printedAt\":null}";
    Plain(R"({"version":1,"products":[{"gtin":")" + G + R"(","name":"a","codes":[)" + entries +
          R"(]}],"journal":[]})");
    const HonestCodeStore store;
    const std::string plain = ReadText(store.Path());
    const auto data = store.Read(false);
    const auto* entry = data->Products[0].Find(KeyOf(1));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(data->Products[0].Size(), 1u);
    EXPECT_EQ(entry->State, HonestCodeState::Printed);
    EXPECT_TRUE(entry->Conflict);
    // Rewritten as version 2, sealed; the plain original is kept, sealed, as previous.
    EXPECT_TRUE(CodeVault::SealedFile(store.Path()));
    EXPECT_EQ(CodeVault::Open(ReadText(store.Previous()), "p"), plain);
    EXPECT_NE(CodeVault::Open(ReadText(store.Path()), "p").find("\"version\":2"), std::string::npos);
}

TEST_F(HonestCodeStoreTest, APlainStoreIsKeptSealedAsThePreviousGenerationOnTheFirstWrite) {
    Plain(V2(Free(1)));
    const std::string plain = ReadText(Store().Path());
    Store().Note("первая запись");
    EXPECT_TRUE(CodeVault::SealedFile(Store().Path()));
    EXPECT_EQ(CodeVault::Open(ReadText(Store().Previous()), "p"), plain);
    const std::string sealed = ReadText(Store().Path());
    Store().Note("вторая");
    EXPECT_EQ(ReadText(Store().Previous()), sealed);
}

TEST_F(HonestCodeStoreTest, TheJournalKeepsItsLast2000Lines) {
    auto data = std::make_shared<HonestCodeData>();
    for (int i = 1; i <= 2001; ++i) HonestCodeStore::Log(*data, "строка " + std::to_string(i));
    const HonestCodeStore store;
    store.WithLock([&] { store.Write(data, false); });
    HonestCodeStore::InvalidateSnapshot();
    const auto read = store.Read(false);
    ASSERT_EQ(read->Journal.size(), 2000u);
    EXPECT_EQ(read->Journal.front().Text, "строка 2");
    EXPECT_EQ(read->Journal.back().Text, "строка 2001");
}

TEST_F(HonestCodeStoreTest, TheSnapshotIsSharedUntilTheFileOrTheClockMovesOn) {
    const HonestCodeStore store = Loaded(3);
    const auto first = store.WithLock([&] { return store.Read(false); });
    EXPECT_EQ(store.WithLock([&] { return store.Read(false); }), first);
    // Another writer: the file's generation changes under the snapshot.
    const std::string sealed = CodeVault::Seal(HonestCodeStore::Serialize(*first));
    Paths::Atomic(store.Path(), sealed, HonestCodeStore::kMaxFileBytes);
    EXPECT_NE(store.WithLock([&] { return store.Read(false); }), first);
    // A passed expiry of a printed text parses again.
    ASSERT_TRUE(store.Move({Code(1)}, "free", "printed", ""));
    const auto printed = store.WithLock([&] { return store.Read(false); });
    EXPECT_EQ(store.WithLock([&] { return store.Read(false); }), printed);
    PrintClock::FixForTesting(PrintMoment::Of(2999, 1, 1));
    EXPECT_NE(store.WithLock([&] { return store.Read(false); }), printed);
    PrintClock::FixForTesting(std::nullopt);
}

TEST_F(HonestCodeStoreTest, SizeFifoAndLinkAreRefusedWithoutReading) {
    const HonestCodeStore store;
    fs::create_directories(fs::path(store.Path()).parent_path());
    {
        std::ofstream out(store.Path(), std::ios::binary);
        out.seekp(static_cast<std::streamoff>(HonestCodeStore::kMaxFileBytes));
        out.put(' ');
    }
    EXPECT_EQ(Message([&] { store.Products(); }),
              "Файл кодов больше 160 МиБ: " + store.Path() +
                  ". Сохраните файл и обратитесь в поддержку для восстановления списка кодов.");
    fs::remove(store.Path());
    ASSERT_EQ(::mkfifo(store.Path().c_str(), 0600), 0);
    EXPECT_NE(Message([&] { store.Products(); }), "no error");
    fs::remove(store.Path());
    WriteText(Root() / "elsewhere.json", V2(Free(1)));
    fs::create_symlink(Root() / "elsewhere.json", store.Path());
    EXPECT_NE(Message([&] { store.Products(); }).find("SYMLINK"), std::string::npos);
    EXPECT_FALSE(fs::exists(store.Previous()));
}

TEST_F(HonestCodeStoreTest, AStoreSealedUnderAnotherKeyIsRefused) {
    const HonestCodeStore store = Loaded(2);
    const std::string profile = fs::path(store.Path()).parent_path().string();
    const std::string sealed = ReadText(store.Path());
    fs::remove_all(profile + "/device-secrets");
    CodeVault::ResetForTesting();
    HonestCodeStore::InvalidateSnapshot();
    CodeVault::Seal("another key");
    EXPECT_NE(Message([&] { store.Products(); }), "no error");
    EXPECT_EQ(ReadText(store.Path()), sealed);
}

TEST_F(HonestCodeStoreTest, AnIndependentReaderOpensTheSealedStore) {
    const HonestCodeStore store = Loaded(20);
    auto codes = store.FreeCodes(G, false);
    codes.resize(5);
    ASSERT_TRUE(store.Move(codes, "free", "reserved", "print-a"));
    const std::string profile = fs::path(store.Path()).parent_path().string();
    const std::string command = "python3 " DADUZ_SOURCE_DIR "/tests/codes/open_sealed_store.py '" +
                                profile + "' > '" + (Root() / "summary.json").string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string summary = ReadText(Root() / "summary.json");
    EXPECT_NE(summary.find("\"entries\": 20"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"withJob\": 5"), std::string::npos) << summary;
    EXPECT_NE(summary.find("\"repeatedKeys\": 0"), std::string::npos) << summary;
}

}  // namespace
}  // namespace daduz
