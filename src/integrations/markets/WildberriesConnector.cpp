/*
 * Turns one seller token into a shop description, product rows, assembly orders and a file of
 * stickers. The task methods pass the matching blocking form to the pool. Each blocking form calls
 * RequireKeys first, then gets its hosts through Host, which reads the token itself to choose
 * between sandbox and working addresses, and sends through Get or Post. The two list readers
 * follow the service's page markers and throw rather than hand back part of a list. Order ids
 * leave ShipmentsNow as text, and LabelsNow parses them back into integers.
 */
#include "integrations/markets/WildberriesConnector.h"

#include <limits>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

#include "core/base/Base64.h"
#include "core/base/TextForms.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "integrations/base/IntegrationDaduzSpool.h"
#include "integrations/base/IntegrationHosts.h"
#include "integrations/base/IntegrationProblem.h"
#include "integrations/markets/MarketAddress.h"
#include "integrations/markets/MarketJson.h"
#include "integrations/markets/MarketTask.h"

namespace daduz {

namespace {

using J = MarketJson;

const std::string kTitle(WildberriesConnector::kService);
// Orders asked about in one status request: 2,500 orders take three requests, of 1000, 1000 and
// 500 ids.
constexpr size_t kStatusChunk = 1000;
// Orders named in one sticker request, so 250 chosen orders are fetched as 100, 100 and 50.
constexpr size_t kStickerChunk = 100;
// Sent as the page limit, used as the most cards an answer may hold, and compared with the
// answer's total to find the last page. The three uses must agree, or the list ends too early or
// is refused.
constexpr int kCardPage = 100;
// Both the limit in the order request and the largest page accepted back.
constexpr size_t kOrderPage = 1000;

// The name "token" has to match the field id that Fields declares.
std::string Token(const IntegrationKeys& keys) {
    return keys["token"];
}

// Element texts joined as they come, empty ones kept.
std::string JoinItems(const JsonValue::Array& items) {
    // The index decides on the separator, not the text, so the items "a", "" and "b" give "a, ,
    // b".
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        out += (i ? ", " : "") + IntegrationHttp::Text(&items[i]);
    }
    return out;
}

// A request without a body. The headers are built from the keys for each request, so the connector
// itself keeps no token.
JsonValue Get(const std::string& address, const IntegrationKeys& keys, std::stop_token cancel) {
    return IntegrationHttp::JsonWithin("GET", address, kTitle, WildberriesConnector::Headers(keys),
                                       std::nullopt, std::move(cancel));
}

JsonValue Post(const std::string& address, const IntegrationKeys& keys, const JsonValue& body,
               std::stop_token cancel) {
    return IntegrationHttp::JsonWithin("POST", address, kTitle, WildberriesConnector::Headers(keys),
                                       body, std::move(cancel));
}

// Marked as not returning because callers rely on it: ShipmentsNow dereferences values right after
// the check that calls this.
[[noreturn]] void Incomplete() {
    throw IntegrationProblem(std::string(WildberriesConnector::kIncomplete));
}

// ProductsNow ends with this call in place of a return, which the noreturn mark makes valid.
[[noreturn]] void IncompleteProducts() {
    throw IntegrationProblem(std::string(WildberriesConnector::kIncompleteProducts));
}

}  // namespace

// Only a reference is kept, so a clock passed in must outlive the connector.
WildberriesConnector::WildberriesConnector(MarketClock& clock) : clock_(clock) {}

std::string WildberriesConnector::Key() const {
    return "wildberries";
}
std::string WildberriesConnector::Title() const {
    return kTitle;
}
std::string WildberriesConnector::Abilities() const {
    return "Товары, стикеры заданий";
}

std::vector<IntegrationField> WildberriesConnector::Fields() const {
    return {{"token", "Токен", true, "", nullptr}};
}

// LabelsNow compares the chosen id with "40x30" and treats every other text as 58x40. A size added
// here needs its own case there.
std::vector<IntegrationDaduzSize> WildberriesConnector::DaduzSizes() const {
    return {{"58x40", "58 × 40 мм"}, {"40x30", "40 × 30 мм"}};
}

