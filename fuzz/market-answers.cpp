// Hostile JSON as a marketplace's answer, read by the connectors' own readers: a
// Wildberries card, a Yandex Market order, campaign and offer, the first line as a token.
// None may fail on any member's kind, and every text they make stays well-formed UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/base/Utf8.h"
#include "core/json/JsonReader.h"
#include "integrations/markets/MarketJson.h"
#include "integrations/markets/OzonConnector.h"
#include "integrations/markets/WildberriesConnector.h"
#include "integrations/markets/YandexMarketConnector.h"

using namespace daduz;

namespace {

void Check(const std::string& text) {
    if (!Utf8::IsValid(text)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const size_t end = std::min(bytes.find('\n'), bytes.size());
    (void)WildberriesConnector::Facts(bytes.substr(0, end));
    JsonValue answer;
    try {
        answer = JsonReader::Parse(bytes.substr(std::min(end + 1, bytes.size())));
    } catch (const std::exception&) {
        return 0;
    }
    std::vector<IntegrationProduct> products;
    WildberriesConnector::AddCard(products, answer);
    for (const IntegrationProduct& product : products) {
        Check(product.Article + product.Title + product.Size + product.Color + product.Barcode);
    }
    const IntegrationShipment order = YandexMarketConnector::Order(answer);
    Check(order.Id + order.Title + order.State + order.Articles);
    Check(YandexMarketConnector::Display(answer));
    for (const auto& [name, value] : YandexMarketConnector::Offer(&answer)) {
        Check(name + value);
    }
    Check(OzonConnector::TypeKey(answer));
    Check(MarketJson::Cut(MarketJson::Text(&answer, "value"), 10));
    return 0;
}
