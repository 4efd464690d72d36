#include "integrations/markets/OzonConnector.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <set>
#include <thread>

#include "core/json/JsonWriter.h"
#include "integrations/markets/MarketJson.h"
#include "integrations/markets/MarketsTestSupport.h"
#include "integrations/markets/OzonHoldingTrees.h"

namespace daduz {
namespace {

using namespace std::chrono_literals;
using testing::MarketTest;

// The space and tab around the values are deliberate: the catalogue below expects the bare "123"
// and "test-key", so requests match only if the connector trims its keys.
const IntegrationKeys kKeys({{"clientId", " 123 "}, {"apiKey", "test-key\t"}});

// A stand-in catalogue of Ozon alone, with the keys of kKeys and the members given, and
// the stand-in's switches.
std::string Catalogue(const std::string& members, const std::string& switches = "{}") {
    // The comma is added only when there are members, so that an empty argument still gives valid
    // JSON. The members land inside the "ozon" object, next to the two keys.
    return R"({"catalogue":{"ozon":{"clientId":"123","apiKey":"test-key")" +
           (members.empty() ? "" : "," + members) + R"(}},"switches":)" + switches + "}";
}

std::string Synthetic(int count, int attributes = 2) {
    return R"({"synthetic":{"ozonProducts":{"count":)" + std::to_string(count) +
           R"(,"attributes":)" + std::to_string(attributes) + R"(,"types":3}}})";
}

class OzonTest : public MarketTest {
  protected:
    // One connector serves a whole test, so LastNote and the saved names carry over from call to
    // call within it.
    OzonConnector ozon_{clock_};
};

TEST_F(OzonTest, TheConnectFormAndItsTexts) {
    EXPECT_EQ(ozon_.Key(), "ozon");
    EXPECT_EQ(ozon_.Missing(IntegrationKeys{}), "Заполните: Client-Id, API-ключ.");
    const std::vector<IntegrationDaduzSize> sizes = {{"big_daduz", "Обычная"},
                                                     {"small_daduz", "Маленькая"}};
    EXPECT_EQ(ozon_.DaduzSizes(), sizes);
    const std::vector<IntegrationOption> kinds = {{"boxes", "Короба поставок FBO"}};
    EXPECT_EQ(ozon_.ExtraKinds(), kinds);
    const std::vector<std::string> lines = MarketJson::Split(ozon_.KeyDetails(), '\n');
    // Stops the test before the fixed indexes 6 and 8 are read from a shorter text.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "Нужные роли (только чтение):");
    EXPECT_EQ(lines[6], "");
    EXPECT_EQ(lines[8], "Ключ действует 3 месяца.");
}

TEST_F(OzonTest, EveryRequestWaitsForBothKeys) {
    const struct {
        // A value of three spaces counts as missing, and the message names just the fields that
        // lack a value: with a client id present only "API-ключ" is listed.
        IntegrationKeys keys;
        std::string text;
    } cases[] = {
        {IntegrationKeys{}, "Заполните: Client-Id, API-ключ."},
        {IntegrationKeys({{"clientId", "123"}, {"apiKey", "   "}}), "Заполните: API-ключ."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Problem([&] { Await(ozon_.Check(c.keys, {})); }), c.text);
        EXPECT_EQ(Problem([&] { Await(ozon_.Products(c.keys, {})); }), c.text);
        EXPECT_EQ(Problem([&] { Await(ozon_.Labels(c.keys, {"0001-1"}, "big_daduz", {})); }),
                  c.text);
        EXPECT_EQ(Problem([&] { Await(ozon_.Items("boxes", c.keys, {})); }), c.text);
    }
    EXPECT_TRUE(Requests().empty()) << "nothing is sent with an empty key";
}

TEST_F(OzonTest, TheCheckDescribesTheKeysRights) {
    const struct {
        // One role that is not read-only, such as "Admin", is enough for the warning. Case does
        // not matter, an empty role name is passed over, and a list without roles gives "unknown"
        // rather than "read-only".
        std::string roles;
        std::string company;
        std::string line;
        // An empty company name falls back to "Магазин Ozon", so the account has a title in any of
        // these cases.
        std::string shop;
    } cases[] = {
        {R"(["Product read-only","Posting FBS read-only"])", "Лавка", "Ключ только для чтения.",
         "Лавка"},
        {R"(["Product read-only","Admin"])", "Лавка",
         "У ключа есть права на изменение. Используется только чтение", "Лавка"},
        {R"([])", "", "Права ключа неизвестны", "Магазин Ozon"},
        {R"(["", "PRODUCT READ-ONLY"])", "", "Ключ только для чтения.", "Магазин Ozon"},
    };
    for (const auto& c : cases) {
        Server().Control(Catalogue(R"("expiresAt":"2026-04-01T03:00:00+03:00","roles":)" + c.roles +
                                   R"(,"company":")" + c.company + "\""));
        const IntegrationAccount account = Await(ozon_.Check(kKeys, {}));
        EXPECT_EQ(account.Shop, c.shop);
        ASSERT_TRUE(account.Lines);
        EXPECT_EQ(*account.Lines, std::vector<std::string>{c.line}) << c.roles;
        ASSERT_TRUE(account.ExpiresAt);
        // The expiry keeps the offset it came with: 03:00 at +03:00 is not turned into midnight
        // UTC.
        EXPECT_EQ(account.ExpiresAt->Text(), "2026-04-01T03:00:00.0000000+03:00");
        EXPECT_FALSE(account.Test);
        EXPECT_FALSE(account.Choice);
    }
    // The keys go trimmed in their two headers; both bodies are empty objects.
    const std::vector<JsonValue> roles = Requests("/v1/roles");
    ASSERT_FALSE(roles.empty());
    EXPECT_EQ(IntegrationHttp::Text(roles[0].Find("headers")->Find("client-id")), "123");
    EXPECT_EQ(IntegrationHttp::Text(roles[0].Find("headers")->Find("api-key")), "test-key");
    EXPECT_EQ(Bodies("/v1/seller/info")[0], "{}");
}

TEST_F(OzonTest, ProductsOfTheCatalogueCarryNamedCharacteristics) {
    const std::vector<IntegrationProduct> products = Await(ozon_.Products(kKeys, {}));
    // The first product has three barcodes and fills indexes 0 to 2, so the white mug is at 3 and
    // the matt black item at 4.
    ASSERT_EQ(products.size(), 5u) << "one product per barcode";
    EXPECT_EQ(products[0].Barcode, "4600000000017");
    EXPECT_EQ(products[2].Barcode, "4600000000031");
    EXPECT_EQ(products[0].Properties, products[2].Properties) << "three barcodes share one map";
    EXPECT_EQ(products[0].Service, "Ozon");
    EXPECT_EQ(products[0].Article, "TEA-GREEN");
    EXPECT_EQ(products[0].Title, "Чай зелёный 100 г");
    // Properties writes the map as "name=value;" pairs. Several values of one characteristic are
    // joined with a comma, as in "Китай, Вьетнам".
    EXPECT_EQ(Properties(products[0]),
              "Бренд=Лавка;Страна-изготовитель=Китай, Вьетнам;Цвет товара=зелёный;")
        << "a characteristic whose values are all empty is left out";
    EXPECT_EQ(products[0].Color, "зелёный") << "from «Цвет товара» when there is no «Цвет»";
    EXPECT_EQ(products[3].Color, "белый");
    EXPECT_EQ(products[4].Color, "чёрный матовый") << "«Цвет» wins over «Цвет товара»";
    EXPECT_EQ(ozon_.LastNote(), "");

    EXPECT_EQ(
        Bodies("/v4/product/info/attributes"),
        std::vector<std::string>{R"({"filter":{"visibility":"ALL"},"limit":1000,"last_id":""})"});
    EXPECT_EQ(Bodies("/v1/description-category/attribute"),
              (std::vector<std::string>{
                  R"({"description_category_id":17028922,"type_id":91565,"language":"DEFAULT"})",
                  R"({"description_category_id":17027949,"type_id":92851,"language":"DEFAULT"})"}))
        << "one request per type, in first-seen order, the ids as integers";

    // Without this the two name requests of the first load would still be in the log and hide
    // whether the second load used the saved names.
    Server().ClearLog();
    EXPECT_EQ(Await(ozon_.Products(kKeys, {})).size(), 5u);
    EXPECT_TRUE(Bodies("/v1/description-category/attribute").empty())
        << "names are kept for 30 days";
}

// A page whose cursor points back at itself: the list cannot be had whole, so it is refused
// after the second page, not read again to the page limit with every entry once a page.
TEST_F(OzonTest, APageCursorThatDoesNotMoveIsAnIncompleteList) {
    // A thousand entries fill a page to the requested limit. A shorter page would end the listing
    // whatever its last id says, and the repeated id would never be noticed.
    std::string products;
    for (int i = 0; i < 1000; ++i)
        products += std::string(i ? "," : "") + R"({"offer_id":"A)" + std::to_string(i) + R"(","barcodes":["1"]})";
    // Postings are paged by "has_next" and the cursor, not by how full the page is, so one entry
    // is enough here.
    const auto postings = [](const char* cursor) {
        return R"({"postings":[{"posting_number":"9"}],"has_next":true,"cursor":")" + std::string(cursor) + "\"}";
    };
    const auto page = [&](const char* lastId) {
        return R"({"result":[)" + products + R"(],"last_id":")" + std::string(lastId) + "\"}";
    };
    // Distinct posting numbers and a moving cursor leave the size of the page as the only reason
    // to refuse it.
    const auto overfull = [](int count) {
        std::string many;
        for (int i = 0; i < count; ++i)
            many += std::string(i ? "," : "") + R"({"posting_number":")" + std::to_string(i) + "\"}";
        return R"({"postings":[)" + many + R"(],"has_next":true,"cursor":"next"})";
    };
    const auto shipments = [&] { Await(ozon_.Shipments(kKeys, {})); };
    const auto all = [&] { Await(ozon_.Products(kKeys, {})); };
    const std::string noPostings = "Ozon вернул неполный список отправлений. Обновите список.";
    const std::string noProducts = "Ozon вернул неполный список товаров. Обновите список.";
    // The last member is the number of requests made before the refusal. A repeated cursor shows
    // on the second page, or on the third for a, b, a, which needs all earlier cursors remembered.
    // An oversized page, 101 postings or 1,001 products, is refused on the first.
    const StuckPage cases[] = {
        {"/v4/posting/fbs/unfulfilled/list", {postings("same")}, shipments, noPostings, 2},
        {"/v4/posting/fbs/unfulfilled/list", {postings("a"), postings("b"), postings("a")}, shipments, noPostings, 3},
        {"/v4/product/info/attributes", {page("same")}, all, noProducts, 2},
        {"/v4/product/info/attributes", {page("a"), page("b"), page("a")}, all, noProducts, 3},
        // A page holding more than it was asked for (100 postings, 1,000 products) is no
        // answer to it: page after page of such filled the memory.
        {"/v4/posting/fbs/unfulfilled/list", {overfull(101)}, shipments, "Ozon: неверный ответ сервера", 1},
        {"/v4/product/info/attributes",
         {R"({"result":[)" + products + R"(,{"offer_id":"B","barcodes":["2"]}],"last_id":"x"})"}, all,
         "Ozon: неверный ответ сервера", 1},
    };
    for (const StuckPage& c : cases) ExpectStuckPageRefused("ozon", c);
}