std::string WildberriesConnector::KeyHelp() const {
    return "в Wildberries откройте «Интеграции по API» → «Создать токен». Выберите тип «Базовый» и "
           "уровень "
           "«Только чтение».";
}

std::string WildberriesConnector::KeyDetails() const {
    return "Для магазина выберите токен «Базовый». Категория «Контент» открывает доступ к товарам "
           "и "
           "характеристикам, «Маркетплейс» — к сборочным заданиям и их этикеткам. Выберите уровень "
           "«Только "
           "чтение».";
}

// Keys and stop token are taken by value and moved into the task, because CheckNow takes the keys
// by reference and does its work on another thread.
Task<IntegrationAccount> WildberriesConnector::Check(IntegrationKeys keys, std::stop_token cancel) {
    return OnPool(this, &WildberriesConnector::CheckNow, std::move(keys), std::move(cancel));
}

Task<std::vector<IntegrationProduct>> WildberriesConnector::Products(IntegrationKeys keys,
                                                                     std::stop_token cancel) {
    return OnPool(this, &WildberriesConnector::ProductsNow, std::move(keys), std::move(cancel));
}

Task<std::vector<IntegrationShipment>> WildberriesConnector::Shipments(IntegrationKeys keys,
                                                                       std::stop_token cancel) {
    return OnPool(this, &WildberriesConnector::ShipmentsNow, std::move(keys), std::move(cancel));
}

Task<IntegrationDaduzFile> WildberriesConnector::Labels(IntegrationKeys keys,
                                                        std::vector<std::string> ids,
                                                        std::string size, std::stop_token cancel) {
    return OnPool(this, &WildberriesConnector::LabelsNow, std::move(keys), std::move(ids),
                  std::move(size), std::move(cancel));
}

