#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/culture/DateTimeOffset.h"
#include "core/json/Json.h"
#include "integrations/base/IntegrationStatusStore.h"
#include "integrations/goods/ShopGoods.h"

namespace daduz {

// One "markets" entry of the label sources file, as read.
struct MarketInfo {
    std::string Service;  // the connection key
    std::vector<std::string> Fields;
    DateTimeOffset Updated = IntegrationStatus::Zero();  // zero when it does not read
    ShopChoice Choice;
    std::optional<int64_t> Products;  // none unless a non-negative integer
};

// The goods choices the label sources file keeps per data set, and the names a shop shows
// under. The file travels between computers with labels: an entry is outside input.
class ShopMarkets {
  public:
    // The entry of data set `id` under "markets"; none when there is none, or when its
    // "service" is not a connection key (it then shows as an ordinary table).
    static std::optional<MarketInfo> MarketOf(const JsonValue& daduzData, std::string_view id);
    // "off" (string items), "barcodes" (string values); LegacyKeys without "variantKeys".
    static ShopChoice ChoiceOf(const JsonValue* entry, std::vector<std::string> fields);
    // The entry's "name" when it is a non-empty string.
    static std::optional<std::string> OwnShopName(const JsonValue& daduzData, std::string_view id);

    // The status's shop name, trimmed, unless it is empty or begins with "Магазин " or
    // "Песочница" (the services' placeholders).
    static std::optional<std::string> UsableShop(const std::optional<std::string>& shop);
    // The service title, with " · " and the usable shop name.
    static std::string MarketTitle(std::string_view serviceTitle,
                                   const std::optional<std::string>& shop);
    // The own name, else the usable shop name, else the connector's title.
    static std::string ShopName(const std::optional<std::string>& ownName,
                                const std::optional<std::string>& shop,
                                std::string_view connectorTitle);

    // The saved connections of `key`'s service part: shorter keys first, then by key.
    static std::vector<std::string> Cabinets(const std::map<std::string, IntegrationStatus>& statuses,
                                             std::string_view key);

    // The first library record (in library order) whose entry is a shop of `key`.
    static std::optional<std::string> SourceOf(const std::vector<JsonValue>& records,
                                               const JsonValue& daduzData, std::string_view key);
};

}  // namespace daduz
