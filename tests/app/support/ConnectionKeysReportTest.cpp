// A failed request made with a connection's keys leaves no key text in the data root, the
// fault log or a support report made afterwards.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/net/MakerServer.h"
#include "app/support/SupportReport.h"
#include "codes/CodeVault.h"
#include "core/storage/FaultLog.h"
#include "integrations/base/IntegrationHttp.h"
#include "integrations/base/IntegrationProblem.h"
#include "integrations/base/IntegrationSecrets.h"
#include "app/support/SupportTestSupport.h"

namespace daduz {
namespace {

constexpr const char* kSecret = "SECRET-1234-ABCD";

class ConnectionKeysReportTest : public test::SupportFixture {
  protected:
    void SetUp() override {
        SupportFixture::SetUp();
        CodeVault::ResetForTesting();
    }
    void TearDown() override {
        IntegrationHttp::UseNetwork({});
        CodeVault::ResetForTesting();
        SupportFixture::TearDown();
    }
};

TEST_F(ConnectionKeysReportTest, NoKeyTextAfterAFailedRequest) {
    test::MakerServer server(test::MakerServer::Kind::Tls, R"({"routes":[
        {"path":"/v1/roles","status":401,"json":{"message":"Api-Key SECRET-1234-ABCD is not valid"}}]})");
    IntegrationNetwork network;
    network.caFile = server.CaPem();
    IntegrationHttp::UseNetwork(network);

    IntegrationSecrets::SaveNow("ozon", IntegrationKeys({{"clientId", "1"}, {"apiKey", kSecret}}));
    const IntegrationKeys keys = *IntegrationSecrets::LoadNow("ozon");
    const IntegrationHeaderAction headers = [&keys](IntegrationHeaders& h) {
        h.Add("Client-Id", keys["clientId"]);
        h.Add("Api-Key", keys["apiKey"]);
    };
    for (const std::string& address : {server.Url("/v1/roles"), std::string("https://127.0.0.1:1/v1/roles")}) {
        try {
            IntegrationHttp::JsonWithin("POST", address, "Ozon", headers, std::nullopt, {});
            ADD_FAILURE() << "the request was accepted";
        } catch (const IntegrationProblem&) {
            FaultLog::Remember(std::current_exception());
        }
    }
    std::ifstream file(Paths::At(FaultLog::kFile), std::ios::binary);
    const std::string log((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("Ozon: ключ не подходит или устарел. Проверьте его в кабинете продавца. Ответ "
                       "сервиса: «Api-Key … is not valid»."),
              std::string::npos)
        << log;
    const std::string report = SupportReport::Build({}, {}, {}, FaultLog::Last());
    EXPECT_EQ(report.find(kSecret), std::string::npos);
    EXPECT_EQ(log.find(kSecret), std::string::npos);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Paths::Root())) {
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_EQ(bytes.find(kSecret), std::string::npos) << entry.path();
        }
    }
}

}  // namespace
}  // namespace daduz
