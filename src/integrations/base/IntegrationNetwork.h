#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace daduz {

// How the services' client reaches the network. The program keeps the defaults (with the
// trust file of the hosts settings, if any); tests point the services' hosts at a local
// server through connect-to entries as libcurl takes them ("HOST:443:127.0.0.1:PORT"),
// vouched for by a certificate authority of their own. Certificate checks are never off.
struct IntegrationNetwork {
    std::string caFile;  // a PEM file of trust anchors added to the system's
    std::vector<std::string> connectTo;
    std::chrono::milliseconds requestTimeout{60'000};  // sending until the answer's headers
    std::chrono::milliseconds bodyLimit{120'000};      // the answer's body, counted apart

    bool operator==(const IntegrationNetwork&) const = default;
};

}  // namespace daduz
