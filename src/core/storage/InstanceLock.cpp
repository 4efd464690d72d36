/*
 * Lets one process at a time own a data root through an exclusive flock on a file below it. Take
 * keeps the winning descriptor in a process-wide slot guarded by a mutex, and TakeAt does the
 * locking and tells a real owner from passing probes with the help of HeldByAnother.
 */
#include "core/storage/InstanceLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include "core/base/Errors.h"
#include "core/storage/Paths.h"

namespace daduz {

namespace {

// A probe holds its shared lock for microseconds; a few tries see past one.
constexpr int kAttempts = 20;
constexpr auto kPause = std::chrono::milliseconds(50);

std::mutex& SlotLock() {
    static std::mutex lock;
    return lock;
}

// Never closed: the lock lasts as long as the process.
int& Slot() {
    static int fd = -1;
    return fd;
}

int Flock(int fd, int operation) {
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

}  // namespace

std::optional<UniqueFd> InstanceLock::TakeAt(const std::string& path) {
    Paths::NoLinks(path);
    UniqueFd dir = SafeFiles::OpenFolder(SafeFiles::Parent(path));
    const std::string name = SafeFiles::Name(path);
    for (int attempt = 0;; ++attempt) {
        UniqueFd fd = SafeFiles::OpenAt(dir.Get(), name, O_RDWR | O_CREAT | O_NONBLOCK, 0600, path);
        if (!S_ISREG(SafeFiles::Stat(fd.Get(), path).st_mode)) {
            SafeFiles::NotRegular("Не удалось открыть файл", path);
        }
        if (Flock(fd.Get(), LOCK_EX | LOCK_NB) == 0) {
            return fd;
        }
        // Saved at once, because the probe below makes system calls that overwrite errno.
        const int err = errno;
        if (err != EWOULDBLOCK) {
            SafeFiles::Fail(err, "Не удалось заблокировать файл", path);
        }
        // EWOULDBLOCK arises from shared locks as well as an exclusive one. A shared request
        // settles it: it succeeds beside other shared locks and is refused only by an exclusive
        // one.
        if (HeldByAnother(path)) {
            return std::nullopt;
        }
        // Only shared probes were in the way.
        if (attempt + 1 >= kAttempts) {
            SafeFiles::Fail(err, "Файл занят", path);
        }
        // With 20 attempts there are at most 19 pauses, 950 ms in all, before the failure above.
        std::this_thread::sleep_for(kPause);
    }
}

bool InstanceLock::Take() {
    // Held for the whole attempt, pauses included, so Held on another thread waits for the
    // outcome.
    std::lock_guard<std::mutex> guard(SlotLock());
    if (Slot() >= 0) {
        return true;
    }
    // This descriptor closes when the function ends. The duplicate put in the slot refers to the
    // same open file description, so the flock stays.
    std::optional<UniqueFd> fd = TakeAt(Paths::At(kFile));
    if (!fd) {
        return false;
    }
    // Released into the slot for the life of the process.
    Slot() = ::fcntl(fd->Get(), F_DUPFD_CLOEXEC, 0);
    if (Slot() < 0) {
        SafeFiles::Fail(errno, "Не удалось открыть файл", Paths::At(kFile));
    }
    return true;
}

bool InstanceLock::Held() {
    std::lock_guard<std::mutex> guard(SlotLock());
    return Slot() >= 0;
}

void InstanceLock::ReleaseForTesting() {
    std::lock_guard<std::mutex> guard(SlotLock());
    if (Slot() >= 0) {
        ::close(Slot());
        Slot() = -1;
    }
}

bool InstanceLock::HeldByAnother(const std::string& path) {
    try {
        Paths::NoLinks(path);
        UniqueFd dir = SafeFiles::OpenFolder(SafeFiles::Parent(path));
        UniqueFd fd =
            SafeFiles::OpenAt(dir.Get(), SafeFiles::Name(path), O_RDONLY | O_NONBLOCK, 0, path);
        if (Flock(fd.Get(), LOCK_SH | LOCK_NB) == 0) {
            Flock(fd.Get(), LOCK_UN);
            return false;
        }
        return errno == EWOULDBLOCK;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace daduz
