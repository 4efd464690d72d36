#pragma once

#include <cstddef>
#include <map>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/Json.h"
#include "integrations/base/IntegrationConnector.h"
#include "integrations/base/IntegrationDiskCache.h"
#include "integrations/base/IntegrationHttp.h"
#include "integrations/markets/MarketClock.h"

namespace daduz {

// The Ozon Seller API: a key pair checked and described, the products with their barcodes
// and named characteristics, the FBS postings waiting for shipment and their package
// labels, and the box labels of FBO supply orders (the extra kind "boxes",
// OzonBoxes.cpp). Every request is a POST with a JSON body to the Ozon host of the hosts
// settings, through IntegrationHttp.
//
// The tasks run their work on the worker pool; the …Now forms block the calling thread.
class OzonConnector final : public IntegrationConnector {
  public:
    static constexpr std::string_view kService = "Ozon";
    static constexpr std::string_view kBoxes = "boxes";
    static constexpr size_t kMaxNameCache = 8'388'608;
    static constexpr int kPolls = 30;
    static constexpr std::chrono::milliseconds kPollPause{2000};

    // Characteristic id → name.
    using Names = std::map<std::string, std::string>;
    // Type key → names of its characteristics.
    using NameMaps = std::map<std::string, Names>;
    using NameCache = IntegrationDiskCache::Entries<Names>;

    explicit OzonConnector(MarketClock& clock = MarketClock::System());

    std::string Key() const override;
    std::string Title() const override;
    std::string Abilities() const override;
    std::vector<IntegrationField> Fields() const override;
    std::vector<IntegrationDaduzSize> DaduzSizes() const override;
    std::string KeyHelp() const override;
    std::string KeyDetails() const override;
    std::vector<IntegrationOption> ExtraKinds() const override;

    Task<IntegrationAccount> Check(IntegrationKeys keys, std::stop_token cancel) override;
    Task<std::vector<IntegrationProduct>> Products(IntegrationKeys keys,
                                                   std::stop_token cancel) override;
    Task<std::vector<IntegrationShipment>> Shipments(IntegrationKeys keys,
                                                     std::stop_token cancel) override;
    // Ids: posting numbers; size: "big_daduz" or "small_daduz".
    Task<IntegrationDaduzFile> Labels(IntegrationKeys keys, std::vector<std::string> ids,
                                      std::string size, std::stop_token cancel) override;
    // The supplies of FBO supply orders being filled in or ready, one item per supply.
    Task<std::vector<IntegrationShipment>> Items(std::string kind, IntegrationKeys keys,
                                                 std::stop_token cancel) override;
    // Ids: item ids as Items made them (supply, ":", box ids joined with ",").
    Task<IntegrationDaduzFile> ItemLabels(std::string kind, IntegrationKeys keys,
                                          std::vector<std::string> ids,
                                          std::stop_token cancel) override;

    IntegrationAccount CheckNow(const IntegrationKeys& keys, std::stop_token cancel);
    std::vector<IntegrationProduct> ProductsNow(const IntegrationKeys& keys,
                                                std::stop_token cancel);
    std::vector<IntegrationShipment> ShipmentsNow(const IntegrationKeys& keys,
                                                  std::stop_token cancel);
    IntegrationDaduzFile LabelsNow(const IntegrationKeys& keys, const std::vector<std::string>& ids,
                                   const std::string& size, std::stop_token cancel);
    std::vector<IntegrationShipment> ItemsNow(const IntegrationKeys& keys, std::stop_token cancel);
    IntegrationDaduzFile ItemLabelsNow(const IntegrationKeys& keys,
                                       const std::vector<std::string>& ids, std::stop_token cancel);

    // "Client-Id" and "Api-Key" from the keys' fields, trimmed; validated headers.
    static IntegrationHeaderAction Headers(const IntegrationKeys& keys);
    // The parsed answer of a POST of `body` to `path` on the Ozon host.
    static JsonValue Post(const IntegrationKeys& keys, std::string_view path, const JsonValue& body,
                          std::stop_token cancel);
    // "description_category_id" ":" "type_id", as texts: the key of the name cache.
    static std::string TypeKey(const JsonValue& rawProduct);
    // The names of the characteristics of these product types (first-seen order, those
    // with a part missing left out), fetched for the types whose cached names are older
    // than 30 days; all cached names come back. A request refused for lack of rights
    // leaves the note in LastNote and stops fetching.
    NameMaps AttributeNames(const IntegrationKeys& keys, const std::vector<std::string>& typeKeys,
                            std::stop_token cancel);
    static NameCache ReadNameCache();
    static void WriteNameCache(const NameCache& cache);
    static std::string NameCachePath();
    // The bytes of one box-label PDF once Ozon has made it.
    std::string WaitBoxLabels(const IntegrationKeys& keys, const std::string& operationId,
                              std::stop_token cancel);

  private:
    MarketClock& clock_;
};

}  // namespace daduz
