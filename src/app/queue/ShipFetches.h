#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/Task.h"
#include "integrations/base/IntegrationConnector.h"
#include "integrations/base/IntegrationKeys.h"
#include "integrations/print/IntegrationDaduzPrint.h"
#include "queue/ShipLoadState.h"

namespace daduz {

// The label pages of marketplace shipments, fetched once per shipment and shared by the
// preview and the print until the shop's list is reloaded. Everything but the fetch itself
// runs on the interface thread; the object outlives the flows that use it (the main
// window's).
class ShipFetches {
  public:
    using Pages = IntegrationDaduzPrint::Pages;
    static constexpr std::chrono::milliseconds kLimit =
        std::chrono::seconds(ShipLoadState::kLabelSeconds);

    // A shop's connector with its stored keys; IntegrationProblem ShipLoadState::KeyMissing
    // when none are stored.
    struct Keyed {
        std::shared_ptr<IntegrationConnector> Connector;
        IntegrationKeys Keys;
    };
    static Task<Keyed> KeysOf(std::string shop);
    // prefix + the shop's connector title and account name (ShipmentList::ShipTitle); the
    // account's name is left out when the statuses cannot be read.
    static std::string ShipTitle(const std::string& shop, std::string_view prefix);

    // The pages of one shipment's label file, titled with the shop's title and the id, in
    // the connector's first label size; within `limit`, whose end is a cancellation. The
    // file's spool is released on every path.
    static Task<Pages> FetchShipment(std::string shop, std::string id,
                                     std::chrono::milliseconds limit = kLimit);
    // The pages of the shipments in order, each fetched at most once while its fetch
    // stands; a failed fetch is forgotten so the next request tries again. InvalidDataError
    // kTooManyPages past IntegrationDaduzPrint::kMaxPages pages in all.
    Task<Pages> ShipmentPages(std::string shop, std::vector<std::string> ids);

    // The shop's shipments with a fetch, running or done.
    std::vector<std::string> Fetched(const std::string& shop) const;
    // Forgets the fetches of those shipments (a running one still ends for its waiters).
    void Forget(const std::string& shop, const std::vector<std::string>& ids);

    // Benchmarks hand over a shipment's pages as a finished fetch.
    void KeepForTesting(const std::string& shop, const std::string& id, Pages pages);
    // Tests shorten the fetch's limit.
    void SetLimitForTesting(std::chrono::milliseconds limit) { limit_ = limit; }

  private:
    struct Fetch;
    static Task<void> Run(std::shared_ptr<Fetch> fetch, std::string shop, std::string id,
                          std::chrono::milliseconds limit);

    std::map<std::pair<std::string, std::string>, std::shared_ptr<Fetch>> fetches_;
    std::chrono::milliseconds limit_ = kLimit;
};

}  // namespace daduz
