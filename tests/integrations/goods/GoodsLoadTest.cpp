#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "integrations/base/IntegrationSecrets.h"
#include "integrations/goods/GoodsLoad.h"
#include "integrations/goods/ShopGoods.h"
#include "integrations/markets/OzonConnector.h"
#include "integrations/markets/MarketsTestSupport.h"

namespace daduz {
namespace {

using namespace std::chrono_literals;
using testing::MarketTest;

// The client id of the shop whose load is cut off in its case: the request cut off may
// reach the stand-in's log only after that case has ended, and carries it.
const std::string kCutOff = "777";

class GoodsLoadTest : public MarketTest {
  protected:
    // The requests logged since the case began, but for those of the load cut off.
    static std::vector<JsonValue> OwnRequests() {
        std::vector<JsonValue> own;
        for (JsonValue& entry : Requests()) {
            const JsonValue* headers = entry.Find("headers");
            if (headers == nullptr || IntegrationHttp::Text(headers->Find("client-id")) != kCutOff) {
                own.push_back(std::move(entry));
            }
        }
        return own;
    }
    std::string Problem(std::chrono::milliseconds limit = GoodsLoad::kLimit) {
        return MarketTest::Problem([&] { Await(GoodsLoad::Load(ozon_, "ozon", std::nullopt, limit)); });
    }
    std::shared_ptr<OzonConnector> ozon_ = std::make_shared<OzonConnector>(clock_);
};

TEST_F(GoodsLoadTest, LoadsTheStoredConnectionsGoods) {
    EXPECT_EQ(Problem(), "ключ не найден. Подключите магазин заново");
    EXPECT_TRUE(OwnRequests().empty());

    IntegrationSecrets::SaveNow("ozon", IntegrationKeys({{"clientId", "123"}, {"apiKey", "test-key"}}));
    const std::vector<IntegrationProduct> cards =
        Await(GoodsLoad::Load(ozon_, "ozon", std::nullopt, GoodsLoad::kLimit));
    ASSERT_FALSE(cards.empty());
    // One card a barcode: the tea of three barcodes is one product that needs a pick.
    const std::vector<ShopProduct> products = ShopGoods::Products(cards);
    const auto tea = std::find_if(products.begin(), products.end(),
                                  [](const ShopProduct& p) { return p.Article == "TEA-GREEN"; });
    ASSERT_NE(tea, products.end());
    EXPECT_EQ(tea->Barcodes.size(), 3u);
    EXPECT_TRUE(ShopGoods::Needs(*tea, {}));

    Server().Control(R"({"catalogue":{"ozon":{"clientId":"123","apiKey":"test-key","products":[]}}})");
    EXPECT_EQ(Problem(), "в магазине нет товаров.");

    // Keys given by the caller are used as they are.
    EXPECT_NE(MarketTest::Problem([&] {
                  Await(GoodsLoad::Load(ozon_, "ozon", IntegrationKeys({{"clientId", "1"}, {"apiKey", "x"}}),
                                        GoodsLoad::kLimit));
              }),
              "в магазине нет товаров.");
}

// The title goes before the message once: a message that names the service already is not
// told it again, and a cabinet's shop still shows.
TEST_F(GoodsLoadTest, TheReportNamesTheServiceOnce) {
    const struct {
        std::string title;
        std::string message;
        std::string report;
    } cases[] = {
        {"Ozon", "в магазине нет товаров.", "Ozon: в магазине нет товаров."},
        {"Я.Маркет", "Я.Маркет: ответ прерван. Повторите попытку позже",
         "Я.Маркет: ответ прерван. Повторите попытку позже"},
        {"Ozon", "Сервер Ozon временно не работает. Повторите через несколько минут.",
         "Сервер Ozon временно не работает. Повторите через несколько минут."},
        {"Wildberries", "Wildberries вернул неполный список товаров. Обновите список.",
         "Wildberries вернул неполный список товаров. Обновите список."},
        {"Ozon · Чайная", "Ozon: слишком много запросов. Повторите позже.",
         "Ozon · Чайная: слишком много запросов. Повторите позже."},
        {"Ozon · Чайная", "Сервер Ozon временно не работает. Повторите через несколько минут.",
         "Ozon · Чайная: Сервер Ozon временно не работает. Повторите через несколько минут."},
        {"Ozon · Чайная", "ключ не найден. Подключите магазин заново",
         "Ozon · Чайная: ключ не найден. Подключите магазин заново"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GoodsLoad::Report(c.title, c.message), c.report) << c.title << " " << c.message;
    }
}

TEST_F(GoodsLoadTest, ALoadPastItsLimitEndsWithTheTimeOut) {
    std::string catalogue = ReadText(test::MarketServer::Catalogue());
    const std::string shipped = R"("clientId": "123")";
    ASSERT_NE(catalogue.find(shipped), std::string::npos);
    catalogue.replace(catalogue.find(shipped), shipped.size(), R"("clientId": ")" + kCutOff + "\"");
    IntegrationSecrets::SaveNow("ozon", IntegrationKeys({{"clientId", kCutOff}, {"apiKey", "test-key"}}));
    Server().Control(R"({"catalogue":)" + catalogue +
                     R"(,"routes":[{"service":"ozon","path":"/v4/product/info/attributes","delay":30,"json":{}}]})");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Problem(300ms), "загрузка товаров прервана: превышено время ожидания. Повторите попытку позже");
    // The request was cut off, not waited out.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
}

}  // namespace
}  // namespace daduz
