#pragma once
// A test server script (tests/app/net/*.py) run under the system python3 in a temporary
// folder of its own: started with `--dir FOLDER` and the given arguments, ready once it has
// written FOLDER/port, stopped (SIGTERM, then SIGKILL) and removed with this object. The
// named log stays as an artefact of the run in build/Testing/<artefacts>; the whole folder
// stays when DADUZ_KEEP_SERVER_LOG is set.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace daduz::test {

class ServerProcess {
  public:
    ServerProcess(const std::string& script, const std::string& name, std::string log,
                  std::string artefacts)
        : log_(std::move(log)), artefacts_(std::move(artefacts)) {
        std::string pattern = "/tmp/daduz-" + name + "-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            throw std::runtime_error("no temporary folder for the test server");
        }
        folder_ = pattern;
        script_ = script;
    }

    // Starts the script; files the server reads at start go into Folder() before.
    void Start(const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"/usr/bin/python3", script_, "--dir", folder_};
        args.insert(args.end(), extra.begin(), extra.end());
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

    ~ServerProcess() {
        Stop();
#ifdef DADUZ_BUILD_DIR
        std::error_code ignored;
        const std::filesystem::path kept =
            std::filesystem::path(DADUZ_BUILD_DIR) / "Testing" / artefacts_;
        std::filesystem::create_directories(kept, ignored);
        std::filesystem::copy_file(
            folder_ + "/" + log_,
            kept / (std::filesystem::path(folder_).filename().string() + ".jsonl"),
            std::filesystem::copy_options::overwrite_existing, ignored);
#endif
        if (!std::getenv("DADUZ_KEEP_SERVER_LOG")) {
            Remove();
        }
    }

    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    const std::string& Folder() const { return folder_; }
    int Port() const { return port_; }
    bool Running() const { return pid_ > 0; }

    // Replaces a file of the folder whole (write and rename): the server reads it again.
    void Replace(const std::string& name, const std::string& bytes) const {
        const std::string path = folder_ + "/" + name;
        {
            std::ofstream out(path + ".part", std::ios::binary | std::ios::trunc);
            out << bytes;
        }
        std::filesystem::rename(path + ".part", path);
    }

    // The lines of a log of the folder.
    std::vector<std::string> Lines(const std::string& name) const {
        std::vector<std::string> lines;
        std::ifstream in(folder_ + "/" + name);
        for (std::string line; std::getline(in, line);) {
            if (!line.empty()) {
                lines.push_back(line);
            }
        }
        return lines;
    }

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

  private:
    void Remove() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::string folder_;
    std::string script_;
    std::string log_;
    std::string artefacts_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace daduz::test
