/*
 * Talks to Ozon's seller API: checks a key, lists products and postings, and fetches posting
 * labels. The methods returning a Task run their blocking counterparts through OnPool, and API
 * requests go through Post, which adds the key headers and refuses an answer that is not an
 * object. Listings are read page by page and fail as a whole when a page points back or the page
 * limit is reached too early. A product load first shrinks the products to Kept records, then gets
 * characteristic names per type from a disk cache or the service, and only then builds the rows.
 * Labels come from a task that is created and then polled.
 */
#include "integrations/markets/OzonConnector.h"

#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "core/base/TextForms.h"
#include "core/storage/Paths.h"
#include "integrations/base/IntegrationHosts.h"
#include "integrations/base/IntegrationProblem.h"
#include "integrations/markets/MarketAddress.h"
#include "integrations/markets/MarketJson.h"
#include "integrations/markets/MarketTask.h"

namespace daduz {

namespace {

using J = MarketJson;

const std::string kTitle(OzonConnector::kService);
constexpr std::string_view kNoRightsNote =
    "Ozon не дал названия характеристик: у ключа нет права «Description Category». "
    "Характеристики показаны номерами.";
// Together these cap a load at 200,000 products and 5,000 postings; a list that still has a next
// page after that throws.
constexpr int kProductPages = 200;
constexpr int kProductPage = 1000;
constexpr int kPostingPages = 50;
constexpr int kPostingPage = 100;
constexpr const char* kIncompleteProducts = "Ozon вернул неполный список товаров. Обновите список.";
constexpr const char* kIncompletePostings =
    "Ozon вернул неполный список отправлений. Обновите список.";
// Used twice: as the age at which cached characteristic names are asked for again, and as the
// reach of the posting window before and after now. Changing it moves both.
constexpr auto kFresh = std::chrono::hours(24 * 30);

// What a product page leaves of each product until the names are known: the fields the
// result needs, the characteristics as (id, joined value) in answer order.
struct Kept {
    size_t type = 0;  // index into the load's type keys
    std::string article;
    std::string title;
    std::vector<std::string> barcodes;
    std::vector<std::pair<std::string, std::string>> attributes;
};

// Gives each distinct type key a small index, so a product holds a number instead of its own copy
// of the key. The two members grow together: the key at position i of `keys` has the value i in
// `index`.
struct TypeKeys {
    std::vector<std::string> keys;  // first-seen order
    std::unordered_map<std::string, size_t> index;

