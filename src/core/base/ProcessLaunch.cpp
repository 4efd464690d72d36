/*
 * Starts child programs with posix_spawn and finds the path of the running executable. The public
 * starters differ in the streams and the session or group flag they hand to Spawn, which builds
 * the file actions, attributes and argument list before the one launching call. Failures of these
 * steps surface as an IoError. Nothing here waits for the child, so its id is the caller's to deal
 * with.
 */
#include "core/base/ProcessLaunch.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "core/base/Errors.h"
#include "core/base/SystemErrors.h"

extern char** environ;

namespace daduz {

namespace {

// Holds the two posix_spawn objects so that they are destroyed on each way out of Spawn, including
// a throw from Check. A copy would destroy the same objects twice, hence the deleted copying.
class SpawnSetup {
  public:
    SpawnSetup() {
        if (::posix_spawn_file_actions_init(&actions_) != 0 ||
            ::posix_spawnattr_init(&attr_) != 0) {
            throw IoError("Не удалось запустить программу: нет ресурсов");
        }
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attr_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attr_;
};

// The posix_spawn functions return the error number instead of setting errno, so rc itself is
// turned into text.
void Check(int rc, const std::string& program) {
    if (rc != 0) {
        throw IoError("Не удалось запустить программу: " + program + " (" + SystemErrors::Text(rc) +
                      ")");
    }
}

}  // namespace

namespace {

pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
            const ProcessLaunch::Streams& streams, short groupFlags) {
    SpawnSetup setup;
    // A descriptor of -1 adds no action and the child inherits ours. These dup2 actions must come
    // before the closing of everything from 3 up, which would otherwise close their sources.
    if (streams.in >= 0) {
        Check(::posix_spawn_file_actions_adddup2(&setup.actions_, streams.in, 0), program);
    }
    if (streams.out >= 0) {
        Check(::posix_spawn_file_actions_adddup2(&setup.actions_, streams.out, 1), program);
    }
    if (streams.err >= 0) {
        Check(::posix_spawn_file_actions_adddup2(&setup.actions_, streams.err, 2), program);
    }
    // Descriptors a library opened without O_CLOEXEC close here too.
    Check(::posix_spawn_file_actions_addclosefrom_np(&setup.actions_, 3), program);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    // The mask and the default set below take effect only because their flags are set here.
    Check(::posix_spawnattr_setflags(&setup.attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | groupFlags),
          program);
    Check(::posix_spawnattr_setsigmask(&setup.attr_, &none), program);
    Check(::posix_spawnattr_setsigdefault(&setup.attr_, &all), program);
    if (groupFlags & POSIX_SPAWN_SETPGROUP) {
        // Group 0 makes the child's own id its group id.
        Check(::posix_spawnattr_setpgroup(&setup.attr_, 0), program);
    }

    std::vector<char*> argv;
    argv.reserve(args.size() + 2);
    // argv points into program and args, so both must stay unchanged until posix_spawn returns.
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH: a bare name is looked for in the current folder.
    Check(::posix_spawn(&pid, program.c_str(), &setup.actions_, &setup.attr_, argv.data(), environ),
          program);
    return pid;
}

}  // namespace

pid_t ProcessLaunch::Start(const std::string& program, const std::vector<std::string>& args,
                           bool newSession) {
    return Spawn(program, args, {}, newSession ? POSIX_SPAWN_SETSID : 0);
}

pid_t ProcessLaunch::Start(const std::string& program, const std::vector<std::string>& args,
                           const Streams& streams, bool ownGroup) {
    return Spawn(program, args, streams, ownGroup ? POSIX_SPAWN_SETPGROUP : 0);
}

pid_t ProcessLaunch::StartDetached(const std::string& program, const std::vector<std::string>& args) {
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0) {
        throw IoError("Не удалось запустить программу: " + program + " (" + SystemErrors::Text(errno) + ")");
    }
    try {
        const pid_t pid = Spawn(program, args, Streams{null, null, null}, POSIX_SPAWN_SETSID);
        ::close(null);
        return pid;
    } catch (...) {
        ::close(null);
        throw;
    }
}

std::optional<std::string> ProcessLaunch::SelfExecutable() {
    std::string path(PATH_MAX, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink cuts a long path without an error, so a result that fills the buffer counts as
    // unknown.
    if (n <= 0 || static_cast<size_t>(n) >= path.size()) {
        return std::nullopt;
    }
    path.resize(static_cast<size_t>(n));
    // The kernel marks a file removed since the start so; an update puts the new program
    // at the same name, which is the one to start.
    constexpr std::string_view kDeleted = " (deleted)";
    // The suffix goes only when the path as read is not executable, so a program really named that
    // way keeps it; otherwise "/opt/app (deleted)" becomes "/opt/app".
    if (::access(path.c_str(), X_OK) != 0 && path.ends_with(kDeleted)) {
        path.resize(path.size() - kDeleted.size());
    }
    if (::access(path.c_str(), X_OK) != 0) {
        return std::nullopt;
    }
    return path;
}

}  // namespace daduz
