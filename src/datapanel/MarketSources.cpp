/*
 * Finishes both tasks at once, with no id and no refresh.
 */
#include "datapanel/MarketSources.h"

namespace daduz {

Task<std::optional<std::string>> NoMarkets::ConnectShop(std::string, std::string, bool) {
    co_return std::nullopt;
}

Task<void> NoMarkets::RefreshMarket(std::string) { co_return; }

}  // namespace daduz
