/*
 * Builds the connectors of the marketplaces and the marking system once, from a fixed table, and
 * answers which connections exist. A connection key is either a service key such as "ozon" or a
 * cabinet key, the service key followed by "~" and a suffix. Lookups copy the shared connector
 * list under one mutex and then work on the copy. Cabinets are wrapped in fresh CabinetConnector
 * objects on each call and are not kept here.
 */
#include "integrations/registry/Integrations.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <stdexcept>

#include "integrations/base/CabinetConnector.h"
#include "integrations/markets/OzonConnector.h"
#include "integrations/markets/WildberriesConnector.h"
#include "integrations/markets/YandexMarketConnector.h"
#include "marking/HonestSignConnector.h"

namespace daduz {

namespace {

using Factory = std::shared_ptr<IntegrationConnector> (*)();

struct Row {
    std::string_view key;
    Factory make;  // null until the service's connector lands
};

template <class T>
std::shared_ptr<IntegrationConnector> Make() {
    return std::make_shared<T>();
}

// The services in registry order.
constexpr std::array<Row, 4> kTable = {{
    {"ozon", &Make<OzonConnector>},
    {"wildberries", &Make<WildberriesConnector>},
    {"yandex-market", &Make<YandexMarketConnector>},
    {"honest-sign", &Make<HonestSignConnector>},
}};

std::mutex& Lock() {
    static std::mutex lock;
    return lock;
}

// Runs under the lock that All holds, so a connector's constructor must not ask for the list
// itself: the mutex is not recursive. Rows with a null factory are skipped here, yet TableKeys
// still names them.
std::vector<std::shared_ptr<IntegrationConnector>>& Registered() {
    static std::vector<std::shared_ptr<IntegrationConnector>> connectors = [] {
        std::vector<std::shared_ptr<IntegrationConnector>> made;
        for (const Row& row : kTable) {
            if (row.make) {
                made.push_back(row.make());
            }
        }
        return made;
    }();
    return connectors;
}

std::vector<std::shared_ptr<IntegrationConnector>>& Replaced() {
    static std::vector<std::shared_ptr<IntegrationConnector>> connectors;
    return connectors;
}

}  // namespace

// The returned vector is copied before the lock is released, so a caller can loop over it while
// ReplaceForTesting swaps the list. The connectors in it are shared, not copied.
std::vector<std::shared_ptr<IntegrationConnector>> Integrations::All() {
    const std::lock_guard<std::mutex> hold(Lock());
    return Replaced().empty() ? Registered() : Replaced();
}

std::vector<std::string> Integrations::TableKeys() {
    std::vector<std::string> keys;
    for (const Row& row : kTable) {
        keys.emplace_back(row.key);
    }
    return keys;
}

void Integrations::ReplaceForTesting(std::vector<std::shared_ptr<IntegrationConnector>> connectors) {
    const std::lock_guard<std::mutex> hold(Lock());
    Replaced() = std::move(connectors);
}

std::shared_ptr<IntegrationConnector> Integrations::Find(std::string_view key) {
    const size_t tilde = key.find('~');
    // Without a tilde the position is npos and substr keeps the whole key; "ozon~1700000000000"
    // gives "ozon".
    const std::string_view service = key.substr(0, tilde);
    std::shared_ptr<IntegrationConnector> found;
    for (const auto& connector : All()) {
        if (connector->Key() == service) {
            found = connector;
            break;
        }
    }
    if (!found) {
        throw std::logic_error("no connector for the connection key " + std::string(key));
    }
    if (tilde == std::string_view::npos) {
        return found;
    }
    // The status is looked up by the full cabinet key, not by its service part; a cabinet without
    // a stored status gets an empty shop.
    const std::map<std::string, IntegrationStatus> statuses = IntegrationStatusStore::Default().Read();
    const auto status = statuses.find(std::string(key));
    return std::make_shared<CabinetConnector>(found, std::string(key),
                                              status == statuses.end() ? "" : status->second.Shop);
}

std::shared_ptr<IntegrationConnector> Integrations::Base(
    std::shared_ptr<IntegrationConnector> connector) {
    if (const auto* cabinet = dynamic_cast<const CabinetConnector*>(connector.get())) {
        return cabinet->Service();
    }
    return connector;
}

// Find splits at the first "~", so the service key passed in must not contain one.
std::string Integrations::NewCabinetKey(std::string_view serviceKey) {
    const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return std::string(serviceKey) + "~" + std::to_string(now.count());
}

std::vector<std::shared_ptr<IntegrationConnector>> Integrations::Connections(
    const std::map<std::string, IntegrationStatus>& statuses) {
    std::vector<std::shared_ptr<IntegrationConnector>> list;
    for (const auto& connector : All()) {
        list.push_back(connector);
        // With the tilde in the prefix, the service's own status entry "ozon" is not taken for one
        // of its cabinets.
        const std::string prefix = connector->Key() + "~";
        // These point into the caller's map, which must stay unchanged until the list is built.
        std::vector<const std::pair<const std::string, IntegrationStatus>*> cabinets;
        for (const auto& entry : statuses) {
            if (entry.first.compare(0, prefix.size(), prefix) == 0) {
                cabinets.push_back(&entry);
            }
        }
        // Comparing lengths first sorts decimal suffixes as numbers: "ozon~999" comes before
        // "ozon~1000", which plain text order would reverse.
        std::stable_sort(cabinets.begin(), cabinets.end(), [](const auto* a, const auto* b) {
            return a->first.size() != b->first.size() ? a->first.size() < b->first.size()
                                                      : a->first < b->first;
        });
        for (const auto* entry : cabinets) {
            list.push_back(std::make_shared<CabinetConnector>(connector, entry->first, entry->second.Shop));
        }
    }
    return list;
}

}  // namespace daduz
