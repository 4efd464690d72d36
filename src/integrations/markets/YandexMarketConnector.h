#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/Json.h"
#include "integrations/base/IntegrationConnector.h"
#include "integrations/base/IntegrationDiskCache.h"
#include "integrations/base/IntegrationHttp.h"
#include "integrations/markets/MarketClock.h"

namespace daduz {

// The Yandex Market partner interface with one token: the check with the shops
// ("campaigns") the token reaches and the choice of one, the products of the chosen shops
// with their characteristics (YandexMarketProducts.cpp), the orders ready to ship, and
// their delivery labels as PDFs. The chosen shop is the connection's value "campaign",
// read again by every call.
//
// The tasks run their work on the worker pool; the …Now forms block the calling thread.
class YandexMarketConnector final : public IntegrationConnector {
  public:
    static constexpr std::string_view kService = "Я.Маркет";
    static constexpr size_t kMaxParameterCache = 33'554'432;

    struct Shop {
        std::string Campaign;
        std::string Business;
        std::string Name;  // Display of the campaign
        std::string BusinessName;
        bool Working = false;  // its API access is available

        bool operator==(const Shop&) const = default;
    };

    // A parameter of a category: its name, unit names and value texts by id.
    struct Parameter {
        std::string Name;
        std::map<std::string, std::string> Units;
        std::map<std::string, std::string> Values;

        bool operator==(const Parameter&) const = default;
    };
    using Parameters = std::map<std::string, Parameter>;   // parameter id →
    using Categories = std::map<std::string, Parameters>;  // category id →
    using ParameterCache = IntegrationDiskCache::Entries<Parameters>;

    // One parameter value of an offer card, as texts.
    struct CardValue {
        std::string ParameterId;
        std::string Value;
        std::string ValueId;
        std::string UnitId;
    };

    explicit YandexMarketConnector(MarketClock& clock = MarketClock::System());

    std::string Key() const override;
    std::string Title() const override;
    std::string Abilities() const override;
    std::vector<IntegrationField> Fields() const override;
    std::vector<IntegrationDaduzSize> DaduzSizes() const override;
    std::string KeyHelp() const override;
    std::string KeyDetails() const override;

    Task<IntegrationAccount> Check(IntegrationKeys keys, std::stop_token cancel) override;
    Task<std::vector<IntegrationProduct>> Products(IntegrationKeys keys,
                                                   std::stop_token cancel) override;
    Task<std::vector<IntegrationShipment>> Shipments(IntegrationKeys keys,
                                                     std::stop_token cancel) override;
    // Ids: campaign "/" order number; size: a key of DaduzSizes, sent as the label format.
    Task<IntegrationDaduzFile> Labels(IntegrationKeys keys, std::vector<std::string> ids,
                                      std::string size, std::stop_token cancel) override;

    IntegrationAccount CheckNow(const IntegrationKeys& keys, std::stop_token cancel);
    std::vector<IntegrationProduct> ProductsNow(const IntegrationKeys& keys,
                                                std::stop_token cancel);
    std::vector<IntegrationShipment> ShipmentsNow(const IntegrationKeys& keys,
                                                  std::stop_token cancel);
    IntegrationDaduzFile LabelsNow(const IntegrationKeys& keys, const std::vector<std::string>& ids,
                                   const std::string& size, std::stop_token cancel);

    // "Api-Key" with the token, validated.
    static IntegrationHeaderAction Headers(const IntegrationKeys& keys);
    // The answer's "result" when it is there and not null, else the answer itself.
    static const JsonValue& Result(const JsonValue& answer);
    // Every shop the token reaches, in the order of the answers (at most 50 pages; a page
    // read before is an IntegrationProblem).
    static std::vector<Shop> Shops(const IntegrationKeys& keys, std::stop_token cancel);
    // Placement type " · " domain (or the business's name when there is no domain).
    static std::string Display(const JsonValue& campaign);
    // The chosen shop (IntegrationProblem NotFound when the token no longer reaches it),
    // or without a choice the working shops, or all when none works.
    static std::vector<Shop> Selected(const std::vector<Shop>& shops, const IntegrationKeys& keys);
    static std::string NotFound(std::string_view shopName);
    // The Russian name of a token's access scope.
    static std::string Scope(std::string_view scope);
    static IntegrationShipment Order(const JsonValue& raw);

    // The offer ids placed in these shops.
    static std::set<std::string> Offers(const IntegrationKeys& keys, const std::vector<Shop>& shops,
                                        std::stop_token cancel);
    // Brand, maker, countries and the offer's own params (one name's values joined).
    static std::map<std::string, std::string> Offer(const JsonValue* offer);
    // Merges the business's card characteristics into the products from `first` on whose
    // article is in `offerIds`; a refused card or parameter request leaves them as they
    // are and the note in LastNote.
    void AddCardParameters(const IntegrationKeys& keys, const std::string& business,
                           std::vector<IntegrationProduct>& products, size_t first,
                           const std::set<std::string>& offerIds, std::stop_token cancel);
    // The card's values named through the category's parameters (none: by number).
    static std::vector<std::pair<std::string, std::string>> Characteristics(
        const std::vector<CardValue>& values, const Parameters* parameters);
    // The parameters of these categories, fetched for those whose cached lists are not
    // newer than 30 days; every cached category comes back.
    Categories CategoryParameters(const IntegrationKeys& keys, const std::string& business,
                                  const std::vector<std::string>& categories,
                                  std::stop_token cancel);
    static ParameterCache ReadParameterCache();
    static void WriteParameterCache(const ParameterCache& cache);
    static std::string ParameterCachePath();

    // A request on the partner interface's host, its answer parsed.
    static JsonValue Call(const IntegrationKeys& keys, const std::string& method,
                          const std::string& pathAndQuery, const std::optional<JsonValue>& body,
                          std::stop_token cancel);

  private:
    MarketClock& clock_;
};

}  // namespace daduz
