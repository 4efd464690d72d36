#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/culture/DateTimeOffset.h"
#include "integrations/base/IntegrationRecords.h"
#include "integrations/base/IntegrationStatusStore.h"

namespace daduz {

// The shipping days the shipment screen shows.
enum class ShipRange { Today, Tomorrow, All };

// A shop's shipments as last loaded, with the moment they were saved.
struct ShipList {
    std::vector<IntegrationShipment> Shipments;
    DateTimeOffset SavedAt = IntegrationStatus::Zero();
};

struct ShipLabelSize {
    double WidthMM = 0;
    double HeightMM = 0;

    bool operator==(const ShipLabelSize&) const = default;
};

// The shipment screen's decisions that need no toolkit and no marketplace: which shops
// offer shipments and in what order, their titles, label sizes and shipment keys, the
// per-shop cache file and the shipping-day filter.
class ShipmentList {
  public:
    // A cache file longer than this counts as missing; a longer text is not written.
    static constexpr size_t kCacheLimit = 16 * 1024 * 1024;
    static constexpr std::string_view kCacheFolder = "runtime/profile/integration-cache";

    // The service of a shop key: the text before its first "~".
    static std::string_view Service(std::string_view shop);
    // Shops of "ozon", "wildberries" and "yandex-market" whose load choices keep shipments
    // on, ordered by service in that order, then by key length (a service key before its
    // cabinets), then by key.
    static std::vector<std::string> ShipShops(
        const std::map<std::string, IntegrationStatus>& statuses,
        const std::function<bool(const std::string&)>& loadsShipments);
    // The same with the stored load choices.
    static std::vector<std::string> ShipShops(
        const std::map<std::string, IntegrationStatus>& statuses);
    // prefix + the connector's title, and " · " + the account's shop name when that,
    // trimmed, is not empty and the title does not already hold it.
    static std::string ShipTitle(std::string_view prefix, std::string_view connectorTitle,
                                 std::string_view shopName);
    // 58 × 40 mm for Wildberries, 75 × 120 mm for the others.
    static ShipLabelSize ShipSize(std::string_view shop);
    // "ship:" + shop + "#" + id: the key of a shipment's switch and state.
    static std::string ShipId(std::string_view shop, std::string_view id);
    // The cache file of a shop relative to the data root. The name holds only a digest of
    // the key, which comes from outside and may hold anything.
    static std::string ShipCacheName(std::string_view shop);

    // A cache file's list; none for a missing, too long, non-JSON or unreadable file, a
    // link or anything but a regular file.
    static std::optional<ShipList> ReadCache(const std::string& path);
    // The file's text: "version", "savedAt", "shipments" in this order.
    static std::string CacheText(const ShipList& list);
    // Written atomically with the folder made when missing; a failure is ignored, so the
    // caller keeps its list in memory only.
    static void WriteCache(const std::string& path, const ShipList& list);

    // The shipments shown for a range on the local day of `now`: "today" shows undated
    // shipments, "tomorrow" never does, "all" shows every one; list order kept.
    static std::vector<IntegrationShipment> Rows(const std::vector<IntegrationShipment>& list,
                                                 ShipRange range, const PrintMoment& now);

    // How many shipments count as sent after a print: all of them after a complete one,
    // the first `printed` when each had one page and one copy, else none.
    static size_t ShipmentsSent(size_t printed, size_t total, bool completed, size_t shipments,
                                size_t perCopy, size_t copies);
};

// The shipment lists of the shops in memory, backed by their cache files under the data
// root: what the shipment screen reads and what a load replaces.
class ShipLists {
  public:
    // The full path of the shop's cache file under the data root.
    static std::string ShipCachePath(std::string_view shop);

    // The list in memory, else the cache file's, remembered once read.
    std::optional<ShipList> ShipCached(const std::string& shop);
    // The list saved now, kept in memory at once and written to the cache file.
    void ShipKeep(const std::string& shop, std::vector<IntegrationShipment> shipments);
    // The shop's shipments that pass the range, on the local day of PrintClock.
    std::vector<IntegrationShipment> ShipRows(const std::string& shop, ShipRange range);

  private:
    std::map<std::string, ShipList> lists_;
};

}  // namespace daduz