// Pages that still name a next page at the page limit, or a "has_next" that is no flag:
// what came is only part of the list, and it is not given as the whole.
TEST_F(OzonTest, AListThatDoesNotEndIsAnIncompleteList) {
    // Null entries yield no products but still count towards a full page, so the listing goes on
    // to its limit with little to hold.
    std::string nulls;
    for (int i = 0; i < 1000; ++i)
        nulls += std::string(i ? "," : "") + "null";
    // The last id changes from page to page ("p1", "p2" and so on), so the check for repeated ids
    // stays quiet and the page limit is what ends the listing.
    const auto products = [&](int n) {
        return R"({"result":[)" + nulls + R"(],"last_id":"p)" + std::to_string(n) + R"("})";
    };
    const auto postings = [](int n) {
        return R"({"postings":[],"has_next":true,"cursor":"c)" + std::to_string(n) + R"("})";
    };
    // Takes raw JSON, so the flag can be the text "true" or the number 1. Both are refused on the
    // first page, whereas a missing "has_next" simply ends the list, as the postings test below
    // shows.
    const auto flagged = [](const char* hasNext) {
        return R"({"postings":[{"posting_number":"9"}],"has_next":)" + std::string(hasNext) + R"(,"cursor":"c"})";
    };
    const auto shipments = [&] { Await(ozon_.Shipments(kKeys, {})); };
    const auto all = [&] { Await(ozon_.Products(kKeys, {})); };
    const std::string noPostings = "Ozon вернул неполный список отправлений. Обновите список.";
    const std::string noProducts = "Ozon вернул неполный список товаров. Обновите список.";
    // The limits differ: 200 pages for products and 50 for postings. An empty page of postings
    // does not end the listing as long as "has_next" is true.
    const StuckPage cases[] = {
        {"/v4/product/info/attributes", Pages(200, products), all, noProducts, 200},
        {"/v4/posting/fbs/unfulfilled/list", Pages(50, postings), shipments, noPostings, 50},
        {"/v4/posting/fbs/unfulfilled/list", {flagged(R"("true")")}, shipments, noPostings, 1},
        {"/v4/posting/fbs/unfulfilled/list", {flagged("1")}, shipments, noPostings, 1},
    };
    for (const StuckPage& c : cases) ExpectStuckPageRefused("ozon", c);
}

