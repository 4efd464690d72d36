#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/storage/SafeFiles.h"

namespace daduz {

// Another process of this machine, held by a process descriptor (pidfd): once opened it
// names that process only, so a signal can never reach a later process that reused its id.
class RunningProcess {
  public:
    // 100-nanosecond units from 0001-01-01T00:00:00Z to the Unix epoch.
    static constexpr int64_t kEpochTicks = 621'355'968'000'000'000;

    // None when there is no such process (or it may not be looked at).
    static std::optional<RunningProcess> Open(pid_t pid);

    pid_t Pid() const { return pid_; }
    // The process's name as the system keeps it ("comm"); none once it is gone.
    std::optional<std::string> Name() const;
    // Its start in 100-nanosecond units since 0001-01-01 UTC; none once it is gone.
    std::optional<int64_t> Started() const;
    // Whether its real and effective user are both `uid`; false once it is gone.
    bool OwnedBy(uid_t uid) const;
    // Whether it runs the same executable file as this process (/proc/<pid>/exe and
    // /proc/self/exe name one file); false once it is gone or may not be looked at.
    bool RunsOurProgram() const;
    bool Exited() const;
    // SIGKILL to this process alone; false when the system refused it.
    bool Kill() const;
    // Whether it exited within the wait.
    bool WaitForExit(std::chrono::milliseconds wait) const;

    static std::string SelfName();
    static std::optional<int64_t> SelfStarted();
    // The start of the process with that id, read from /proc.
    static std::optional<int64_t> StartedOf(pid_t pid);

  private:
    RunningProcess(pid_t pid, UniqueFd fd) : pid_(pid), fd_(std::move(fd)) {}

    pid_t pid_ = 0;
    UniqueFd fd_;
};

}  // namespace daduz
