#include "core/base/ThreadTurns.h"

#include "core/base/SchedAttr.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace daduz {

namespace {

std::optional<SchedAttr> Read(pid_t thread) {
    SchedAttr attr{};
    if (::syscall(SYS_sched_getattr, thread, &attr, sizeof attr, 0) != 0)
        return std::nullopt;
    return attr;
}

bool TimeShared(const SchedAttr& attr) {
    return attr.sched_policy == SCHED_OTHER || attr.sched_policy == SCHED_BATCH;
}

// Only the turn changes: the thread's class, nice and reset-on-fork are written back as
// read, and a real-time thread keeps what it was given.
bool SetTurn(pid_t thread, uint64_t ns) {
    std::optional<SchedAttr> attr = Read(thread);
    if (!attr || !TimeShared(*attr))
        return false;
    attr->size = sizeof *attr;
    attr->sched_flags &= kSchedResetOnFork;
    attr->sched_runtime = ns;
    attr->sched_deadline = 0;
    attr->sched_period = 0;
    return ::syscall(SYS_sched_setattr, thread, &*attr, 0) == 0;
}

}  // namespace

bool ThreadTurns::AskForProcess(std::chrono::microseconds turn) {
    // The range the kernel takes; outside it, it would give another turn than asked.
    if (turn < kShortest || turn > kLongest)
        return false;
    const uint64_t ns = static_cast<uint64_t>(turn.count()) * 1000;
    const std::optional<std::chrono::microseconds> before = Current();
    if (!before || !SetTurn(0, ns) || Current() != turn) {
        // A kernel that takes the call but keeps one turn for all threads: put back.
        if (before)
            SetTurn(0, static_cast<uint64_t>(before->count()) * 1000);
        return false;
    }
    // The threads already running; one that ends meanwhile is skipped. A list that cannot
    // be read leaves them as they are: the window opens all the same.
    std::error_code error;
    const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
    for (std::filesystem::directory_iterator it("/proc/self/task", error), end; !error && it != end;
         it.increment(error)) {
        const pid_t thread = static_cast<pid_t>(std::strtol(it->path().filename().c_str(), nullptr, 10));
        if (thread > 0 && thread != self)
            SetTurn(thread, ns);
    }
    return true;
}

std::optional<std::chrono::microseconds> ThreadTurns::Current(pid_t thread) {
    const std::optional<SchedAttr> attr = Read(thread);
    if (!attr || attr->sched_runtime == 0 || !TimeShared(*attr))
        return std::nullopt;
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::nanoseconds(attr->sched_runtime));
}

}  // namespace daduz