    size_t Of(std::string key) {
        // The size before the insertion is the position a new key will take; a known key leaves
        // the map as it is and gives its old index. "5:1", "8:2", "5:1" return 0, 1, 0.
        const auto [it, added] = index.emplace(std::move(key), keys.size());
        if (added) {
            // Copied from the map entry, because `key` has been moved from by now.
            keys.push_back(it->first);
        }
        return it->second;
    }
};

// Callers go on after their check as if it had passed, so this must not return.
[[noreturn]] void WrongShape() {
    throw IntegrationProblem(kTitle + ": неверный ответ сервера");
}

// The list an answer holds under `key`; a member of another kind is an answer of the wrong
// shape, never an empty list. The items are read without trusting their kinds.
const JsonValue::Array& List(const JsonValue& answer, std::string_view key) {
    // A member that is not there passes the check and gives an empty list. The reference returned
    // can point into `answer`, so the answer has to outlive its use.
    const JsonValue* member = J::Member(&answer, key);
    if (member && !member->IsArray())
        WrongShape();
    return J::Array(&answer, key);
}

// A page of a listing asked for `limit` items: one holding more is no answer to the request,
// and page after page of such would fill the memory.
const JsonValue::Array& Page(const JsonValue& answer, std::string_view key, int limit) {
    const JsonValue::Array& items = List(answer, key);
    // Exactly `limit` items are a normal full page: 1,000 products for 1,000 asked pass, 1,001 end
    // the load.
    if (items.size() > static_cast<size_t>(limit))
        WrongShape();
    return items;
}

// Also registers the product's type in `types`, which is how ProductsNow learns the types to ask
// names for. Empty barcodes, characteristics without an id and those with no non-empty value are
// dropped here, so Build does not check for them.
Kept Keep(const JsonValue& raw, TypeKeys& types) {
    Kept kept;
    kept.type = types.Of(OzonConnector::TypeKey(raw));
    kept.article = J::Text(&raw, "offer_id");
    kept.title = J::Text(&raw, "name");
    for (const JsonValue& barcode : J::Array(&raw, "barcodes")) {
        std::string text = IntegrationHttp::Text(&barcode);
        if (!text.empty()) {
            kept.barcodes.push_back(std::move(text));
        }
    }
    for (const JsonValue& attribute : J::Array(&raw, "attributes")) {
        std::string id = J::Text(&attribute, "id");
        if (id.empty()) {
            continue;
        }
        std::vector<std::string> values;
        for (const JsonValue& value : J::Array(&attribute, "values")) {
            std::string text = J::Text(&value, "value");
            if (!text.empty()) {
                values.push_back(std::move(text));
            }
        }
        if (!values.empty()) {
            // Joined first and cut afterwards, so the default limit of 1,000 characters applies to
            // the whole text, not to each value: "red" and "blue" become "red, blue".
            kept.attributes.emplace_back(std::move(id), J::Cut(J::Join(values, ", ")));
        }
    }
    return kept;
}

// The value of the first characteristic (in answer order) named `name` ignoring case.
std::string ValueNamed(const std::vector<const std::string*>& order,
                       const std::map<std::string, std::string>& properties,
                       std::string_view name) {
    // `order` holds pointers to keys of `properties`, so `at` finds each of them. Walking the map
    // itself would give sorted order instead, and another match could come first.
    for (const std::string* key : order) {
        if (J::EqualsIgnoreCase(*key, name)) {
            return properties.at(*key);
        }
    }
    return {};
}

// Makes one row per barcode of each product. Texts are moved out of `kept` and its records are
// emptied on the way, so it can be built from only once.
std::vector<IntegrationProduct> Build(std::vector<Kept>& kept, const TypeKeys& types,
                                      const OzonConnector::NameMaps& names) {
    static const OzonConnector::Names kNone;
    std::vector<IntegrationProduct> products;
    products.reserve(kept.size());
    std::vector<const std::string*> order;
    for (Kept& product : kept) {
        const auto typeNames = names.find(types.keys[product.type]);
        const OzonConnector::Names& known = typeNames == names.end() ? kNone : typeNames->second;
        auto properties = std::make_shared<std::map<std::string, std::string>>();
        // The pointers left here lead into the previous product's map and must not be looked up in
        // this one.
        order.clear();
        for (auto& [id, value] : product.attributes) {
            const auto name = known.find(id);
            // A characteristic whose name is unknown is still shown, under its number: id 85
            // becomes "Характеристика 85".
            std::string key = name != known.end() ? name->second : "Характеристика " + id;
            // Characteristics with the same name share one entry: the later value replaces the
            // earlier, while the name keeps its first place in `order`. Inserting into a std::map
            // does not move existing nodes, so the key pointers stay valid.
            auto [it, added] = properties->insert_or_assign(std::move(key), std::move(value));
            if (added) {
                order.push_back(&it->first);
            }
        }
        // Has to run before `properties` is moved into `shared` below. The second name is tried
        // only when the first gives nothing.
        std::string color = ValueNamed(order, *properties, "Цвет");
        if (color.empty()) {
            color = ValueNamed(order, *properties, "Цвет товара");
        }
        // The rows come from the barcodes, so a product without one would vanish from the result;
        // a single empty barcode gives it exactly one row.
        if (product.barcodes.empty()) {
            product.barcodes.emplace_back();
        }
        // The rows of a product share one map: three barcodes make three rows but a single set of
        // characteristics.
        const IntegrationProperties shared = std::move(properties);
        for (std::string& barcode : product.barcodes) {
            products.push_back(IntegrationProduct{kTitle, product.article, product.title, "", color,
                                                  std::move(barcode), shared});
        }
        product = Kept{};  // what is built is let go as the list grows
    }
    return products;
}

// For ids that are kept as text here but go into requests as numbers; text that is no 64-bit
// integer throws.
int64_t Number(std::string_view text) {
    return J::ServiceNumber(text, OzonConnector::kService);
}

}  // namespace

OzonConnector::OzonConnector(MarketClock& clock) : clock_(clock) {}

std::string OzonConnector::Key() const {
    return "ozon";
}
std::string OzonConnector::Title() const {
    return kTitle;
}
std::string OzonConnector::Abilities() const {
    return "Товары, этикетки отправлений";
}

// Headers looks the values up by these field names, so a name changed here has to change there
// too.
std::vector<IntegrationField> OzonConnector::Fields() const {
    return {{"clientId", "Client-Id", false, "Номер из кабинета: Настройки → Seller API.", nullptr},
            {"apiKey", "API-ключ", true, "", nullptr}};
}

// LabelsNow compares the chosen size with `task_type` in Ozon's answer, so the first text of each
// pair is part of the exchange, while the second is only shown.
std::vector<IntegrationDaduzSize> OzonConnector::DaduzSizes() const {
    return {{"big_daduz", "Обычная"}, {"small_daduz", "Маленькая"}};
}

std::string OzonConnector::KeyHelp() const {
    return "Ozon → Настройки → Seller API → «Сгенерировать ключ». Роль: «Admin read only» или роли "
           "из списка.";
}

std::string OzonConnector::KeyDetails() const {
    return "Нужные роли (только чтение):\n"
           "• Company — название магазина;\n"
           "• Product read-only — товары и штрихкоды;\n"
           "• Description Category — названия характеристик;\n"
           "• Posting FBS read-only — отправления FBS;\n"
           "• Supply order ReadOnly — поставки FBO (короба).\n"
           "\n"
           "Для этикеток может потребоваться роль «Posting FBS» или «Supply order».\n"
           "Ключ действует 3 месяца.";
}

// The one extra kind offered, which is why Items and ItemLabels leave their kind argument unnamed
// and unused.
std::vector<IntegrationOption> OzonConnector::ExtraKinds() const {
    return {{std::string(kBoxes), "Короба поставок FBO"}};
}

// The pool job holds `this` and its own copies of the arguments: the connector has to outlive the
// task, while the caller's keys need not. The same goes for the other calls made through OnPool.
Task<IntegrationAccount> OzonConnector::Check(IntegrationKeys keys, std::stop_token cancel) {
    return OnPool(this, &OzonConnector::CheckNow, std::move(keys), std::move(cancel));
}

Task<std::vector<IntegrationProduct>> OzonConnector::Products(IntegrationKeys keys,
                                                              std::stop_token cancel) {
    return OnPool(this, &OzonConnector::ProductsNow, std::move(keys), std::move(cancel));
}

Task<std::vector<IntegrationShipment>> OzonConnector::Shipments(IntegrationKeys keys,
                                                                std::stop_token cancel) {
    return OnPool(this, &OzonConnector::ShipmentsNow, std::move(keys), std::move(cancel));
}

Task<IntegrationDaduzFile> OzonConnector::Labels(IntegrationKeys keys, std::vector<std::string> ids,
                                                 std::string size, std::stop_token cancel) {
    return OnPool(this, &OzonConnector::LabelsNow, std::move(keys), std::move(ids), std::move(size),
                  std::move(cancel));
}

Task<std::vector<IntegrationShipment>> OzonConnector::Items(std::string, IntegrationKeys keys,
                                                            std::stop_token cancel) {
    return OnPool(this, &OzonConnector::ItemsNow, std::move(keys), std::move(cancel));
}

Task<IntegrationDaduzFile> OzonConnector::ItemLabels(std::string, IntegrationKeys keys,
                                                     std::vector<std::string> ids,
                                                     std::stop_token cancel) {
    return OnPool(this, &OzonConnector::ItemLabelsNow, std::move(keys), std::move(ids),
                  std::move(cancel));
}

// The returned action holds copies of both values, so it can be run after `keys` is gone.
IntegrationHeaderAction OzonConnector::Headers(const IntegrationKeys& keys) {
    return [clientId = keys["clientId"], apiKey = keys["apiKey"]](IntegrationHeaders& headers) {
        headers.Add("Client-Id", clientId);
        headers.Add("Api-Key", apiKey);
    };
}

// The one way to the API for the methods here and for the box labels. The object check matters
// because readers such as J::Array take anything else as having no members: an answer that is a
// bare array would pass for an empty listing.
JsonValue OzonConnector::Post(const IntegrationKeys& keys, std::string_view path,
                              const JsonValue& body, std::stop_token cancel) {
    const std::string address = MarketAddress::Of(IntegrationHosts::Current().Ozon, kTitle, path);
    JsonValue answer = IntegrationHttp::JsonWithin("POST", address, kTitle, Headers(keys), body,
                                                   std::move(cancel));
    // Every answer of the service is an object.
    if (!answer.IsObject())
        WrongShape();
    return answer;
}

// Gives "17:94" for category 17 and type 94. The colon is there even when an id is missing, as in
// ":94" or "17:", and AttributeNames skips such keys. The same text is the key in the disk cache
// and in the name maps Build searches.
std::string OzonConnector::TypeKey(const JsonValue& rawProduct) {
    return J::Text(&rawProduct, "description_category_id") + ":" + J::Text(&rawProduct, "type_id");
}

// Reads the key's roles and then the shop's name; a problem with either request ends the check.
// Missing details do not: unnamed roles are skipped and a nameless shop gets a general title.
IntegrationAccount OzonConnector::CheckNow(const IntegrationKeys& keys, std::stop_token cancel) {
    RequireKeys(keys);
    const JsonValue roles = Post(keys, "/v1/roles", JsonValue::MakeObject(), cancel);
    std::optional<DateTimeOffset> expires;
    if (const std::string text = J::Text(&roles, "expires_at"); !text.empty()) {
        expires = DateTimeOffset::Parse(text);
    }
    std::vector<std::string> names;
    for (const JsonValue& role : J::Array(&roles, "roles")) {
        std::string name = J::Text(&role, "name");
        if (!name.empty()) {
            names.push_back(std::move(name));
        }
    }
    const JsonValue seller = Post(keys, "/v1/seller/info", JsonValue::MakeObject(), cancel);
    std::string shop = IntegrationHttp::Text(J::At(&seller, {"company", "name"}));
    if (shop.empty()) {
        shop = "Магазин Ozon";
    }
    std::string line;
    // Handled apart, since the loop below would leave `readOnly` true for an empty list and
    // unknown rights would be shown as read-only.
    if (names.empty()) {
        line = "Права ключа неизвестны";
    } else {
        bool readOnly = true;
        for (const std::string& name : names) {
            // One role without READ in its name is enough to change the line. "Admin read only"
            // passes once upper-cased, "Posting FBS" does not.
            readOnly =
                readOnly && TextForms::UpperInvariant(name).find("READ") != std::string::npos;
        }
        line = readOnly ? "Ключ только для чтения."
                        : "У ключа есть права на изменение. Используется только чтение";
    }
    return IntegrationAccount{
        std::move(shop),
        std::make_shared<const std::vector<std::string>>(std::vector<std::string>{std::move(line)}),
        expires,
        false,
        "",
        std::nullopt};
}

// Reads the whole list before asking for any names, so a type is asked about at most once, however
// many products and pages share it.
std::vector<IntegrationProduct> OzonConnector::ProductsNow(const IntegrationKeys& keys,
                                                           std::stop_token cancel) {
    RequireKeys(keys);
    // Drops the note of an earlier load; AttributeNames sets a new one only when Ozon refuses the
    // names.
    SetLastNote("");
    std::vector<Kept> kept;
    TypeKeys types;
    std::string lastId;
    // A page that points back at one read before would be read again up to the page limit,
    // each product once a page: the list cannot be had whole.
    std::set<std::string> seen{lastId};
    bool complete = false;
    for (int page = 0; page < kProductPages && !complete; ++page) {
        const JsonValue body =
            J::Object({{"filter", J::Object({{"visibility", JsonValue::String("ALL")}})},
                       {"limit", JsonValue::Integer(kProductPage)},
                       {"last_id", JsonValue::String(lastId)}});
        const JsonValue answer = Post(keys, "/v4/product/info/attributes", body, cancel);
        const JsonValue::Array& result = Page(answer, "result", kProductPage);
        for (const JsonValue& raw : result) {
            // A null entry is left out but still counts in `result.size()` below, so it cannot
            // make a full page look like the last one.
            if (!raw.IsNull()) {
                kept.push_back(Keep(raw, types));
            }
        }
        lastId = J::Text(&answer, "last_id");
        // 2,500 products arrive as 1,000, 1,000 and 500, and the third page ends the loop. A full
        // page ends it only when it gives no last id.
        if (result.size() < static_cast<size_t>(kProductPage) || lastId.empty()) {
            complete = true;
        } else if (!seen.insert(lastId).second) {
            throw IntegrationProblem(kIncompleteProducts);
        }
    }
    // Still a next page after the last one read: what came is only part of the list.
    if (!complete) {
        throw IntegrationProblem(kIncompleteProducts);
    }
    const NameMaps names = AttributeNames(keys, types.keys, cancel);
    return Build(kept, types, names);
}

// Returns the names for the types in the cache, which may be more than the load asked for. Types
// with a fresh entry cost no request; the others are fetched one by one and put into the cache,
// which is then saved.
OzonConnector::NameMaps OzonConnector::AttributeNames(const IntegrationKeys& keys,
                                                      const std::vector<std::string>& typeKeys,
                                                      std::stop_token cancel) {
    NameCache cache = ReadNameCache();
    // Read once, so the age check and the times given to new entries rest on the same moment,
    // however long the requests take.
    const MarketClock::Time now = clock_.Now();
    const int64_t cutoff = MarketClock::Utc(now - kFresh).UtcTicks();
    std::unordered_set<std::string_view> seen;
    for (const std::string& key : typeKeys) {
        // A key with a missing half cannot form a request, so its characteristics stay numbered.
        // The emptiness test comes first because front() and back() need at least one character.
        // The views in `seen` point into `typeKeys`, which does not change during the loop.
        if (key.empty() || key.front() == ':' || key.back() == ':' || !seen.insert(key).second) {
            continue;
        }
        const auto cached = cache.find(key);
        // An entry exactly 30 days old already counts as stale, as its time must be later than the
        // cutoff. Stale entries are not removed, only replaced once a new answer is there.
        if (cached != cache.end() && cached->second.second.UtcTicks() > cutoff) {
            continue;
        }
        const size_t colon = key.find(':');
        const JsonValue body = J::Object(
            {{"description_category_id",
              JsonValue::Integer(Number(std::string_view(key).substr(0, colon)))},
             {"type_id", JsonValue::Integer(Number(std::string_view(key).substr(colon + 1)))},
             {"language", JsonValue::String("DEFAULT")}});
        JsonValue answer;
        try {
            answer = Post(keys, "/v1/description-category/attribute", body, cancel);
        } catch (const IntegrationProblem& problem) {
            // The missing right is recognised only by these words in the problem's text, so
            // rewording that message would turn a load with numbered characteristics into a failed
            // one. Other problems go on to the caller.
            if (std::string_view(problem.what()).find("нет прав") == std::string_view::npos) {
                throw;
            }
            SetLastNote(std::string(kNoRightsNote));
            // The remaining types are not asked for. Names already in the cache, stale ones
            // included, are still used, so the result can mix names and numbers.
            break;
        }
        Names names;
        for (const JsonValue& attribute : List(answer, "result")) {
            std::string id = J::Text(&attribute, "id");
            std::string name = J::Text(&attribute, "name");
            if (!id.empty() && !name.empty()) {
                // An id that comes twice keeps its first name, as emplace does not overwrite.
                names.emplace(std::move(id), std::move(name));
            }
        }
        // Replaces the type's whole entry, names and time together, so names no longer in the
        // answer do not linger.
        cache.insert_or_assign(key, std::make_pair(std::move(names), MarketClock::Utc(now)));
    }
    // Runs after a refusal too, so what was fetched before it is kept. A problem rethrown from the
    // loop skips this, and the names fetched in that run are not saved.
    WriteNameCache(cache);
    NameMaps all;
    // Moves the names out of the cache and drops their times, so it has to follow the write.
    for (auto& [key, entry] : cache) {
        all.emplace(key, std::move(entry.first));
    }
    return all;
}

std::string OzonConnector::NameCachePath() {
    return Paths::At("runtime/profile/integration-cache/ozon-attribute-names.json");
}

OzonConnector::NameCache OzonConnector::ReadNameCache() {
    // Path, size limit and both member names have to match those in WriteNameCache, and TextMap
    // has to read what TextObject writes there.
    return IntegrationDiskCache::Read<Names>(
        NameCachePath(), kMaxNameCache, "types", "names",
        [](const JsonValue& value) { return J::TextMap(&value); });
}

void OzonConnector::WriteNameCache(const NameCache& cache) {
    IntegrationDiskCache::Write<Names>(NameCachePath(), kMaxNameCache, "types", "names", cache,
                                       [](const Names& names) { return J::TextObject(names); });
}

// Lists the postings awaiting delivery whose cutoff lies within 30 days before or after now.
// Unlike the product list, a short page does not end this one; the `has_next` flag does.
std::vector<IntegrationShipment> OzonConnector::ShipmentsNow(const IntegrationKeys& keys,
                                                             std::stop_token cancel) {
    RequireKeys(keys);
    // The window is fixed before the first page, so the cursor moves through the same filter on
    // each request.
    const MarketClock::Time now = clock_.Now();
    const std::string from = MarketClock::UtcText(now - kFresh);
    const std::string to = MarketClock::UtcText(now + kFresh);
    std::vector<IntegrationShipment> shipments;
    std::string cursor;
    std::set<std::string> seen{cursor};
    bool complete = false;
    for (int page = 0; page < kPostingPages && !complete; ++page) {
        const JsonValue body =
            J::Object({{"sort_dir", JsonValue::String("ASC")},
                       {"limit", JsonValue::Integer(kPostingPage)},
                       {"cursor", JsonValue::String(cursor)},
                       {"filter", J::Object({{"cutoff_from", JsonValue::String(from)},
                                             {"cutoff_to", JsonValue::String(to)},
                                             {"statuses", J::Texts({"awaiting_deliver"})}})}});
        const JsonValue answer = Post(keys, "/v4/posting/fbs/unfulfilled/list", body, cancel);
        for (const JsonValue& posting : Page(answer, "postings", kPostingPage)) {
            std::string title;
            std::vector<std::string> articles;
            bool first = true;
            for (const JsonValue& product : J::Array(&posting, "products")) {
                // Two products read as "Кружка × 2; Ложка × 1"; only the first goes without the
                // separator.
                title += (first ? "" : "; ") + J::Text(&product, "name") + " × " +
                         J::Text(&product, "quantity");
                first = false;
                std::string article = J::Text(&product, "offer_id");
                // An empty article starts out as seen and is therefore not added; a repeated one
                // is listed once, at its first place.
                bool seen = article.empty();
                for (const std::string& earlier : articles) {
                    seen = seen || earlier == article;
                }
                if (!seen) {
                    articles.push_back(std::move(article));
                }
            }
            shipments.push_back(IntegrationShipment{
                J::Text(&posting, "posting_number"), std::move(title), "Ожидает отгрузки",
                IntegrationShipment::Date(J::Text(&posting, "shipment_date")),
                J::Join(articles, "; ")});
        }
        cursor = J::Text(&answer, "cursor");
        // The flag is all that tells the last page; one of another kind ("true") says nothing.
        const JsonValue* hasNext = J::Member(&answer, "has_next");
        if (hasNext && !hasNext->IsBool()) {
            throw IntegrationProblem(kIncompletePostings);
        }
        // A missing flag ends the list just as false does; only a true one together with a cursor
        // leads to another page.
        if (!J::IsTrue(hasNext) || cursor.empty()) {
            complete = true;
        } else if (!seen.insert(cursor).second) {
            throw IntegrationProblem(kIncompletePostings);
        }
    }
    if (!complete) {
        throw IntegrationProblem(kIncompletePostings);
    }
    return shipments;
}

// One task covers all the postings given and yields a single file. Ozon's answer may hold several
// tasks, of which only the one for the wanted size is followed.
IntegrationDaduzFile OzonConnector::LabelsNow(const IntegrationKeys& keys,
                                              const std::vector<std::string>& ids,
                                              const std::string& size, std::stop_token cancel) {
    RequireKeys(keys);
    const JsonValue created = Post(keys, "/v3/posting/fbs/package-daduz/create",
                                   J::Object({{"posting_numbers", J::Texts(ids)}}), cancel);
    const JsonValue::Array& tasks = J::Array(&created, "tasks");
    // The first task is the fallback when none has the type `size`. With no tasks at all the
    // pointer stays null, the id below reads as empty and the method ends with the refusal
    // message.
    const JsonValue* task = tasks.empty() ? nullptr : &tasks.front();
    for (const JsonValue& candidate : tasks) {
        if (J::Text(&candidate, "task_type") == size) {
            task = &candidate;
            break;
        }
    }
    const std::string taskId = J::Text(task, "task_id");
    if (taskId.empty()) {
        throw IntegrationProblem("Ozon не принял задание на этикетки.");
    }
    // The id is read as text but sent as a number, and the same body is used for each poll.
    const JsonValue body = J::Object({{"task_id", JsonValue::Integer(Number(taskId))}});
    for (int attempt = 0; attempt < kPolls; ++attempt) {
        const JsonValue answer = Post(keys, "/v2/posting/fbs/package-daduz/get", body, cancel);
        // A link wins over an error message in the same answer, since it is checked first and
        // returns at once.
        if (const std::string link = J::Text(&answer, "file_url"); !link.empty()) {
            return IntegrationDaduzFile::Single(
                IntegrationHttp::DownloadWithin(link, kTitle, cancel), "pdf");
        }
        // Ozon's own words are passed on to the user. An answer with neither link nor message
        // means the file is not ready yet, so the loop pauses and asks again.
        if (const std::string message = IntegrationHttp::Text(J::At(&answer, {"error", "message"}));
            !message.empty()) {
            throw IntegrationProblem("Ozon не смог подготовить этикетки: " + message);
        }
        clock_.Pause(kPollPause, cancel);
    }
    throw IntegrationProblem(
        "Ozon не подготовил этикетки: превышено время ожидания. Повторите попытку");
}

}  // namespace daduz
