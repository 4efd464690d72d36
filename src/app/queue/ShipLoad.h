#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "app/queue/ShipFetches.h"
#include "core/base/Task.h"
#include "queue/ShipLoadState.h"
#include "queue/ShipmentList.h"

namespace daduz {

// Loading a shop's shipment list from its marketplace into the lists and the shop's cache
// file, one load at a time; a failure of the marketplace kinds becomes the shop's error and
// the list kept before stays.
class ShipLoad {
  public:
    static constexpr std::chrono::milliseconds kLimit =
        std::chrono::seconds(ShipLoadState::kLoadSeconds);

    // What the shipment screen holds for the life of its window; the flow uses it after
    // each wait, so it must outlive the flow.
    struct Screen {
        ShipLists& Lists;
        ShipLoadState& State;
        ShipFetches& Fetches;
        std::function<void()> Refresh;                        // the queue screen rebuilt
        std::function<void(const std::string& key)> Release;  // a preview picture let go
    };

    // Nothing while a load runs. Otherwise the shop's fetched labels and their previews are
    // forgotten, and the list is requested within `limit`.
    static Task<void> Load(Screen screen, std::string shop,
                           std::chrono::milliseconds limit = kLimit);
};

}  // namespace daduz
