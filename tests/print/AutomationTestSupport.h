/*
 * Gives tests a throwaway home folder and lets them run and observe child programs. The fixture
 * points HOME and XDG_DATA_HOME into a fresh temporary folder before each test, and children are
 * started with the parent's environment, so they inherit it. Process puts both output streams of
 * its child on pipes and reaps the child in its destructor at the latest. StandIn builds on that
 * and holds the test back until its child reports that it is up.
 */
#pragma once
// A private data root per test and the helper processes of the automation tests.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/storage/Paths.h"

extern char** environ;

namespace daduz::test {

namespace fs = std::filesystem;

class AutomationHome : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so after the call this string holds the
        // real folder name. Resolving the temporary folder first keeps symbolic links out of
        // root_.
        std::string pattern =
            (fs::canonical(fs::temp_directory_path()) / "daduz-auto-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root_ = pattern;
        fs::create_directories(root_ / "home");
        ::setenv("HOME", (root_ / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "home" / "share").c_str(), 1);
        Paths::ResetRootForTesting();
    }
    void TearDown() override {
        Paths::ResetRootForTesting();
        // With an error code remove_all does not throw, so leftovers that cannot be deleted do not
        // fail the test.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    const fs::path& Root() const { return root_; }
    fs::path Automation() const { return fs::path(Paths::At("runtime/profile/automation")); }

    static std::string ReadText(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void WriteText(const fs::path& path, const std::string& text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }
    // Sorted because directory iteration has no defined order. A folder that is missing or cannot
    // be opened gives an empty list, not an exception.
    static std::vector<std::string> Names(const fs::path& folder) {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(folder, error)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    fs::path root_;
};

// A child process whose standard output (and, when asked, error) is read line by line.
class Process {
  public:
    explicit Process(const std::vector<std::string>& argv) {
        int out[2];
        int err[2];
        // Close-on-exec keeps the original descriptors out of the new program; the copies that
        // dup2 puts at 1 and 2 survive there.
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        // args points into the strings of this copy, so it must live until posix_spawn has
        // returned.
        std::vector<std::string> all = argv;
        std::vector<char*> args;
        for (auto& arg : all) {
            args.push_back(arg.data());
        }
        args.push_back(nullptr);
        const int rc = posix_spawn(&pid_, all[0].c_str(), &actions, nullptr, args.data(), environ);
        // The parent has to give up its own write ends after the spawn, or reading would never
        // reach end of file once the child has exited.
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        if (rc != 0) {
            throw std::runtime_error("cannot start " + all[0]);
        }
        out_ = ::fdopen(out[0], "r");
        err_ = ::fdopen(err[0], "r");
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        ::fclose(out_);
        ::fclose(err_);
    }
    std::string ReadLine() { return Read(out_); }
    std::string All() { return ReadRest(out_); }
    std::string Errors() { return ReadRest(err_); }
    void Kill9() { ::kill(pid_, SIGKILL); }
    pid_t Pid() const { return pid_; }
    // The exit status; -signal when killed.
    int Wait() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // Forgetting the id marks the child as reaped, so the destructor does not signal a number
        // the system may have given to another process.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

  private:
    static std::string Read(FILE* f) {
        std::string line;
        int c;
        while ((c = std::fgetc(f)) != EOF && c != '\n') {
            line += static_cast<char>(c);
        }
        return line;
    }
    static std::string ReadRest(FILE* f) {
        std::string text;
        int c;
        while ((c = std::fgetc(f)) != EOF) {
            text += static_cast<char>(c);
        }
        return text;
    }

    pid_t pid_ = -1;
    FILE* out_ = nullptr;
    FILE* err_ = nullptr;
};

// The stand-in for a running copy of the program, serving until the test ends.
class StandIn {
  public:
    explicit StandIn(const std::string& mode)
        : process_({DADUZ_AUTOPRINT_WORKER, "standin", mode}) {
        // Blocks until the child writes a line or closes its output. On a throw process_ is
        // already built, so its destructor still kills and reaps the child.
        if (process_.ReadLine() != "ready") {
            throw std::runtime_error("the stand-in did not start");
        }
    }

  private:
    Process process_;
};

}  // namespace daduz::test
