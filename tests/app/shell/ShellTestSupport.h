/*
 * Gives the shell tests a private world on disk and real child processes to run in it. ShellTest
 * builds a temporary folder, points HOME and the XDG variables into it and clears process-wide
 * state before and after each test. Process spawns an executable that inherits the environment of
 * that moment, so it has to be created after SetUp, and sends its output to files that WaitFor,
 * Out and Err can read while it still runs. Put, Get and Tree write and inspect files, and Process
 * reads its output through Get.
 */
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/AppFaults.h"
#include "app/shell/ExternalOpen.h"
#include "app/shell/ProgramState.h"
#include "core/storage/FaultLog.h"
#include "core/storage/InstanceLock.h"
#include "core/storage/Paths.h"

extern char** environ;

namespace daduz::testing {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline void Put(const std::string& path, const std::string& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A file that is missing or can't be opened reads as an empty string, so a caller can't tell it
// from an empty file.
inline std::string Get(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Every regular file below the folder with its bytes, by relative path; links and other
// kinds by their kind.
inline std::map<std::string, std::string> Tree(const std::string& folder) {
    std::map<std::string, std::string> tree;
    if (!fs::exists(folder)) {
        return tree;
    }
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) {
        const std::string rel = fs::relative(it->path(), folder).string();
        // The entry's own kind is taken without following links, so a link to a file is recorded
        // as a link and not by its target's bytes. The iterator doesn't descend into linked
        // folders either.
        const auto status = it->symlink_status();
        if (fs::is_symlink(status)) {
            tree[rel] = "<link>";
        } else if (fs::is_regular_file(status)) {
            tree[rel] = Get(it->path());
        } else if (fs::is_directory(status)) {
            tree[rel] = "<folder>";
        } else {
            tree[rel] = "<other>";
        }
    }
    return tree;
}

// A process of its own: the program under test or the test peer, with its output in files.
class Process {
  public:
    Process(const std::string& program, const std::vector<std::string>& args,
            const std::string& outputBase, const std::vector<std::string>& env = {})
        : out_(outputBase + ".out"), err_(outputBase + ".err") {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        // posix_spawn takes arrays of mutable char pointers ended by null. These point into the
        // strings of all, so they are taken only once that vector has its final size; growing it
        // later could move the strings and leave the pointers dangling. envs and envp below follow
        // the same order.
        std::vector<char*> argv;
        for (auto& a : all) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        std::vector<std::string> envs;
        for (char** e = environ; *e; ++e) {
            envs.emplace_back(*e);
        }
        envs.insert(envs.end(), env.begin(), env.end());
        std::vector<char*> envp;
        for (auto& e : envs) {
            envp.push_back(e.data());
        }
        envp.push_back(nullptr);
        started_ = std::chrono::steady_clock::now();
        // A failed spawn leaves pid_ at 0; Wait then returns no value at once, and Signal and Kill
        // do nothing.
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
            pid_ = 0;
        }
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Process() { Kill(); }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t Pid() const { return pid_; }
    std::string Out() const { return Get(out_); }
    std::string Err() const { return Get(err_); }

    // Waits until standard output holds the text; false after the wait.
    bool WaitFor(const std::string& text, std::chrono::milliseconds wait = 10s) const {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (std::chrono::steady_clock::now() < until) {
            if (Out().find(text) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return Out().find(text) != std::string::npos;
    }
    // The exit code, or 128 + the signal; none when it is still running after the wait.
    std::optional<int> Wait(std::chrono::milliseconds wait = 30s) {
        // Once the child is reaped pid_ is 0, so a second call returns the stored status instead
        // of waiting on a pid the system may have reused.
        if (pid_ <= 0) {
            return status_;
        }
        const auto until = std::chrono::steady_clock::now() + wait;
        for (;;) {
            int st = 0;
            const pid_t done = ::waitpid(pid_, &st, WNOHANG);
            if (done == pid_) {
                pid_ = 0;
                // An exit with code 7 gives 7; a child ended by SIGKILL, signal 9, gives 128 + 9 =
                // 137.
                status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                ended_ = std::chrono::steady_clock::now();
                return status_;
            }
            if (std::chrono::steady_clock::now() >= until) {
                return std::nullopt;
            }
            std::this_thread::sleep_for(5ms);
        }
    }
    // Meaningful only after Wait has returned a value, since ended_ is set there. The end is
    // noticed by polling, so the result can be about 5 ms too long.
    std::chrono::milliseconds Took() const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(ended_ - started_);
    }
    void Signal(int signal) {
        if (pid_ > 0) {
            ::kill(pid_, signal);
        }
    }
    void Kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGCONT);
            ::kill(pid_, SIGKILL);
            // Reaps the child and sets pid_ to 0, so the destructor may follow an explicit Kill
            // without signalling an unrelated process.
            Wait(10s);
        }
    }

  private:
    std::string out_;
    std::string err_;
    pid_t pid_ = 0;
    std::optional<int> status_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point ended_;
};

// Each test gets its own HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR under a fresh temporary
// folder; the variables start-up changes are put back afterwards.
class ShellTest : public ::testing::Test {
  protected:
    // Holds the variables that SetUp sets or clears; a name must be listed here for TearDown to
    // restore it.
    static constexpr const char* kSaved[] = {
        "HOME",           "XDG_DATA_HOME",   "XDG_RUNTIME_DIR", "TMPDIR", "XDG_CONFIG_HOME",
        "XDG_CACHE_HOME", "STAGE_WORK_ROOT", "PRALO_ROOT"};

    void SetUp() override {
        cwd_ = fs::current_path();
        for (const char* name : kSaved) {
            const char* value = std::getenv(name);
            // No value records that the variable was unset, which TearDown restores with unsetenv;
            // an empty value stays distinct from that.
            saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
        }
        char pattern[] = "/tmp/daduz-shell-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        temp_ = pattern;
        home_ = temp_ + "/home";
        data_ = home_ + "/.local/share";
        runtime_ = temp_ + "/run";
        fs::create_directories(home_);
        ASSERT_EQ(::mkdir(runtime_.c_str(), 0700), 0);
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("XDG_DATA_HOME", data_.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        for (const char* name :
             {"TMPDIR", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "STAGE_WORK_ROOT", "PRALO_ROOT"}) {
            ::unsetenv(name);
        }
        // These two are only names. SetUp creates neither them nor data_, so a test that needs
        // them on disk makes them itself.
        root_ = data_ + "/Daduz Dorvane";
        old_ = data_ + "/Daduz Pexton";
        Reset();
    }
    void TearDown() override {
        Reset();
        // The working folder goes back before temp_ is removed, so the process isn't left standing
        // in a deleted folder if a test moved there.
        fs::current_path(cwd_);
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        std::error_code ec;
        fs::permissions(temp_, fs::perms::all, ec);
        fs::remove_all(temp_, ec);
    }
    static void Reset() {
        Paths::ResetRootForTesting();
        ProgramState::SetStartupFailure(nullptr);
        ExternalOpen::ResetForTesting();
        AppFaults::ResetForTesting();
        FaultLog::ResetForTesting();
        InstanceLock::ReleaseForTesting();
    }
    static std::string Program() { return std::string(DADUZ_BUILD_DIR) + "/DaduzDorvane"; }
    static std::string Peer() { return DADUZ_SHELL_PEER; }
    std::string Output(const std::string& name) const { return temp_ + "/" + name; }

    std::map<std::string, std::optional<std::string>> saved_;
    fs::path cwd_;
    std::string temp_;
    std::string home_;
    std::string data_;
    std::string runtime_;
    std::string root_;
    std::string old_;
};

}  // namespace daduz::testing
