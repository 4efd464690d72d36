#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "NumberingFixtures.h"
#include "codes/HonestFiles.h"
#include "codes/HonestOrders.h"
#include "core/base/Errors.h"
#include "codes/ReprintDocs.h"
#include "core/base/Base64.h"
#include "core/base/Sha256.h"
#include "core/base/TextForms.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using testing::kGtin;
using testing::NumberedCode;

// 2026-03-01T12:00:00Z: the same date everywhere within twelve hours of UTC.
constexpr int64_t kOrderedAt = 1'772'366'400'000;

class HonestCodeUpgradesTest : public testing::NumberingTest {
  protected:
    std::string Folder() const { return fs::path(HonestCodeStore().Path()).parent_path().string(); }
    static std::string Key(int n) { return HonestCodeStore::StoredKey(NumberedCode(n)); }

    // A version-1 store with codes 1 .. 3 free.
    void VersionOne() const {
        std::string codes;
        for (int n = 1; n <= 3; ++n) {
            codes += std::string(n > 1 ? "," : "") + "{\"code\":" +
                     JsonWriter::Compact(JsonValue::String(NumberedCode(n))) +
                     ",\"state\":\"free\"}";
        }
        WriteText(HonestCodeStore().Path(), "{\"version\":1,\"products\":[{\"gtin\":\"" + kGtin +
                                                "\",\"name\":\"a\",\"codes\":[" + codes +
                                                "]}],\"journal\":[]}");
    }
    // The legacy list: two files that came from orders.
    void LegacyFiles() const {
        HonestFile first = HonestFiles::Source("Заказ abcdef12 от 01.03.2026 (2)", "", "");
        first.Keys[kGtin] = {Key(1), Key(2)};
        HonestFile second = HonestFiles::Source("second.txt", "", "");
        second.Keys[kGtin] = {Key(2)};
        JsonValue root = JsonValue::MakeObject();
        root.Set("version", JsonValue::Integer(1));
        root.Set("files", HonestFiles::Encode({first, second}));
        WriteText(fs::path(Folder()) / "honest-files.json",
                  CodeVault::Seal(JsonWriter::Compact(root)));
    }
    void Orders(const std::string& text) const {
        WriteText(fs::path(Folder()) / std::string(HonestOrders::kFileName), text);
    }
    static std::string TwoOrders() {
        HonestOrders::Order sandbox;
        sandbox.Id = "abcdef12-0000-4000-8000-000000000001";
        sandbox.Connection = "honest-sign";
        sandbox.At = kOrderedAt;
        sandbox.Stand = "sandbox";
        sandbox.Inn = "1234567894";
        HonestOrders::Order work = sandbox;
        work.Id = "bbbbbbbb-0000-4000-8000-000000000002";
        work.File = "second.txt";
        work.Stand = "work";
        work.Inn = "7707083893";
        return HonestOrders::Encode({sandbox, work});
    }
};

TEST_F(HonestCodeUpgradesTest, AVersionOneStoreTakesTestAndConflictMarksFromItsOrders) {
    VersionOne();
    LegacyFiles();
    Orders(TwoOrders());
    HonestCodeStore::InvalidateSnapshot();
    const HonestCodeStore store;
    const auto data = store.WithLock([&] { return store.Read(false); });
    const auto& product = data->Products.at(0);
    // Code 1: only in the sandbox order's file, matched through its name with " (2)".
    EXPECT_TRUE(product.Find(Key(1))->Test);
    EXPECT_FALSE(product.Find(Key(1))->Conflict);
    // Code 2: ordered by two organisations.
    EXPECT_TRUE(product.Find(Key(2))->Conflict);
    EXPECT_FALSE(product.Find(Key(3))->Test);
    EXPECT_FALSE(product.Find(Key(3))->Conflict);
    // Upgraded once: the store is version 2 now.
    EXPECT_NE(CodeVault::Open(ReadText(store.Path()), "p").find("\"version\":2"),
              std::string::npos);
}

