#pragma once
// The stand-in workspace service (tests/app/net/workspace_server.py) from a C++ test: its
// identities, its settings folder (maker-server.json and ca.pem, for --server), switches
// replaced whenever a case needs other answers, the log of every request, and its own view
// of the pool read through its test routes with the curl tool.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/net/ScriptProcess.h"

namespace daduz::test {

class WorkspaceServer {
  public:
    // The stand-in stops on its own after `lifetime` seconds, so a test that dies leaves none.
    explicit WorkspaceServer(int devices = 2, int lifetime = 3600) : process_("daduz-workspace-server") {
        port_ = process_.Start({Script(), "--dir", Folder(), "--devices", std::to_string(devices),
                                "--lifetime", std::to_string(lifetime)});
    }

    // The log stays as an artefact of the run in build/Testing/workspace-server; the whole
    // folder stays when DADUZ_KEEP_SERVER_LOG is set.
    ~WorkspaceServer() {
        process_.Stop();
#ifdef DADUZ_BUILD_DIR
        std::error_code ignored;
        const std::filesystem::path kept = std::filesystem::path(DADUZ_BUILD_DIR) / "Testing" / "workspace-server";
        std::filesystem::create_directories(kept, ignored);
        std::filesystem::copy_file(Folder() + "/ops.jsonl",
                                   kept / (std::filesystem::path(Folder()).filename().string() + ".jsonl"),
                                   std::filesystem::copy_options::overwrite_existing, ignored);
#endif
    }

    WorkspaceServer(const WorkspaceServer&) = delete;
    WorkspaceServer& operator=(const WorkspaceServer&) = delete;

    static std::string Script() { return DADUZ_TEST_DATA "/../app/net/workspace_server.py"; }

    const std::string& Folder() const { return process_.Folder(); }
    int Port() const { return port_; }
    std::string CaPem() const { return Folder() + "/ca.pem"; }
    std::string Api() const { return "https://127.0.0.1:" + std::to_string(Port()) + "/api/v1"; }
    // identity-a.json, identity-b.json, …
    std::string IdentityFile(char device) const {
        return Folder() + "/identity-" + std::string(1, device) + ".json";
    }

    // {"switches": [...]}; the next request is judged by it.
    void Switches(const std::string& json) const { process_.Replace("switches.json", json); }
    void NoSwitches() const { Switches(R"({"switches":[]})"); }

    // One JSON text per request.
    std::vector<std::string> Log() const { return process_.Lines("ops.jsonl"); }
    void ClearLog() const { process_.Replace("ops.jsonl", ""); }

    // A test route ("/test/pool", "/test/codes", …): GET, or POST with `post`.
    std::string Test(const std::string& route, bool post = false) const {
        std::vector<std::string> args = {"/usr/bin/curl", "-sS", "--fail", "--max-time", "30",
                                         "--cacert", CaPem()};
        if (post) {
            args.insert(args.end(), {"-X", "POST"});
        }
        args.push_back("https://127.0.0.1:" + std::to_string(Port()) + route);
        std::string out;
        if (Run(args, out) != 0) {
            throw std::runtime_error("the stand-in did not answer " + route);
        }
        return out;
    }
    void Reset() const { Test("/test/reset", true); }

    void Stop() { process_.Stop(); }

  private:
    static int Run(const std::vector<std::string>& args, std::string& out) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            return -1;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        std::vector<std::string> copy = args;
        std::vector<char*> argv;
        for (std::string& a : copy) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        pid_t pid = 0;
        const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        if (spawned != 0) {
            ::close(fds[0]);
            return -1;
        }
        char buffer[65536];
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
            out.append(buffer, static_cast<size_t>(n));
        }
        ::close(fds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    ScriptProcess process_;
    int port_ = 0;
};

}  // namespace daduz::test
