// The products of the Yandex Market shops: the business's offers (narrowed to those placed
// in the chosen shops when only some are chosen), one product per barcode, and for offers
// without characteristics of their own those of their cards, named through the category
// parameter lists kept in a 30-day cache.
#include "integrations/markets/YandexMarketConnector.h"

#include <algorithm>
#include <unordered_set>
#include <set>
#include <utility>

#include "core/storage/Paths.h"
#include "integrations/base/IntegrationProblem.h"
#include "integrations/markets/MarketJson.h"

namespace daduz {

namespace {

using J = MarketJson;

// The most pages one listing may take. At 100 offers a page that is 50,000 offers, at 200 a page
// 100,000; a listing whose 500th page still names a next one fails as incomplete.
constexpr int kPages = 500;
// How long a category's parameter list in the disk cache is used before CategoryParameters asks
// for it again: 720 hours.
constexpr auto kFresh = std::chrono::hours(24 * 30);

// Leaves ProductsNow as an exception, since both the offer list and the placements must be whole.
constexpr const char* kIncompleteOffers = "Я.Маркет вернул неполный список товаров. Обновите список.";
// Caught in AddCardParameters and put into the note, so an incomplete card list doesn't cost the
// caller the products.
constexpr const char* kIncompleteCards =
    "Я.Маркет вернул неполный список карточек товаров. Обновите список.";

// Every page of a listing on `path` (a query already begun), its token under `tokenKey`;
// `page` is given each page's result object. A listing that cannot be had whole ends with
// IntegrationProblem `incomplete`.
template <class Page>
void EveryPage(const IntegrationKeys& keys, const std::string& path, std::string_view tokenKey,
               const char* incomplete, std::stop_token cancel, Page page) {
    std::string token;
    std::set<std::string> seen{token};
    for (int n = 0; n < kPages; ++n) {
        // The first request goes out without a token. Later ones append it with "&", so `path`
        // must already hold a "?" and a parameter, as in "…/offers?limit=200" followed by
        // "&pageToken=…".
        const std::string address =
            token.empty() ? path : path + "&" + std::string(tokenKey) + "=" + J::EscapeData(token);
        const JsonValue answer =
            YandexMarketConnector::Call(keys, "POST", address, JsonValue::MakeObject(), cancel);
        // May refer into `answer`, so it lives only as long as this pass of the loop; `page` has
        // to copy what it wants to keep.
        const JsonValue& result = YandexMarketConnector::Result(answer);
        // Runs before the next token is looked at, so `page` may have gathered several pages when
        // the listing fails. Callers must drop what they gathered if an exception comes through.
        page(result);
        token = IntegrationHttp::Text(J::At(&result, {"paging", "nextPageToken"}));
        // No next token is the one normal end of a listing.
        if (token.empty()) {
            return;
        }
        // A page that points back at one read before would be read again to the page limit.
        if (!seen.insert(token).second) {
            throw IntegrationProblem(incomplete);
        }
    }
    // Still a next page after the last one read: what came is only part of the list.
    throw IntegrationProblem(incomplete);
}

// The first text of each id among the elements of `list`, by their members `id` and `text`.
std::map<std::string, std::string> ById(const JsonValue::Array& list, std::string_view text) {
    std::map<std::string, std::string> out;
    for (const JsonValue& item : list) {
        if (std::string id = J::Text(&item, "id"); !id.empty()) {
            // emplace keeps the first entry of a repeated id. An element with an id but no text
            // stays in the map with an empty text.
            out.emplace(std::move(id), J::Text(&item, text));
        }
    }
    return out;
}

}  // namespace

// Offers and cards belong to a business while the choice is made by shop, so the selected shops
// are first grouped by business and each business's list is read once, however many of its shops
// are selected.
std::vector<IntegrationProduct> YandexMarketConnector::ProductsNow(const IntegrationKeys& keys,
                                                                   std::stop_token cancel) {
    RequireKeys(keys);
    // Clears the note of an earlier call before any request; AddCardParameters sets a new one if
    // the characteristics can't be had.
    SetLastNote("");
    std::vector<IntegrationProduct> products;
    const std::vector<Shop> shops = Shops(keys, cancel);
    const std::vector<Shop> selected = Selected(shops, keys);
    // Each business once, in the order in which the selected shops first name it; that is also the
    // order of the products.
    std::vector<std::string> businesses;
    for (const Shop& shop : selected) {
        if (std::find(businesses.begin(), businesses.end(), shop.Business) == businesses.end()) {
            businesses.push_back(shop.Business);
        }
    }
    for (const std::string& business : businesses) {
        std::vector<Shop> chosen;
        for (const Shop& shop : selected) {
            if (shop.Business == business) {
                chosen.push_back(shop);
            }
        }
        // Counts the business's shops among all the token reaches, not only the selected ones.
        // With 3 shops and 1 chosen, 1 < 3 and the placements are read; with all 3 chosen, the
        // offer list is taken unfiltered.
        size_t all = 0;
        for (const Shop& shop : shops) {
            all += shop.Business == business ? 1 : 0;
        }
        // Placements are asked for only when some shops of the business are left out.
        std::optional<std::set<std::string>> placed;
        if (chosen.size() < all) {
            placed = Offers(keys, chosen, cancel);
        }
        // Where this business's products begin. The same article may occur in another business, so
        // its cards must not be merged into products added earlier.
        const size_t first = products.size();
        std::set<std::string> withoutParams;
        EveryPage(
            keys, "/v2/businesses/" + J::EscapeData(business) + "/offer-mappings?limit=100",
            "page_token", kIncompleteOffers, cancel, [&](const JsonValue& result) {
                for (const JsonValue& mapping : J::Array(&result, "offerMappings")) {
                    const JsonValue* offer = J::Member(&mapping, "offer");
                    const std::string id = J::Text(offer, "offerId");
                    if (placed && !placed->count(id)) {
                        continue;
                    }
                    std::vector<std::string> barcodes;
                    for (const JsonValue& barcode : J::Array(offer, "barcodes")) {
                        if (std::string text = IntegrationHttp::Text(&barcode); !text.empty()) {
                            barcodes.push_back(std::move(text));
                        }
                    }
                    // One map for all barcodes of the offer. It is const because it is shared; a
                    // later change has to put a new map in its place.
                    const IntegrationProperties properties =
                        std::make_shared<const std::map<std::string, std::string>>(Offer(offer));
                    // Looks only at the offer's own "params", so an offer with just a brand or
                    // country still gets the characteristics of its card.
                    if (J::Array(offer, "params").empty()) {
                        withoutParams.insert(id);
                    }
                    // An offer without barcodes still yields one product, with an empty barcode;
                    // the loop below would otherwise leave it out.
                    if (barcodes.empty()) {
                        barcodes.emplace_back();
                    }
                    // An offer with two barcodes becomes two products that differ only in the
                    // barcode. The texts are moved out, so `barcodes` is used up here.
                    for (std::string& barcode : barcodes) {
                        products.push_back(IntegrationProduct{std::string(kService), id,
                                                              J::Text(offer, "name"), "", "",
                                                              std::move(barcode), properties});
                    }
                }
            });
        // The cards are a second full listing plus parameter requests, so they are skipped when
        // every offer brought its own params.
        if (!withoutParams.empty()) {
            AddCardParameters(keys, business, products, first, withoutParams, cancel);
        }
    }
    return products;
}

// The union over the shops: an offer placed in two of them is in the set once. A listing that
// fails for one shop fails the whole call, because a partial set would silently drop products in
// ProductsNow.
std::set<std::string> YandexMarketConnector::Offers(const IntegrationKeys& keys,
                                                    const std::vector<Shop>& shops,
                                                    std::stop_token cancel) {
    std::set<std::string> placed;
    for (const Shop& shop : shops) {
        EveryPage(keys, "/v2/campaigns/" + J::EscapeData(shop.Campaign) + "/offers?limit=200",
                  "pageToken", kIncompleteOffers, cancel, [&](const JsonValue& result) {
                      for (const JsonValue& offer : J::Array(&result, "offers")) {
                          if (std::string id = J::Text(&offer, "offerId"); !id.empty()) {
                              placed.insert(std::move(id));
                          }
                      }
                  });
    }
    return placed;
}

std::map<std::string, std::string> YandexMarketConnector::Offer(const JsonValue* offer) {
    std::map<std::string, std::string> properties;
    if (std::string vendor = J::Text(offer, "vendor"); !vendor.empty()) {
        properties["Бренд"] = std::move(vendor);
    }
    if (std::string maker = J::Text(offer, "manufacturer"); !maker.empty()) {
        properties["Производитель"] = std::move(maker);
    }
    std::vector<std::string> countries;
    for (const JsonValue& country : J::Array(offer, "manufacturerCountries")) {
        countries.push_back(IntegrationHttp::Text(&country));
    }
    if (std::string joined = J::Join(countries, ", "); !joined.empty()) {
        properties["Страна производства"] = std::move(joined);
    }
    for (const JsonValue& param : J::Array(offer, "params")) {
        std::string name = J::Text(&param, "name");
        std::string value = J::Text(&param, "value");
        if (name.empty() || value.empty()) {
            continue;
        }
        // `value` is passed as a copy because it is needed again when the name exists: two params
        // of one name with "red" and "blue" give "red, blue". Names set above count too, so a
        // param called "Бренд" is appended to the vendor.
        auto [it, added] = properties.emplace(std::move(name), value);
        if (!added) {
            it->second += ", " + value;
        }
    }
    return properties;
}

// Works in two phases: first all cards and parameter lists are read, then the products are
// changed. Keep requests out of the merge loop, as the handler relies on this order. Only
// IntegrationProblem becomes a note; other exceptions go on to the caller.
void YandexMarketConnector::AddCardParameters(const IntegrationKeys& keys,
                                              const std::string& business,
                                              std::vector<IntegrationProduct>& products,
                                              size_t first, const std::set<std::string>& offerIds,
                                              std::stop_token cancel) {
    struct Card {
        std::string category;
        std::vector<CardValue> values;
    };
    try {
        std::map<std::string, Card> cards;
        // Lists the cards of the whole business; `offerIds` narrows them only at the merge.
        EveryPage(keys, "/v2/businesses/" + J::EscapeData(business) + "/offer-cards?limit=200",
                  "pageToken", kIncompleteCards, cancel, [&](const JsonValue& result) {
                      for (const JsonValue& card : J::Array(&result, "offerCards")) {
                          std::string id = J::Text(&card, "offerId");
                          std::vector<CardValue> values;
                          for (const JsonValue& value : J::Array(&card, "parameterValues")) {
                              if (!value.IsNull()) {
                                  values.push_back(
                                      {J::Text(&value, "parameterId"), J::Text(&value, "value"),
                                       J::Text(&value, "valueId"), J::Text(&value, "unitId")});
                              }
                          }
                          // Cards without values are dropped here, so they cause no parameter
                          // request and no merge. If an offer id comes twice, the later card with
                          // values replaces the earlier.
                          if (!id.empty() && !values.empty()) {
                              cards.insert_or_assign(
                                  std::move(id), Card{IntegrationHttp::Text(J::At(
                                                          &card, {"mapping", "marketCategoryId"})),
                                                      std::move(values)});
                          }
                      }
                  });
        // Each category once, so 300 cards in 4 categories need at most 4 parameter requests.
        std::vector<std::string> categories;
        std::unordered_set<std::string> seen;
        for (const auto& [id, card] : cards) {
            if (!card.category.empty() && seen.insert(card.category).second) {
                categories.push_back(card.category);
            }
        }
        const Categories parameters = CategoryParameters(keys, business, categories, cancel);
        for (size_t i = first; i < products.size(); ++i) {
            IntegrationProduct& product = products[i];
            const auto card = cards.find(product.Article);
            if (!offerIds.count(product.Article) || card == cards.end()) {
                continue;
            }
            // Built as a new map because the present one is shared by the other barcodes of the
            // offer.
            auto merged = std::make_shared<std::map<std::string, std::string>>(product.All());
            // A card without a category, or with one not in the lists, passes nullptr, and its
            // values are then named by parameter number.
            const auto category = parameters.find(card->second.category);
            // A characteristic replaces a property of the same name already there, such as the
            // brand from Offer, whereas Offer itself joins repeated names.
            for (auto& [name, value] :
                 Characteristics(card->second.values,
                                 category == parameters.end() ? nullptr : &category->second)) {
                (*merged)[std::move(name)] = std::move(value);
            }
            product.Properties = std::move(merged);
        }
    } catch (const IntegrationProblem& problem) {
        // Nothing was merged yet: every request comes before the first change.
        SetLastNote(std::string("Я.Маркет не дал характеристики товаров: ") + problem.what());
    }
}

// Groups the values by parameter, in the order in which the parameters first appear: values of
// parameters 7, 9, 7 give 7 with two values, then 9 with one. The groups hold pointers into
// `values`, which must stay unchanged meanwhile.
std::vector<std::pair<std::string, std::string>> YandexMarketConnector::Characteristics(
    const std::vector<CardValue>& values, const Parameters* parameters) {
    std::vector<std::pair<std::string, std::vector<const CardValue*>>> groups;
    std::map<std::string, size_t> index;
    for (const CardValue& value : values) {
        if (value.ParameterId.empty()) {
            continue;
        }
        // groups.size() is the position the new group is about to take. Positions are stored, not
        // references, since those would break when `groups` grows.
        const auto [it, added] = index.emplace(value.ParameterId, groups.size());
        if (added) {
            groups.emplace_back(value.ParameterId, std::vector<const CardValue*>{});
        }
        groups[it->second].second.push_back(&value);
    }
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& [id, group] : groups) {
        const Parameter* parameter = nullptr;
        if (parameters) {
            const auto found = parameters->find(id);
            parameter = found == parameters->end() ? nullptr : &found->second;
        }
        std::vector<std::string> texts;
        for (const CardValue* value : group) {
            // The card's own text comes first; the value id is looked up only when that text is
            // empty, and only if the parameter is known.
            std::string text = value->Value;
            std::string unit;
            if (parameter) {
                if (text.empty()) {
                    const auto named = parameter->Values.find(value->ValueId);
                    text = named == parameter->Values.end() ? "" : named->second;
                }
                const auto named = parameter->Units.find(value->UnitId);
                unit = named == parameter->Units.end() ? "" : named->second;
            }
            // "15" with the unit "см" becomes "15 см". A unit without a text is not shown alone.
            texts.push_back(!text.empty() && !unit.empty() ? text + " " + unit : text);
        }
        std::string joined = J::Cut(J::Join(texts, ", "));
        // A parameter whose values give no text is left out, not listed with an empty value.
        if (!joined.empty()) {
            out.emplace_back(parameter ? parameter->Name : "Характеристика " + id,
                             std::move(joined));
        }
    }
    return out;
}

