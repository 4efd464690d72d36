#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/base/Errors.h"
#include "core/base/Sha256.h"
#include "integrations/base/IntegrationDiskCache.h"
#include "integrations/base/IntegrationLoads.h"
#include "integrations/base/IntegrationStatusStore.h"
#include "integrations/base/IntegrationsTestSupport.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;

// A JSON object of exactly `size` bytes: {"pad":"xxx…"} plus what `head` adds in front.
std::string ObjectOfSize(size_t size, const std::string& head = "") {
    const std::string open = "{" + head + "\"pad\":\"";
    return open + std::string(size - open.size() - 2, 'x') + "\"}";
}

std::string Nested(int depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// One line per entry: key, shop, inn, expiry ("-" for none), test flag, check time.
std::vector<std::string> Lines(const std::map<std::string, IntegrationStatus>& entries) {
    std::vector<std::string> lines;
    for (const auto& [key, s] : entries) {
        lines.push_back(key + "|" + s.Shop + "|" + s.Inn + "|" + (s.ExpiresAt ? s.ExpiresAt->Text() : "-") +
                        "|" + (s.Test ? "test" : "live") + "|" + s.CheckedAt.Text());
    }
    return lines;
}

IntegrationStatus Status(std::string shop, std::string checked = "2024-05-01T10:00:00+03:00") {
    IntegrationStatus status;
    status.Shop = std::move(shop);
    status.CheckedAt = *DateTimeOffset::Parse(checked);
    return status;
}

std::string Sha(const fs::path& path) { return Sha256::Hex(testing::IntegrationsHome::ReadText(path)); }

class IntegrationStatusTest : public testing::IntegrationsHome {
  protected:
    IntegrationStatusStore Store() const { return IntegrationStatusStore::Default(); }
    fs::path Services() const { return Store().Path(); }
    fs::path Cabinets() const { return Store().CabinetsPath(); }
    std::vector<fs::path> Damaged() const {
        std::vector<fs::path> kept;
        for (const auto& entry : fs::directory_iterator(Services().parent_path())) {
            if (entry.path().filename().string().find(".damaged-") != std::string::npos) {
                kept.push_back(entry.path());
            }
        }
        return kept;
    }
};

TEST_F(IntegrationStatusTest, FilesReadAsTheirEntriesOrAsNothing) {
    const std::string entry = R"({"shop":"Лавка","inn":"7700000000","expiresAt":"2025-01-31T12:00:00.0000000+03:00","test":true,"checkedAt":"2024-05-01T10:00:00.0000000+03:00"})";
    const std::string full = "ozon|Лавка|7700000000|2025-01-31T12:00:00.0000000+03:00|test|2024-05-01T10:00:00.0000000+03:00";
    const std::string zero = "0001-01-01T00:00:00.0000000+00:00";
    struct Case {
        const char* name;
        std::string services;  // integrations.json; empty: no file
        std::string cabinets;  // integration-cabinets.json; empty: no file
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"both files", R"({"version":1,"services":{"ozon":)" + entry + "}}",
         R"({"version":1,"services":{"ozon~1740000000000":{"shop":"Второй"}}})",
         {full, "ozon~1740000000000|Второй||-|live|" + zero}},
        {"another version", R"({"version":2,"services":{"ozon":)" + entry + "}}", "", {}},
        {"version as text", R"({"version":"1","services":{"ozon":)" + entry + "}}", "", {}},
        {"version with a fraction", R"({"version":1.0,"services":{"ozon":)" + entry + "}}", "", {}},
        {"no version", R"({"services":{"ozon":)" + entry + "}}", "", {}},
        {"services not an object", R"({"version":1,"services":[]})", "", {}},
        {"keys in the wrong file", R"({"version":1,"services":{"ozon~123":{"shop":"a"}}})",
         R"({"version":1,"services":{"ozon":{"shop":"b"},"wildberries~5":{"shop":"c"}}})",
         {"wildberries~5|c||-|live|" + zero}},
        {"keys that are no connection",
         R"({"version":1,"services":{"ozon~":{},"ozon~12a":{},"ozon~123456789012345678901":{},"amazon":{},"ozon~1~2":{},"Ozon":{},"yandex-market":{"shop":"ym"}}})",
         R"({"version":1,"services":{"ozon~12345678901234567890":{"shop":"twenty digits"}}})",
         {"ozon~12345678901234567890|twenty digits||-|live|" + zero, "yandex-market|ym||-|live|" + zero}},
        {"times that do not read",
         R"({"version":1,"services":{"ozon":{"shop":5,"inn":true,"expiresAt":null,"checkedAt":"вчера"},"wildberries":{"expiresAt":"31.01.2025","checkedAt":12}}})",
         "", {"ozon|5|true|-|live|" + zero, "wildberries|||-|live|" + zero}},
        {"test as text", R"({"version":1,"services":{"ozon":{"test":"true"},"wildberries":{}}})", "", {}},
        {"test as null", R"({"version":1,"services":{"ozon":{"test":null}}})", "", {"ozon|||-|live|" + zero}},
        {"an entry that is not an object", R"({"version":1,"services":{"ozon":"x","honest-sign":{}}})", "",
         {"honest-sign|||-|live|" + zero}},
        {"a repeated key", R"({"version":1,"services":{"ozon":{"shop":"old"},"ozon":{"shop":"new"}}})", "",
         {"ozon|new||-|live|" + zero}},
        {"not JSON", "{\"version\":1,", "", {}},
        {"not UTF-8", "{\"version\":1,\"services\":{\"ozon\":{\"shop\":\"\xff\"}}}", "", {}},
        {"an array", "[1]", "", {}},
        {"depth 8", R"({"version":1,"services":{"ozon":{"x":)" + Nested(5) + "}}}", "", {"ozon|||-|live|" + zero}},
        {"depth 9", R"({"version":1,"services":{"ozon":{"x":)" + Nested(6) + "}}}", "", {}},
        {"at the cap", ObjectOfSize(IntegrationStatusStore::kMaxBytes, R"("version":1,"services":{"ozon":{}},)"), "",
         {"ozon|||-|live|" + zero}},
        {"one byte over", ObjectOfSize(IntegrationStatusStore::kMaxBytes + 1, R"("version":1,"services":{"ozon":{}},)"),
         "", {}},
    };
    for (const Case& c : cases) {
        fs::remove(Services());
        fs::remove(Cabinets());
        if (!c.services.empty()) {
            WriteText(Services(), c.services);
        }
        if (!c.cabinets.empty()) {
            WriteText(Cabinets(), c.cabinets);
        }
        EXPECT_EQ(Lines(Store().Read()), c.lines) << c.name;
    }
}

