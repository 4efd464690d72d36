#include "integrations/base/IntegrationHosts.h"

#include <gtest/gtest.h>

#include "core/base/Errors.h"
#include "core/base/FileBytes.h"
#include "core/base/ProgramFolder.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "integrations/base/IntegrationsTestSupport.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;

const fs::path kShipped = fs::path(DADUZ_TEST_DATA) / ".." / ".." / "resources" / IntegrationHosts::kFile;

TEST(IntegrationHostsTest, TheShippedHostsAreTheServicesPublishedOnes) {
    const IntegrationHosts hosts = IntegrationHosts::Read(kShipped);
    EXPECT_EQ(hosts.Ozon, "https://api-seller.ozon.ru");
    EXPECT_EQ(hosts.WildberriesContent, "https://content-api.wildberries.ru");
    EXPECT_EQ(hosts.WildberriesMarketplaceSandbox, "https://marketplace-api-sandbox.wildberries.ru");
    EXPECT_EQ(hosts.WildberriesCommon, "https://common-api.wildberries.ru");
    EXPECT_EQ(hosts.YandexMarket, "https://api.partner.market.yandex.ru");
    EXPECT_EQ(hosts.TrueApiTest, "https://markirovka.sandbox.crptech.ru");
    EXPECT_EQ(hosts.OrderStation, "https://suzgrid.crpt.ru");
    EXPECT_EQ(hosts.Trust, "") << "the system's store alone";
    EXPECT_EQ(IntegrationHosts::Current(), hosts) << "the program's resources hold the same file";
}

TEST(IntegrationHostsTest, RefusalsNameWhatIsWrong) {
    const std::string shipped = FileBytes::ReadAll(kShipped, IntegrationHosts::kMaxBytes);
    const auto with = [&](const std::string& key, const JsonValue& value) {
        JsonValue root = JsonReader::Parse(shipped);
        root.Set(key, value);
        return JsonWriter::Compact(root);
    };
    const auto without = [&](const std::string& key) {
        JsonValue root = JsonReader::Parse(shipped);
        root.Remove(key);
        return JsonWriter::Compact(root);
    };
    const std::string head = "Адреса сервисов (integration-hosts.json): ";
    const std::pair<std::string, std::string> cases[] = {
        {with("ozon", JsonValue::String("http://api-seller.ozon.ru")),
         head + "адрес «ozon» должен быть https, без имени и пароля."},
        {with("yandexMarket", JsonValue::String("https://user:pass@api.partner.market.yandex.ru")),
         head + "адрес «yandexMarket» должен быть https, без имени и пароля."},
        {with("trueApi", JsonValue::String("https://markirovka.crpt.ru/?x=1")),
         head + "адрес «trueApi» должен быть https, без имени и пароля."},
        {with("extra", JsonValue::String("")), head + "неизвестное поле «extra»."},
        {with("ozon", JsonValue::Integer(1)), head + "поле «ozon» должно быть строкой."},
        {without("orderStationTest"), head + "нет поля «orderStationTest»."},
        {with("trust", JsonValue::String("../ca.pem")), head + "файл доверия должен лежать в папке base."},
        {with("trust", JsonValue::String("absent.pem")), head + "нет файла доверия absent.pem."},
        {"[]", "Адреса сервисов: нужен объект JSON."},
        {"{", head + "файл не читается как JSON."},
    };
    for (const auto& [bytes, message] : cases) {
        try {
            IntegrationHosts::Parse(bytes, fs::path(DADUZ_TEST_DATA) / ".." / "integrations" / "base");
            ADD_FAILURE() << "accepted: " << message;
        } catch (const InvalidDataError& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
    const IntegrationHosts blank = IntegrationHosts::Parse(with("ozon", JsonValue::String("")), fs::path("/"));
    EXPECT_EQ(blank.Ozon, "") << "an empty base leaves that service unreached";
}

}  // namespace
}  // namespace daduz
