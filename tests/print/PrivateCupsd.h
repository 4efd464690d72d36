#pragma once
// A private CUPS scheduler for tests and benchmarks: its own server root, spool, logs and
// socket in a temporary folder, started and stopped here, never the machine's own CUPS.
// Clients of this process reach it through CUPS_SERVER (a socket, so all traffic stays on
// the machine). Jobs of a capture queue are kept as files by a small backend.
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace daduz::test {

// Runs a program directly (no shell) with this process's environment; its exit code, or
// -1 when it could not run. Its output goes to `output` when given, else is dropped.
inline int RunTool(const std::vector<std::string>& args, std::string* output = nullptr) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    pid_t pid = -1;
    const int started = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; started == 0 && (n = ::read(pipeFds[0], buf, sizeof buf)) != 0;) {
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            break;
        }
        text.append(buf, size_t(n));
    }
    ::close(pipeFds[0]);
    if (started != 0) {
        return -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (output) {
        *output = text;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class PrivateCupsd {
  public:
    // Extra lines for cupsd.conf (limits of the scheduler under test). Its folder is made in
    // `parent`, which the scheduler's job user must be able to pass through.
    explicit PrivateCupsd(const std::string& extraConfig = {}, const std::string& parent = "/tmp") {
        std::string pattern = parent + "/daduz-cupsd-XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            throw std::runtime_error("no temporary folder for cupsd");
        }
        root_ = pattern;
        // A scheduler that does not start leaves nothing behind: neither its folder nor the
        // environment pointing at it.
        try {
            Prepare(extraConfig);
            Start();
        } catch (...) {
            Clean();
            throw;
        }
    }

    ~PrivateCupsd() { Clean(); }

    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    const std::string& Root() const { return root_; }
    std::string CaptureFolder() const { return root_ + "/cap"; }
    std::string CaptureUri() const { return "capture:" + CaptureFolder(); }
    pid_t Pid() const { return pid_; }

  private:
    void Prepare(const std::string& extraConfig) {
        namespace fs = std::filesystem;
        // Users without privileges reach the socket and the capture folder through it.
        ::chmod(root_.c_str(), 0755);
        for (const char* sub : {"spool", "tmp", "cache", "state", "log", "cap", "home", "ppd"}) {
            fs::create_directories(root_ + "/" + sub);
        }
        ::chmod((root_ + "/tmp").c_str(), 01777);
        ::chmod((root_ + "/cap").c_str(), 01777);
        CopyTree("/usr/lib/cups", root_ + "/lib");
        Write(root_ + "/lib/backend/capture",
              "#!/bin/sh\n"
              "if [ $# -eq 0 ]; then echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; fi\n"
              "out=\"${DEVICE_URI#capture:}/job-$1.bin\"\n"
              "printf '%s' \"$5\" > \"$out.options\"\n"
              "if [ -n \"$6\" ]; then cat \"$6\" > \"$out.part\"; else cat > \"$out.part\"; fi\n"
              "chmod 0644 \"$out.part\" && mv \"$out.part\" \"$out\"\n");
        ::chmod((root_ + "/lib/backend/capture").c_str(), 0755);
        socket_ = root_ + "/cups.sock";
        Write(root_ + "/cupsd.conf", "Listen " + socket_ +
                                         "\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                                         "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                                         "<Location /admin>\nOrder allow,deny\nAllow all\n"
                                         "</Location>\n" +
                                         extraConfig);
        std::string files = "ServerRoot " + root_ + "\nRequestRoot " + root_ + "/spool\nTempDir " +
                            root_ + "/tmp\nCacheDir " + root_ + "/cache\nStateDir " + root_ +
                            "/state\nAccessLog " + root_ + "/log/access_log\nErrorLog " + root_ +
                            "/log/error_log\nPageLog " + root_ + "/log/page_log\nServerBin " +
                            root_ + "/lib\n";
        if (::geteuid() == 0) {
            // cupsd runs no job as root.
            files += "User lp\nGroup lp\n";
        } else if (const group* g = ::getgrgid(::getegid())) {
            // A scheduler of an ordinary user: that user administers it.
            files += std::string("SystemGroup ") + g->gr_name + "\n";
        }
        Write(root_ + "/cups-files.conf", files);
        Remember("CUPS_SERVER", socket_);
        Remember("CUPS_SERVERROOT", root_);
        Remember("HOME", root_ + "/home");
    }

    void Clean() {
        Stop();
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
        saved_.clear();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

  public:
    // lpadmin; a queue without a PPD is raw.
    void AddQueue(const std::string& name, const std::string& uri, const std::string& ppd = {},
                  const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"/usr/sbin/lpadmin", "-p", name, "-v", uri};
        if (!ppd.empty()) {
            args.push_back("-P");
            args.push_back(ppd);
        }
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("-E");
        Tool(args);
    }
    // A queue whose capture keeps its jobs in a folder of its own that any user may write:
    // that folder, where JobsInOrder reads them.
    std::string AddCaptureQueue(const std::string& name, const std::string& ppd) {
        const std::string folder = CaptureFolder() + "/" + name;
        std::filesystem::create_directories(folder);
        ::chmod(folder.c_str(), 01777);
        AddQueue(name, CaptureUri() + "/" + name, ppd);
        return folder;
    }
    void Tool(const std::vector<std::string>& args) {
        std::string out;
        if (RunTool(args, &out) != 0) {
            throw std::runtime_error(args[0] + " failed: " + out);
        }
    }

    // SIGSTOP and SIGCONT: a scheduler that accepts connections and answers nothing.
    void Freeze() { ::kill(pid_, SIGSTOP); }
    void Thaw() { ::kill(pid_, SIGCONT); }

    // The bytes the capture backend kept of a CUPS job; none when they did not come within
    // `limit`.
    std::optional<std::string> Captured(
        int jobId, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        const std::string path = CaptureFolder() + "/job-" + std::to_string(jobId) + ".bin";
        const auto deadline = std::chrono::steady_clock::now() + limit;
        // Looked at once at least: a limit of nothing asks whether they are there now.
        do {
            std::ifstream in(path, std::ios::binary);
            if (in) {
                std::stringstream bytes;
                bytes << in.rdbuf();
                return bytes.str();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < deadline);
        return std::nullopt;
    }

    // The job options the backend was started with (its fifth argument), once the job's
    // bytes are there.
    std::optional<std::string> CapturedOptions(int jobId) {
        if (!Captured(jobId)) {
            return std::nullopt;
        }
        std::ifstream in(CaptureFolder() + "/job-" + std::to_string(jobId) + ".bin.options");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string ErrorLog() const {
        std::ifstream in(root_ + "/log/error_log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

  private:
    // What this user may read of the scheduler's programs (a user without privileges
    // cannot read the few root-only backends, which these tests do not use).
    static void CopyTree(const std::filesystem::path& from, const std::filesystem::path& to) {
        namespace fs = std::filesystem;
        fs::create_directories(to);
        for (const fs::directory_entry& e : fs::directory_iterator(from)) {
            const fs::path target = to / e.path().filename();
            std::error_code ignored;
            if (e.is_symlink()) {
                fs::copy_symlink(e.path(), target, ignored);
            } else if (e.is_directory()) {
                CopyTree(e.path(), target);
            } else {
                fs::copy_file(e.path(), target, ignored);
            }
        }
    }

    static void Write(const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            throw std::runtime_error("cannot write " + path);
        }
    }

    void Remember(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name.c_str(), value.c_str(), 1);
    }

    void Start() {
        const std::string conf = root_ + "/cupsd.conf";
        const std::string files = root_ + "/cups-files.conf";
        const std::string out = root_ + "/log/cupsd.out";
        const char* argv[] = {"/usr/sbin/cupsd", "-f",   "-c", conf.c_str(), "-s",
                              files.c_str(),     nullptr};
        const pid_t parent = ::getpid();
        pid_ = ::fork();
        if (pid_ < 0) {
            throw std::runtime_error("cannot start cupsd");
        }
        if (pid_ == 0) {
            // Ends with the test process, also when that one crashes or is killed.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) {
                ::_exit(127);
            }
            const int log = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (log >= 0) {
                ::dup2(log, 1);
                ::dup2(log, 2);
            }
            ::execv(argv[0], const_cast<char* const*>(argv));
            ::_exit(127);
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!Answers()) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                throw std::runtime_error("cupsd ended at start: " + ErrorLog());
            }
            if (std::chrono::steady_clock::now() > deadline) {
                Stop();
                throw std::runtime_error("cupsd did not open its socket");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    bool Answers() const {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
        const bool ok =
            ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        return ok;
    }

    void Stop() {
        if (pid_ <= 0) {
            return;
        }
        ::kill(pid_, SIGCONT);
        ::kill(pid_, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        int status = 0;
        while (::waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
    }

    std::string root_;
    std::string socket_;
    pid_t pid_ = -1;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace daduz::test