TEST_F(IntegrationStatusTest, AWrittenFileIsTheGoldenOneByteForByte) {
    IntegrationStatus ozon = Status("ООО «Лавка»");
    ozon.Inn = "7700000000";
    ozon.ExpiresAt = DateTimeOffset::Parse("2025-01-31T12:00:00.5+03:00");
    IntegrationStatus honest = Status("Честный знак", "2024-05-02T08:30:00Z");
    honest.Test = true;
    Store().Write("ozon", ozon);
    Store().Write("honest-sign", honest);
    Store().Write("ozon~1740000000000", Status("Второй"));
    const fs::path golden = fs::path(DADUZ_TEST_DATA) / "integrations";
    if (std::getenv("DADUZ_UPDATE_GOLDEN") != nullptr) {
        fs::copy_file(Services(), golden / "integrations.json", fs::copy_options::overwrite_existing);
        fs::copy_file(Cabinets(), golden / "integration-cabinets.json", fs::copy_options::overwrite_existing);
        for (const char* name : {"integrations.json", "integration-cabinets.json"}) {
            fs::permissions(golden / name, fs::perms::owner_read | fs::perms::owner_write |
                                               fs::perms::group_read | fs::perms::others_read);
        }
    }
    EXPECT_EQ(ReadText(Services()), ReadText(golden / "integrations.json"));
    EXPECT_EQ(ReadText(Cabinets()), ReadText(golden / "integration-cabinets.json"));
    // What was written reads back as it was given.
    const auto read = Store().Read();
    EXPECT_EQ(read.at("ozon"), ozon);
    EXPECT_EQ(read.at("honest-sign"), honest);
    EXPECT_EQ(read.size(), 3u);

    // Removing a key that has no entry changes neither file.
    Store().Write("wildberries", std::nullopt);
    EXPECT_EQ(ReadText(Services()), ReadText(golden / "integrations.json"));
    Store().Write("ozon~1740000000000", std::nullopt);
    EXPECT_EQ(Lines(IntegrationStatusStore::ReadFile(Cabinets(), true)), std::vector<std::string>{});
    EXPECT_EQ(fs::status(Services()).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(IntegrationStatusTest, AWriteOverAnUnreadableFileKeepsItBeside) {
    Store().Write("wildberries", Status("Старый"));  // makes the folder
    const std::string damaged[] = {
        R"({"version":1,"services":{"ozon":{"shop":"A"},"wildberries":{"shop":"B","test":"yes"}}})",
        R"({"version":2,"services":{"ozon":{"shop":"from a newer program"}}})",
        ObjectOfSize(IntegrationStatusStore::kMaxBytes + 1),
        "not json",
    };
    for (const std::string& bytes : damaged) {
        for (const fs::path& old : Damaged()) {
            fs::remove(old);
        }
        WriteText(Services(), bytes);
        Store().Write("honest-sign", Status("Новый"));
        const std::vector<fs::path> kept = Damaged();
        ASSERT_EQ(kept.size(), 1u) << bytes.substr(0, 60);
        EXPECT_EQ(ReadText(kept[0]), bytes);
        EXPECT_EQ(kept[0].filename().string().size(), std::string("integrations.json.damaged-").size() + 32);
        EXPECT_EQ(Lines(IntegrationStatusStore::ReadFile(Services(), false)),
                  (std::vector<std::string>{"honest-sign|Новый||-|live|2024-05-01T10:00:00.0000000+03:00"}));
    }
    // A file that reads is not damage: no copy is kept.
    for (const fs::path& old : Damaged()) {
        fs::remove(old);
    }
    Store().Write("ozon", Status("Ещё"));
    EXPECT_TRUE(Damaged().empty());
    EXPECT_EQ(Store().Read().size(), 2u);
}

TEST_F(IntegrationStatusTest, LinksFifosAndOversizedStatusesChangeNothing) {
    Store().Write("ozon", Status("Лавка"));
    const std::string before = Sha(Services());

    // A link where the file was: reading and writing refuse it, and its target is untouched.
    const fs::path target = Root() / "elsewhere.json";
    WriteText(target, R"({"version":1,"services":{}})");
    fs::rename(Services(), Root() / "saved.json");
    fs::create_symlink(target, Services());
    const auto refused = [&](const std::function<void()>& call) {
        try {
            call();
        } catch (const PraloError& e) {
            return e.Code();
        }
        return std::string("accepted");
    };
    EXPECT_EQ(refused([&] { Store().Read(); }), "SYMLINK_REFUSED");
    EXPECT_EQ(refused([&] { Store().Write("ozon", Status("x")); }), "SYMLINK_REFUSED");
    EXPECT_EQ(ReadText(target), R"({"version":1,"services":{}})");
    EXPECT_TRUE(fs::is_symlink(Services()));
    fs::remove(Services());

    // A FIFO is refused at once, never waited on.
    ASSERT_EQ(::mkfifo(Services().c_str(), 0600), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(Store().Read(), IoError);
    EXPECT_THROW(Store().Write("ozon", Status("x")), IoError);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    fs::remove(Services());

    // A status too large for the file is refused before anything is written.
    fs::rename(Root() / "saved.json", Services());
    EXPECT_EQ(refused([&] { Store().Write("wildberries", Status(std::string(300'000, 'x'))); }), "OUTPUT_LIMIT");
    EXPECT_EQ(Sha(Services()), before);
    EXPECT_TRUE(Damaged().empty());
}

TEST_F(IntegrationStatusTest, TwoConnectionsSavedAtOnceBothStay) {
    const auto writer = [this](const std::string& key) {
        for (int i = 0; i < 200; ++i) {
            Store().Write(key, Status("shop " + std::to_string(i)));
        }
    };
    std::thread a(writer, "ozon");
    std::thread b(writer, "wildberries");
    a.join();
    b.join();
    const auto read = Store().Read();
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read.at("ozon").Shop, "shop 199");
    EXPECT_EQ(read.at("wildberries").Shop, "shop 199");
}

TEST(IntegrationStatusKeysTest, KnownKeys) {
    const std::pair<const char*, bool> cases[] = {
        {"ozon", true}, {"wildberries", true}, {"yandex-market", true}, {"honest-sign", true},
        {"ozon~1", true}, {"ozon~1740000000000", true}, {"ozon~12345678901234567890", true},
        {"ozon~123456789012345678901", false}, {"ozon~", false}, {"ozon~12a", false},
        {"ozon~-1", false}, {"ozon~1~2", false}, {"~1", false}, {"OZON", false}, {"", false},
        {"ozon~١", false},  // Arabic-Indic digit: ASCII digits only
    };
    for (const auto& [key, known] : cases) {
        EXPECT_EQ(IntegrationStatusStore::Known(key), known) << key;
    }
}

class IntegrationLoadsTest : public testing::IntegrationsHome {
  protected:
    static fs::path File() { return Paths::At(IntegrationLoads::kFile); }
};

TEST_F(IntegrationLoadsTest, ChoicesReadAsFalseOnlyForTheLiteralFalse) {
    struct Case {
        std::string file;  // empty: none
        IntegrationLoad ozon;
    };
    const Case cases[] = {
        {"", {true, true}},
        {R"({"ozon":{"products":false}})", {false, true}},
        {R"({"ozon":{"products":0,"shipments":"false"}})", {true, true}},
        {R"({"ozon":{"products":null,"shipments":false}})", {true, false}},
        {R"({"ozon":[false,false]})", {true, true}},
        {R"({"wildberries":{"products":false}})", {true, true}},
        {R"([{"ozon":{"products":false}}])", {true, true}},
        {"{\"ozon\":{\"products\":false}", {true, true}},
        {ObjectOfSize(IntegrationLoads::kMaxBytes - 1, R"("ozon":{"products":false},)"), {false, true}},
        {ObjectOfSize(IntegrationLoads::kMaxBytes, R"("ozon":{"products":false},)"), {true, true}},
    };
    for (const Case& c : cases) {
        fs::remove(File());
        if (!c.file.empty()) {
            WriteText(File(), c.file);
        }
        EXPECT_EQ(IntegrationLoads::Read("ozon"), c.ozon) << c.file.substr(0, 60);
    }
}

TEST_F(IntegrationLoadsTest, WritesKeepTheOtherConnectionsAndNeverFollowALink) {
    WriteText(File(), R"({"wildberries":{"products":false,"shipments":true,"note":"kept"}})");
    IntegrationLoads::Write("ozon", {true, false});
    EXPECT_EQ(ReadText(File()),
              R"({"wildberries":{"products":false,"shipments":true,"note":"kept"},"ozon":{"products":true,"shipments":false}})");
    IntegrationLoads::Write("wildberries", {true, true});
    EXPECT_EQ(IntegrationLoads::Read("wildberries"), (IntegrationLoad{true, true}));

    const fs::path target = Root() / "target.json";
    WriteText(target, "{}");
    fs::remove(File());
    fs::create_symlink(target, File());
    EXPECT_EQ(IntegrationLoads::Read("ozon"), (IntegrationLoad{true, true}));
    IntegrationLoads::Write("ozon", {false, false});  // silently not stored
    EXPECT_EQ(ReadText(target), "{}");
    fs::remove(File());

    ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
    EXPECT_EQ(IntegrationLoads::Read("ozon"), (IntegrationLoad{true, true}));
    fs::remove(File());

    // Two connections made at once both keep their choices.
    const auto writer = [](const std::string& key) {
        for (int i = 0; i < 200; ++i) {
            IntegrationLoads::Write(key, {i % 2 == 0, false});
        }
    };
    std::thread a(writer, "ozon");
    std::thread b(writer, "yandex-market");
    a.join();
    b.join();
    EXPECT_EQ(IntegrationLoads::Read("ozon"), (IntegrationLoad{false, false}));
    EXPECT_EQ(IntegrationLoads::Read("yandex-market"), (IntegrationLoad{false, false}));
}

class IntegrationCacheTest : public testing::IntegrationsHome {
  protected:
    static constexpr size_t kLimit = 4096;
    static std::string File() {
        return Paths::At("runtime/profile/integration-cache/ozon-attribute-names.json");
    }
    using Names = std::map<std::string, std::string>;
    static Names Reader(const JsonValue& object) {
        Names names;
        for (const auto& [key, value] : object.Members()) {
            names[*key] = value.AsString();  // std::logic_error for a value that is not text
        }
        return names;
    }
    static JsonValue Writer(const Names& names) {
        JsonValue object = JsonValue::MakeObject();
        for (const auto& [key, value] : names) {
            object.Set(key, JsonValue::String(value));
        }
        return object;
    }
    static IntegrationDiskCache::Entries<Names> Read(size_t limit = kLimit) {
        return IntegrationDiskCache::Read<Names>(File(), limit, "types", "names", Reader);
    }
};

TEST_F(IntegrationCacheTest, EntriesReadBackOrTheCacheIsEmpty) {
    const auto at = *DateTimeOffset::Parse("2024-05-01T10:00:00+03:00");
    IntegrationDiskCache::Write<Names>(File(), kLimit, "types", "names",
                                       {{"17", {{{"85", "Бренд"}}, at}}, {"5", {{{"9", "Цвет"}}, at}}}, Writer);
    EXPECT_EQ(ReadText(File()),
              R"({"version":1,"types":{"17":{"savedAt":"2024-05-01T10:00:00.0000000\u002B03:00","names":{"85":"\u0411\u0440\u0435\u043D\u0434"}},"5":{"savedAt":"2024-05-01T10:00:00.0000000\u002B03:00","names":{"9":"\u0426\u0432\u0435\u0442"}}}})");
    const auto read = Read();
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read.at("17").first.at("85"), "Бренд");
    EXPECT_EQ(read.at("17").second, at);

    struct Case {
        const char* name;
        std::string file;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"an array is skipped, no time is the zero time",
         R"({"types":{"1":{"savedAt":"2024-05-01T10:00:00Z","names":["a"]},"2":{"names":{}},"3":[],"4":{"savedAt":"2024-05-01T10:00:00Z"}}})",
         {"2"}},
        {"no section", R"({"version":1,"kinds":{}})", {}},
        {"a section that is not an object", R"({"types":[]})", {}},
        {"a value the reader refuses", R"({"types":{"1":{"names":{"85":5}},"2":{"names":{}}}})", {}},
        {"not JSON", "{\"types\":", {}},
        {"over its limit", ObjectOfSize(kLimit + 1, R"("types":{"2":{"names":{}}},)"), {}},
        {"at its limit", ObjectOfSize(kLimit, R"("types":{"2":{"names":{}}},)"), {"2"}},
    };
    for (const Case& c : cases) {
        WriteText(File(), c.file);
        std::vector<std::string> keys;
        for (const auto& [key, entry] : Read()) {
            keys.push_back(key);
        }
        EXPECT_EQ(keys, c.keys) << c.name;
    }
    WriteText(File(), R"({"types":{"2":{"names":{}}}})");
    EXPECT_EQ(Read().at("2").second, IntegrationStatus::Zero());
}

TEST_F(IntegrationCacheTest, WritesNeverGoThroughALinkNorPastTheLimit) {
    const auto at = *DateTimeOffset::Parse("2024-05-01T10:00:00+03:00");
    const fs::path target = Root() / "precious.txt";
    WriteText(target, "keep me");
    fs::create_directories(fs::path(File()).parent_path());
    fs::create_symlink(target, File());
    IntegrationDiskCache::Write<Names>(File(), kLimit, "types", "names", {{"1", {{}, at}}}, Writer);
    EXPECT_EQ(ReadText(target), "keep me");
    EXPECT_TRUE(Read().empty());
    fs::remove(File());

    ASSERT_EQ(::mkfifo(File().c_str(), 0600), 0);
    EXPECT_TRUE(Read().empty()) << "a FIFO reads as an empty cache, at once";
    fs::remove(File());

    IntegrationDiskCache::Write<Names>(File(), kLimit, "types", "names", {{"1", {{}, at}}}, Writer);
    const std::string small = ReadText(File());
    IntegrationDiskCache::Write<Names>(File(), kLimit, "types", "names",
                                       {{"1", {{{"x", std::string(kLimit, 'y')}}, at}}}, Writer);
    EXPECT_EQ(ReadText(File()), small) << "a cache past its limit is not written";
    EXPECT_EQ(Read().size(), 1u);
}

}  // namespace
}  // namespace daduz
