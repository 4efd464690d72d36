/*
 * Connects a seller's token to its shops, orders ready for shipment and their labels. Requests for
 * JSON go through Call, while the label PDFs are fetched as raw bytes. Shops reads the shops the
 * token reaches, and Selected narrows them to the one stored under "campaign" or to the working
 * ones. CheckNow offers that choice, and ShipmentsNow uses it to ask for orders business by
 * business. Order writes ids as shop number, slash and order number, the form LabelsNow takes
 * apart again to build its addresses.
 */
#include "integrations/markets/YandexMarketConnector.h"

#include <set>
#include <utility>

#include "core/base/TextForms.h"
#include "integrations/base/IntegrationDaduzSpool.h"
#include "integrations/base/IntegrationHosts.h"
#include "integrations/base/IntegrationProblem.h"
#include "integrations/markets/MarketAddress.h"
#include "integrations/markets/MarketJson.h"
#include "integrations/markets/MarketTask.h"

namespace daduz {

namespace {

using J = MarketJson;

const std::string kTitle(YandexMarketConnector::kService);
constexpr int kShopPages = 50;
// With 50 orders to a page this allows 5,000 orders for one business; a list that goes on after
// that is refused as incomplete.
constexpr int kOrderPages = 100;
// Both the limit in the order request and the largest page accepted back.
constexpr size_t kOrderPage = 50;
constexpr const char* kIncompleteOrders = "Я.Маркет вернул неполный список заказов. Обновите список.";
constexpr const char* kIncompleteShops = "Я.Маркет вернул неполный список магазинов. Обновите список.";

// The path and query must come already escaped; the host is looked up for each request.
std::string Address(std::string_view pathAndQuery) {
    return MarketAddress::Of(IntegrationHosts::Current().YandexMarket, kTitle, pathAndQuery);
}

// An empty result means the last page to both callers. Shops passes the whole answer, while
// ShipmentsNow passes the node that Result found, since the paging stands beside the list.
std::string NextToken(const JsonValue& node) {
    return IntegrationHttp::Text(J::At(&node, {"paging", "nextPageToken"}));
}

// The working shops when there are any, else all.
std::vector<YandexMarketConnector::Shop> Offered(
    const std::vector<YandexMarketConnector::Shop>& shops) {
    // If one of three shops is working, that one alone comes back. If none is, all three do, so
    // the list is empty only when the input is.
    std::vector<YandexMarketConnector::Shop> working;
    for (const auto& shop : shops) {
        if (shop.Working) {
            working.push_back(shop);
        }
    }
    return working.empty() ? shops : working;
}

// Looks at whatever list it is given. CheckNow passes all shops, so a chosen shop that is not
// working still counts as reached.
bool Reaches(const std::vector<YandexMarketConnector::Shop>& shops, const std::string& campaign) {
    for (const auto& shop : shops) {
        if (shop.Campaign == campaign) {
            return true;
        }
    }
    return false;
}

}  // namespace

YandexMarketConnector::YandexMarketConnector(MarketClock& clock) : clock_(clock) {}

std::string YandexMarketConnector::Key() const {
    return "yandex-market";
}
std::string YandexMarketConnector::Title() const {
    return kTitle;
}
std::string YandexMarketConnector::Abilities() const {
    return "Товары, ярлыки заказов";
}

// Headers reads the token under this same field id.
std::vector<IntegrationField> YandexMarketConnector::Fields() const {
    return {{"apiKey", "Токен", true, "", nullptr}};
}

// LabelsNow sends the chosen id unchanged as the label format, so these texts must be names the
// service knows.
std::vector<IntegrationDaduzSize> YandexMarketConnector::DaduzSizes() const {
    return {{"A9_HORIZONTALLY", "58 × 40 мм"}, {"A9", "40 × 58 мм"}, {"A7", "75 × 120 мм"}};
}

std::string YandexMarketConnector::KeyHelp() const {
    return "Я.Маркет → значок аккаунта → Настройки → «API и модули» → «Создать новый токен», "
           "доступы только "
           "на просмотр.";
}

std::string YandexMarketConnector::KeyDetails() const {
    return "Разрешите «Просмотр товаров и карточек» для получения товаров, штрихкодов и "
           "характеристик и "
           "«Просмотр информации о заказах» для получения заказов и ярлыков отправлений. Токен "
           "бессрочный.";
}

// Keys and stop token are moved into the task, because the blocking form takes the keys by
// reference and runs on another thread.
Task<IntegrationAccount> YandexMarketConnector::Check(IntegrationKeys keys,
                                                      std::stop_token cancel) {
    return OnPool(this, &YandexMarketConnector::CheckNow, std::move(keys), std::move(cancel));
}

Task<std::vector<IntegrationProduct>> YandexMarketConnector::Products(IntegrationKeys keys,
                                                                      std::stop_token cancel) {
    return OnPool(this, &YandexMarketConnector::ProductsNow, std::move(keys), std::move(cancel));
}

Task<std::vector<IntegrationShipment>> YandexMarketConnector::Shipments(IntegrationKeys keys,
                                                                        std::stop_token cancel) {
    return OnPool(this, &YandexMarketConnector::ShipmentsNow, std::move(keys), std::move(cancel));
}

Task<IntegrationDaduzFile> YandexMarketConnector::Labels(IntegrationKeys keys,
                                                         std::vector<std::string> ids,
                                                         std::string size, std::stop_token cancel) {
    return OnPool(this, &YandexMarketConnector::LabelsNow, std::move(keys), std::move(ids),
                  std::move(size), std::move(cancel));
}

// The action holds its own copy of the token and does not depend on the keys staying alive.
IntegrationHeaderAction YandexMarketConnector::Headers(const IntegrationKeys& keys) {
    return [token = keys["apiKey"]](IntegrationHeaders& headers) { headers.Add("Api-Key", token); };
}

// The common way for JSON requests: it adds host, title and token header. A GET passes no body,
// which differs from the empty object CheckNow posts.
JsonValue YandexMarketConnector::Call(const IntegrationKeys& keys, const std::string& method,
                                      const std::string& pathAndQuery,
                                      const std::optional<JsonValue>& body,
                                      std::stop_token cancel) {
    return IntegrationHttp::JsonWithin(method, Address(pathAndQuery), kTitle, Headers(keys), body,
                                       std::move(cancel));
}

// Some answers wrap their content in "result" and others do not; this lets callers read both
// alike. The reference points into the answer, so the answer must be a named value that outlives
// it, not a temporary.
const JsonValue& YandexMarketConnector::Result(const JsonValue& answer) {
    const JsonValue* result = J::Member(&answer, "result");
    return result ? *result : answer;
}

// Follows the page tokens from the plain address on and keeps the shops in the order received.
std::vector<YandexMarketConnector::Shop> YandexMarketConnector::Shops(const IntegrationKeys& keys,
                                                                      std::stop_token cancel) {
    std::vector<Shop> shops;
    std::string path = "/v2/campaigns";
    // Holds the addresses already planned, the first included, so that a repeated page token is
    // noticed.
    std::set<std::string> seen{path};
    for (int page = 0; page < kShopPages; ++page) {
        const JsonValue answer = Call(keys, "GET", path, std::nullopt, cancel);
        for (const JsonValue& campaign : J::Array(&answer, "campaigns")) {
            const JsonValue* business = J::Member(&campaign, "business");
            const std::string availability = J::Text(&campaign, "apiAvailability");
            // A shop whose availability is not stated counts as working; any stated value other
            // than "AVAILABLE" does not.
            Shop shop{J::Text(&campaign, "id"), J::Text(business, "id"), Display(campaign),
                      J::Text(business, "name"),
                      availability.empty() || availability == "AVAILABLE"};
            // Both ids are needed later: the business id addresses the order list, and the shop id
            // filters it.
            if (!shop.Campaign.empty() && !shop.Business.empty()) {
                shops.push_back(std::move(shop));
            }
        }
        const std::string token = NextToken(answer);
        if (token.empty()) {
            break;
        }
        // A page that points back at one read before would be read again to the page limit.
        const std::string next = "/v2/campaigns?pageToken=" + J::EscapeData(token);
        if (!seen.insert(next).second) {
            throw IntegrationProblem(kIncompleteShops);
        }
        path = next;
    }
    return shops;
}

// Takes the domain, or the business name when there is none, and puts the placement before it:
// "FBS" and "Чай" give "FBS · Чай". With no name the result is empty, even if a placement is
// given.
std::string YandexMarketConnector::Display(const JsonValue& campaign) {
    std::string name = J::Text(&campaign, "domain");
    if (name.empty()) {
        name = IntegrationHttp::Text(J::At(&campaign, {"business", "name"}));
    }
    const std::string placement = J::Text(&campaign, "placementType");
    return !placement.empty() && !name.empty() ? placement + " · " + name : name;
}

// A stored choice is looked for among all shops, so it holds even for one that is not working.
// Without a choice the working shops are used, or all of them when none works.
std::vector<YandexMarketConnector::Shop> YandexMarketConnector::Selected(
    const std::vector<Shop>& shops, const IntegrationKeys& keys) {
    const std::string chosen = keys["campaign"];
    if (chosen.empty()) {
        return Offered(shops);
    }
    std::vector<Shop> selected;
    for (const Shop& shop : shops) {
        if (shop.Campaign == chosen) {
            selected.push_back(shop);
        }
    }
    // Stops here instead of falling back to other shops, whose orders would then appear in place
    // of the chosen shop's.
    if (selected.empty()) {
        throw IntegrationProblem(NotFound(keys.KnownShop()));
    }
    return selected;
}

// Uses the remembered name if there is one, because a shop that was not found has no name in the
// current list.
std::string YandexMarketConnector::NotFound(std::string_view shopName) {
    return (shopName.empty() ? std::string("Выбранный магазин")
                             : "Магазин «" + std::string(shopName) + "»") +
           " не найден в кабинете Я.Маркета. Нажмите «Настроить» и выберите магазин.";
}

// Only an exact match is translated. An unknown scope such as "NEW_SCOPE" is shown as "new_scope",
// so it stays visible to the user.
std::string YandexMarketConnector::Scope(std::string_view scope) {
    static const std::pair<std::string_view, std::string_view> kNames[] = {
        {"ALL_METHODS", "полное управление кабинетом"},
        {"ALL_METHODS_READ_ONLY", "просмотр всех данных"},
        {"INVENTORY_AND_ORDER_PROCESSING", "обработка заказов"},
        {"INVENTORY_AND_ORDER_PROCESSING_READ_ONLY", "просмотр заказов"},
        {"OFFERS_AND_CARDS_MANAGEMENT", "управление товарами"},
        {"OFFERS_AND_CARDS_MANAGEMENT_READ_ONLY", "просмотр товаров"},
    };
    for (const auto& [key, name] : kNames) {
        if (key == scope) {
            return std::string(name);
        }
    }
    return TextForms::LowerInvariant(scope);
}

// Asks the token for its scopes first, then for its shops. A token that reaches no shop fails the
// check, and so does a stored shop that is no longer among them.
IntegrationAccount YandexMarketConnector::CheckNow(const IntegrationKeys& keys,
                                                   std::stop_token cancel) {
    RequireKeys(keys);
    const JsonValue token = Call(keys, "POST", "/v2/auth/token", JsonValue::MakeObject(), cancel);
    std::vector<std::string> scopes;
    // The answer is held in a local because the scopes are read through references into it.
    for (const JsonValue& scope : J::Array(J::Member(&Result(token), "apiKey"), "authScopes")) {
        if (std::string text = IntegrationHttp::Text(&scope); !text.empty()) {
            scopes.push_back(Scope(text));
        }
    }
    const std::vector<Shop> shops = Shops(keys, cancel);
    if (shops.empty()) {
        throw IntegrationProblem(
            "Яндекс Маркет не нашёл магазинов, доступных с этим токеном. Проверьте токен и доступ "
            "к магазину в "
            "кабинете продавца.");
    }
    // Without a stored choice there is nothing to verify, as on a first check.
    if (const std::string chosen = keys["campaign"]; !chosen.empty() && !Reaches(shops, chosen)) {
        throw IntegrationProblem(NotFound(keys.KnownShop()));
    }
    std::string line =
        scopes.empty() ? "Доступы не названы." : "Доступы токена: " + J::Join(scopes, ", ") + ".";
    std::vector<IntegrationOption> options;
    // The shop id is the value of the option and the name its text. Only shops fit to be chosen
    // are offered, although the test above accepts any that is reached.
    for (const Shop& shop : Offered(shops)) {
        options.emplace_back(shop.Campaign, shop.Name);
    }
    // The first shop exists, since an empty list has thrown above. Its business name comes first,
    // then its own name, then a fixed text.
    std::string name = !shops[0].BusinessName.empty() ? shops[0].BusinessName
                       : !shops[0].Name.empty()       ? shops[0].Name
                                                      : "Магазин Я.Маркета";
    // The choice carries the key "campaign", the same one that Selected reads from the keys later.
    return IntegrationAccount{
        std::move(name),
        std::make_shared<const std::vector<std::string>>(std::vector<std::string>{std::move(line)}),
        std::nullopt,
        false,
        "",
        IntegrationChoice{"campaign", "Магазин", MakeIntegrationOptions(std::move(options))}};
}

// Orders are asked for per business, so the selected shops are first grouped by business and each
// group is then read page by page. One incomplete group fails the whole call.
std::vector<IntegrationShipment> YandexMarketConnector::ShipmentsNow(const IntegrationKeys& keys,
                                                                     std::stop_token cancel) {
    RequireKeys(keys);
    const std::vector<Shop> selected = Selected(Shops(keys, cancel), keys);
    // A vector of pairs keeps the businesses in the order first met. Shops 11 and 13 of business A
    // and shop 12 of business B give A with 11 and 13, then B with 12.
    std::vector<std::pair<std::string, std::vector<int64_t>>> groups;
    for (const Shop& shop : selected) {
        auto group = groups.begin();
        while (group != groups.end() && group->first != shop.Business) {
            ++group;
        }
        if (group == groups.end()) {
            // The iterator has to be taken from insert, as growing the vector can invalidate the
            // old one.
            group = groups.insert(groups.end(), {shop.Business, {}});
        }
        // The ids were read as text but go into the request body as integers.
        group->second.push_back(J::ServiceNumber(shop.Campaign, kTitle));
    }
    std::vector<IntegrationShipment> shipments;
    for (const auto& [business, campaigns] : groups) {
        // Built once per business: the pages differ only in the token within the address.
        const JsonValue body = J::Object({{"campaignIds", J::Integers(campaigns)},
                                          {"statuses", J::Texts({"PROCESSING"})},
                                          {"substatuses", J::Texts({"READY_TO_SHIP"})}});
        std::string token;
        // Begins anew for each business, because page tokens belong to one list. It already holds
        // the empty token of the first page.
        std::set<std::string> seen{token};
        bool complete = false;
        for (int page = 0; page < kOrderPages && !complete; ++page) {
            const std::string path = "/v1/businesses/" + J::EscapeData(business) +
                                     "/orders?limit=" + std::to_string(kOrderPage) +
                                     (token.empty() ? "" : "&pageToken=" + J::EscapeData(token));
            const JsonValue answer = Call(keys, "POST", path, body, cancel);
            const JsonValue& result = Result(answer);
            const JsonValue::Array& orders = J::Array(&result, "orders");
            // More than the page asked for is no answer to it, and page after page of such
            // would fill the memory.
            if (orders.size() > kOrderPage)
                throw IntegrationProblem(kIncompleteOrders);
            for (const JsonValue& order : orders) {
                shipments.push_back(Order(order));
            }
            // Copied out as a text of its own, since the answer that the result points into ends
            // with this round.
            token = NextToken(result);
            if (token.empty()) {
                complete = true;
            } else if (!seen.insert(token).second) {
                throw IntegrationProblem(kIncompleteOrders);
            }
        }
        // Reached when the page limit ran out while the service still named a next page.
        if (!complete) {
            throw IntegrationProblem(kIncompleteOrders);
        }
    }
    return shipments;
}

// Turns one order of the list into a row. The title names all items, while the article text names
// each offer once.
IntegrationShipment YandexMarketConnector::Order(const JsonValue& raw) {
    const JsonValue* orderId = J::Member(&raw, "orderId");
    // The second name is tried only when "orderId" is absent, not when it is present but empty.
    const std::string number = orderId ? IntegrationHttp::Text(orderId) : J::Text(&raw, "id");
    std::string title;
    std::vector<std::string> articles;
    const JsonValue::Array& items = J::Array(&raw, "items");
    for (size_t i = 0; i < items.size(); ++i) {
        const JsonValue* name = J::Member(&items[i], "offerName");
        // Two items read as "Чай × 2; Кофе × 1".
        title += (i ? "; " : "") +
                 (name ? IntegrationHttp::Text(name) : J::Text(&items[i], "name")) + " × " +
                 J::Text(&items[i], "count");
        std::string article = J::Text(&items[i], "offerId");
        // An empty article starts out as seen and so is never added. Otherwise the earlier ones
        // are searched, which keeps their order: a, b, a gives "a; b".
        bool seen = article.empty();
        for (const std::string& earlier : articles) {
            seen = seen || earlier == article;
        }
        if (!seen) {
            articles.push_back(std::move(article));
        }
    }
    // Only the first shipment supplies the date; an order without shipments passes an empty text.
    const JsonValue::Array& deliveries = J::Array(J::Member(&raw, "delivery"), "shipments");
    // The id joins shop and order number, as in "12/345", because the label address needs both and
    // LabelsNow receives nothing but the ids.
    return IntegrationShipment{
        J::Text(&raw, "campaignId") + "/" + number, std::move(title),
        J::IsTrue(J::Member(&raw, "fake")) ? "Готов к отгрузке (тестовый)" : "Готов к отгрузке",
        IntegrationShipment::Date(
            deliveries.empty() ? "" : J::Text(&deliveries.front(), "shipmentDate")),
        J::Join(articles, "; ")};
}

// Builds all addresses first and fetches afterwards, so a malformed id fails the call before any
// label is requested.
IntegrationDaduzFile YandexMarketConnector::LabelsNow(const IntegrationKeys& keys,
                                                      const std::vector<std::string>& ids,
                                                      const std::string& size,
                                                      std::stop_token cancel) {
    RequireKeys(keys);
    std::vector<std::string> paths;
    for (const std::string& id : ids) {
        const std::vector<std::string> parts = J::Split(id, '/');
        // "12/345" passes, while "345", "12/" with nothing after the slash or "12/3/4" with three
        // parts must not get through. Being digits only, the parts can stand in the address
        // without escaping.
        if (parts.size() != 2 || !J::Digits(parts[0]) || !J::Digits(parts[1])) {
            throw IntegrationProblem("Неверный номер заказа Я.Маркета.");
        }
        paths.push_back("/v2/campaigns/" + parts[0] + "/orders/" + parts[1] +
                        "/delivery/labels?format=" + J::EscapeData(size));
    }
    IntegrationDaduzSpool spool;
    // One request per order, one after another, so the parts are added in the order of the ids.
    for (const std::string& path : paths) {
        // The answer is the PDF itself, so it is taken as bytes and not through Call, which parses
        // JSON.
        spool.Add(IntegrationHttp::SendWithin("GET", IntegrationHttp::Address(Address(path)),
                                              kTitle, Headers(keys), std::nullopt, cancel));
    }
    return spool.HandOver("pdf");
}

}  // namespace daduz
