/*
 * Checks how the connector turns Yandex Market offers into products with named characteristics.
 * Offers come per business and are narrowed by the placements of the selected shops. An offer
 * without params of its own is completed from its card, and the card's ids are named through the
 * parameters of its category. Those parameters are kept in a cache file that outlives a load, so a
 * test that counts category requests has to set or remove that file first. A failure among cards
 * or categories leaves the products in place and is reported through LastNote, while a failing
 * offer list ends the load.
 */
#include <gtest/gtest.h>

#include "core/base/Sha256.h"
#include "integrations/markets/MarketsTestSupport.h"
#include "integrations/markets/YandexMarketConnector.h"

namespace daduz {
namespace {

using namespace std::chrono_literals;
using testing::MarketTest;
using Parameters = YandexMarketConnector::Parameters;
using CardValue = YandexMarketConnector::CardValue;

const IntegrationKeys kKeys({{"apiKey", "ym-token"}});

class YandexMarketProductsTest : public MarketTest {
  protected:
    YandexMarketConnector ym_{clock_};
};

TEST_F(YandexMarketProductsTest, OffersOfTheWorkingShopsWithTheirCardsCharacteristics) {
    const std::vector<IntegrationProduct> products = Await(ym_.Products(kKeys, {}));
    // The tea has two barcodes and gives two products. The spoon has none and still gives one,
    // with an empty barcode, and the honey gives the fourth.
    ASSERT_EQ(products.size(), 4u);
    EXPECT_EQ(products[0].Service, "Я.Маркет");
    EXPECT_EQ(products[0].Article, "YM-TEA");
    EXPECT_EQ(products[0].Barcode, "4700000000016");
    EXPECT_EQ(products[1].Barcode, "4700000000023");
    // Properties is a shared pointer, so this equality means that both products point at the same
    // map, not merely at equal ones.
    EXPECT_EQ(products[0].Properties, products[1].Properties) << "two barcodes, one map";
    // The helper writes the map as name=value pairs, each closed by a semicolon, in the order of
    // the names.
    EXPECT_EQ(
        Properties(products[0]),
        "Бренд=Лавка;Вкус=бергамот, лимон;Производитель=ООО Чай;Страна производства=Россия, Индия;")
        << "an offer with params of its own never takes its card's";
    EXPECT_EQ(products[2].Article, "YM-SPOON") << "the cup is not placed in the working shop";
    EXPECT_EQ(products[2].Barcode, "");
    EXPECT_EQ(Properties(products[2]), "Материал=сталь;")
        << "a value by its id, named by the category";
    EXPECT_EQ(products[3].Article, "YM-HONEY");
    EXPECT_EQ(Properties(products[3]), "Бренд=Пасека;Сорт=липовый;");
    EXPECT_EQ(ym_.LastNote(), "");

    // Placement is asked only where the selection leaves out a shop of the business. Offers are
    // listed per business, so without this request the cup of idle shop 2002 would come along.
    EXPECT_EQ(Requests("/v2/campaigns/2001/offers").size(), 1u)
        << "business 701 has a shop left out";
    EXPECT_TRUE(Requests("/v2/campaigns/2003/offers").empty())
        << "business 702's only shop is chosen";
    EXPECT_EQ(Requests("/v2/category/15714/parameters").size(), 1u)
        << "every category of the stored cards";
    const std::vector<JsonValue> parameters = Requests("/v2/category/15715/parameters");
    ASSERT_EQ(parameters.size(), 1u);
    EXPECT_EQ(IntegrationHttp::Text(parameters[0].Find("query")), "businessId=701");
    EXPECT_EQ(IntegrationHttp::Text(parameters[0].Find("length")), "0") << "a POST without content";
    const std::vector<JsonValue> offers = Requests("/v2/businesses/701/offer-mappings");
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_EQ(IntegrationHttp::Text(offers[0].Find("body")), "{}");

    // Pages of one make the three offers of business 701 take three requests, and the result must
    // not change with the page size.
    Server().Control(R"({"switches":{"pageSizes":{"offers":1,"cards":1,"placements":1}}})");
    Server().ClearLog();
    EXPECT_EQ(Await(ym_.Products(kKeys, {})).size(), 4u) << "the same over pages of one";
    const std::vector<JsonValue> pages = Requests("/v2/businesses/701/offer-mappings");
    ASSERT_EQ(pages.size(), 3u);
    // Offers expect page_token where the cards below expect pageToken, so the two lists cannot
    // share one query builder without passing the key. The limits differ too, 100 and 200.
    EXPECT_EQ(IntegrationHttp::Text(pages[1].Find("query")).rfind("limit=100&page_token=p%26", 0),
              0u)
        << "the offer list's own token key";
    EXPECT_EQ(IntegrationHttp::Text(Requests("/v2/businesses/701/offer-cards")[1].Find("query"))
                  .rfind("limit=200&pageToken=", 0),
              0u);
    // The first load of this test wrote the cache file, and the second one finds the category
    // there.
    EXPECT_TRUE(Requests("/v2/category/15715/parameters").empty())
        << "the categories are cached for 30 days";
}

TEST_F(YandexMarketProductsTest, TheChosenShopNarrowsTheOffers) {
    // Shop 2002 is not working, yet naming it in the keys is enough to load its offers. The other
    // shops drop out, and so does business 702 as a whole.
    const std::vector<IntegrationProduct> products =
        Await(ym_.Products(IntegrationKeys({{"apiKey", "ym-token"}, {"campaign", "2002"}}), {}));
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].Article, "YM-CUP");
    // Parameter 999 has no name in the category, so its number stands in for the name and the
    // value is not lost.
    EXPECT_EQ(Properties(products[0]),
              "Бренд=Фарфор;Материал=фарфор;Объём=250 мл;Характеристика 999=особое;");
    EXPECT_TRUE(Requests("/v1/businesses/702/offer-mappings").empty());

