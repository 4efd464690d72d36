#pragma once

#include <optional>
#include <string>

#include "core/base/Task.h"
#include "core/culture/PrintMoment.h"

namespace daduz {

// The marketplace goods behind a data set, as the data panel asks for them. The shop
// goods build their own; until a main window has one, no data set is a shop (NoMarkets).
class MarketSources {
  public:
    struct Info {
        std::string Service;  // the connection key
        std::optional<PrintMoment> Updated;
        std::optional<int64_t> Products;
        int64_t SwitchedOff = 0;
    };

    virtual ~MarketSources() = default;
    // The goods source behind the data set; none for a table.
    virtual std::optional<Info> MarketOf(const std::string& id) = 0;
    // The name the user gave the shop; none when not named.
    virtual std::optional<std::string> OwnShopName(const std::string& id) = 0;
    // The service's title, with " · " and the shop's name when the connection has one.
    virtual std::string MarketTitle(const std::string& service) = 0;
    // The shop's name as the rename question shows it.
    virtual std::string ShopName(const std::string& id) = 0;
    // Chooses the shop's goods and fields; the data set's id when it connected.
    virtual Task<std::optional<std::string>> ConnectShop(std::string id, std::string service,
                                                         bool exactKey) = 0;
    virtual Task<void> RefreshMarket(std::string id) = 0;
};

// No data set is a shop.
class NoMarkets final : public MarketSources {
  public:
    std::optional<Info> MarketOf(const std::string&) override { return std::nullopt; }
    std::optional<std::string> OwnShopName(const std::string&) override { return std::nullopt; }
    std::string MarketTitle(const std::string& service) override { return service; }
    std::string ShopName(const std::string&) override { return {}; }
    Task<std::optional<std::string>> ConnectShop(std::string, std::string, bool) override;
    Task<void> RefreshMarket(std::string) override;
};

}  // namespace daduz