TEST_F(OzonTest, ProductEdgeCases) {
    // One character over the limit, so the cut to 1,000 and the added "…" are both visible.
    const std::string long1001(1001, 'x');
    const struct {
        std::string what;
        std::string product;
        size_t count;
        // An empty barcode is dropped when the product has another one, but a product without
        // barcodes is kept and gets an empty one, so that it still appears in the list.
        std::string barcode;
        // Both 5 and 6 are named "Имя" in the names served below, so the later "b, c" replaces
        // "a", and the empty value between b and c is skipped. A characteristic with an empty id
        // is left out, and one without a known name is shown by its number.
        std::string properties;
        std::string color;
        // Names are asked for by category and type together, so a missing type_id means no
        // request. A product with an empty attribute list still causes one.
        size_t nameRequests;
    } cases[] = {
        {"no barcodes: one product with an empty barcode",
         R"({"offer_id":"A","name":"N","description_category_id":1,"type_id":2,"attributes":[]})",
         1, "", "", "", 1},
        {"a value of 1001 characters is cut to 1000 and …",
         R"({"offer_id":"A","barcodes":["1"],"description_category_id":1,"type_id":2,"attributes":[{"id":5,"values":[{"value":")" +
             long1001 + R"("}]}]})",
         1, "1", "Имя=" + std::string(1000, 'x') + "…;", "", 1},
        {"no type_id: no name request, characteristics by number",
         R"({"offer_id":"A","barcodes":["1",""],"description_category_id":1,"attributes":[{"id":5,"values":[{"value":"v"}]},{"id":"","values":[{"value":"w"}]}]})",
         1, "1", "Характеристика 5=v;", "", 0},
        {"a colour named in lower case counts",
         R"({"offer_id":"A","barcodes":["1"],"description_category_id":1,"type_id":2,"attributes":[{"id":7,"values":[{"value":"красный"}]}]})",
         1, "1", "цвет=красный;", "красный", 1},
        {"a later characteristic of the same name replaces the value",
         R"({"offer_id":"A","barcodes":["1"],"description_category_id":1,"type_id":2,"attributes":[{"id":5,"values":[{"value":"a"}]},{"id":6,"values":[{"value":"b"},{"value":""},{"value":"c"}]}]})",
         1, "1", "Имя=b, c;", "", 1},
        {"members of the wrong kind read as missing",
         R"({"offer_id":{"x":1},"name":7,"barcodes":{"0":"1"},"description_category_id":1,"type_id":2,"attributes":[{"id":5,"values":{"value":"v"}},7,null]})",
         1, "", "", "", 1},
    };
    for (const auto& c : cases) {
        // The key "1:2" joins the description_category_id and type_id that the products above
        // carry.
        Server().Control(Catalogue(
            R"("products":[)" + c.product +
            R"(],"attributeNames":{"1:2":[{"id":5,"name":"Имя"},{"id":6,"name":"Имя"},{"id":7,"name":"цвет"}]})"));
        Server().ClearLog();
        // The cases share the type 1:2, so names saved by one case would spare the next its
        // request and break the expected count.
        std::filesystem::remove(OzonConnector::NameCachePath());
        const std::vector<IntegrationProduct> products = Await(ozon_.Products(kKeys, {}));
        ASSERT_EQ(products.size(), c.count) << c.what;
        EXPECT_EQ(products[0].Barcode, c.barcode) << c.what;
        EXPECT_EQ(Properties(products[0]), c.properties) << c.what;
        EXPECT_EQ(products[0].Color, c.color) << c.what;
        EXPECT_EQ(Requests("/v1/description-category/attribute").size(), c.nameRequests) << c.what;
    }
}