    // Both shops of a business chosen (here: both working) sends no placement request.
    Server().Control(
        R"({"catalogue":{"yandex-market":{"apiKey":"ym-token","campaigns":[)"
        R"({"id":1,"business":{"id":5}},{"id":2,"business":{"id":5}}],"offers":{"5":[{"offer":{"offerId":"A","params":[{"name":"n","value":"v"}]}},{"offer":{"name":"без номера"}}]}}}})");
    Server().ClearLog();
    const std::vector<IntegrationProduct> both = Await(ym_.Products(kKeys, {}));
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].Article, "") << "an offer without an id, with no placement filter";
    EXPECT_TRUE(Requests("/v2/campaigns/1/offers").empty());
    EXPECT_EQ(Requests("/v2/businesses/5/offer-cards").size(), 1u) << "one offer lacks params";
    EXPECT_EQ(ym_.LastNote(), "");

    Server().Control(R"({"catalogue":{"yandex-market":{"apiKey":"ym-token","campaigns":[]}}})");
    Server().ClearLog();
    EXPECT_TRUE(Await(ym_.Products(kKeys, {})).empty())
        << "no shop and no choice: nothing, without a failure";
}

TEST_F(YandexMarketProductsTest, IdsFromTheServiceStayOneStepOfThePath) {
    // A campaign id that would climb to another method of the interface if it were put
    // into the path as it came.
    const std::string climbing = "1/../../../v2/auth/token?x=";
    // Both the campaign id and the business id contain slashes. The second campaign of the same
    // business is there to force a placement request, which is the one that puts the campaign id
    // into a path.
    Server().Control(R"({"catalogue":{"yandex-market":{"apiKey":"ym-token","campaigns":[)"
                     R"({"id":")" +
                     climbing +
                     R"(","business":{"id":"5/../7"}},{"id":2,"business":{"id":"5/../7"}}]}}})");
    EXPECT_TRUE(
        Await(ym_.Products(IntegrationKeys({{"apiKey", "ym-token"}, {"campaign", climbing}}), {}))
            .empty());
    std::vector<std::string> paths;
    for (const JsonValue& entry : Requests()) {
        paths.push_back(IntegrationHttp::Text(entry.Find("path")));
    }
    // The slash becomes %2F, the question mark %3F and the equals sign %3D, so each id remains a
    // single path segment and opens no query. Dots stay as they are. No card request follows,
    // since there are no offers to complete.
    EXPECT_EQ(paths, (std::vector<std::string>{
                         "/v2/campaigns",
                         "/v2/campaigns/1%2F..%2F..%2F..%2Fv2%2Fauth%2Ftoken%3Fx%3D/offers",
                         "/v2/businesses/5%2F..%2F7/offer-mappings"}));
}

TEST_F(YandexMarketProductsTest, OfferProperties) {
    // Values under one name are joined with a comma in their order, and an entry lacking its name
    // or value is dropped. The same holds for empty countries. Params given as an object and not a
    // list are ignored, as is a vendor that is not text.
    const struct {
        std::string offer;
        std::string properties;
    } cases[] = {
        {R"({"params":[{"name":"Вкус","value":"A"},{"name":"Вкус","value":"B"},{"name":"","value":"x"},{"name":"y","value":""}]})",
         "Вкус=A, B;"},
        {R"({"manufacturerCountries":["Россия","","Китай"]})",
         "Страна производства=Россия, Китай;"},
        {R"({"manufacturerCountries":[],"vendor":"","manufacturer":"М"})", "Производитель=М;"},
        {R"({"params":{"name":"x","value":"y"},"vendor":{"a":1}})", ""},
    };
    for (const auto& c : cases) {
        const JsonValue offer = JsonReader::Parse(c.offer);
        // Only the last field matters here, because the helper reads nothing but the property map.
        IntegrationProduct product{"",
                                   "",
                                   "",
                                   "",
                                   "",
                                   "",
                                   std::make_shared<const std::map<std::string, std::string>>(
                                       YandexMarketConnector::Offer(&offer))};
        EXPECT_EQ(Properties(product), c.properties) << c.offer;
    }
    // A missing offer gives an empty map and does not throw.
    EXPECT_TRUE(YandexMarketConnector::Offer(nullptr).empty());
}

