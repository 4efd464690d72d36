#pragma once
// A test server script run under the system python3 in a temporary folder of its own:
// started, waited for until it writes its port file, stopped (SIGTERM, then SIGKILL) and
// its folder removed with this object.
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace daduz::test {

class ScriptProcess {
  public:
    // A new empty folder named after `prefix` under /tmp.
    explicit ScriptProcess(const std::string& prefix) {
        std::string pattern = "/tmp/" + prefix + "-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            throw std::runtime_error("no temporary folder for the test server");
        }
        folder_ = pattern;
    }
    ~ScriptProcess() {
        Stop();
        if (!std::getenv("DADUZ_KEEP_SERVER_LOG")) {
            Remove();
        }
    }
    ScriptProcess(const ScriptProcess&) = delete;
    ScriptProcess& operator=(const ScriptProcess&) = delete;

    const std::string& Folder() const { return folder_; }

    // Runs /usr/bin/python3 with `args` and waits until it writes the number in
    // Folder()/port; that number.
    int Start(std::vector<std::string> args) {
        args.insert(args.begin(), "/usr/bin/python3");
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
            Remove();
            throw std::runtime_error("the test server did not start");
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(folder_ + "/port");
            int port = 0;
            if (in >> port && port > 0) {
                return port;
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

    // A file replaced whole (write beside it, then rename), so the server never reads half.
    void Replace(const std::string& name, const std::string& text) const {
        const std::string path = folder_ + "/" + name;
        {
            std::ofstream out(path + ".part", std::ios::binary | std::ios::trunc);
            out << text;
        }
        std::filesystem::rename(path + ".part", path);
    }

    // The non-empty lines of a file in the folder.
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

    void Remove() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

  private:
    std::string folder_;
    pid_t pid_ = -1;
};

}  // namespace daduz::test
