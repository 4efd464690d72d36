#include "codes/CrossProcessLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "codes/StoreFiles.h"
#include "core/Errors.h"

namespace daduz {

namespace {

struct Held {
    int fd;
    int32_t count;
};

std::mutex tableMutex;
std::map<std::string, Held, std::less<>> table;
CrossProcessLock::Timing defaultTiming;

enum class OpenResult { Locked, Busy, Missing };

[[noreturn]] void ThrowOpen(const std::string& path, int err) {
    if (err == ELOOP) {
        throw PraloError("SYMLINK_REFUSED", "");
    }
    const std::string reason = std::strerror(err);
    if (err == EACCES || err == EPERM) {
        throw AccessError("Нет доступа к файлу блокировки: " + path + " (" + reason + ")");
    }
    throw IoError("Не удалось открыть файл блокировки: " + path + " (" + reason + ")");
}

// An exclusive open: the descriptor is returned only with its flock held, so a second
// descriptor of the same file fails at once, in this process as in any other.
OpenResult OpenExclusive(const std::string& path, int flags, int& fdOut) {
    const int fd = ::open(path.c_str(), flags | O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (errno == ENOENT && (flags & O_CREAT) == 0) {
            return OpenResult::Missing;
        }
        ThrowOpen(path, errno);
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        if (err == EINTR) {
            continue;
        }
        ::close(fd);
        if (err == EWOULDBLOCK) {
            return OpenResult::Busy;
        }
        throw IoError("Не удалось заблокировать файл: " + path + " (" + std::strerror(err) + ")");
    }
    fdOut = fd;
    return OpenResult::Locked;
}

}  // namespace

CrossProcessLock::Release::Release(Release&& other) noexcept
    : path_(std::move(other.path_)), released_(other.released_) {
    other.released_ = true;
}

CrossProcessLock::Release& CrossProcessLock::Release::operator=(Release&& other) noexcept {
    if (this != &other) {
        Dispose();
        path_ = std::move(other.path_);
        released_ = other.released_;
        other.released_ = true;
    }
    return *this;
}

CrossProcessLock::Release::~Release() {
    Dispose();
}

void CrossProcessLock::Release::Dispose() noexcept {
    if (released_) {
        return;
    }
    released_ = true;
    std::lock_guard lock(tableMutex);
    const auto it = table.find(path_);
    if (it == table.end()) {
        return;
    }
    if (it->second.count > 1) {
        --it->second.count;
        return;
    }
    ::close(it->second.fd);
    table.erase(it);
}

CrossProcessLock::Release CrossProcessLock::Take(const std::filesystem::path& lockPath,
                                                 const std::string& busyMessage) {
    return Take(lockPath, busyMessage, DefaultTiming());
}

CrossProcessLock::Release CrossProcessLock::Take(const std::filesystem::path& lockPath,
                                                 const std::string& busyMessage,
                                                 const Timing& timing) {
    const std::string key = lockPath.string();
    {
        std::lock_guard lock(tableMutex);
        const auto it = table.find(key);
        if (it != table.end()) {
            ++it->second.count;
            return Release(key);
        }
    }
    StoreFiles::NoLinks(lockPath);
    StoreFiles::CreateFolders(lockPath.parent_path());
    // A monotonic deadline: changing the wall clock neither shortens nor stretches the wait.
    const auto deadline = std::chrono::steady_clock::now() + timing.wait;
    while (true) {
        int fd = -1;
        if (OpenExclusive(key, O_CREAT, fd) == OpenResult::Locked) {
            std::lock_guard lock(tableMutex);
            const auto it = table.find(key);
            if (it != table.end()) {
                ::close(it->second.fd);
            }
            table[key] = Held{fd, 1};
            return Release(key);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            throw InvalidDataError(busyMessage + std::string(kBusySuffix));
        }
        std::this_thread::sleep_for(timing.poll);
    }
}

bool CrossProcessLock::HeldElsewhere(const std::filesystem::path& lockPath) {
    const std::string key = lockPath.string();
    {
        std::lock_guard lock(tableMutex);
        if (table.count(key) != 0) {
            return false;
        }
    }
    int fd = -1;
    OpenResult result;
    try {
        result = OpenExclusive(key, 0, fd);
    } catch (const AccessError&) {
        return false;
    }
    if (result == OpenResult::Locked) {
        ::close(fd);
    }
    return result == OpenResult::Busy;
}

void CrossProcessLock::SetDefaultTimingForTesting(const Timing& timing) {
    std::lock_guard lock(tableMutex);
    defaultTiming = timing;
}

CrossProcessLock::Timing CrossProcessLock::DefaultTiming() {
    std::lock_guard lock(tableMutex);
    return defaultTiming;
}

}  // namespace daduz
