/*
 * Gives storage tests a throwaway home folder and a second process to compete with. The fixture
 * points the environment at a new temporary folder, resets process-wide state and then reads the
 * data root; teardown resets that state again before deleting the folder. The process class starts
 * a helper program and blocks until it speaks or exits, so a test can check its words before
 * relying on it. Closing the helper's input ends it, as does killing it, and both ways also reap
 * it.
 */
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/base/Errors.h"
#include "core/document/Program.h"
#include "core/json/JsonReader.h"
#include "core/storage/DocumentsHost.h"
#include "core/storage/Paths.h"
#include "core/storage/PersistenceProbe.h"

extern char** environ;

namespace daduz::testing {

namespace fs = std::filesystem;

inline const std::string kAlreadyOpen =
    "Daduz Dorvane уже открыта. Продолжите работу в открытом окне программы.";

inline JsonValue J(const std::string& text) {
    return JsonReader::Parse(text);
}

// The message of what the call throws; "" when it returns.
inline std::string MessageOf(const std::function<void()>& f) {
    // An exception with an empty text gives the same result as a plain return, and one not derived
    // from std::exception passes straight through.
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// Each test gets its own HOME and XDG_DATA_HOME under a fresh temporary folder, a fresh
// data root and a host that records the storage warnings.
class StorageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the six X's, so this has to be a writable array.
        char pattern[] = "/tmp/daduz-storage-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        temp_ = pattern;
        ::setenv("HOME", (temp_ + "/home").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (temp_ + "/home/.local/share").c_str(), 1);
        fs::create_directories(temp_ + "/home");
        Paths::ResetRootForTesting();
        // Reading documents strips declared features by the installed schema.
        Program::LoadCoreDefinitions(DADUZ_BUILD_DIR);
        DocumentsHost::ResetForTesting();
        DocumentsHost::Configure([this](const DiagnosticRecord& r) { records_.push_back(r); },
                                 [](const JsonValue& doc) {
                                     // Asks only that id is present: {} and [] throw, while an
                                     // object passes whatever its id holds.
                                     if (!doc.IsObject() || !doc.Contains("id")) {
                                         throw PraloError("MISSING_STRING", "id");
                                     }
                                 });
        root_ = Paths::Root();
    }
    void TearDown() override {
        PersistenceProbe::SetListenerForTesting({});
        DocumentsHost::ResetForTesting();
        Paths::ResetRootForTesting();
        std::error_code ec;
        fs::permissions(temp_, fs::perms::all, ec);
        fs::remove_all(temp_, ec);
    }

    static void Put(const std::string& path, const std::string& bytes) {
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static std::string Get(const std::string& path) {
        // A missing file reads as empty text, just like an empty one.
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static std::vector<std::string> Names(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    static mode_t Mode(const std::string& path) {
        // lstat reports a symbolic link itself, not its target. The mask drops the file type, so
        // 0100600 becomes 0600; a path that cannot be examined leaves the zeroed struct and gives
        // 0.
        struct stat st {};
        ::lstat(path.c_str(), &st);
        return st.st_mode & 07777;
    }

    std::string temp_;
    std::string root_;
    std::vector<DiagnosticRecord> records_;
};

// The helper program in another process: it holds a lock or stalls a write, says "ready"
// on its standard output and waits until its standard input closes.
class Helper {
  public:
    explicit Helper(const std::vector<std::string>& args) {
        // O_CLOEXEC leaves the helper with just the dup2 copies on 0 and 1. Otherwise it would
        // hold a write end of its own input and never see that input close.
        int toChild[2];
        int fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
            std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        std::vector<std::string> all{DADUZ_STORAGE_HELPER};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, DADUZ_STORAGE_HELPER, &actions, nullptr, argv.data(), environ) !=
            0) {
            std::abort();
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in_ = toChild[1];
        out_ = fromChild[0];
        char buf[64];
        // A single read keeps the line end, so a helper that says ready is seen here as "ready\n".
        const ssize_t n = ::read(out_, buf, sizeof buf);
        said_ = n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
    }
    ~Helper() { Stop(); }
    const std::string& Said() const { return said_; }
    // Closes its input and waits for it; returns its exit status.
    int Stop() {
        if (pid_ <= 0)
            return status_;
        ::close(in_);
        ::close(out_);
        int st = 0;
        ::waitpid(pid_, &st, 0);
        pid_ = 0;
        // This is the raw wait status: on Linux an exit code of 1 is stored as 256, so decode it
        // with WEXITSTATUS.
        status_ = st;
        return st;
    }
    void Kill() {
        if (pid_ > 0)
            ::kill(pid_, SIGKILL);
        // The kill alone would leave a zombie and two open pipe ends.
        Stop();
    }

  private:
    pid_t pid_ = 0;
    int in_ = -1;
    int out_ = -1;
    int status_ = 0;
    std::string said_;
};

}  // namespace daduz::testing