TEST_F(OzonTest, PagesEndOnAShortPageOrAnEmptyLastId) {
    const struct {
        // 2,500 products come as 1,000, 1,000 and 500, and the short third page ends the list.
        // Exactly 1,000 fill one page, so there it is the empty last id that saves a second
        // request. An empty catalogue still takes one.
        int count;
        size_t pages;
    } cases[] = {{2500, 3}, {1000, 1}, {999, 1}, {0, 1}};
    for (const auto& c : cases) {
        Server().Control(Catalogue("", Synthetic(c.count)));
        Server().ClearLog();
        EXPECT_EQ(Await(ozon_.Products(kKeys, {})).size(), static_cast<size_t>(c.count));
        const std::vector<JsonValue> pages = Requests("/v4/product/info/attributes");
        EXPECT_EQ(pages.size(), c.pages) << c.count;
        for (const JsonValue& page : pages) {
            EXPECT_EQ(IntegrationHttp::Text(page.Find("status")), "200")
                << "the stand-in took every token back";
        }
    }
}

TEST_F(OzonTest, KeepingWhatTheResultNeedsGivesWhatHoldingTheTreesGives) {
    // The second catalogue spans three pages of at most 1,000, so the comparison also covers what
    // is carried from page to page.
    for (const std::string& control : {std::string("{}"), Catalogue("", Synthetic(2100, 4))}) {
        Server().Control(control);
        const std::vector<IntegrationProduct> kept = Await(ozon_.Products(kKeys, {}));
        // A second way to load the same catalogue serves as the reference: the two results must
        // agree in number, order, text and characteristics.
        const std::vector<IntegrationProduct> trees = testing::LoadHoldingTrees(ozon_, kKeys);
        ASSERT_EQ(kept.size(), trees.size());
        for (size_t i = 0; i < kept.size(); ++i) {
            EXPECT_EQ(kept[i].Text(), trees[i].Text()) << i;
            // ASSERT ends the test at the first product whose characteristics differ, instead of
            // reporting up to 2,100 of them.
            ASSERT_EQ(Properties(kept[i]), Properties(trees[i])) << i;
        }
    }
}

