#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "integrations/base/IntegrationConnector.h"
#include "integrations/base/IntegrationStatusStore.h"

namespace daduz {

// The registered services and the connections made to them. The services come in a fixed
// order (that of the services list and of lookups): Ozon, Wildberries, Yandex Market, the
// marking system; each connector's folder fills its row of the table in Integrations.cpp
// as it lands, and a service whose connector has not landed is simply not listed.
class Integrations {
  public:
    // The connectors, made once on first use, in registry order.
    static std::vector<std::shared_ptr<IntegrationConnector>> All();
    // The keys of the table's rows, in order: they are the status store's services.
    static std::vector<std::string> TableKeys();

    // The registered connector of a service key, or a new cabinet connector for a cabinet
    // key, titled with the shop of its stored status. std::logic_error when the service
    // part names no registered connector.
    static std::shared_ptr<IntegrationConnector> Find(std::string_view key);
    // The service connector behind a cabinet; any other connector as it is.
    static std::shared_ptr<IntegrationConnector> Base(std::shared_ptr<IntegrationConnector> connector);
    // The service key, "~" and the milliseconds since 1970 UTC now.
    static std::string NewCabinetKey(std::string_view serviceKey);
    // Every registered connector, each followed by its cabinets among `statuses` (shorter
    // keys first, then by the key): for keys of NewCabinetKey, the order they were made in.
    static std::vector<std::shared_ptr<IntegrationConnector>> Connections(
        const std::map<std::string, IntegrationStatus>& statuses);

    // For tests: these connectors instead of the table's (empty: the table again).
    static void ReplaceForTesting(std::vector<std::shared_ptr<IntegrationConnector>> connectors);
};

}  // namespace daduz
