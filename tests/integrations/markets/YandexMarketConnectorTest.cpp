/*
 * Runs the Yandex Market connector against a test server, checking both the results and the
 * requests that were sent. The campaign list yields the shops, the keys pick one of them or leave
 * the working ones, and the access check and the shipments build on that pick. Shipment ids have
 * the same form as the ids the label download takes. The server's answers and its request log
 * carry over within a test, so a test sets the control before a call and clears the log before
 * counting afresh. Lists that cannot be read whole must end in an error.
 */
#include "integrations/markets/YandexMarketConnector.h"

#include <gtest/gtest.h>

#include "integrations/markets/MarketsTestSupport.h"

namespace daduz {
namespace {

using testing::MarketTest;
using Shop = YandexMarketConnector::Shop;

// A token without a campaign, so calls made with these keys fall back to the working shops.
const IntegrationKeys kKeys({{"apiKey", "ym-token"}});

// The known text is the name kept for the chosen campaign. It shows when the campaign is no longer
// listed: with "Лавка" the error names that shop, and with nothing known it speaks of the chosen
// shop in general.
IntegrationKeys Choosing(const std::string& campaign, const std::string& known = "") {
    return IntegrationKeys({{"apiKey", "ym-token"}, {"campaign", campaign}}, known);
}

// A catalogue of Yandex Market alone with these campaigns.
std::string Campaigns(const std::string& campaigns) {
    // The argument is pasted in as raw JSON and must be a complete array. The three closing braces
    // end the market, the catalogue and the root object.
    return R"({"catalogue":{"yandex-market":{"apiKey":"ym-token","scopes":[],"campaigns":)" +
           campaigns + "}}}";
}

class YandexMarketTest : public MarketTest {
  protected:
    YandexMarketConnector ym_{clock_};
};

TEST_F(YandexMarketTest, ShopsAreNamedByPlacementAndDomain) {
    // The domain comes first and the business name stands in when it is empty. A placement with
    // neither of them gives no name at all, not a bare "FBS". A number is read as its text, while
    // an object counts as empty.
    const struct {
        std::string campaign;
        std::string name;
    } cases[] = {
        {R"({"domain":"shop.example","placementType":"FBS","business":{"name":"Б"}})",
         "FBS · shop.example"},
        {R"({"domain":"","placementType":"FBS","business":{"name":"Б"}})", "FBS · Б"},
        {R"({"domain":"shop.example","placementType":""})", "shop.example"},
        {R"({"placementType":"FBS","business":{"name":""}})", ""},
        {R"({"domain":7,"placementType":{"a":1}})", "7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(YandexMarketConnector::Display(JsonReader::Parse(c.campaign)), c.name)
            << c.campaign;
    }

    const std::vector<Shop> shops = YandexMarketConnector::Shops(kKeys, {});
    // The fields are campaign id, business id, display name, business name and whether the shop is
    // working. The id of the business is what later groups the order and offer requests.
    const std::vector<Shop> expected = {
        {"2001", "701", "FBS · shop-one.example", "ООО «Маркет один»", true},
        {"2002", "701", "DBS · shop-two.example", "ООО «Маркет один»", false},
        {"2003", "702", "FBY · ООО «Маркет два»", "ООО «Маркет два»", true},
    };
    EXPECT_EQ(shops, expected) << "a campaign without a business id is not listed";
    const std::vector<JsonValue> pages = Requests("/v2/campaigns");
    ASSERT_EQ(pages.size(), 2u);
    const std::string query = IntegrationHttp::Text(pages[1].Find("query"));
    // A zero result of rfind from position 0 is a prefix test. The token holds an ampersand, which
    // has to arrive as %26, since a bare one would start another query parameter and cut the token
    // short.
    EXPECT_EQ(query.rfind("pageToken=p%26", 0), 0u) << query;
    // These are the escapes of "#", the two UTF-8 bytes of "ю", "=", "+", "/" and a space. The
    // space is written as %20, not as a plus.
    EXPECT_NE(query.find("%23%D1%8E%3D%2B%2F%20"), std::string::npos)
        << "every character of the token escaped: " << query;
}

TEST_F(YandexMarketTest, TheChosenShopOrTheWorkingOnes) {
    // One list has a working shop beside an idle one, the other has none working. Without a choice
    // the first gives only shop 1, while the second gives both, so an account with no working shop
    // still has something to select. An explicit choice wins even when that shop is idle.
    const std::vector<Shop> shops = {{"1", "b", "один", "", true}, {"2", "b", "два", "", false}};
    const std::vector<Shop> idle = {{"1", "b", "один", "", false}, {"2", "b", "два", "", false}};
    EXPECT_EQ(YandexMarketConnector::Selected(shops, kKeys), std::vector<Shop>{shops[0]});
    EXPECT_EQ(YandexMarketConnector::Selected(idle, kKeys), idle);
    EXPECT_EQ(YandexMarketConnector::Selected(shops, Choosing("2")), std::vector<Shop>{shops[1]});
    EXPECT_EQ(
        Problem([&] { YandexMarketConnector::Selected(shops, Choosing("3", "Лавка")); }),
        "Магазин «Лавка» не найден в кабинете Я.Маркета. Нажмите «Настроить» и выберите магазин.");
    EXPECT_EQ(Problem([&] { YandexMarketConnector::Selected(shops, Choosing("3")); }),
              "Выбранный магазин не найден в кабинете Я.Маркета. Нажмите «Настроить» и выберите "
              "магазин.");
}

TEST_F(YandexMarketTest, TheCheckNamesTheAccessAndOffersTheWorkingShops) {
    const IntegrationAccount account = Await(ym_.Check(kKeys, {}));
    // The account takes the business name of the first listed shop, although the working shops
    // belong to two businesses.
    EXPECT_EQ(account.Shop, "ООО «Маркет один»");
    EXPECT_EQ(*account.Lines,
              std::vector<std::string>{"Доступы токена: просмотр товаров, просмотр заказов."});
    ASSERT_TRUE(account.Choice);
    EXPECT_EQ(account.Choice->Key, "campaign");
    EXPECT_EQ(account.Choice->Title, "Магазин");
    // Shop 2002 is missing because it is not working. It is only left out of the offer: keys that
    // already name it still pass the check, as the first case below shows.
    const std::vector<IntegrationOption> options = {{"2001", "FBS · shop-one.example"},
                                                    {"2003", "FBY · ООО «Маркет два»"}};
    EXPECT_EQ(*account.Choice->Options, options);
    EXPECT_EQ(account.ShopFor(Choosing("2003")), "FBY · ООО «Маркет два»");
    EXPECT_EQ(Bodies("/v2/auth/token"), std::vector<std::string>{"{}"});
    EXPECT_EQ(IntegrationHttp::Text(Requests("/v2/auth/token")[0].Find("headers")->Find("api-key")),
              "ym-token");

    const std::string noShops =
        "Яндекс Маркет не нашёл магазинов, доступных с этим токеном. Проверьте токен и доступ к "
        "магазину в кабинете "
        "продавца.";
    // An outcome of "ok" means that nothing was thrown, and an empty line skips the comparison of
    // the account. The cases also show the fallbacks. A shop without a business name is shown by
    // its display name "d", and by a general name when that is empty too. An unknown scope is
    // shown in lower case, Cyrillic included, and an empty scope is dropped.
    const struct {
        std::string control;
        IntegrationKeys keys;
        std::string outcome;
        std::string line;
        std::string shop;
    } cases[] = {
        {"{}", Choosing("2002"), "ok", "", ""},
        {"{}", Choosing("9999", "Лавка"),
         "Магазин «Лавка» не найден в кабинете Я.Маркета. Нажмите «Настроить» и выберите магазин.",
         "", ""},
        {"{}", Choosing("9999"),
         "Выбранный магазин не найден в кабинете Я.Маркета. Нажмите «Настроить» и выберите "
         "магазин.",
         "", ""},
        {Campaigns("[]"), kKeys, noShops, "", ""},
        {Campaigns(R"([{"id":1,"business":{"id":2}}])"), kKeys, "ok", "Доступы не названы.",
         "Магазин Я.Маркета"},
        {R"({"catalogue":{"yandex-market":{"apiKey":"ym-token","scopes":["OFFERS_AND_CARDS_MANAGEMENT_READ_ONLY","NEW_Scope_Ж",""],)"
         R"("campaigns":[{"id":1,"domain":"d","business":{"id":2}}]}}})",
         kKeys, "ok", "Доступы токена: просмотр товаров, new_scope_ж.", "d"},
        {"{}", IntegrationKeys{}, "Заполните: Токен.", "", ""},
    };
    for (const auto& c : cases) {
        Server().Control(c.control);
        // Stays empty when the check throws, so the account is read only after a success.
        std::optional<IntegrationAccount> checked;
        EXPECT_EQ(Problem([&] { checked = Await(ym_.Check(c.keys, {})); }), c.outcome) << c.control;
        if (checked && !c.line.empty()) {
            EXPECT_EQ(*checked->Lines, std::vector<std::string>{c.line});
            EXPECT_EQ(checked->Shop, c.shop);
        }
    }
}

TEST_F(YandexMarketTest, OrdersReadyToShipOfEachBusiness) {
    const std::vector<IntegrationShipment> orders = Await(ym_.Shipments(kKeys, {}));
    ASSERT_EQ(orders.size(), 3u);
    // The id joins campaign and order number, because a label request needs both.
    EXPECT_EQ(orders[0].Id, "2001/51");
    EXPECT_EQ(orders[0].Title, "Чай чёрный × 2; Чашка × 1");
    EXPECT_EQ(orders[0].Articles, "YM-TEA; YM-CUP");
    EXPECT_EQ(orders[0].State, "Готов к отгрузке");
    EXPECT_EQ(orders[0].ShipBy, IntegrationShipment::Date("20-01-2026"));
    EXPECT_EQ(orders[1].Id, "2001/52") << "the number from orderId";
    EXPECT_EQ(orders[1].Title, "Чай × 1") << "an item without offerName takes its name";
    EXPECT_EQ(orders[1].State, "Готов к отгрузке (тестовый)");
    // An order without a usable date keeps the field unset, so callers have to test it before
    // reading.
    EXPECT_FALSE(orders[1].ShipBy);
    EXPECT_EQ(orders[2].Id, "2003/53");
    EXPECT_EQ(orders[2].State, "Готов к отгрузке") << "a fake given as a text is not one";
    // Campaign 2002 belongs to business 701 as well but is not working, so its id must not appear
    // in the body.
    EXPECT_EQ(
        Bodies("/v1/businesses/701/orders"),
        std::vector<std::string>{
            R"({"campaignIds":[2001],"statuses":["PROCESSING"],"substatuses":["READY_TO_SHIP"]})"});
    EXPECT_EQ(
        Bodies("/v1/businesses/702/orders"),
        std::vector<std::string>{
            R"({"campaignIds":[2003],"statuses":["PROCESSING"],"substatuses":["READY_TO_SHIP"]})"})
        << "each business with its own campaigns";

    // With one order a page, business 701 needs two requests for its two orders. The first carries
    // the limit alone, and the second adds the escaped token.
    Server().Control(R"({"switches":{"pageSizes":{"orders":1}}})");
    Server().ClearLog();
    EXPECT_EQ(Await(ym_.Shipments(kKeys, {})).size(), 3u);
    const std::vector<JsonValue> pages = Requests("/v1/businesses/701/orders");
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(IntegrationHttp::Text(pages[0].Find("query")), "limit=50");
    EXPECT_EQ(IntegrationHttp::Text(pages[1].Find("query")).rfind("limit=50&pageToken=p%26", 0),
              0u);

    // An account without shops gives an empty shipment list here, whereas the access check treats
    // the same catalogue as an error. The single request left in the log is the one for the
    // campaigns.
    Server().Control(Campaigns("[]"));
    Server().ClearLog();
    EXPECT_TRUE(Await(ym_.Shipments(kKeys, {})).empty());
    EXPECT_EQ(Requests().size(), 1u) << "no shop, no orders request";

    // Campaign ids go into the order request as bare numbers, so an id such as "20x1" cannot be
    // sent and the answer that brought it is refused.
    Server().Control(Campaigns(R"([{"id":"20x1","business":{"id":701}}])"));
    EXPECT_EQ(Problem([&] { Await(ym_.Shipments(kKeys, {})); }),
              "Я.Маркет: неверный ответ сервера");
}

// A page whose token points back at itself: the list cannot be had whole, so it is refused
// after the second page, not read again to the page limit with every entry once a page.
TEST_F(YandexMarketTest, APageTokenThatDoesNotMoveIsAnIncompleteList) {
    // Builds a page with one order and the given next token, so the cases differ only in how the
    // tokens move.
    const auto orders = [](const char* token) {
        return R"({"result":{"orders":[{"id":51}],"paging":{"nextPageToken":")" + std::string(token) + "\"}}}";
    };
    std::string many;
    // Gives 51 orders with the ids 100 to 150, one more than the limit of 50 in the request.
    for (int i = 0; i < 51; ++i)
        many += std::string(i ? "," : "") + R"({"id":)" + std::to_string(100 + i) + "}";
    const std::string overfull = R"({"result":{"orders":[)" + many + R"(],"paging":{"nextPageToken":"n"}}})";
    const auto shipments = [&] { Await(ym_.Shipments(kKeys, {})); };
    const std::string noOrders = "Я.Маркет вернул неполный список заказов. Обновите список.";
    // Each case holds the path, the page bodies, the call, the expected error and the expected
    // number of requests. The tokens a, b, a are refused at the third page, so a token is compared
    // with all earlier ones and not just with the last. An empty page that names a next page is
    // still followed.
    const StuckPage cases[] = {
        {"/v2/campaigns",
         {R"({"campaigns":[{"id":2001,"business":{"id":701}}],"paging":{"nextPageToken":"same"}})"},
         [&] { YandexMarketConnector::Shops(kKeys, {}); }, "Я.Маркет вернул неполный список магазинов. Обновите список.", 2},
        {"/v1/businesses/701/orders", {orders("same")}, shipments, noOrders, 2},
        {"/v1/businesses/701/orders", {orders("a"), orders("b"), orders("a")}, shipments, noOrders, 3},
        // More orders than the page asked for (50) is no answer to it.
        {"/v1/businesses/701/orders", {overfull}, shipments, noOrders, 1},
        {"/v2/businesses/701/offer-mappings",
         {R"({"result":{"offerMappings":[],"paging":{"nextPageToken":"same"}}})"},
         [&] { Await(ym_.Products(kKeys, {})); }, "Я.Маркет вернул неполный список товаров. Обновите список.", 2},
    };
    for (const StuckPage& c : cases) ExpectStuckPageRefused("yandexMarket", c);
}

// Pages that still name a next page at the page limit: what came is only part of the list, and
// it is not given as the whole. (The shop list ends at its 50th page as it stands.)
TEST_F(YandexMarketTest, AListThatDoesNotEndIsAnIncompleteList) {
    // The number makes the tokens differ, so the check for a repeated token stays quiet and only
    // the page limit can end the list.
    const auto token = [](int n) { return R"("paging":{"nextPageToken":"t)" + std::to_string(n) + R"("})"; };
    const auto orders = [&](int n) { return R"({"result":{"orders":[{"id":51}],)" + token(n) + "}}"; };
    const auto offers = [&](int n) { return R"({"result":{"offerMappings":[],)" + token(n) + "}}"; };
    // The limits differ: 100 pages for orders and 500 for offers. The last number in a case
    // expects exactly that many requests, with no further one after the limit. Order 51 coming
    // back on each page is not itself a reason to stop.
    const StuckPage cases[] = {
        {"/v1/businesses/701/orders", Pages(100, orders), [&] { Await(ym_.Shipments(kKeys, {})); },
         "Я.Маркет вернул неполный список заказов. Обновите список.", 100},
        {"/v2/businesses/701/offer-mappings", Pages(500, offers), [&] { Await(ym_.Products(kKeys, {})); },
         "Я.Маркет вернул неполный список товаров. Обновите список.", 500},
    };
    for (const StuckPage& c : cases) ExpectStuckPageRefused("yandexMarket", c);
}

TEST_F(YandexMarketTest, DeliveryLabelsOneFilePerOrder) {
    // Several orders come as a zip of PDF parts, while a single order below comes as a plain PDF.
    // The ids are deliberately not sorted, so that the order of the parts can be told from a
    // sorted one.
    const IntegrationDaduzFile three =
        Await(ym_.Labels(kKeys, {"2003/53", "2001/51", "2001/52"}, "A9", {}));
    EXPECT_EQ(three.Extension(), "zip");
    EXPECT_EQ(three.PartExtension(), "pdf");
    ASSERT_EQ(three.Parts().Count(), 3u);
    const std::string labels = DADUZ_TEST_DATA "/integrations/labels/";
    EXPECT_EQ(*three.Parts().At(0), ReadText(labels + "ym-2003-53.pdf"))
        << "in the order of the ids";
    EXPECT_EQ(*three.Parts().At(2), ReadText(labels + "ym-2001-52.pdf"));
    EXPECT_EQ(IntegrationHttp::Text(Requests()[0].Find("query")), "format=A9");
    // Each fetched file is disposed before the checks below, which expect no spool folder to be
    // left.
    three.Dispose();

    const IntegrationDaduzFile one = Await(ym_.Labels(kKeys, {"2001/51"}, "A9_HORIZONTALLY", {}));
    EXPECT_EQ(one.Extension(), "pdf");
    one.Dispose();

    // An id needs two non-empty runs of ASCII digits with one slash between them. Arabic digits, a
    // third part or a query tail are refused. A valid id stands first in the request, which shows
    // that the whole list is checked before the first label is fetched.
    for (const std::string bad :
         {"123/45a", "123", "123/456/7", "/456", "123/", "١٢٣/456", "2001/51?x=1"}) {
        Server().ClearLog();
        EXPECT_EQ(Problem([&] {
                      Await(ym_.Labels(kKeys, {"2001/51", bad}, "A9", {}));
                  }),
                  "Неверный номер заказа Я.Маркета.")
            << bad;
        EXPECT_TRUE(Requests().empty()) << "checked before anything is sent";
        EXPECT_TRUE(SpoolFolders().empty()) << bad;
    }
    EXPECT_EQ(Problem([&] { Await(ym_.Labels(kKeys, {}, "A9", {})); }),
              "Площадка не прислала этикеток.");
    EXPECT_EQ(Problem([&] {
                  Await(ym_.Labels(kKeys, {"2001/51", "2001/99"}, "A9", {}));
              }),
              "Я.Маркет отказал в запросе. Проверьте ключ и его права в кабинете продавца и "
              "попробуйте ещё раз. Ответ "
              "сервиса: «order not found».");
    EXPECT_TRUE(SpoolFolders().empty()) << "the label already fetched goes with the spool";
}

}  // namespace
}  // namespace daduz
