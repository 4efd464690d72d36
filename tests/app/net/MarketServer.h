#pragma once
// The marketplaces' stand-in (tests/app/net/market_server.py) from a C++ test or benchmark:
// one port per service host, the catalogue of tests/data/integrations unless another is
// given, cases scripted by replacing its control file. The clients keep the services' real
// host names and reach them through connect-to entries (ConnectTo), trusting CaPem().
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/net/ScriptProcess.h"

namespace daduz::test {

class MarketServer {
  public:
    static std::string Script() { return DADUZ_TEST_DATA "/../app/net/market_server.py"; }
    static std::string Catalogue() { return DADUZ_TEST_DATA "/integrations/catalogue.json"; }

    explicit MarketServer(const std::string& catalogue = Catalogue())
        : process_("daduz-market-server") {
        process_.Start({Script(), "--dir", process_.Folder(), "--catalogue", catalogue});
        std::ifstream in(process_.Folder() + "/ports.json");
        std::stringstream text;
        text << in.rdbuf();
        // {"service": {"host": "…", "port": N}, …}: read without a JSON library, the file is ours.
        const std::string all = text.str();
        size_t at = 0;
        while ((at = all.find("\"host\": \"", at)) != std::string::npos) {
            const size_t start = at + 9;
            const size_t end = all.find('"', start);
            const size_t portAt = all.find("\"port\": ", end) + 8;
            hosts_[all.substr(start, end - start)] = std::stoi(all.substr(portAt));
            at = portAt;
        }
    }

    const std::string& Folder() const { return process_.Folder(); }
    std::string CaPem() const { return Folder() + "/ca.pem"; }
    // The hosts settings file the stand-in wrote: every marketplace on 127.0.0.1.
    std::string HostsFile() const { return Folder() + "/hosts.json"; }
    // "host:443:127.0.0.1:port" for every service host.
    std::vector<std::string> ConnectTo() const {
        std::vector<std::string> entries;
        for (const auto& [host, port] : hosts_) {
            entries.push_back(host + ":443:127.0.0.1:" + std::to_string(port));
        }
        return entries;
    }

    // Replaces the control file: {"catalogue": …, "switches": …, "routes": […]} (see the
    // script's top comment). The next request is answered from it, with a fresh session.
    void Control(const std::string& json) const { process_.Replace("control.json", json); }

    // The request log, one JSON text per request.
    std::vector<std::string> Log() const { return process_.Lines("requests.jsonl"); }
    void ClearLog() const {
        std::error_code ignored;
        std::filesystem::remove(Folder() + "/requests.jsonl", ignored);
    }

  private:
    ScriptProcess process_;
    std::map<std::string, int> hosts_;
};

}  // namespace daduz::test