TEST_F(YandexMarketProductsTest, CardValuesNamedThroughTheirCategory) {
    // Each parameter id leads to its name, its units by id and its values by id. Colour has a
    // listed value and no units, weight has a unit and no listed values.
    const Parameters parameters = {
        {"1", {"Цвет", {}, {{"11", "синий"}}}},
        {"2", {"Вес", {{"31", "г"}}, {}}},
    };
    const std::string long1001(1001, 'z');
    // A card value holds the parameter id, the text, the value id and the unit id. Text wins over
    // the value id, so "красный" stays although id 11 means "синий". Unit 31 turns 250 into "250
    // г", and the unknown unit 99 leaves the bare 250. A value id that cannot be looked up gives
    // nothing, since the number would tell the reader nothing. Text over 1000 characters is cut
    // there and ends in an ellipsis. Names keep the order in which they first appear, so 3 comes
    // before 1.
    const struct {
        std::vector<CardValue> values;
        const Parameters* parameters;
        std::vector<std::pair<std::string, std::string>> named;
    } cases[] = {
        {{{"1", "", "11", ""}, {"1", "красный", "11", ""}},
         &parameters,
         {{"Цвет", "синий, красный"}}},
        {{{"2", "250", "", "31"}, {"2", "", "", "31"}}, &parameters, {{"Вес", "250 г"}}},
        {{{"2", "250", "", "99"}}, &parameters, {{"Вес", "250"}}},
        {{{"7", "текст", "11", "31"}, {"7", "", "11", ""}},
         &parameters,
         {{"Характеристика 7", "текст"}}},
        {{{"1", "", "11", ""}}, nullptr, {}},
        {{{"", "x", "", ""}, {"2", long1001, "", ""}},
         &parameters,
         {{"Вес", std::string(1000, 'z') + "…"}}},
        {{{"3", "a", "", ""}, {"1", "b", "", ""}, {"3", "c", "", ""}},
         nullptr,
         {{"Характеристика 3", "a, c"}, {"Характеристика 1", "b"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(YandexMarketConnector::Characteristics(c.values, c.parameters), c.named);
    }
}

const char* kParameters = "/v2/category/15716/parameters";

// A catalogue with the honey's business alone (one card, category 15716).
const std::string kHoney =
    R"({"catalogue":{"yandex-market":{"apiKey":"ym-token","campaigns":[{"id":2003,"business":{"id":702}}],)"
    R"("offers":{"702":[{"offer":{"offerId":"YM-HONEY","vendor":"Пасека","barcodes":["1"]}}]},)"
    R"("cards":{"702":[{"offerId":"YM-HONEY","mapping":{"marketCategoryId":15716},"parameterValues":[{"parameterId":300,"value":"липовый"}]}]},)"
    R"("categories":{"15716":[{"id":300,"name":"Сорт"}]}}})";

TEST_F(YandexMarketProductsTest, CachedCategoriesAreFetchedAgainAfterThirtyDays) {
    // The clock stands at 1 January 2026, so the entries are 29 and 31 days old. The cached name
    // "Кэш" differs from the served "Сорт", which shows where the name came from.
    const struct {
        std::string savedAt;
        size_t requests;
        std::string properties;
    } cases[] = {
        {"2025-12-03T00:00:00Z", 0, "Бренд=Пасека;Кэш=липовый;"},
        {"2025-12-01T00:00:00Z", 1, "Бренд=Пасека;Сорт=липовый;"},
    };
    for (const auto& c : cases) {
        // kHoney leaves its root object open so that routes can be added after it. The brace here
        // closes it.
        Server().Control(kHoney + "}");
        Server().ClearLog();
        // The entry "bad" is a number where an object belongs. It is passed over, and the
        // parameter beside it still serves the first case.
        WriteText(YandexMarketConnector::ParameterCachePath(),
                  R"({"version":1,"categories":{"15716":{"savedAt":")" + c.savedAt +
                      R"(","parameters":{"300":{"name":"Кэш","units":{},"values":{}},"bad":7}}}})");
        const std::vector<IntegrationProduct> products = Await(ym_.Products(kKeys, {}));
        EXPECT_EQ(Requests(kParameters).size(), c.requests) << c.savedAt;
        EXPECT_EQ(Properties(products[0]), c.properties) << c.savedAt;
        const JsonValue cache =
            JsonReader::Parse(ReadText(YandexMarketConnector::ParameterCachePath()));
        EXPECT_EQ(IntegrationHttp::Text(cache.Find("categories")->Find("15716")->Find("savedAt")),
                  c.requests ? "2026-01-01T00:00:00.0000000+00:00" : c.savedAt)
            << "a fetched entry is renewed; a load that fetched nothing leaves the file as written";
    }
    // A load that needs no category request leaves the file as it is, byte for byte.
    const std::string before = Sha256::Hex(ReadText(YandexMarketConnector::ParameterCachePath()));
    // The hash alone would miss a rewrite with the same content, so the time of the last write is
    // compared as well.
    const auto written =
        std::filesystem::last_write_time(YandexMarketConnector::ParameterCachePath());
    Await(ym_.Products(kKeys, {}));
    EXPECT_EQ(Sha256::Hex(ReadText(YandexMarketConnector::ParameterCachePath())), before);
    EXPECT_EQ(std::filesystem::last_write_time(YandexMarketConnector::ParameterCachePath()),
              written);

    // A cache file beyond 32 MiB is ignored: every needed category is fetched.
    WriteText(
        YandexMarketConnector::ParameterCachePath(),
        R"({"version":1,"categories":{"15716":{"savedAt":"2025-12-31T00:00:00Z","parameters":{}}},"pad":")" +
            std::string(YandexMarketConnector::kMaxParameterCache, ' ') + "\"}");
    // The padding alone is as long as the limit, and the JSON around it takes the file past it.
    // The entry is one day old and would otherwise have been used, so the request can only come
    // from the size.
    Server().ClearLog();
    Await(ym_.Products(kKeys, {}));
    EXPECT_EQ(Requests(kParameters).size(), 1u);
}

