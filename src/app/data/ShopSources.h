#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Task.h"
#include "datapanel/MarketSources.h"
#include "integrations/goods/GoodsLoad.h"
#include "integrations/goods/ShopMarkets.h"

namespace daduz {

class CodeWindows;
class DataPanel;
class UiBuilder;
class UiWindow;

// The goods of marketplace shops as data sets of the data panel: connecting a shop and
// choosing its goods, choosing them again, and loading them anew with the same choice.
class ShopSources final : public MarketSources {
  public:
    static constexpr const char* kDialogTitle = "Источники данных";

    ShopSources(UiBuilder& builder, UiWindow& owner, DataPanel& panel, CodeWindows& windows);
    // Flows still waiting (a load, a dialog, a store on the pool) end quietly.
    ~ShopSources() override { *alive_ = false; }

    std::optional<Info> MarketOf(const std::string& id) override;
    std::optional<std::string> OwnShopName(const std::string& id) override;
    std::string MarketTitle(const std::string& key) override;
    std::string ShopName(const std::string& id) override;
    // `id` empty: a shop connected for the first time (its key; a cabinet asked for unless
    // `exactKey`); else the goods of that data set chosen again.
    Task<std::optional<std::string>> ConnectShop(std::string id, std::string key, bool exactKey) override;
    Task<void> RefreshMarket(std::string id) override;

    // The goods of a connection, or none once the failure was shown.
    Task<std::optional<std::vector<IntegrationProduct>>> LoadGoods(std::string key);
    Task<std::optional<ShopChoice>> ChooseShopFields(std::string key, std::vector<IntegrationProduct> cards,
                                                     std::optional<std::string> id,
                                                     std::optional<ShopChoice> choice);
    // The chosen goods as a data set: made into its table and file on the pool, then put
    // into the library and the sources file at once. `previous` is asked when the result is
    // applied. None when the panel went or a later store of the same shop overtook it.
    struct Stored {
        std::string Id;
        int64_t Missing = 0;  // products the choice leaves without a barcode
    };
    Task<std::optional<Stored>> StoreGoods(std::string key,
                                           std::shared_ptr<const std::vector<IntegrationProduct>> cards,
                                           ShopChoice choice,
                                           std::function<std::optional<std::string>()> previous);
    // How many stores run.
    int64_t Storing() const { return storing_; }

    // The title of a key's connector; the key itself when no connector is registered for it.
    static std::string ConnectorTitle(const std::string& key);

    // Tests shorten the load's limit.
    std::chrono::milliseconds loadLimit = GoodsLoad::kLimit;

  private:
    std::optional<MarketInfo> Entry(const std::string& id);
    std::optional<std::string> StatusShop(const std::string& key);

    UiBuilder& builder_;
    UiWindow& owner_;
    DataPanel& panel_;
    CodeWindows& windows_;
    // The last store asked for each shop: an earlier one's result is dropped.
    std::map<std::string, int64_t> stores_;
    int64_t serial_ = 0;
    int64_t storing_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace daduz
