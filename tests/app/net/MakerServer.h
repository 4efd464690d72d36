#pragma once
// The scripted HTTPS test server (tests/app/net/maker_server.py) from a C++ test: started in
// a temporary folder of its own under the system python3, stopped and removed with this
// object. Routes are a JSON text (see the script's top comment), replaced whenever a case
// needs other answers; the request log is read back as JSON lines.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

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
                         const std::vector<std::string>& dnsNames = {}) {
        char pattern[] = "/tmp/daduz-maker-server-XXXXXX";
        if (!::mkdtemp(pattern)) {
            throw std::runtime_error("no temporary folder for the test server");
        }
        folder_ = pattern;
        kind_ = kind;
        if (!routesJson.empty()) {
            Routes(routesJson);
        }
        std::vector<std::string> args = {"/usr/bin/python3", Script(), "--dir", folder_};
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
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            Remove();
            throw std::runtime_error("the test server did not start");
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(folder_ + "/port");
            if (in >> port_ && port_ > 0) {
                return;
            }
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        Stop();
        Remove();
        throw std::runtime_error("the test server did not come up");
    }

    // The request log stays as an artefact of the run in build/Testing/maker-server; the
    // whole folder stays when DADUZ_KEEP_SERVER_LOG is set.
    ~MakerServer() {
        Stop();
#ifdef DADUZ_BUILD_DIR
        std::error_code ignored;
        const std::filesystem::path kept = std::filesystem::path(DADUZ_BUILD_DIR) / "Testing" / "maker-server";
        std::filesystem::create_directories(kept, ignored);
        std::filesystem::copy_file(LogPath(), kept / (std::filesystem::path(folder_).filename().string() + ".jsonl"),
                                   std::filesystem::copy_options::overwrite_existing, ignored);
#endif
        if (!std::getenv("DADUZ_KEEP_SERVER_LOG")) {
            Remove();
        }
    }

    MakerServer(const MakerServer&) = delete;
    MakerServer& operator=(const MakerServer&) = delete;

    static std::string Script() { return DADUZ_TEST_DATA "/../app/net/maker_server.py"; }

    const std::string& Folder() const { return folder_; }
    int Port() const { return port_; }
    std::string CaPem() const { return folder_ + "/ca.pem"; }
    std::string LogPath() const { return folder_ + "/requests.jsonl"; }
    std::string Base() const {
        return std::string(kind_ == Kind::Plain ? "http" : "https") + "://127.0.0.1:" +
               std::to_string(port_);
    }
    std::string Url(const std::string& path) const { return Base() + path; }

    // Replaces the route table; the next request is answered from it.
    void Routes(const std::string& json) const {
        const std::string path = folder_ + "/routes.json";
        {
            std::ofstream out(path + ".part", std::ios::binary | std::ios::trunc);
            out << json;
        }
        std::filesystem::rename(path + ".part", path);
    }

    // A file in the server's folder, for "file" routes.
    void Put(const std::string& name, const std::string& bytes) const {
        std::ofstream out(folder_ + "/" + name, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    // The request log, one JSON text per request (or failed TLS handshake).
    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        std::ifstream in(LogPath());
        for (std::string line; std::getline(in, line);) {
            if (!line.empty()) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    void ClearLog() const {
        std::error_code ignored;
        std::filesystem::remove(LogPath(), ignored);
    }

  private:
    void Stop() {
        if (pid_ <= 0) {
            return;
        }
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    void Remove() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string folder_;
    Kind kind_ = Kind::Tls;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace daduz::test