TEST_F(HonestCodeUpgradesTest, AnUnreadableOrderJournalStopsTheUpgrade) {
    for (const std::string& journal :
         {std::string("{\"orders\":[]}"), std::string("[1]"),
          "[" + std::string(HonestOrders::kMaxBytes, ' ') + "]"}) {
        VersionOne();
        LegacyFiles();
        Orders(journal);
        HonestCodeStore::InvalidateSnapshot();
        const HonestCodeStore store;
        const std::string before = ReadText(store.Path());
        try {
            store.WithLock([&] { store.Read(false); });
            ADD_FAILURE() << "read with journal of " << journal.size() << " bytes";
        } catch (const InvalidDataError& e) {
            EXPECT_STREQ(e.what(), "Журнал заказов кодов не читается");
        }
        EXPECT_EQ(ReadText(store.Path()), before);  // nothing written
    }
}

TEST_F(HonestCodeUpgradesTest, AStoreWithoutOrganisationTakesItFromTheLastLoadedFile) {
    // Code 1 free without an owner, code 2 owned by another organisation.
    const std::string entries =
        "\"" + Key(1) + "\":{\"code\":" + JsonWriter::Compact(JsonValue::String(NumberedCode(1))) +
        ",\"state\":\"free\"},\"" + Key(2) + "\":{\"code\":" +
        JsonWriter::Compact(JsonValue::String(NumberedCode(2))) +
        ",\"state\":\"free\",\"owner\":\"7707083893\"}";
    WriteText(HonestCodeStore().Path(), "{\"version\":2,\"products\":[{\"gtin\":\"" + kGtin +
                                            "\",\"name\":\"a\",\"codes\":{" + entries +
                                            "}}],\"journal\":[]}");
    HonestFile earlier = HonestFiles::Source("a.txt", "ООО Первая, ИНН 7707083893", "/tmp/a.txt");
    earlier.Keys[kGtin] = {Key(2)};
    HonestFile last = HonestFiles::Source("b.txt", "ООО Вторая ИНН 1234567894", "/tmp/b.txt");
    last.Keys[kGtin] = {Key(1), Key(2)};
    JsonValue root = JsonValue::MakeObject();
    root.Set("version", JsonValue::Integer(1));
    root.Set("files", HonestFiles::Encode({earlier, last}));
    WriteText(fs::path(Folder()) / "honest-files.json", CodeVault::Seal(JsonWriter::Compact(root)));
    HonestCodeStore::InvalidateSnapshot();
    const HonestCodeStore store;
    const auto data = store.WithLock([&] { return store.Read(false); });
    EXPECT_EQ(data->Organisation, testing::kOrganisation);
    const auto& product = data->Products.at(0);
    EXPECT_EQ(data->Text(product.Find(Key(1))->Owner), testing::kOrganisation);
    EXPECT_FALSE(product.Find(Key(1))->Conflict);
    EXPECT_TRUE(product.Find(Key(2))->Conflict);
    EXPECT_NE(CodeVault::Open(ReadText(store.Path()), "p").find("\"organisation\":\"1234567894\""),
              std::string::npos);
}

TEST_F(HonestCodeUpgradesTest, OrderBaseNames) {
    struct {
        const char* Name;
        const char* Base;
    } cases[] = {{"Заказ 1 (2)", "Заказ 1"},   {"Заказ 1 (1)", "Заказ 1 (1)"},
                 {"Заказ 1 ( +3 )", "Заказ 1"}, {"Заказ 1 (копия)", "Заказ 1 (копия)"},
                 {"Заказ 1", "Заказ 1"},       {"a (2) b (10)", "a (2) b"},
                 {"a (-2)", "a (-2)"},         {"(2)", "(2)"}};
    for (const auto& c : cases) {
        EXPECT_EQ(HonestCodeStore::OrderBaseName(c.Name), c.Base) << c.Name;
    }
    HonestOrders::Order order;
    order.Id = "abcdef12-0000-4000-8000-000000000001";
    order.At = kOrderedAt;
    EXPECT_EQ(HonestOrders::FileName(order), "Заказ abcdef12 от 01.03.2026");
}

