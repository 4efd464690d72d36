/*
 * Fetches a shipment's label pages from its marketplace connector and keeps them in memory for
 * later requests. ShipmentPages looks a shipment up in a map keyed by shop and id, starts Run when
 * there is no entry, and then reads the finished outcome or waits for the running one. Run does
 * the work through FetchShipment and hands the one outcome to the flows that wait. Pages stay in
 * the map until they are forgotten, while a failure is dropped by the request that receives it.
 */
#include "app/queue/ShipFetches.h"

#include <exception>
#include <optional>

#include "core/base/Errors.h"
#include "core/base/TimeLimit.h"
#include "integrations/base/IntegrationProblem.h"
#include "integrations/base/IntegrationSecrets.h"
#include "integrations/base/IntegrationStatusStore.h"
#include "integrations/registry/Integrations.h"
#include "queue/ShipmentList.h"

namespace daduz {

// One shipment's fetch: its outcome once it ended, and the flows waiting for it meanwhile.
// Touched on the interface thread only.
struct ShipFetches::Fetch {
    bool Done = false;
    // Holds the pages only when Done is set and Failure is null.
    Pages Result;
    std::exception_ptr Failure;
    std::vector<CompletionSource<Pages>> Waiting;
};

namespace {

// The shop's name of its stored status; empty when the statuses cannot be read.
std::string ShopName(const std::string& shop) {
    try {
        const auto statuses = IntegrationStatusStore::Default().Read();
        if (const auto it = statuses.find(shop); it != statuses.end()) {
            return it->second.Shop;
        }
    } catch (const std::exception&) {
        // Unreadable statuses only leave the title without the shop's name.
    }
    return {};
}

}  // namespace

std::string ShipFetches::ShipTitle(const std::string& shop, std::string_view prefix) {
    return ShipmentList::ShipTitle(prefix, Integrations::Find(shop)->Title(), ShopName(shop));
}

Task<ShipFetches::Keyed> ShipFetches::KeysOf(std::string shop) {
    std::shared_ptr<IntegrationConnector> connector = Integrations::Find(shop);
    Task<std::optional<IntegrationKeys>> loading = IntegrationSecrets::Load(shop);
    std::optional<IntegrationKeys> keys = co_await std::move(loading);
    if (!keys) {
        throw IntegrationProblem(ShipLoadState::KeyMissing(connector->Title()));
    }
    co_return Keyed{std::move(connector), std::move(*keys)};
}

Task<ShipFetches::Pages> ShipFetches::FetchShipment(std::string shop, std::string id,
                                                    std::chrono::milliseconds limit) {
    Task<Keyed> keying = KeysOf(shop);
    const Keyed keyed = co_await std::move(keying);
    const std::shared_ptr<IntegrationConnector>& connector = keyed.Connector;
    // The clock starts after the keys are loaded, so `limit` covers the label request and the page
    // capture together but not the key load.
    const TimeLimit time(limit);
    const std::vector<IntegrationDaduzSize> sizes = connector->DaduzSizes();
    const std::string size = sizes.empty() ? std::string() : sizes.front().Key;
    const std::string title = ShipmentList::ShipTitle("", connector->Title(), ShopName(shop)) + " · " + id;
    // Declared outside the try so that Dispose below is reached after a failed capture too; it
    // stays empty when the label request itself fails.
    std::optional<IntegrationDaduzFile> file;
    std::exception_ptr failure;
    Pages pages;
    try {
        Task<IntegrationDaduzFile> labels = connector->Labels(keyed.Keys, {id}, size, time.Token());
        file = co_await std::move(labels);
        Task<Pages> capture = IntegrationDaduzPrint::CapturePages(*file, title, time.Token());
        pages = co_await std::move(capture);
    } catch (...) {
        failure = std::current_exception();
    }
    if (file) {
        file->Dispose();
    }
    if (failure) {
        // A connector may end a stopped request its own way: past the limit it is the
        // limit's cancellation whatever it said.
        if (time.Fired()) {
            throw OperationCancelled();
        }
        std::rethrow_exception(failure);
    }
    co_return pages;
}

// Holds the fetch by its own shared_ptr, so Forget can drop the map entry while this still runs. A
// failed fetch is stored rather than thrown, as ShipmentPages starts this task without awaiting
// it.
Task<void> ShipFetches::Run(std::shared_ptr<Fetch> fetch, std::string shop, std::string id,
                            std::chrono::milliseconds limit) {
    try {
        Task<Pages> fetching = FetchShipment(std::move(shop), std::move(id), limit);
        fetch->Result = co_await std::move(fetching);
    } catch (...) {
        fetch->Failure = std::current_exception();
    }
    // Set before the waiters are served: a request arriving from here on reads the outcome
    // directly instead of joining a list that is not served again.
    fetch->Done = true;
    for (CompletionSource<Pages>& waiting : std::exchange(fetch->Waiting, {})) {
        if (fetch->Failure) {
            waiting.SetException(fetch->Failure);
        } else {
            waiting.SetResult(fetch->Result);
        }
    }
}

Task<ShipFetches::Pages> ShipFetches::ShipmentPages(std::string shop,
                                                    std::vector<std::string> ids) {
    Pages all;
    // Shipments are taken one after another, which keeps their order. An id given twice finds its
    // finished fetch the second time and adds the same pages again.
    for (const std::string& id : ids) {
        const auto key = std::make_pair(shop, id);
        std::shared_ptr<Fetch> fetch;
        if (const auto it = fetches_.find(key); it != fetches_.end()) {
            fetch = it->second;
        } else {
            fetch = std::make_shared<Fetch>();
            // Stored before it starts, so another request for the same shipment joins this fetch
            // instead of starting a second one.
            fetches_[key] = fetch;
            Start(Run(fetch, shop, id, limit_));
        }
        Pages pages;
        try {
            if (fetch->Done) {
                if (fetch->Failure) {
                    std::rethrow_exception(fetch->Failure);
                }
                pages = fetch->Result;
            } else {
                CompletionSource<Pages> source;
                auto waiting = source.Wait();
                fetch->Waiting.push_back(std::move(source));
                pages = co_await std::move(waiting);
            }
        } catch (...) {
            // Several waiters can receive the same failure, and after a Forget the key may already
            // hold a newer fetch. Comparing the pointers removes only the one that failed.
            if (const auto it = fetches_.find(key); it != fetches_.end() && it->second == fetch) {
                fetches_.erase(it);
            }
            throw;
        }
        // Checked outside the try above, so going past the page limit does not discard the fetched
        // pages.
        if (all.size() + pages.size() > IntegrationDaduzPrint::kMaxPages) {
            throw InvalidDataError(std::string(IntegrationDaduzPrint::kTooManyPages));
        }
        all.insert(all.end(), pages.begin(), pages.end());
    }
    co_return all;
}

std::vector<std::string> ShipFetches::Fetched(const std::string& shop) const {
    std::vector<std::string> ids;
    // The map is ordered by shop and then by id, so a shop's entries lie together and the walk
    // ends at the first other shop.
    for (auto it = fetches_.lower_bound({shop, std::string()});
         it != fetches_.end() && it->first.first == shop; ++it) {
        ids.push_back(it->first.second);
    }
    return ids;
}

void ShipFetches::KeepForTesting(const std::string& shop, const std::string& id, Pages pages) {
    auto fetch = std::make_shared<Fetch>();
    fetch->Done = true;
    fetch->Result = std::move(pages);
    fetches_[{shop, id}] = std::move(fetch);
}

void ShipFetches::Forget(const std::string& shop, const std::vector<std::string>& ids) {
    for (const std::string& id : ids) {
        fetches_.erase({shop, id});
    }
}

}  // namespace daduz
