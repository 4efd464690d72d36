/*
 * Joins a service's base address and a request path, throwing when nothing is left of the base
 * once its trailing slashes are removed.
 */
#include "integrations/markets/MarketAddress.h"

#include "integrations/base/IntegrationProblem.h"

namespace daduz {

std::string MarketAddress::Of(std::string_view base, std::string_view service,
                              std::string_view pathAndQuery) {
    while (!base.empty() && base.back() == '/') {
        base.remove_suffix(1);
    }
    if (base.empty()) {
        throw IntegrationProblem("Адрес сервиса " + std::string(service) +
                                 " не задан в настройках.");
    }
    // No separator is added, so pathAndQuery must bring its own leading slash.
    return std::string(base) + std::string(pathAndQuery);
}

}  // namespace daduz