// The cache is keyed by category alone, so a list fetched for one business also serves the others.
// A failed request leaves before the write, and the cache file stays as it was.
YandexMarketConnector::Categories YandexMarketConnector::CategoryParameters(
    const IntegrationKeys& keys, const std::string& business,
    const std::vector<std::string>& categories, std::stop_token cancel) {
    ParameterCache cache = ReadParameterCache();
    // Read once, so that the age check and the stamps of new entries use the same moment; a
    // category given twice is then fresh the second time.
    const MarketClock::Time now = clock_.Now();
    const int64_t cutoff = MarketClock::Utc(now - kFresh).UtcTicks();
    bool changed = false;
    for (const std::string& category : categories) {
        const auto cached = cache.find(category);
        // A list 719 hours old is used, one of exactly 720 hours is fetched again.
        if (cached != cache.end() && cached->second.second.UtcTicks() > cutoff) {
            continue;
        }
        const JsonValue answer = Call(keys, "POST",
                                      "/v2/category/" + J::EscapeData(category) +
                                          "/parameters?businessId=" + J::EscapeData(business),
                                      std::nullopt, cancel);
        Parameters parameters;
        for (const JsonValue& raw : J::Array(&Result(answer), "parameters")) {
            std::string id = J::Text(&raw, "id");
            std::string name = J::Text(&raw, "name");
            if (id.empty() || name.empty()) {
                continue;
            }
            parameters.insert_or_assign(
                std::move(id),
                Parameter{std::move(name), ById(J::Array(J::Member(&raw, "unit"), "units"), "name"),
                          ById(J::Array(&raw, "values"), "value")});
        }
        // A list that came back empty is stored too, so a category without parameters isn't asked
        // for again until the entry expires.
        cache.insert_or_assign(category,
                               std::make_pair(std::move(parameters), MarketClock::Utc(now)));
        changed = true;
    }
    if (changed) {
        WriteParameterCache(cache);
    }
    Categories all;
    // Moves the lists out of the cache, so this must stay after the write above.
    for (auto& [category, entry] : cache) {
        all.emplace(category, std::move(entry.first));
    }
    return all;
}

