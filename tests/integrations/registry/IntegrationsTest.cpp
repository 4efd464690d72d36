#include "integrations/registry/Integrations.h"

#include <gtest/gtest.h>

#include <chrono>

#include "integrations/base/CabinetConnector.h"
#include "integrations/base/IntegrationsTestSupport.h"

namespace daduz {
namespace {

using testing::CheckOnlyConnector;
using testing::StandInConnector;

class IntegrationsTest : public testing::IntegrationsHome {
  protected:
    void SetUp() override {
        IntegrationsHome::SetUp();
        Integrations::ReplaceForTesting({std::make_shared<StandInConnector>("ozon", "Ozon"),
                                         std::make_shared<StandInConnector>("wildberries", "Wildberries"),
                                         std::make_shared<StandInConnector>("yandex-market", "Я.Маркет"),
                                         std::make_shared<CheckOnlyConnector>("honest-sign", "Честный знак")});
    }
    void TearDown() override {
        Integrations::ReplaceForTesting({});
        IntegrationsHome::TearDown();
    }
    static IntegrationStatus Shop(std::string shop) {
        IntegrationStatus status;
        status.Shop = std::move(shop);
        return status;
    }
};

TEST_F(IntegrationsTest, TheTableListsTheStatusStoresServicesInOrder) {
    // Copied into strings so that it compares directly with both TableKeys and the keys gathered
    // below. Vector equality checks the order too, so a reordered table fails as surely as a
    // missing service.
    std::vector<std::string> services(IntegrationStatusStore::kServices.begin(),
                                      IntegrationStatusStore::kServices.end());
    EXPECT_EQ(Integrations::TableKeys(), services);
    std::vector<std::string> keys;
    for (const auto& connector : Integrations::All()) {
        keys.push_back(connector->Key());
    }
    EXPECT_EQ(keys, services);
}

TEST_F(IntegrationsTest, FindGivesTheServiceOrACabinetTitledByItsStatus) {
    const auto ozon = Integrations::Find("ozon");
    EXPECT_EQ(ozon, Integrations::All()[0]) << "the registered connector itself";
    EXPECT_EQ(Integrations::Base(ozon), ozon);

    // No status has been written for ozon~5 yet, so the cabinet falls back to the bare service
    // title.
    const auto fresh = Integrations::Find("ozon~5");
    EXPECT_EQ(fresh->Key(), "ozon~5");
    EXPECT_EQ(fresh->Title(), "Ozon");
    EXPECT_EQ(Integrations::Base(fresh), ozon);

    IntegrationStatusStore::Default().Write("ozon~5", Shop("Лавка"));
    EXPECT_EQ(Integrations::Find("ozon~5")->Title(), "Ozon · Лавка");
    EXPECT_NE(Integrations::Find("ozon~5"), Integrations::Find("ozon~5")) << "made anew each time";
    EXPECT_EQ(Integrations::Find("ozon~zz")->Key(), "ozon~zz") << "the digits are not checked here";

    EXPECT_THROW(Integrations::Find("amazon"), std::logic_error);
    // The part before the tilde is empty here and matches no service, so it fails just as an
    // unknown key does.
    EXPECT_THROW(Integrations::Find("~5"), std::logic_error);
    EXPECT_EQ(Integrations::Base(nullptr), nullptr);

    // Products through a cabinet carry its title; a remark stays with each connector.
    auto* service = static_cast<StandInConnector*>(ozon.get());
    service->products = {IntegrationProduct{"Ozon", "A-1", "Чай", "", "", "1", nullptr}};
    WorkQueue queue;
    const auto products = RunToEnd(queue, Integrations::Find("ozon~5")->Products(
                                              IntegrationKeys({{"clientId", "1"}, {"apiKey", "k"}}), {}));
    ASSERT_EQ(products.size(), 1u);
    EXPECT_EQ(products[0].Service, "Ozon · Лавка");
}

TEST_F(IntegrationsTest, ConnectionsListEachServiceThenItsCabinetsInTheOrderMade) {
    // A std::map sorts ozon~1000 before ozon~999 as text, so the expected 999, then 1000, proves
    // that map order is not simply passed through. ozonx~1 shares a prefix with ozon but belongs
    // to no service and is left out. The shop stored under plain ozon does not alter the service's
    // own title, and an empty shop adds nothing to a cabinet's.
    const std::map<std::string, IntegrationStatus> statuses = {
        {"ozon", Shop("Главный")},  {"ozon~1000", Shop("Б")}, {"ozon~999", Shop("А")},
        {"wildberries~5", Shop("")}, {"ozonx~1", Shop("чужой")},
    };
    std::vector<std::string> listed;
    for (const auto& connector : Integrations::Connections(statuses)) {
        listed.push_back(connector->Key() + " " + connector->Title());
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"ozon Ozon", "ozon~999 Ozon · А", "ozon~1000 Ozon · Б",
                                                "wildberries Wildberries", "wildberries~5 Wildberries",
                                                "yandex-market Я.Маркет", "honest-sign Честный знак"}));
}

TEST_F(IntegrationsTest, NewCabinetKeysCountMillisecondsSince1970) {
    // The clock is read on both sides of the call, so the stamp is bracketed without having to
    // choose a tolerance.
    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string key = Integrations::NewCabinetKey("ozon");
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count();
    // The prefix is five characters long, so substr(5) leaves the digits. The check is fatal so
    // that stoll is not given text from a key of another shape.
    ASSERT_EQ(key.substr(0, 5), "ozon~");
    const long long stamp = std::stoll(key.substr(5));
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
    EXPECT_TRUE(IntegrationStatusStore::Known(key));
}

}  // namespace
}  // namespace daduz
