#include "app/shell/HungCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include <fmt/format.h>

#include "app/shell/InstanceRecord.h"
#include "core/base/Errors.h"
#include "core/base/ProcessLaunch.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

constexpr int kMaxDepth = 64;

std::mutex& ArgumentsLock() {
    static std::mutex lock;
    return lock;
}

std::vector<std::string>& Arguments() {
    static std::vector<std::string> args;
    return args;
}

// The newest last-write time below the folder, never following a link.
void Newest(int dirFd, const std::string& shown, int depth, std::optional<struct timespec>& out) {
    if (depth > kMaxDepth) {
        return;
    }
    for (const std::string& name : SafeFiles::List(dirFd, shown)) {
        struct stat st {};
        if (!SafeFiles::StatAt(dirFd, name, st)) {
            continue;
        }
        const std::string path = SafeFiles::Join(shown, name);
        if (S_ISDIR(st.st_mode)) {
            UniqueFd sub = SafeFiles::OpenAt(dirFd, name, O_RDONLY | O_DIRECTORY, 0, path);
            Newest(sub.Get(), path, depth + 1, out);
        } else if (S_ISREG(st.st_mode)) {
            if (!out || st.st_mtim.tv_sec > out->tv_sec ||
                (st.st_mtim.tv_sec == out->tv_sec && st.st_mtim.tv_nsec > out->tv_nsec)) {
                out = st.st_mtim;
            }
        }
    }
}

}  // namespace

void HungCopy::SaveArguments(std::vector<std::string> args) {
    std::lock_guard<std::mutex> guard(ArgumentsLock());
    Arguments() = std::move(args);
}

std::vector<std::string> HungCopy::SavedArguments() {
    std::lock_guard<std::mutex> guard(ArgumentsLock());
    return Arguments();
}

void HungCopy::Record() {
    try {
        const auto started = RunningProcess::SelfStarted();
        if (!started) {
            return;
        }
        const InstanceRecord record{static_cast<int32_t>(::getpid()), *started};
        Paths::Atomic(Paths::At(InstanceRecord::kFile), record.Text(), InstanceRecord::kLimit);
    } catch (const std::exception&) {
    }
}

std::optional<RunningProcess> HungCopy::Running() {
    try {
        const auto none = [] { return std::make_exception_ptr(IoError("")); };
        const auto bytes = Paths::ReadBounded(Paths::At(InstanceRecord::kFile),
                                              InstanceRecord::kLimit, none, none, none, true);
        if (!bytes) {
            return std::nullopt;
        }
        const auto record = InstanceRecord::Parse(*bytes);
        if (!record || record->Pid < 1 || record->Pid == ::getpid()) {
            return std::nullopt;
        }
        auto process = RunningProcess::Open(record->Pid);
        if (!process) {
            return std::nullopt;
        }
        // Only a copy of this user's may be ended: a name is anyone's to take, and root
        // could signal any process the record names.
        if (!process->OwnedBy(::geteuid())) {
            return std::nullopt;
        }
        const auto name = process->Name();
        if (!name || *name != RunningProcess::SelfName()) {
            return std::nullopt;
        }
        const auto started = process->Started();
        if (!started) {
            return std::nullopt;
        }
        const int64_t difference = *started - record->Started;
        if (difference > kStartTolerance || difference < -kStartTolerance) {
            return std::nullopt;
        }
        return process;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> HungCopy::LastAutosave() {
    try {
        const std::string sessions = Paths::At("runtime/profile/sessions");
        UniqueFd dir = SafeFiles::OpenFolder(sessions);
        std::optional<struct timespec> newest;
        Newest(dir.Get(), sessions, 0, newest);
        if (!newest) {
            return std::nullopt;
        }
        struct tm local {};
        const time_t seconds = newest->tv_sec;
        ::localtime_r(&seconds, &local);
        return fmt::format("{:02}:{:02}", local.tm_hour, local.tm_min);
    } catch (const IoError&) {
        return std::nullopt;
    } catch (const PraloError&) {
        return std::nullopt;
    }
}

std::string HungCopy::QuestionText(const std::optional<std::string>& time) {
    std::string text =
        "Daduz Dorvane не отвечает. Дождитесь ответа или завершите программу. При завершении "
        "несохранённые изменения будут потеряны.";
    if (time) {
        text += " Последнее автосохранение — в " + *time + ".";
    }
    return text;
}

bool HungCopy::End(const RunningProcess& process) {
    // A refused signal is not fatal here: the process may have ended by itself.
    process.Kill();
    return process.WaitForExit(kExitWait);
}

void HungCopy::StartAgain() {
    const auto self = ProcessLaunch::SelfExecutable();
    if (!self) {
        return;
    }
    try {
        ProcessLaunch::Start(*self, SavedArguments(), true);
    } catch (const IoError&) {
    }
}

}  // namespace daduz
