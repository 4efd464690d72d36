/*
 * Checks how chosen shop goods become a table in the data library, with a market entry about them
 * kept beside it in the sources file. The fixture opens both on the test's private profile, and
 * its Store helper fills in the arguments that seldom change. The store cases follow one source
 * through a first save, a reload, a removal from the library and refused saves. The remaining
 * cases need no disk: they build tables straight from cards, or read market entries and shop names
 * from small JSON texts and maps.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/Errors.h"
#include "core/base/Sha256.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "data/DaduzSourcesFile.h"
#include "data/DataLibrary.h"
#include "integrations/goods/GoodsTestSupport.h"
#include "integrations/goods/GoodsStore.h"
#include "integrations/base/IntegrationsTestSupport.h"
#include "integrations/goods/ShopMarkets.h"

namespace daduz {
namespace {

using testing::Card;
using testing::K;

// A fixed moment, so the "updated" text in the stored entry can be compared letter by letter.
// Parse gives an optional that is dereferenced unchecked, so the text has to stay valid.
const DateTimeOffset kNow = *DateTimeOffset::Parse("2026-03-01T09:30:00.0000000+00:00");

class GoodsStoreTest : public testing::IntegrationsHome {
  protected:
    // The base must run first: the profile path is worked out from the data root it sets up.
    // Called earlier, Paths::At would not point into this test's directory.
    void SetUp() override {
        IntegrationsHome::SetUp();
        root_ = Paths::At("runtime/profile");
        library_ = std::make_unique<DataLibrary>(root_.string());
        sources_ = std::make_unique<DaduzSourcesFile>();
    }
    // Members would otherwise live until the fixture is destroyed, which is after TearDown.
    // Dropping them here closes both stores before the base deletes their directory.
    void TearDown() override {
        sources_.reset();
        library_.reset();
        IntegrationsHome::TearDown();
    }

    // Returns the id of the source that was written. `previous` is the id an earlier call
    // returned; without it the goods are stored as a new source.
    std::string Store(const std::vector<IntegrationProduct>& cards, const ShopChoice& choice,
                      const std::optional<std::string>& previous = std::nullopt,
                      const std::string& key = "ozon") {
        return GoodsStore::Store(*library_, *sources_, key, "Ozon", "Ozon · Тестовый", cards,
                                 choice, previous, kNow);
    }
    static std::string Bytes(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Covers the library's index and the sources file, but not the files that hold the rows. Equal
    // digests before and after a call mean that neither of the two changed by a byte.
    std::string Digests() const {
        return Sha256::Hex(Bytes(root_ / "data" / "index.json")) + " " +
               Sha256::Hex(Bytes(root_ / "daduz-data.json"));
    }
    // Returns a copy, so the result does not point into the object DaduzData() handed back. The id
    // must be stored already, as the pointers on the way are not checked.
    JsonValue Entry(const std::string& id) { return *sources_->DaduzData().Find("markets")->Find(id); }

    // Hides the base's private member of the same name: this is the profile directory, the base's
    // is the temporary directory that TearDown deletes.
    std::filesystem::path root_;
    std::unique_ptr<DataLibrary> library_;
    std::unique_ptr<DaduzSourcesFile> sources_;
};

TEST_F(GoodsStoreTest, StoresOneRowPerChosenProductAndTheChoiceBeside) {
    // Four cards but three products: the two cards of A in size 42 differ only by barcode and
    // title, so they share a key.
    const std::vector<IntegrationProduct> cards = {
        Card("A", "42", "111", {}, "Первый"), Card("A", "42", "222"), Card("B", "", "333", {}, "Второй"),
        Card("C", "", "444", {}, "Третий"),
    };
    ShopChoice choice;
    choice.Fields = {"Артикул", "Название", "Штрихкод"};
    // One key of a loaded product and one of a product that is not among the cards, here and in
    // the picks below. The entry written must keep the first kind and drop the second.
    choice.Off = {K("C"), K("vanished")};
    choice.Barcodes = {{K("A", "42"), "222"}, {K("gone"), "1"}};
    const std::string id = Store(cards, choice);

    const JsonValue record = *library_->Find(id);
    EXPECT_EQ(record.Find("name")->AsString(), "Ozon · Тестовый");
    EXPECT_EQ(record.Find("sourcePath")->AsString(), "integrations");
    const TableData table = library_->Read(record);
    EXPECT_EQ(table.Columns(), choice.Fields);
    // C is switched off, which leaves two rows. A's row comes from the card with the picked
    // barcode 222, so its title is that card's default and not "Первый" from the first card.
    EXPECT_EQ(table.Rows(), (std::vector<TableData::Row>{{"A", "Товар", "222"}, {"B", "Второй", "333"}}));
    // Source rows are numbered from 2.
    EXPECT_EQ(table.SourceRows(), (TableData::Numbers{2, 3}));
    EXPECT_EQ(table.Sheet(), "");

    // Members in this order; only keys of loaded products kept.
    EXPECT_EQ(JsonWriter::Compact(Entry(id)), JsonWriter::Compact(JsonReader::Parse(
              R"({"variantKeys":true,"service":"ozon","fields":["Артикул","Название","Штрихкод"],)"
              R"("updated":"2026-03-01T09:30:00.0000000+00:00","products":3,"off":["C\u001f"],)"
              R"("barcodes":{"A\u001f42":"222"}})")));
    // Reads the entry back through the reader. Products is 3, not 2, because it counts the
    // switched-off product too.
    const std::optional<MarketInfo> info = ShopMarkets::MarketOf(sources_->DaduzData(), id);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->Service, "ozon");
    EXPECT_EQ(info->Products, 3);
    EXPECT_FALSE(info->Choice.LegacyKeys);
    EXPECT_EQ(info->Choice.Off, (std::set<std::string>{K("C")}));
    EXPECT_EQ(ShopMarkets::SourceOf(library_->Records(), sources_->DaduzData(), "ozon"), id);
    // A numbered cabinet is a service of its own: the source stored for "ozon" must not be found
    // for "ozon~1".
    EXPECT_EQ(ShopMarkets::SourceOf(library_->Records(), sources_->DaduzData(), "ozon~1"), std::nullopt);
}

TEST_F(GoodsStoreTest, ReloadKeepsTheIdAndAVanishedEntryIsReplaced) {
    const std::vector<IntegrationProduct> cards = {Card("A", "", "1"), Card("B", "", "2")};
    ShopChoice choice;
    choice.Fields = {"Артикул"};
    const std::string id = Store(cards, choice);
    // Two labels are added by hand, one whose main source is the stored id and one that points
    // elsewhere, to show later which of them the store rewrites.
    JsonValue data = sources_->DaduzData();
    JsonValue label = JsonValue::MakeObject();
    label.Set("main", JsonValue::String(id));
    label.Set("codes", JsonValue::MakeArray());
    // Copied before its main is changed, so label-1 keeps the stored id.
    JsonValue other = label;
    other.Set("main", JsonValue::String("another"));
    data.Find("labels")->Set("label-1", label);
    data.Find("labels")->Set("label-2", other);
    ASSERT_FALSE(sources_->SaveDaduzData(data));

    // While the previous source is still in the library, a reload writes over it: same id, still
    // one record.
    EXPECT_EQ(Store(cards, choice, id), id);
    EXPECT_EQ(library_->Records().size(), 1u);

    // With the source gone from the library its id is not used again. The new store must drop the
    // old market entry and move label-1 to the fresh id, or the label would point at nothing;
    // label-2 must stay as it was.
    library_->RemoveMany({id});
    const std::string fresh = Store(cards, choice, id);
    EXPECT_NE(fresh, id);
    const JsonValue after = sources_->DaduzData();
    EXPECT_EQ(after.Find("markets")->Find(id), nullptr);
    EXPECT_NE(after.Find("markets")->Find(fresh), nullptr);
    EXPECT_EQ(after.Find("labels")->Find("label-1")->Find("main")->AsString(), fresh);
    EXPECT_EQ(after.Find("labels")->Find("label-2")->Find("main")->AsString(), "another");
}

TEST_F(GoodsStoreTest, RefusedStoresChangeNothing) {
    const std::vector<IntegrationProduct> cards = {Card("A", "", "1"), Card("B", "", "2")};
    ShopChoice choice;
    choice.Fields = {"Артикул", "Штрихкод"};
    const std::string id = Store(cards, choice);
    // Taken after a good store, so the refused calls below have an existing source they could
    // damage. Each of them passes its id as the previous one.
    const std::string before = Digests();

    ShopChoice none = choice;
    none.Off = {K("A"), K("B")};
    // Written out instead of EXPECT_THROW because the message shown to the user is checked as
    // well.
    try {
        Store(cards, none, id);
        FAIL() << "stored with nothing chosen";
    } catch (const InvalidDataError& e) {
        EXPECT_STREQ(e.what(),
                     "В окне «Товары и характеристики — Ozon» выберите хотя бы один товар.");
    }
    EXPECT_EQ(Digests(), before);

    // A shop past the library's row limit.
    std::vector<IntegrationProduct> many;
    many.reserve(120'000);
    // Every article is different, so no cards group together and there are as many rows as cards.
    for (int i = 0; i < 120'000; ++i)
        many.push_back(Card("A" + std::to_string(i), "", std::to_string(i)));
    EXPECT_THROW(Store(many, choice, id), InvalidDataError);
    EXPECT_EQ(Digests(), before);

    // Two chosen fields of one name make no table either.
    ShopChoice twice = choice;
    twice.Fields = {"Артикул", "Артикул"};
    EXPECT_THROW(Store(cards, twice, id), InvalidDataError);
    EXPECT_EQ(Digests(), before);
}

// The entry is pasted in as raw JSON text, so it must be valid JSON by itself, but it need not be
// an object. It is stored under the id "m".
JsonValue WithMarket(const std::string& entry) {
    return JsonReader::Parse(R"({"version":1,"labels":{},"markets":{"m":)" + entry + "}}");
}

// Sizes of one card share its characteristics: a run of them is looked up once, and a card
// with other ones, or none, is looked up again.
TEST(GoodsTable, CellsOfCardsSharingCharacteristics) {
    // One map behind three cards: A and B form a run, C brings its own map, D has none, and E
    // returns to the shared one. A lookup remembered too long would show in the rows of C, D or E.
    const auto shared = std::make_shared<const std::map<std::string, std::string>>(
        std::map<std::string, std::string>{{"Бренд", "Лавка"}, {"Цвет", "синий"}});
    std::vector<IntegrationProduct> cards = {
        Card("A", "", ""), Card("B", "", ""), Card("C", "", "", {{"Бренд", "Другая"}}), Card("D", "", ""),
        Card("E", "", ""),
    };
    cards[0].Properties = cards[1].Properties = cards[4].Properties = shared;
    // A card's own colour wins over the characteristic, so B is red. The blank colour set on E
    // next counts as none, so E falls back to the shared blue.
    cards[1].Color = "красный";
    cards[4].Color = " ";
    const TableData table = GoodsStore::Table(cards, {"Артикул", "Бренд", "Цвет"});
    EXPECT_EQ(table.Rows(), (std::vector<TableData::Row>{{"A", "Лавка", "синий"},
                                                         {"B", "Лавка", "красный"},
                                                         {"C", "Другая", ""},
                                                         {"D", "", ""},
                                                         {"E", "Лавка", "синий"}}));
    EXPECT_EQ(table.SourceRows(), (TableData::Numbers{2, 3, 4, 5, 6}));
}

TEST(ShopMarkets, EntriesAreReadAsOutsideInput) {
    // The fields after `present` are compared only when the entry is accepted; for refused entries
    // they are fillers.
    struct Case {
        const char* entry;
        bool present;
        const char* updated;
        std::optional<int64_t> products;
        size_t off;
        bool legacy;
    };
    // The first entry keeps 2 of its 4 "off" members, since a number and null are not keys. A date
    // that cannot be read becomes the earliest one, a negative or fractional count becomes none,
    // and "off" given as an object is empty. Without a true variantKeys the choice counts as
    // legacy, and null is not true. An entry is refused as a whole when its service is unknown,
    // empty, not a string or has a suffix other than digits, or when it is no object.
    const std::vector<Case> cases = {
        {R"({"variantKeys":true,"service":"ozon","fields":["Артикул"],"updated":"2026-03-01T09:30:00.0000000+00:00","products":4,"off":["a",1,null,"b"]})",
         true, "2026-03-01T09:30:00.0000000+00:00", 4, 2, false},
        {R"({"service":"ozon~123","fields":[],"updated":"вчера","products":-1})", true,
         "0001-01-01T00:00:00.0000000+00:00", std::nullopt, 0, true},
        {R"({"variantKeys":null,"service":"wildberries","fields":[],"updated":"","products":2.5,"off":{"a":1}})",
         true, "0001-01-01T00:00:00.0000000+00:00", std::nullopt, 0, true},
        {R"({"service":"ozon~x","fields":[],"updated":""})", false, "", std::nullopt, 0, false},
        {R"({"service":"market","fields":[],"updated":""})", false, "", std::nullopt, 0, false},
        {R"({"service":"","fields":[],"updated":""})", false, "", std::nullopt, 0, false},
        {R"({"service":7,"fields":[],"updated":""})", false, "", std::nullopt, 0, false},
        {R"("ozon")", false, "", std::nullopt, 0, false},
    };
    for (const Case& c : cases) {
        const std::optional<MarketInfo> info = ShopMarkets::MarketOf(WithMarket(c.entry), "m");
        // ASSERT stops the test on a mismatch, so the skip below is reached only by entries that
        // were rightly refused.
        ASSERT_EQ(info.has_value(), c.present) << c.entry;
        if (!info)
            continue;
        EXPECT_EQ(info->Updated.Text(), c.updated) << c.entry;
        EXPECT_EQ(info->Products, c.products) << c.entry;
        EXPECT_EQ(info->Choice.Off.size(), c.off) << c.entry;
        EXPECT_EQ(info->Choice.LegacyKeys, c.legacy) << c.entry;
    }
    // The barcode given as a number is dropped, while the one given as text beside it stays.
    const JsonValue barcodes = WithMarket(
        R"({"service":"ozon","fields":["Штрихкод"],"updated":"","barcodes":{"a":"1","b":2},"name":"Мой"})");
    const std::optional<MarketInfo> info = ShopMarkets::MarketOf(barcodes, "m");
    EXPECT_EQ(info->Choice.Barcodes, (std::map<std::string, std::string>{{"a", "1"}}));
    EXPECT_EQ(info->Choice.Fields, (std::vector<std::string>{"Штрихкод"}));
    EXPECT_EQ(ShopMarkets::OwnShopName(barcodes, "m"), "Мой");
    EXPECT_EQ(ShopMarkets::OwnShopName(WithMarket(R"({"name":""})"), "m"), std::nullopt);
    EXPECT_EQ(ShopMarkets::MarketOf(barcodes, "other"), std::nullopt);
}

TEST(ShopMarkets, NamesAndCabinets) {
    // Shop names are trimmed. Names that tell nothing, such as an empty one, the sandbox or
    // "Магазин" with a number, leave the bare service title; "Магазины у дома" only begins like
    // one of them and is kept.
    const std::vector<std::tuple<std::optional<std::string>, std::string>> titles = {
        {std::nullopt, "Ozon"},          {"  Тестовый ", "Ozon · Тестовый"},
        {"", "Ozon"},                    {"Песочница", "Ozon"},
        {"Песочница продавца", "Ozon"},  {"Магазин 12", "Ozon"},
        {"Магазины у дома", "Ozon · Магазины у дома"},
    };
    for (const auto& [shop, title] : titles)
        EXPECT_EQ(ShopMarkets::MarketTitle("Ozon", shop), title) << shop.value_or("-");
    // The first name wins when there is one. Otherwise the second is used, trimmed, unless it is
    // one of those that tell nothing; then the third stands in.
    EXPECT_EQ(ShopMarkets::ShopName("Свой", "Тестовый", "Ozon · 2"), "Свой");
    EXPECT_EQ(ShopMarkets::ShopName(std::nullopt, "Песочница 1", "Ozon · 2"), "Ozon · 2");
    EXPECT_EQ(ShopMarkets::ShopName(std::nullopt, " Тестовый", "Ozon"), "Тестовый");

    std::map<std::string, IntegrationStatus> statuses;
    // The map sorts these as text, which puts ozon~100 before ozon~20 and ozon~3. The result must
    // go by number, and "ozonx" must not pass for a cabinet of ozon.
    for (const char* key : {"ozon~20", "ozon~3", "wildberries", "ozon", "ozon~100", "ozonx"})
        statuses[key] = {};
    EXPECT_EQ(ShopMarkets::Cabinets(statuses, "ozon"),
              (std::vector<std::string>{"ozon", "ozon~3", "ozon~20", "ozon~100"}));
    EXPECT_EQ(ShopMarkets::Cabinets(statuses, "ozon~3"), std::vector<std::string>{});
}

}  // namespace
}  // namespace daduz
