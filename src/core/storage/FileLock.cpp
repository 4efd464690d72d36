/*
 * Takes a non-blocking exclusive flock on a named file and gives it back, unlinking the file on
 * release if asked. After locking, Take compares the locked file with the one the name leads to
 * now and starts over when they differ. Release makes the same comparison before it unlinks, and
 * does so while the descriptor is still open, because closing it drops the lock.
 */
#include "core/storage/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "core/storage/PersistenceProbe.h"

namespace daduz {

namespace {
// A file removed between our open and our lock is opened again; a name that keeps moving
// on means others are busy with it.
constexpr int kAttempts = 16;
}  // namespace

FileLock FileLock::Take(int dirFd, const std::string& name, const std::string& shownPath,
                        int openFlags, mode_t createMode, bool removeOnRelease) {
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        UniqueFd fd = SafeFiles::OpenAt(dirFd, name, openFlags | O_CREAT, createMode, shownPath);
        PersistenceProbe::At("lock.opened", shownPath);
        int rc;
        do {
            rc = ::flock(fd.Get(), LOCK_EX | LOCK_NB);
        } while (rc != 0 && errno == EINTR);
        // A busy lock ends the call at once; only a file replaced under us earns another attempt.
        if (rc != 0)
            SafeFiles::Fail(errno, "Файл занят", shownPath);
        const struct stat mine = SafeFiles::Stat(fd.Get(), shownPath);
        struct stat now {};
        if (!SafeFiles::StatAt(dirFd, name, now) || !SafeFiles::SameFile(mine, now)) {
            continue;  // the previous holder removed it; the lock we got guards nothing
        }
        FileLock lock;
        // The lock keeps its own duplicate of the folder descriptor, so Release can unlink by name
        // after the caller has closed dirFd.
        const int dup = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
        if (dup < 0)
            SafeFiles::Fail(errno, "Не удалось открыть папку", shownPath);
        lock.dir_ = UniqueFd(dup);
        lock.fd_ = std::move(fd);
        lock.name_ = name;
        lock.shownPath_ = shownPath;
        lock.removeOnRelease_ = removeOnRelease;
        return lock;
    }
    SafeFiles::Fail(EWOULDBLOCK, "Файл занят", shownPath);
}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        // A lock already held here goes first, so that its own file is removed when that was asked
        // for.
        Release();
        dir_ = std::move(other.dir_);
        fd_ = std::move(other.fd_);
        name_ = std::move(other.name_);
        shownPath_ = std::move(other.shownPath_);
        removeOnRelease_ = other.removeOnRelease_;
    }
    return *this;
}

void FileLock::Release() noexcept {
    if (!fd_)
        return;
    if (removeOnRelease_) {
        struct stat mine {};
        struct stat now {};
        if (::fstat(fd_.Get(), &mine) == 0 && SafeFiles::StatAt(dir_.Get(), name_, now) &&
            SafeFiles::SameFile(mine, now)) {
            ::unlinkat(dir_.Get(), name_.c_str(), 0);
        }
    }
    fd_.Reset();
    dir_.Reset();
}

}  // namespace daduz
