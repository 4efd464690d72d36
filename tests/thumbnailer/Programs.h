#pragma once
// Outside programs run from a test: no shell, an environment of the test's choosing, both
// outputs kept, a generous limit for a loaded machine.
#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace daduz::test {

struct Ran {
    int exit = -1;  // -1: did not end by itself within the limit, or was killed
    std::string out;
    std::string err;
    long peakKb = 0;  // the child's peak resident size
};

// The environment of this process with `set` put over it (an empty value removes).
inline std::vector<std::string> Environment(const std::map<std::string, std::string>& set) {
    std::map<std::string, std::string> all;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) {
            all[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
    }
    for (const auto& [key, value] : set) {
        if (value.empty()) {
            all.erase(key);
        } else {
            all[key] = value;
        }
    }
    std::vector<std::string> out;
    for (const auto& [key, value] : all) {
        out.push_back(key + "=" + value);
    }
    return out;
}

inline std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs `argv` (argv[0] a path or a name found on PATH) in `folder`.
inline Ran Run(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::filesystem::path& folder,
               std::chrono::seconds limit = std::chrono::seconds(120)) {
    static int serial = 0;
    const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(++serial);
    const std::filesystem::path outFile = folder / (".out-" + tag);
    const std::filesystem::path errFile = folder / (".err-" + tag);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&files, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> environment = Environment(env);
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    // posix_spawnp looks the name up on the PATH of this process; the child's own PATH is
    // the one given.
    std::string program = argv[0];
    if (program.find('/') == std::string::npos) {
        for (const std::string& e : environment) {
            if (e.rfind("PATH=", 0) == 0) {
                std::stringstream dirs(e.substr(5));
                std::string dir;
                while (std::getline(dirs, dir, ':')) {
                    if (::access((dir + "/" + program).c_str(), X_OK) == 0) {
                        program = dir + "/" + program;
                        break;
                    }
                }
            }
        }
    }
    Ran ran;
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), &files, nullptr, args.data(), envp.data()) != 0) {
        posix_spawn_file_actions_destroy(&files);
        ran.err = "could not start " + program;
        return ran;
    }
    posix_spawn_file_actions_destroy(&files);
    // Woken the moment the child ends (the benchmark times these runs), or at the limit.
    const int ended = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    struct pollfd watch {ended, POLLIN, 0};
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(limit).count();
    int woke = -1;
    do {
        woke = ended < 0 ? -1 : ::poll(&watch, 1, static_cast<int>(ms));
    } while (woke < 0 && errno == EINTR);
    if (woke != 1) {
        ::kill(pid, SIGKILL);
    }
    if (ended >= 0) {
        ::close(ended);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    ran.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ran.peakKb = usage.ru_maxrss;
    ran.out = Slurp(outFile);
    ran.err = Slurp(errFile);
    std::filesystem::remove(outFile);
    std::filesystem::remove(errFile);
    return ran;
}

}  // namespace daduz::test