// The cache file with one entry for the tea's type, saved at `savedAt`.
void WriteCache(const std::string& savedAt) {
    // The saved name "Марка" differs from the server's "Бренд" for the same characteristic, so the
    // product itself shows which source was used. The other type is one day old and stays fresh,
    // which leaves the tea's entry to decide the number of requests.
    testing::IntegrationsHome::WriteText(
        OzonConnector::NameCachePath(),
        R"({"version":1,"types":{"17028922:91565":{"savedAt":")" + savedAt +
            R"(","names":{"85":"Марка"}},"17027949:92851":{"savedAt":"2025-12-31T00:00:00Z","names":{"10097":"Цвет"}}}})");
}

TEST_F(OzonTest, CachedNamesAreFetchedAgainAfterThirtyDays) {
    // The clock stands at 2026-01-01T00:00:00Z.
    const struct {
        // The cut-off is 30 days before the clock, 2025-12-02T00:00:00Z. An entry is used only if
        // it was saved later than that, so one tick of 100 ns past it is enough. A time that
        // cannot be read counts as expired.
        std::string savedAt;
        size_t requests;
        std::string brand;
    } cases[] = {
        {"2025-12-03T00:00:00Z", 0, "Марка"},               // 29 days old
        {"2025-12-02T00:00:00.0000001+00:00", 0, "Марка"},  // just inside
        {"2025-12-02T00:00:00Z", 1, "Бренд"},  // exactly 30 days: not later than the cut-off
        {"2025-12-01T00:00:00Z", 1, "Бренд"},  // 31 days
        {"not a time", 1, "Бренд"},
    };
    for (const auto& c : cases) {
        WriteCache(c.savedAt);
        Server().ClearLog();
        const std::vector<IntegrationProduct> products = Await(ozon_.Products(kKeys, {}));
        EXPECT_EQ(Bodies("/v1/description-category/attribute").size(), c.requests) << c.savedAt;
        EXPECT_EQ(products[0].All().count(c.brand), 1u) << c.savedAt;
        const JsonValue cache = JsonReader::Parse(ReadText(OzonConnector::NameCachePath()));
        const JsonValue& tea = *cache.Find("types")->Find("17028922:91565");
        // The expected text is the normalised form in both branches: a kept "2025-12-03T00:00:00Z"
        // must read "2025-12-03T00:00:00.0000000+00:00" in the file after the load, although
        // nothing was fetched.
        EXPECT_EQ(IntegrationHttp::Text(tea.Find("savedAt")),
                  c.requests ? "2026-01-01T00:00:00.0000000+00:00"
                             : DateTimeOffset::Parse(c.savedAt)->Text())
            << "a fetched entry is renewed, a fresh one kept";
    }
}

TEST_F(OzonTest, ACacheFileBeyondItsLimitIsIgnoredAndNotRewrittenLarger) {
    // One name alone is as long as the limit, so the JSON around it takes the file past it. The
    // entry is only a day old, which leaves size as the one reason to ignore it.
    std::string big =
        R"({"version":1,"types":{"17028922:91565":{"savedAt":"2025-12-31T00:00:00Z","names":{"85":")" +
        std::string(OzonConnector::kMaxNameCache, 'x') + R"("}}}})";
    WriteText(OzonConnector::NameCachePath(), big);
    Await(ozon_.Products(kKeys, {}));
    // Both types are asked for again, so nothing of the oversized file was used.
    EXPECT_EQ(Bodies("/v1/description-category/attribute").size(), 2u);
    EXPECT_LT(std::filesystem::file_size(OzonConnector::NameCachePath()), 4096u)
        << "rewritten with what was fetched";
}

TEST_F(OzonTest, ACacheThatIsALinkOrAFifoIsNeitherFollowedNorWaitedFor) {
    const std::string cache = OzonConnector::NameCachePath();
    // No load has run yet in this test, so the folder for the link may not exist.
    std::filesystem::create_directories(std::filesystem::path(cache).parent_path());
    const std::string elsewhere = (Root() / "elsewhere.json").string();
    WriteText(elsewhere, "keep me");
    std::filesystem::create_symlink(elsewhere, cache);
    EXPECT_EQ(Await(ozon_.Products(kKeys, {})).size(), 5u);
    EXPECT_EQ(ReadText(elsewhere), "keep me") << "the link's target is not written through";

    // Removing a symbolic link leaves its target alone. The path has to be free in any case, since
    // mkfifo fails on an existing name.
    std::filesystem::remove(cache);
    ASSERT_EQ(::mkfifo(cache.c_str(), 0600), 0);
    Server().ClearLog();
    // A plain blocking open of a FIFO for reading waits until someone opens it for writing. Nobody
    // does here, so such an open would hang the test.
    EXPECT_EQ(Await(ozon_.Products(kKeys, {})).size(), 5u) << "no wait for a writer";
    EXPECT_EQ(Bodies("/v1/description-category/attribute").size(), 2u)
        << "a FIFO reads as no cache";
}

