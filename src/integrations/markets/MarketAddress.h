#pragma once

#include <string>
#include <string_view>

namespace daduz {

// A request address on a service's host as the hosts settings give it (Resources/
// integration-hosts.json, a plain https base, possibly with a path).
class MarketAddress {
  public:
    // The base without a trailing "/", then `pathAndQuery`. IntegrationProblem naming the
    // service when its host is not set (an empty value, or no usable settings file).
    static std::string Of(std::string_view base, std::string_view service,
                          std::string_view pathAndQuery);
};

}  // namespace daduz
