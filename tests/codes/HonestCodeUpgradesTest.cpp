#include <filesystem>
#include <string>
#include <vector>

#include "NumberingFixtures.h"
#include "codes/HonestFiles.h"
#include "codes/HonestOrders.h"
#include "core/base/Errors.h"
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
        return "[{\"id\":\"abcdef12-0000-4000-8000-000000000001\",\"at\":" +
               std::to_string(kOrderedAt) +
               ",\"file\":\"\",\"stand\":\"sandbox\",\"inn\":\"1234567894\"},"
               "{\"id\":\"bbbbbbbb-0000-4000-8000-000000000002\",\"at\":" +
               std::to_string(kOrderedAt) +
               ",\"file\":\"second.txt\",\"stand\":\"work\",\"inn\":\"7707083893\"}]";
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

}  // namespace
}  // namespace daduz