TEST_F(OzonTest, NamesRefusedForLackOfRightsKeepTheProductsAndLeaveTheNote) {
    Server().Control(R"({"switches":{"ozonNamesForbidden":true}})");
    const std::vector<IntegrationProduct> products = Await(ozon_.Products(kKeys, {}));
    ASSERT_EQ(products.size(), 5u);
    // The products survive the refusal, with "Характеристика" and the number standing in for each
    // name that could not be had.
    EXPECT_EQ(Properties(products[3]), "Характеристика 10097=белый;Характеристика 8229=Кружка;");
    EXPECT_EQ(ozon_.LastNote(),
              "Ozon не дал названия характеристик: у ключа нет права «Description Category». "
              "Характеристики "
              "показаны номерами.");
    EXPECT_EQ(Bodies("/v1/description-category/attribute").size(), 1u)
        << "the first refusal stops the loop";

    // The next load clears the note; another failure of the names ends the load and keeps
    // the cache as it was.
    Server().Control("{}");
    // This load succeeds and saves the names, so the file read next holds real entries to compare
    // with after the failure.
    Await(ozon_.Products(kKeys, {}));
    EXPECT_EQ(ozon_.LastNote(), "");
    const std::string cache = ReadText(OzonConnector::NameCachePath());
    std::filesystem::remove(OzonConnector::NameCachePath());
    WriteText(OzonConnector::NameCachePath(), cache);
    Server().Control(
        R"({"routes":[{"service":"ozon","path":"/v1/description-category/attribute","status":500}]})");
    // At 31 days the saved names have expired and must be requested again. Without the move the
    // load would use them and never meet the status 500.
    clock_.Set(clock_.Now() + 31 * 24h);
    EXPECT_EQ(Problem([&] { Await(ozon_.Products(kKeys, {})); }),
              "Сервер Ozon временно не работает. Повторите через несколько минут.");
    EXPECT_EQ(ReadText(OzonConnector::NameCachePath()), cache);
}

TEST_F(OzonTest, AnIdThatIsNotANumberIsAnInvalidAnswer) {
    // The category id goes into the names request as an integer, so "1a" cannot be sent and the
    // load fails instead of dropping the product.
    Server().Control(Catalogue(
        R"("products":[{"offer_id":"A","barcodes":["1"],"description_category_id":"1a","type_id":2}])"));
    EXPECT_EQ(Problem([&] { Await(ozon_.Products(kKeys, {})); }), "Ozon: неверный ответ сервера");
}

TEST_F(OzonTest, PostingsWaitingForShipment) {
    const std::vector<IntegrationShipment> postings = Await(ozon_.Shipments(kKeys, {}));
    ASSERT_EQ(postings.size(), 3u);
    EXPECT_EQ(postings[0].Id, "0001-1");
    // Each product is written as its name, "×" and the quantity, joined with "; ". The articles
    // below use the same separator.
    EXPECT_EQ(postings[0].Title, "Чай зелёный 100 г × 2; Кружка белая × 1");
    EXPECT_EQ(postings[0].Articles, "TEA-GREEN; MUG-WHITE");
    EXPECT_EQ(postings[0].State, "Ожидает отгрузки");
    ASSERT_TRUE(postings[0].ShipBy);
    EXPECT_EQ(postings[0].ShipBy->Text(), "2026-01-15T10:00:00.0000000+00:00");
    EXPECT_EQ(postings[2].Articles, "TEA-GREEN") << "each article once";
    EXPECT_EQ(postings[2].ShipBy, IntegrationShipment::Date("16.01.2026"));
    // The window runs 30 days either way from the clock: 2026-01-01 gives 2025-12-02 and
    // 2026-01-31.
    EXPECT_EQ(
        Bodies("/v4/posting/fbs/unfulfilled/list"),
        std::vector<std::string>{
            R"({"sort_dir":"ASC","limit":100,"cursor":"","filter":{"cutoff_from":"2025-12-02T00:00:00Z",)"
            R"("cutoff_to":"2026-01-31T00:00:00Z","statuses":["awaiting_deliver"]}})"});

    const struct {
        std::string control;
        // Three postings at two a page need two requests, at one a page three. An empty cursor
        // ends the list even when "has_next" is true, and a false or missing "has_next" ends it
        // even when a cursor is given.
        size_t requests;
        size_t postings;
    } pages[] = {
        {R"({"switches":{"ozonPostingPage":2}})", 2, 3},
        {R"({"switches":{"ozonPostingPage":1}})", 3, 3},
        {R"({"routes":[{"service":"ozon","path":"/v4/posting/fbs/unfulfilled/list","json":{"postings":[{"posting_number":"9"}],"has_next":true,"cursor":""}}]})",
         1, 1},
        {R"({"routes":[{"service":"ozon","path":"/v4/posting/fbs/unfulfilled/list","json":{"postings":[{"posting_number":"9"}],"has_next":false,"cursor":"c"}}]})",
         1, 1},
        {R"({"routes":[{"service":"ozon","path":"/v4/posting/fbs/unfulfilled/list","json":{"postings":[{"posting_number":"9"}],"cursor":"c"}}]})",
         1, 1},
    };
    for (const auto& c : pages) {
        Server().Control(c.control);
        Server().ClearLog();
        EXPECT_EQ(Await(ozon_.Shipments(kKeys, {})).size(), c.postings) << c.control;
        EXPECT_EQ(Requests("/v4/posting/fbs/unfulfilled/list").size(), c.requests) << c.control;
    }
    // A page whose list is no list is no answer: refused at once, never paged through.
    Server().Control(
        R"({"routes":[{"service":"ozon","path":"/v4/posting/fbs/unfulfilled/list","json":{"postings":{"a":1},"has_next":true,"cursor":"c"}}]})");
    Server().ClearLog();
    // The catch names IntegrationProblem, so an exception of an unrelated type escapes and fails
    // the test, and a normal return reaches ADD_FAILURE.
    try {
        Await(ozon_.Shipments(kKeys, {}));
        ADD_FAILURE() << "a list of the wrong shape was taken";
    } catch (const IntegrationProblem& problem) {
        EXPECT_STREQ(problem.what(), "Ozon: неверный ответ сервера");
    }
    EXPECT_EQ(Requests("/v4/posting/fbs/unfulfilled/list").size(), 1u);
}