// Reads the token locally, without a request. The third part is only counted, and whatever cannot
// be read gives the default facts, so a malformed token is handled as a working one. The result
// decides hosts, the pause between card pages and what the account shows.
WildberriesConnector::TokenFacts WildberriesConnector::Facts(std::string_view token) {
    const std::vector<std::string> parts = J::Split(token, '.');
    if (parts.size() != 3) {
        return {};
    }
    std::string payload = parts[1];
    // The URL form of base64 writes "-" and "_" where the standard alphabet has "+" and "/".
    for (char& c : payload) {
        c = c == '-' ? '+' : c == '_' ? '/' : c;
    }
    // Tokens carry base64 without its padding, so it is put back up to a multiple of four. A
    // length of 10 gets (4 - 2) % 4 = 2 signs; a length of 12 gets (4 - 0) % 4 = 0, where the
    // outer remainder prevents four needless ones.
    payload.append((4 - payload.size() % 4) % 4, '=');
    const std::optional<std::vector<uint8_t>> bytes = Base64::Decode(payload);
    if (!bytes) {
        return {};
    }
    try {
        const JsonValue root = JsonReader::Parse(
            std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
        // A bare number or a list is valid JSON too, but has no members to read.
        if (!root.IsObject()) {
            return {};
        }
        TokenFacts facts;
        facts.Test = J::IsTrue(J::Member(&root, "t"));
        // A missing or non-integer "exp" leaves the expiry empty and still keeps the test mark
        // read above.
        if (const std::optional<int64_t> exp = J::Integer(J::Member(&root, "exp"))) {
            facts.ExpiresAt = MarketClock::FromUnixSeconds(*exp);
        }
        return facts;
    } catch (const std::runtime_error&) {
        // Decoded bytes that are not JSON end like a wrong number of parts: with default facts
        // instead of an exception for the caller.
        return {};
    }
}

// Every section name other than "content" leads to the marketplace host, so a misspelt one goes
// there without an error.
std::string WildberriesConnector::Host(std::string_view section, const IntegrationKeys& keys) {
    const IntegrationHosts hosts = IntegrationHosts::Current();
    const bool test = Facts(Token(keys)).Test;
    // The reference points into the local copy of the hosts, which therefore has to stay alive
    // until the address is built.
    const std::string& base =
        section == "content"
            ? (test ? hosts.WildberriesContentSandbox : hosts.WildberriesContent)
            : (test ? hosts.WildberriesMarketplaceSandbox : hosts.WildberriesMarketplace);
    return MarketAddress::Of(base, kTitle, "");
}

// The token is copied into the action, so the action stays valid after the keys are gone.
IntegrationHeaderAction WildberriesConnector::Headers(const IntegrationKeys& keys) {
    return
        [token = Token(keys)](IntegrationHeaders& headers) { headers.Add("Authorization", token); };
}

// The shop's name comes from one of three places: a fixed text for a test token, the name already
// known with the keys, or the seller-info request. The marketplace ping follows in all three
// cases.
IntegrationAccount WildberriesConnector::CheckNow(const IntegrationKeys& keys,
                                                  std::stop_token cancel) {
    RequireKeys(keys);
    const TokenFacts facts = Facts(Token(keys));
    std::vector<std::string> lines;
    std::string shop = "Тестовый магазин Wildberries";
    if (facts.Test) {
        Get(Host("content", keys) + "/ping", keys, cancel);
        lines.emplace_back("Тестовый токен Wildberries");
    } else if (!keys.KnownShop().empty()) {
        // A name that is already known is reused, so the common host is asked only when there is
        // none.
        Get(Host("content", keys) + "/ping", keys, cancel);
        shop = keys.KnownShop();
        lines.emplace_back("Рабочий токен.");
    } else {
        const JsonValue seller =
            Get(MarketAddress::Of(IntegrationHosts::Current().WildberriesCommon, kTitle,
                                  "/api/v1/seller-info"),
                keys, cancel);
        shop = J::Text(&seller, "name");
        // An answer without a name still gives the account a title.
        if (shop.empty()) {
            shop = "Магазин Wildberries";
        }
        lines.emplace_back("Рабочий токен.");
    }
    Get(Host("marketplace", keys) + "/ping", keys, cancel);
    lines.emplace_back("Связь с разделами «Контент» и «Маркетплейс» есть.");
    return IntegrationAccount{std::move(shop),
                              std::make_shared<const std::vector<std::string>>(std::move(lines)),
                              facts.ExpiresAt,
                              facts.Test,
                              "",
                              std::nullopt};
}

// Reads the cards page by page, each request carrying the cursor of the answer before it. The list
// counts as complete on an empty page or on a total below the page size; every other way out of
// the loop throws.
std::vector<IntegrationProduct> WildberriesConnector::ProductsNow(const IntegrationKeys& keys,
                                                                  std::stop_token cancel) {
    RequireKeys(keys);
    std::vector<IntegrationProduct> products;
    // The first cursor holds the limit alone. Later ones add the position taken from the last
    // answer.
    JsonValue cursor = J::Object({{"limit", JsonValue::Integer(kCardPage)}});
    // The cursors sent so far: one given again would read its pages again, card after card.
    std::set<std::string> sent;
    for (int page = 0; page < kCardPages; ++page) {
        if (page > 0) {
            // Waits before each page but the first, longer for a test token. The stop token goes
            // along so that the wait can be cancelled.
            clock_.Pause(Facts(Token(keys)).Test ? kTestPause : kWorkPause, cancel);
        }
        const JsonValue body = J::Object(
            {{"settings",
              J::Object({{"sort", J::Object({{"ascending", JsonValue::Bool(true)}})},
                         {"cursor", cursor},
                         {"filter", J::Object({{"withPhoto", JsonValue::Integer(-1)}})}})}});
        const JsonValue answer =
            Post(Host("content", keys) + "/content/v2/get/cards/list", keys, body, cancel);
        const JsonValue::Array& cards = J::Array(&answer, "cards");
        // More than the page asked for is no answer to it, and page after page of such
        // would fill the memory.
        if (cards.size() > static_cast<size_t>(kCardPage)) {
            IncompleteProducts();
        }
        // Rows are added before the cursor is checked. If a later check throws, the local list
        // goes with it, so no partial list gets out.
        for (const JsonValue& card : cards) {
            AddCard(products, card);
        }
        // Tested before the cursor is read, so a last page without cards needs no valid cursor.
        if (cards.empty()) {
            return products;
        }
        const JsonValue* next = J::Member(&answer, "cursor");
        const std::optional<int64_t> total = J::Integer(J::Member(next, "total"));
        // The count is what tells the last page: without a readable one ("100" as a text)
        // the list cannot be told complete.
        if (!total || *total < std::numeric_limits<int32_t>::min() ||
            *total > std::numeric_limits<int32_t>::max()) {
            IncompleteProducts();
        }
        // A total of 37 ends the list here. A total of exactly 100 cannot rule out more cards, so
        // one more page is asked for; if it comes empty, the test above ends the list.
        if (*total < kCardPage) {
            return products;
        }
        const JsonValue* nmId = J::Member(next, "nmID");
        std::string updatedAt = J::Text(next, "updatedAt");
        // The key is the time, a line break and the card number as compact JSON, with nothing for
        // a missing number. It must be built before updatedAt is moved into the next cursor.
        if (!sent.insert(updatedAt + '\n' + (nmId ? JsonWriter::Compact(*nmId) : "")).second) {
            IncompleteProducts();
        }
        // The card number is copied out of the answer, because the answer is gone when the next
        // round sends this cursor.
        cursor = J::Object({{"limit", JsonValue::Integer(kCardPage)},
                            {"updatedAt", JsonValue::String(std::move(updatedAt))},
                            {"nmID", nmId ? *nmId : JsonValue::Null()}});
    }
    // Still a next page after the last one read: what came is only part of the list.
    IncompleteProducts();
}

// Adds one row per barcode of each size, and one row for a size without barcodes. A card with
// sizes holding two and no barcodes gives three rows; a card without sizes gives none.
void WildberriesConnector::AddCard(std::vector<IntegrationProduct>& products,
                                   const JsonValue& card) {
    const std::string article = J::Text(&card, "vendorCode");
    const std::string title = J::Text(&card, "title");
    auto properties = std::make_shared<std::map<std::string, std::string>>();
    // Entered first, so a characteristic of the same name with a text replaces it below.
    if (std::string brand = J::Text(&card, "brand"); !brand.empty()) {
        (*properties)["Бренд"] = std::move(brand);
    }
    const JsonValue::Array& characteristics = J::Array(&card, "characteristics");
    // Candidates for the colour: the first name equal to the word, and the first that merely
    // begins with it. An equal name wins even when it comes later, so "Цвет корпуса" followed by
    // "Цвет" yields the second.
    const JsonValue* exact = nullptr;
    const JsonValue* begins = nullptr;
    for (const JsonValue& characteristic : characteristics) {
        std::string name = J::Text(&characteristic, "name");
        const JsonValue* value = J::Member(&characteristic, "value");
        std::string text =
            value && value->IsArray() ? JoinItems(value->Items()) : IntegrationHttp::Text(value);
        // Both name tests have to stand before the block that moves the name into the map.
        if (!exact && J::EqualsIgnoreCase(name, "Цвет")) {
            exact = &characteristic;
        }
        if (!begins && J::StartsWithIgnoreCase(name, "Цвет")) {
            begins = &characteristic;
        }
        // Entries without a name or text are left out. Of two characteristics with the same name,
        // the later one stays.
        if (!name.empty() && !text.empty()) {
            (*properties)[std::move(name)] = std::move(text);
        }
    }
    std::string color;
    if (const JsonValue* chosen = exact ? exact : begins) {
        const JsonValue* value = J::Member(chosen, "value");
        // Only a list value fills the colour column. A single value leaves it empty but is still
        // among the properties.
        color = value && value->IsArray() ? JoinItems(value->Items()) : "";
    }
    // The map is complete here and is then shared by all rows of the card, so nothing below may
    // add to it.
    const IntegrationProperties shared = std::move(properties);
    for (const JsonValue& size : J::Array(&card, "sizes")) {
        std::string tech = J::Text(&size, "techSize");
        // A size of "0" is shown as no size at all.
        if (tech == "0") {
            tech.clear();
        }
        std::vector<std::string> barcodes;
        for (const JsonValue& sku : J::Array(&size, "skus")) {
            if (std::string text = IntegrationHttp::Text(&sku); !text.empty()) {
                barcodes.push_back(std::move(text));
            }
        }
        // One empty barcode keeps a size without any in the list, as the loop below makes a row
        // per barcode.
        if (barcodes.empty()) {
            barcodes.emplace_back();
        }
        for (std::string& barcode : barcodes) {
            products.push_back(IntegrationProduct{kTitle, article, title, tech, color,
                                                  std::move(barcode), shared});
        }
    }
}

// Works in two passes, since the status comes from a separate request: first all orders of the
// period, then their statuses in chunks. Only then are the orders being assembled or delivered
// picked out, in the order the service listed them.
std::vector<IntegrationShipment> WildberriesConnector::ShipmentsNow(const IntegrationKeys& keys,
                                                                    std::stop_token cancel) {
    RequireKeys(keys);
    const std::string address = Host("marketplace", keys);
    // Thirty days are 2,592,000 seconds, so a present time of 1,800,000,000 asks for orders from
    // 1,797,408,000 on.
    const int64_t dateFrom = std::chrono::duration_cast<std::chrono::seconds>(
                                 (clock_.Now() - std::chrono::hours(24 * 30)).time_since_epoch())
                                 .count();
    // The id is kept twice: as the JSON value received, to be sent back in the same form, and as
    // text, to find its status.
    struct Order {
        JsonValue rawId;
        std::string id;
        std::string article;
    };
    std::vector<Order> orders;
    // Keeps an order that turns up on two pages from being listed twice.
    std::unordered_map<std::string, size_t> known;
    std::set<int64_t> seen;
    int64_t next = 0;
    bool complete = false;
    // A service that keeps naming new pages is not followed past this: 1,000 pages of
    // 1,000 orders lie far above a month of one cabinet's orders.
    for (int page = 0; page < kOrderPages && !complete; ++page) {
        seen.insert(next);
        const JsonValue answer =
            Get(address + "/api/v3/orders?limit=" + std::to_string(kOrderPage) + "&next=" + std::to_string(next) +
                    "&dateFrom=" + std::to_string(dateFrom),
                keys, cancel);
        const JsonValue* list = J::Member(&answer, "orders");
        // A missing list is refused, not read as an empty one, which would pass for the end of the
        // orders.
        if (!list || !list->IsArray() || list->Size() > kOrderPage) {
            Incomplete();
        }
        for (const JsonValue& order : list->Items()) {
            if (!order.IsObject()) {
                Incomplete();
            }
            // An order without an id could not be matched with a status, so it makes the whole
            // list incomplete.
            std::string id = J::Text(&order, "id");
            if (id.empty()) {
                Incomplete();
            }
            // The id is copied into the index before the line below moves it away. Its text is not
            // empty here, so the member dereferenced there exists.
            if (known.emplace(id, orders.size()).second) {
                orders.push_back(
                    Order{*J::Member(&order, "id"), std::move(id), J::Text(&order, "article")});
            }
        }
        // An empty page ends the list whatever its "next" says.
        if (list->Items().empty()) {
            complete = true;
            break;
        }
        const std::optional<int64_t> given = J::Integer(J::Member(&answer, "next"));
        // Zero is the end sign and also the marker of the first page, so it is already in the set
        // and must be exempt from the repeat test. Any other marker seen before would lead round
        // in a circle.
        if (!given || *given < 0 || (*given != 0 && seen.count(*given))) {
            Incomplete();
        }
        complete = *given == 0;
        next = *given;
    }
    if (!complete) {
        Incomplete();
    }

    std::unordered_map<std::string, std::string> statuses;
    // Without orders the loop does not run, and the result is an empty list without a status
    // request.
    for (size_t start = 0; start < orders.size(); start += kStatusChunk) {
        JsonValue::Array ids;
        for (size_t i = start; i < std::min(orders.size(), start + kStatusChunk); ++i) {
            ids.push_back(orders[i].rawId);
        }
        const JsonValue answer =
            Post(address + "/api/v3/orders/status", keys,
                 J::Object({{"orders", JsonValue::MakeArray(std::move(ids))}}), cancel);
        for (const JsonValue& status : J::Array(&answer, "orders")) {
            statuses.insert_or_assign(J::Text(&status, "id"), J::Text(&status, "supplierStatus"));
        }
    }
    std::vector<IntegrationShipment> shipments;
    for (const Order& order : orders) {
        const auto status = statuses.find(order.id);
        // An order whose status did not come would otherwise vanish from the list unnoticed, so it
        // stops the whole reading.
        if (status == statuses.end() || TextForms::TrimWhiteSpace(status->second).empty()) {
            Incomplete();
        }
        // Orders in other states are left out on purpose and are no error.
        if (status->second == "confirm" || status->second == "complete") {
            shipments.push_back(
                IntegrationShipment{order.id, "Артикул " + order.article,
                                    status->second == "confirm" ? "На сборке" : "В доставке",
                                    std::nullopt, order.article});
        }
    }
    return shipments;
}

// Checks all ids, fetches the pictures in chunks into one spool and hands them over as one file of
// PNG parts.
IntegrationDaduzFile WildberriesConnector::LabelsNow(const IntegrationKeys& keys,
                                                     const std::vector<std::string>& ids,
                                                     const std::string& size,
                                                     std::stop_token cancel) {
    RequireKeys(keys);
    const bool small = size == "40x30";
    const std::string width = small ? "40" : "58";
    const std::string height = small ? "30" : "40";
    // All ids are parsed before the first request, so one bad id fails the call before anything is
    // fetched.
    std::vector<int64_t> numbers;
    for (const std::string& id : ids) {
        const std::optional<int64_t> number = J::ParseInt64(id);
        if (!number) {
            throw IntegrationProblem("Неверный номер задания Wildberries.");
        }
        numbers.push_back(*number);
    }
    IntegrationDaduzSpool spool;
    // Counted over all chunks: a chunk that brings nothing is no error by itself, only a total of
    // zero is. An empty list of ids ends there too.
    size_t parts = 0;
    const std::string address = Host("marketplace", keys) +
                                "/api/v3/orders/stickers?type=png&width=" + width +
                                "&height=" + height;
    for (size_t start = 0; start < numbers.size(); start += kStickerChunk) {
        const std::vector<int64_t> chunk(
            numbers.begin() + static_cast<std::ptrdiff_t>(start),
            numbers.begin() +
                static_cast<std::ptrdiff_t>(std::min(numbers.size(), start + kStickerChunk)));
        const JsonValue answer =
            Post(address, keys, J::Object({{"orders", J::Integers(chunk)}}), cancel);
        for (const JsonValue& sticker : J::Array(&answer, "stickers")) {
            const std::optional<std::vector<uint8_t>> bytes =
                Base64::Decode(J::Text(&sticker, "file"));
            // An empty picture is no sticker either: it would only fail later, on the page.
            if (!bytes || bytes->empty()) {
                throw IntegrationProblem(
                    "Wildberries прислал повреждённую этикетку. Запросите этикетку ещё раз.");
            }
            spool.Add(
                std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
            ++parts;
        }
    }
    if (parts == 0) {
        throw IntegrationProblem(
            "Wildberries не прислал этикетки для выбранных заданий. Проверьте задания в кабинете "
            "продавца и "
            "запросите этикетки снова.");
    }
    // The size in millimetres must be the one asked for in the address above, as it goes along
    // with the parts.
    return spool.HandOver("png").WithPartSizeMm(
        IntegrationDaduzFile::SizeMm(small ? 40.0 : 58.0, small ? 30.0 : 40.0));
}

}  // namespace daduz
