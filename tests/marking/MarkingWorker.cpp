// Helper process of the marking tests, in the data root its environment names:
//   create <hosts.json> <tools> <gate> <stand> <omsId> <connection> <thumbprint> <gtin> <quantity>
//       waits until the file <gate> exists, then posts a new order of the default group and
//       prints "posted <id>", "unknown <id of the order it carries>" or "problem <text>".
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>

#include "codes/HonestOrders.h"
#include "integrations/base/IntegrationHosts.h"
#include "integrations/base/IntegrationHttp.h"
#include "integrations/base/IntegrationKeys.h"
#include "marking/HonestOrderStation.h"
#include "marking/HonestSignConnector.h"

using namespace daduz;

namespace {

void Line(const std::string& text) {
    std::fputs((text + "\n").c_str(), stdout);
    std::fflush(stdout);
}

int Create(char** a) {
    IntegrationHosts hosts = IntegrationHosts::Read(a[0]);
    hosts.SigningTools = {a[1]};
    IntegrationHosts::Use(hosts);
    IntegrationNetwork network;
    network.caFile = hosts.Trust;
    IntegrationHttp::UseNetwork(network);
    const IntegrationKeys keys(
        {{"stand", a[3]}, {"omsId", a[4]}, {"connection", a[5]}, {"certificate", a[6]}});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(a[2]) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    HonestSignConnector connector;
    try {
        const HonestOrders::Order order = HonestOrderStation::CreateNow(
            connector, keys, "honest-sign", HonestOrders::Groups().front(), a[7], std::stoi(a[8]),
            "PRODUCTION", {});
        Line("posted " + order.Id);
    } catch (const HonestOrders::OrderUnknown& e) {
        Line("unknown " + e.Order().Id);
    } catch (const std::exception& e) {
        Line(std::string("problem ") + e.what());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "create" && argc == 11) {
        return Create(argv + 2);
    }
    std::fputs(
        "usage: marking_worker create <hosts.json> <tools> <gate> <stand> <omsId> <connection> "
        "<thumbprint> <gtin> <quantity>\n",
        stderr);
    return 2;
}