// The pages of a PDF as poppler counts them.
int PdfPages(const std::string& bytes) {
    const std::string path = std::filesystem::temp_directory_path() /
                             ("ozon-labels-" + std::to_string(::getpid()) + ".pdf");
    testing::IntegrationsHome::WriteText(path, bytes);
    const std::string info = testing::IntegrationsHome::Output("pdfinfo " + path);
    std::filesystem::remove(path);
    const size_t at = info.find("Pages:");
    // "Pages:" is six characters long, and stoi skips the blanks that follow, so "Pages:   2"
    // gives 2. Without such a line the result is -1, which no expected count equals.
    return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

TEST_F(OzonTest, PackageLabelsOfTheChosenSize) {
    const struct {
        std::string size;
        // One create request yields a task for each size, and the chosen size decides which is
        // polled: 5002 for the small one, 5001 for the big one. An unknown size such as "other" is
        // treated as the big one.
        std::string polled;
    } sizes[] = {{"small_daduz", R"({"task_id":5002})"},
                 {"big_daduz", R"({"task_id":5001})"},
                 {"other", R"({"task_id":5001})"}};
    for (const auto& c : sizes) {
        Server().Control("{}");
        Server().ClearLog();
        const IntegrationDaduzFile file =
            Await(ozon_.Labels(kKeys, {"0001-1", "0002-1"}, c.size, {}));
        EXPECT_EQ(file.Extension(), "pdf");
        EXPECT_EQ(file.PartExtension(), "pdf");
        // The postings share one task and one PDF, so two of them make a single part with two
        // pages, unlike box labels, which have a part per supply.
        EXPECT_EQ(file.Parts().Count(), 1u);
        EXPECT_FALSE(file.PartSizeMm());
        EXPECT_EQ(PdfPages(*file.Bytes()), 2) << "one page per posting";
        EXPECT_EQ(Bodies("/v3/posting/fbs/package-daduz/create"),
                  std::vector<std::string>{R"({"posting_numbers":["0001-1","0002-1"]})"});
        EXPECT_EQ(Bodies("/v2/posting/fbs/package-daduz/get"), std::vector<std::string>{c.polled})
            << c.size;
        // The number is cut out of the expected body: in {"task_id":5002} the digits start at
        // index 11 and are four long, which gives /files/task-5002.pdf.
        const std::vector<JsonValue> download =
            Requests("/files/task-" + c.polled.substr(11, 4) + ".pdf");
        ASSERT_EQ(download.size(), 1u);
        EXPECT_FALSE(download[0].Find("headers")->Contains("api-key"))
            << "a file link is fetched without the keys";
    }
}

TEST_F(OzonTest, LabelPollsEndWithTheFileAnErrorOrTheTimeOut) {
    const std::string create = "/v3/posting/fbs/package-daduz/create";
    const struct {
        std::string control;
        // A create answer without a usable task id is refused before polling starts: "12x" is an
        // invalid answer, while an empty list, a task without an id or an object in place of the
        // list means the job was not accepted.
        std::string outcome;
        // A file link is judged only after the poll that delivered it, so the plain http link and
        // the endless redirect each count one poll. Three pending answers make the fourth poll the
        // successful one.
        size_t polls;
    } cases[] = {
        {R"({"switches":{"ozonLabelPending":3}})", "ok", 4},
        {R"({"switches":{"ozonLabelError":"Posting is cancelled"}})",
         "Ozon не смог подготовить этикетки: Posting is cancelled", 1},
        {R"({"switches":{"ozonLabelPending":-1}})",
         "Ozon не подготовил этикетки: превышено время ожидания. Повторите попытку", 30},
        {R"({"routes":[{"service":"ozon","path":")" + create + R"(","json":{"tasks":[]}}]})",
         "Ozon не принял задание на этикетки.", 0},
        {R"({"routes":[{"service":"ozon","path":")" + create +
             R"(","json":{"tasks":[{"task_type":"small_daduz"}]}}]})",
         "Ozon не принял задание на этикетки.", 0},
        {R"({"routes":[{"service":"ozon","path":")" + create +
             R"(","json":{"tasks":{"task_id":1}}}]})",
         "Ozon не принял задание на этикетки.", 0},
        {R"({"routes":[{"service":"ozon","path":")" + create +
             R"(","json":{"tasks":[{"task_id":"12x"}]}}]})",
         "Ozon: неверный ответ сервера", 0},
        {R"({"routes":[{"service":"ozon","path":"/v2/posting/fbs/package-daduz/get","json":{"file_url":"http://127.0.0.1/x.pdf"}}]})",
         "Ozon прислал ссылку на файл без защищённого соединения.", 1},
        {R"({"routes":[{"service":"ozon","path":"/v2/posting/fbs/package-daduz/get","json":{"file_url":"https://127.0.0.1:{port}/loop"}},)"
         R"({"service":"ozon","path":"/loop","redirect":"/loop"}]})",
         "Ozon: ссылка на файл перенаправляет слишком много раз.", 1},
    };
    for (const auto& c : cases) {
        Server().Control(c.control);
        Server().ClearLog();
        clock_.pauses.clear();
        EXPECT_EQ(Problem([&] { Await(ozon_.Labels(kKeys, {"0001-1"}, "small_daduz", {})); }),
                  c.outcome);
        EXPECT_EQ(Requests("/v2/posting/fbs/package-daduz/get").size(), c.polls) << c.control;
        // Success after four polls has three pauses between them. The timeout pauses after the
        // last poll too, so it has 30, and the other endings have none.
        const size_t pauses = c.outcome == "ok" ? c.polls - 1 : c.polls == 30 ? 30 : 0;
        // Checks the length of each pause as well as the number: 30 pauses of 2,000 ms come to a
        // minute before the connector gives up.
        EXPECT_EQ(clock_.pauses, std::vector<std::chrono::milliseconds>(pauses, 2000ms))
            << c.control;
    }
}

