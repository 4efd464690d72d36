#include "app/shell/RunningProcess.h"

#include <poll.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "core/base/FileBytes.h"

namespace daduz {

namespace {

std::optional<std::string> ReadProc(const std::string& path) {
    try {
        return FileBytes::ReadAll(path, 4096);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> NameOf(const std::string& procFolder) {
    auto text = ReadProc(procFolder + "/comm");
    if (!text) {
        return std::nullopt;
    }
    if (!text->empty() && text->back() == '\n') {
        text->pop_back();
    }
    return text;
}

// The realtime moment of boot, from the two clocks read now: finer than /proc/stat's btime,
// which is rounded to seconds.
int64_t BootTicks() {
    struct timespec real {};
    struct timespec boot {};
    ::clock_gettime(CLOCK_REALTIME, &real);
    ::clock_gettime(CLOCK_BOOTTIME, &boot);
    const int64_t realTicks = int64_t(real.tv_sec) * 10'000'000 + real.tv_nsec / 100;
    const int64_t bootTicks = int64_t(boot.tv_sec) * 10'000'000 + boot.tv_nsec / 100;
    return realTicks - bootTicks;
}

std::optional<int64_t> StartedIn(const std::string& procFolder) {
    const auto stat = ReadProc(procFolder + "/stat");
    if (!stat) {
        return std::nullopt;
    }
    // The name may hold spaces and parentheses; the fields after it are fixed.
    const size_t close = stat->rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(stat->substr(close + 1));
    std::string field;
    // Field 22 (starttime) is the 20th after the name (field 2).
    for (int i = 0; i < 19; ++i) {
        if (!(fields >> field)) {
            return std::nullopt;
        }
    }
    unsigned long long ticks = 0;
    if (!(fields >> ticks)) {
        return std::nullopt;
    }
    const long hz = ::sysconf(_SC_CLK_TCK);
    if (hz <= 0) {
        return std::nullopt;
    }
    const int64_t sinceBoot = static_cast<int64_t>(ticks) * (10'000'000 / hz);
    return RunningProcess::kEpochTicks + BootTicks() + sinceBoot;
}

// The "Uid:" line of /proc/<pid>/status: real, effective, saved and file-system user.
bool UsersAre(const std::string& procFolder, uid_t uid) {
    const auto status = ReadProc(procFolder + "/status");
    if (!status) {
        return false;
    }
    const size_t at = status->find("\nUid:");
    if (at == std::string::npos) {
        return false;
    }
    std::istringstream fields(status->substr(at + 5, status->find('\n', at + 1) - at - 5));
    unsigned long long real = 0;
    unsigned long long effective = 0;
    if (!(fields >> real >> effective)) {
        return false;
    }
    return real == uid && effective == uid;
}

}  // namespace

std::optional<RunningProcess> RunningProcess::Open(pid_t pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    return RunningProcess(pid, UniqueFd(static_cast<int>(fd)));
}

std::optional<std::string> RunningProcess::Name() const {
    auto name = NameOf("/proc/" + std::to_string(pid_));
    // Read while the descriptor's process still ran: the entry was its own.
    return Exited() ? std::nullopt : name;
}

std::optional<int64_t> RunningProcess::Started() const {
    auto started = StartedIn("/proc/" + std::to_string(pid_));
    return Exited() ? std::nullopt : started;
}

bool RunningProcess::OwnedBy(uid_t uid) const {
    const bool owned = UsersAre("/proc/" + std::to_string(pid_), uid);
    return owned && !Exited();
}

bool RunningProcess::RunsOurProgram() const {
    struct stat theirs {};
    struct stat ours {};
    if (::stat(("/proc/" + std::to_string(pid_) + "/exe").c_str(), &theirs) != 0 ||
        ::stat("/proc/self/exe", &ours) != 0) {
        return false;
    }
    // Looked at while the descriptor's process still ran: the entry was its own.
    return theirs.st_dev == ours.st_dev && theirs.st_ino == ours.st_ino && !Exited();
}

bool RunningProcess::Exited() const {
    struct pollfd p {
        fd_.Get(), POLLIN, 0
    };
    int rc;
    do {
        rc = ::poll(&p, 1, 0);
    } while (rc < 0 && errno == EINTR);
    return rc != 0;
}

bool RunningProcess::Kill() const {
    return ::syscall(SYS_pidfd_send_signal, fd_.Get(), SIGKILL, nullptr, 0) == 0;
}

bool RunningProcess::WaitForExit(std::chrono::milliseconds wait) const {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        struct pollfd p {
            fd_.Get(), POLLIN, 0
        };
        const int rc = ::poll(&p, 1, static_cast<int>(std::max<int64_t>(0, left.count())));
        if (rc > 0) {
            return true;
        }
        if (rc == 0) {
            return false;
        }
        if (errno != EINTR) {
            return Exited();
        }
    }
}

std::string RunningProcess::SelfName() {
    return NameOf("/proc/self").value_or("");
}

std::optional<int64_t> RunningProcess::SelfStarted() {
    return StartedIn("/proc/self");
}

std::optional<int64_t> RunningProcess::StartedOf(pid_t pid) {
    return StartedIn("/proc/" + std::to_string(pid));
}

}  // namespace daduz
