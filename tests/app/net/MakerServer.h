#pragma once
// The scripted HTTPS test server (tests/app/net/maker_server.py) from a C++ test: started in
// a temporary folder of its own under the system python3, stopped and removed with this
// object. Routes are a JSON text (see the script's top comment), replaced whenever a case
// needs other answers; the request log is read back as JSON lines.
#include <filesystem>
#include <string>
#include <vector>

#include "app/net/ScriptProcess.h"

namespace daduz::test {

class MakerServer {
  public:
    enum class Kind {
        Tls,      // a leaf from this server's own CA
        Plain,    // plain HTTP
    };

    // `caFrom`: a folder whose CA signs this server's leaf (another server's Folder()).
    // `dnsNames`: host names the leaf is also valid for (clients map them onto Port()).
    explicit MakerServer(Kind kind = Kind::Tls, const std::string& routesJson = {},
                         const std::string& caFrom = {},
                         const std::vector<std::string>& dnsNames = {})
        : process_("daduz-maker-server"), kind_(kind) {
        if (!routesJson.empty()) {
            Routes(routesJson);
        }
        std::vector<std::string> args = {Script(), "--dir", Folder()};
        if (kind == Kind::Plain) {
            args.push_back("--plain");
        }
        if (!caFrom.empty()) {
            args.push_back("--ca-from");
            args.push_back(caFrom);
        }
        if (!dnsNames.empty()) {
            std::string joined;
            for (const std::string& name : dnsNames) {
                joined += (joined.empty() ? "" : ",") + name;
            }
            args.push_back("--dns");
            args.push_back(joined);
        }
        port_ = process_.Start(args);
    }

    // The request log stays as an artefact of the run in build/Testing/maker-server; the
    // whole folder stays when DADUZ_KEEP_SERVER_LOG is set.
    ~MakerServer() {
        process_.Stop();
#ifdef DADUZ_BUILD_DIR
        std::error_code ignored;
        const std::filesystem::path kept = std::filesystem::path(DADUZ_BUILD_DIR) / "Testing" / "maker-server";
        std::filesystem::create_directories(kept, ignored);
        std::filesystem::copy_file(LogPath(), kept / (std::filesystem::path(Folder()).filename().string() + ".jsonl"),
                                   std::filesystem::copy_options::overwrite_existing, ignored);
#endif
    }

    MakerServer(const MakerServer&) = delete;
    MakerServer& operator=(const MakerServer&) = delete;

    static std::string Script() { return DADUZ_TEST_DATA "/../app/net/maker_server.py"; }

    const std::string& Folder() const { return process_.Folder(); }
    int Port() const { return port_; }
    std::string CaPem() const { return Folder() + "/ca.pem"; }
    std::string LogPath() const { return Folder() + "/requests.jsonl"; }
    std::string Base() const {
        return std::string(kind_ == Kind::Plain ? "http" : "https") + "://127.0.0.1:" +
               std::to_string(port_);
    }
    std::string Url(const std::string& path) const { return Base() + path; }

    // Replaces the route table; the next request is answered from it.
    void Routes(const std::string& json) const { process_.Replace("routes.json", json); }

    // A file in the server's folder, for "file" routes.
    void Put(const std::string& name, const std::string& bytes) const {
        std::ofstream out(Folder() + "/" + name, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    // The request log, one JSON text per request (or failed TLS handshake).
    std::vector<std::string> Log() const { return process_.Lines("requests.jsonl"); }
    void ClearLog() const {
        std::error_code ignored;
        std::filesystem::remove(LogPath(), ignored);
    }

  private:
    ScriptProcess process_;
    Kind kind_ = Kind::Tls;
    int port_ = 0;
};

}  // namespace daduz::test