TEST_F(OzonTest, ACancelledWaitEndsAtThePause) {
    Server().Control(R"({"switches":{"ozonLabelPending":-1}})");
    std::stop_source stop;
    // The hook runs once the pause has been recorded, so the size is 2 during the second pause.
    // The stop takes effect there, and a third poll is never sent.
    clock_.onPause = [&] {
        if (clock_.pauses.size() == 2) {
            stop.request_stop();
        }
    };
    EXPECT_THROW(Await(ozon_.Labels(kKeys, {"0001-1"}, "small_daduz", stop.get_token())),
                 OperationCancelled);
    EXPECT_EQ(Requests("/v2/posting/fbs/package-daduz/get").size(), 2u);
}

TEST(MarketClockTest, ASystemPauseEndsWhenItsTokenFires) {
    std::stop_source stop;
    std::thread cancel([&] {
        std::this_thread::sleep_for(50ms);
        stop.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    // This uses the real clock, so a pause that ignored its token would last the full minute.
    // EXPECT rather than ASSERT lets the test go on to join the thread, as destroying one that is
    // still joinable ends the process.
    EXPECT_THROW(MarketClock::System().Pause(60s, stop.get_token()), OperationCancelled);
    cancel.join();
    // The stop comes after about 50 ms; the wide bound of 30 s leaves room for a slow machine and
    // still tells an early end from a full wait.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s) << "not the whole minute";
    EXPECT_THROW(MarketClock::System().Pause(60s, stop.get_token()), OperationCancelled)
        << "already fired";
    EXPECT_EQ(MarketClock::UtcText(MarketClock::Time(std::chrono::seconds(1'767'225'600))),
              "2026-01-01T00:00:00Z");
    // This is the first second of the year 10000, one more than the last second of 9999, and it
    // gives no value instead of a wrapped or clipped date.
    EXPECT_EQ(MarketClock::FromUnixSeconds(253'402'300'800), std::nullopt) << "past 9999";
    EXPECT_EQ(MarketClock::FromUnixSeconds(0)->Text(), "1970-01-01T00:00:00.0000000+00:00");
}

}  // namespace
}  // namespace daduz
