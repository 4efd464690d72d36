/*
 * Presents one more account of a service as a connector of its own by wrapping the service's
 * connector. Products starts the service's load and hands the task to Retitled, which waits for it
 * and puts the cabinet's title on each product.
 */
#include "integrations/base/CabinetConnector.h"

#include <stdexcept>

namespace daduz {

namespace {

// Both parameters are taken by value so that the coroutine owns them while it is suspended.
Task<std::vector<IntegrationProduct>> Retitled(Task<std::vector<IntegrationProduct>> load,
                                               std::string title) {
    std::vector<IntegrationProduct> products = co_await std::move(load);
    for (IntegrationProduct& product : products) {
        product.Service = title;
    }
    co_return products;
}

}  // namespace

CabinetConnector::CabinetConnector(std::shared_ptr<IntegrationConnector> service, std::string key,
                                   std::string shop)
    : service_(std::move(service)), key_(std::move(key)), shop_(std::move(shop)) {
    // The forwarding methods use service_ without a check, so null is refused here.
    if (!service_) {
        throw std::invalid_argument("a cabinet needs its service's connector");
    }
}

std::string CabinetConnector::Title() const {
    return shop_.empty() ? service_->Title() : service_->Title() + " · " + shop_;
}

Task<std::vector<IntegrationProduct>> CabinetConnector::Products(IntegrationKeys keys,
                                                                 std::stop_token cancel) {
    // The service's own call first: what it refuses at once is refused at once here too.
    return Retitled(service_->Products(std::move(keys), std::move(cancel)), Title());
}

}  // namespace daduz