// A store from before marketplace history was entered: its marketplace job printed codes 1,
// 2 (reserved by a print under way) and 3 (not in the store), and a page whose picture shows
// another code.
TEST_F(HonestCodeUpgradesTest, MarketplaceHistoryEntersItsCodesAsPrinted) {
    std::ifstream in(std::string(DADUZ_TEST_DATA) + "/codes/tilted.png",
                     std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(png.empty());
    const JsonValue page = JsonReader::Parse(
        R"({"id":"page","elements":[{"id":"p","kind":"image","imageBase64":")" +
        Base64::Encode(std::span(reinterpret_cast<const uint8_t*>(png.data()), png.size())) +
        R"("}]})");
    // Printed just now: retention keeps the texts.
    const DateTimeOffset at = *DateTimeOffset::Parse(DateTimeOffset::Now().Text());
    ReprintDaduz printed{.Position = 1, .Codes = {{"f", NumberedCode(1)}, {"g", NumberedCode(2)},
                                                  {"h", NumberedCode(3)}}, .At = at};
    ReprintDaduz fromPage{.Position = 2, .Doc = ReprintDocs::Save(page, false), .At = at};
    ReprintDaduz local{.Position = 1, .Codes = {{"f", NumberedCode(4)}}, .At = at};
    const std::vector<ReprintJob> history{
        {"market-1", "Заказ", at, "p", 2, {printed, fromPage}, testing::kOrganisation, {}},
        {"print-1", "Этикетка", at, "p", 1, {local}, {}, {}}};
    // The file form: a reserved code is a free one with its job.
    const auto entry = [](int n, bool reserved) {
        return "\"" + Key(n) + "\":{\"code\":\"" +
               TextForms::ReplaceAll(NumberedCode(n), "\x1D", "\\u001D") +
               "\",\"state\":\"free\",\"owner\":\"" + testing::kOrganisation + "\"" +
               (reserved ? ",\"job\":\"print-x\"" : "") + "}";
    };
    WriteText(HonestCodeStore().Path(),
              "{\"version\":2,\"products\":[{\"gtin\":\"" + kGtin + "\",\"name\":\"a\",\"codes\":{" +
                  entry(1, false) + "," + entry(2, true) + "," + entry(4, false) +
                  "}}],\"journal\":[],\"organisation\":\"" + testing::kOrganisation +
                  "\",\"printedRetention\":true,\"reprint\":" +
                  JsonWriter::Compact(HonestCodeStore::WriteReprint(history)) + "}");
    HonestCodeStore::InvalidateSnapshot();
    const HonestCodeStore store;
    const auto data = store.WithLock([&] { return store.Read(false); });
    const auto& product = *data->FindProduct(kGtin);
    struct Expect {
        std::string Key;
        HonestCodeState State;
        bool Conflict;
    } expected[] = {
        {Key(1), HonestCodeState::Printed, false},
        {Key(2), HonestCodeState::Reserved, true},  // a job holds it: a conflict
        {Key(3), HonestCodeState::Printed, false},  // entered from the history
        {Key(4), HonestCodeState::Free, false},     // not a marketplace job
        {"04600000000008/ABCDEFGHIJKLM", HonestCodeState::Printed, false},  // read off the page
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(e.Key);
        const HonestCodeEntry* found = product.Find(e.Key);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->State, e.State);
        EXPECT_EQ(found->Conflict, e.Conflict);
        if (e.State == HonestCodeState::Printed) {
            EXPECT_EQ(found->PrintedAt, at);
            EXPECT_EQ(data->Text(found->PrintedJob), "market-1");
            EXPECT_EQ(data->Text(found->Owner), testing::kOrganisation);
        }
    }
    EXPECT_EQ(data->Reprint.at(0).Labels.at(1).Codes,
              (std::map<std::string, std::string>{
                  {"04600000000008/ABCDEFGHIJKLM", "010460000000000821ABCDEFGHIJKLM\x1D" "93Ab1c"}}));
    // Entered once: the rewritten file carries the marker and the next read changes nothing.
    const std::string text = CodeVault::Open(ReadText(store.Path()), "p");
    EXPECT_NE(text.find("\"marketHistoryAccounted\":true"), std::string::npos);
    const std::string digest = Sha256::Hex(ReadText(store.Path()));
    HonestCodeStore::InvalidateSnapshot();
    store.Products();
    EXPECT_EQ(Sha256::Hex(ReadText(store.Path())), digest);
}

}  // namespace
}  // namespace daduz