std::string YandexMarketConnector::ParameterCachePath() {
    return Paths::At("runtime/profile/integration-cache/yandex-market-parameters.json");
}

// Takes the same limit, path and member names as WriteParameterCache; a change to one needs the
// same change in the other. Entries that aren't objects are skipped.
YandexMarketConnector::ParameterCache YandexMarketConnector::ReadParameterCache() {
    return IntegrationDiskCache::Read<Parameters>(
        ParameterCachePath(), kMaxParameterCache, "categories", "parameters",
        [](const JsonValue& value) {
            Parameters parameters;
            for (const auto& [id, raw] : value.Members()) {
                if (raw.IsObject()) {
                    parameters.emplace(
                        *id, Parameter{J::Text(&raw, "name"), J::TextMap(J::Member(&raw, "units")),
                                       J::TextMap(J::Member(&raw, "values"))});
                }
            }
            return parameters;
        });
}

// Replaces the stored cache with the whole map given, so callers pass the entries they read along
// with the new ones.
void YandexMarketConnector::WriteParameterCache(const ParameterCache& cache) {
    IntegrationDiskCache::Write<Parameters>(
        ParameterCachePath(), kMaxParameterCache, "categories", "parameters", cache,
        [](const Parameters& parameters) {
            JsonValue object = JsonValue::MakeObject();
            for (const auto& [id, parameter] : parameters) {
                object.Members().emplace_back(
                    std::make_shared<const std::string>(id),
                    J::Object({{"name", JsonValue::String(parameter.Name)},
                               {"units", J::TextObject(parameter.Units)},
                               {"values", J::TextObject(parameter.Values)}}));
            }
            return object;
        });
}

}  // namespace daduz