TEST_F(YandexMarketProductsTest, AFailingCardOrCategoryRequestKeepsTheProducts) {
    // The routes break the category request, the card request, the body of an answer and the
    // paging of the cards. In each case the note puts the same opening before the reason.
    const struct {
        std::string route;
        std::string note;
    } cases[] = {
        {R"({"service":"yandexMarket","path":"/v2/category/15716/parameters","status":403,"json":{"errors":[{"message":"no scope"}]}})",
         "Я.Маркет не дал характеристики товаров: Я.Маркет: у ключа нет прав на это действие. "
         "Ответ сервиса: «no scope»."},
        {R"({"service":"yandexMarket","path":"/v2/businesses/702/offer-cards","status":500})",
         "Я.Маркет не дал характеристики товаров: Сервер Я.Маркет временно не работает. Повторите "
         "через несколько минут."},
        {R"({"service":"yandexMarket","path":"/v2/category/15716/parameters","json":null})",
         "Я.Маркет не дал характеристики товаров: Я.Маркет прислал пустой ответ."},
        // The products are all there; it is the cards that could not be had whole.
        {R"({"service":"yandexMarket","path":"/v2/businesses/702/offer-cards","json":{"result":{"offerCards":[],"paging":{"nextPageToken":"same"}}}})",
         "Я.Маркет не дал характеристики товаров: Я.Маркет вернул неполный список карточек товаров. "
         "Обновите список."},
    };
    for (const auto& c : cases) {
        // Without this a cache file from an earlier load could answer for the category, and the
        // failing request would not be sent.
        std::filesystem::remove(YandexMarketConnector::ParameterCachePath());
        Server().Control(kHoney + R"(,"routes":[)" + c.route + "]}");
        const std::vector<IntegrationProduct> products = Await(ym_.Products(kKeys, {}));
        ASSERT_EQ(products.size(), 1u);
        EXPECT_EQ(Properties(products[0]), "Бренд=Пасека;") << "the offer's own properties";
        EXPECT_EQ(ym_.LastNote(), c.note);
        // Caching after a failure would keep the characteristics incomplete until the entry
        // expires.
        EXPECT_FALSE(std::filesystem::exists(YandexMarketConnector::ParameterCachePath()))
            << "nothing is cached";
    }
    // The offer list itself failing ends the load.
    Server().Control(
        kHoney +
        R"(,"routes":[{"service":"yandexMarket","prefix":"/v2/businesses/702/offer-mappings","status":401}]})");
    // With no offers there is nothing to keep, so this failure is thrown to the caller and not
    // turned into a note.
    EXPECT_EQ(Problem([&] { Await(ym_.Products(kKeys, {})); }),
              "Я.Маркет: ключ не подходит или устарел. Проверьте его в кабинете продавца.");
}

}  // namespace
}  // namespace daduz
