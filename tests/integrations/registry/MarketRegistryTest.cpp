#include <gtest/gtest.h>

#include "integrations/base/CabinetConnector.h"
#include "integrations/markets/MarketsTestSupport.h"
#include "integrations/registry/Integrations.h"

namespace daduz {
namespace {

using testing::MarketTest;

class MarketRegistryTest : public MarketTest {};

TEST_F(MarketRegistryTest, TheServicesInTheirOrderWithTheirCabinets) {
    std::vector<std::string> keys;
    std::vector<std::string> titles;
    for (const auto& connector : Integrations::All()) {
        keys.push_back(connector->Key());
        titles.push_back(connector->Title());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"ozon", "wildberries", "yandex-market", "honest-sign"}));
    EXPECT_EQ(titles, (std::vector<std::string>{"Ozon", "Wildberries", "Я.Маркет", "Честный знак"}));

    IntegrationStatus lavka;
    lavka.Shop = "Лавка";
    IntegrationStatus second;
    second.Shop = "Второй";
    // The part after the tilde need not be digits: wildberries~x is listed too, and its empty
    // status leaves it the bare service title.
    const std::map<std::string, IntegrationStatus> statuses = {
        {"ozon", {}}, {"ozon~5", lavka}, {"yandex-market~17", second}, {"wildberries~x", {}}};
    std::vector<std::string> connections;
    for (const auto& connector : Integrations::Connections(statuses)) {
        connections.push_back(connector->Key() + " " + connector->Title());
    }
    EXPECT_EQ(connections, (std::vector<std::string>{
                               "ozon Ozon", "ozon~5 Ozon · Лавка", "wildberries Wildberries",
                               "wildberries~x Wildberries", "yandex-market Я.Маркет",
                               "yandex-market~17 Я.Маркет · Второй", "honest-sign Честный знак"}));
}

TEST_F(MarketRegistryTest, ProductsThroughACabinetCarryItsTitle) {
    IntegrationStatus status;
    status.Shop = "Лавка";
    // Written before Find, so that the cabinet has a shop to put in its title.
    IntegrationStatusStore::Default().Write("ozon~5", status);
    const auto cabinet = Integrations::Find("ozon~5");
    // Shows that Find gave the cabinet wrapper and not the service connector itself.
    ASSERT_TRUE(dynamic_cast<CabinetConnector*>(cabinet.get()));
    const std::vector<IntegrationProduct> products = Await(
        cabinet->Products(IntegrationKeys({{"clientId", "123"}, {"apiKey", "test-key"}}), {}));
    // Fatal, because products[3] is read below.
    ASSERT_EQ(products.size(), 5u);
    for (const IntegrationProduct& product : products) {
        EXPECT_EQ(product.Service, "Ozon · Лавка");
    }
    EXPECT_EQ(Properties(products[3]), "Тип=Кружка;Цвет=белый;") << "the service's own products";
    // Read from the service connector behind the cabinet, which holds no remark after this load.
    EXPECT_EQ(Integrations::Base(cabinet)->LastNote(), "");
}

}  // namespace
}  // namespace daduz
