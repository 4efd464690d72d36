/*
 * Runs one refresh of a shop's shipment list. The load state decides whether it may begin, the old
 * labels and previews are dropped, Request asks the connector, and the state is closed with or
 * without an error before the screen is rebuilt.
 */
#include "app/queue/ShipLoad.h"

#include <exception>
#include <optional>
#include <vector>

#include "core/base/TimeLimit.h"

namespace daduz {

namespace {

// `shop` is a reference, which holds across the waits because Load keeps the string in its own
// frame until this ends.
Task<std::vector<IntegrationShipment>> Request(const std::string& shop,
                                               std::chrono::milliseconds limit) {
    Task<ShipFetches::Keyed> keying = ShipFetches::KeysOf(shop);
    const ShipFetches::Keyed keyed = co_await std::move(keying);
    // Started after the keys are loaded, so the limit counts only the marketplace's answer.
    const TimeLimit time(limit);
    try {
        Task<std::vector<IntegrationShipment>> asking =
            keyed.Connector->Shipments(keyed.Keys, time.Token());
        co_return co_await std::move(asking);
    } catch (...) {
        // Past the limit it is the limit's cancellation, however the connector ended.
        if (time.Fired()) {
            throw OperationCancelled();
        }
        throw;
    }
}

}  // namespace

Task<void> ShipLoad::Load(Screen screen, std::string shop, std::chrono::milliseconds limit) {
    const std::vector<std::string> fetched = screen.Fetches.Fetched(shop);
    const std::optional<std::vector<std::string>> released = screen.State.Begin(shop, fetched);
    if (!released) {
        co_return;
    }
    screen.Fetches.Forget(shop, fetched);
    if (screen.Release) {
        for (const std::string& key : *released) {
            screen.Release(key);
        }
    }
    if (screen.Refresh) {
        screen.Refresh();
    }
    std::optional<std::string> error;
    std::exception_ptr passed;
    try {
        Task<std::vector<IntegrationShipment>> asking = Request(shop, limit);
        std::vector<IntegrationShipment> list = co_await std::move(asking);
        screen.Lists.ShipKeep(shop, std::move(list));
    } catch (...) {
        error = ShipLoadState::LoadFailure(std::current_exception());
        // A failure that yields no text for the screen is held back until Finish and Refresh have
        // run, so the load is closed before the exception goes on.
        if (!error) {
            passed = std::current_exception();
        }
    }
    screen.State.Finish(shop, std::move(error));
    if (screen.Refresh) {
        screen.Refresh();
    }
    if (passed) {
        std::rethrow_exception(passed);
    }
}

}  // namespace daduz
