/*
 * Gives a test a home folder of its own and a second process to run against. TempHome points HOME
 * and XDG_DATA_HOME into a fresh folder, and Child starts the worker program with that
 * environment, so a Child is to be made after SetUp. The worker's standard output comes back
 * through a pipe, and the readers block until it prints or closes it. Wait collects the exit
 * status; a child not waited for is killed when the object goes.
 */
#pragma once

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
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace daduz::testing {

// A private folder per test with HOME and XDG_DATA_HOME pointing into it, so the test and
// its child processes never touch a real data root.
class TempHome : public ::testing::Test {
  protected:
    void SetUp() override {
        // canonical resolves links in the temp path, so Root() can be compared with resolved
        // paths.
        std::string pattern = (std::filesystem::canonical(std::filesystem::temp_directory_path()) /
                               "daduz-codes-XXXXXX")
                                  .string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        root_ = pattern;
        std::filesystem::create_directories(root_ / "home");
        ::setenv("HOME", (root_ / "home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root_ / "home" / ".local" / "share").c_str(), 1);
    }
    void TearDown() override {
        std::error_code ignored;
        // A test may have taken rights off the folder, which would stop the removal.
        std::filesystem::permissions(root_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(root_, ignored);
    }

    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path Profile() const { return root_ / "profile"; }

    // A missing file reads as empty text, the same as an empty one.
    static std::string ReadText(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static void WriteText(const std::filesystem::path& path, const std::string& text) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }

  private:
    std::filesystem::path root_;
};

// A worker process whose standard output is read line by line.
class Child {
  public:
    explicit Child(const std::vector<std::string>& args) {
        int fds[2];
        // Close-on-exec keeps both pipe ends out of the worker; the copy made on descriptor 1 does
        // not inherit the flag and stays open.
        if (::pipe2(fds, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        std::vector<std::string> all{DADUZ_CODES_WORKER};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        // The pointers lead into all, which must not grow or go away before the spawn.
        for (auto& arg : all) {
            argv.push_back(arg.data());
        }
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, all[0].c_str(), &actions, nullptr, argv.data(), environ);
        // Our write end is closed next; kept open, it would stop the reader from ever seeing the
        // end of the output.
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        // A throwing constructor runs no destructor, so the read end is closed by hand.
        if (rc != 0) {
            ::close(fds[0]);
            throw std::runtime_error("cannot start the worker");
        }
        out_ = ::fdopen(fds[0], "r");
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        // After Wait pid_ is -1, and kill with -1 signals every process it may reach, so Kill9 and
        // Signal too need a child not yet waited for.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        if (out_ != nullptr) {
            ::fclose(out_);
        }
    }

    // The next line without its end; empty at the end of the output.
    std::string ReadLine() {
        std::string line;
        int c;
        while ((c = std::fgetc(out_)) != EOF && c != '\n') {
            line += static_cast<char>(c);
        }
        return line;
    }
    // An empty line ends the list just as the end of the output does.
    std::vector<std::string> ReadAll() {
        std::vector<std::string> lines;
        for (std::string line = ReadLine(); !line.empty(); line = ReadLine()) {
            lines.push_back(line);
        }
        return lines;
    }
    // Lines the child finished writing (a line cut off by its death is dropped).
    std::vector<std::string> ReadCompleteLines() {
        std::vector<std::string> lines;
        std::string line;
        int c;
        while ((c = std::fgetc(out_)) != EOF) {
            if (c == '\n') {
                lines.push_back(line);
                line.clear();
            } else {
                line += static_cast<char>(c);
            }
        }
        return lines;
    }
    void Kill9() { ::kill(pid_, SIGKILL); }
    void Signal(int signal) { ::kill(pid_, signal); }
    // The exit status; -signal when killed.
    int Wait() {
        // A child that exits with 3 gives 3; one ended by SIGKILL gives -9.
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }

  private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
};

}  // namespace daduz::testing
