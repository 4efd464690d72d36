#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/base/Errors.h"

namespace daduz {

// The file named does not exist (or a folder on its path does not).
class FileMissingError : public IoError {
  public:
    using IoError::IoError;
};

// An exclusive lock is held by someone else: the one failure that means another writer is
// at work. Every other failure while taking a lock keeps its own cause.
class LockBusyError : public IoError {
  public:
    using IoError::IoError;
};

// An owned descriptor, closed once.
class UniqueFd {
  public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    ~UniqueFd() { Reset(); }

    int Get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void Reset();
    // Closes and reports the failure (a close can be the first to see a write error).
    void Close(const std::string& what);

  private:
    int fd_ = -1;
};

// Descriptor-relative file operations. Folders are opened without following a link on any
// part of their path, and files in them are reached through the folder's descriptor with
// O_NOFOLLOW, so a link swapped in after a path check is never followed.
class SafeFiles {
  public:
    // Throws FileMissingError (ENOENT, ENOTDIR), AccessError (EACCES, EPERM), LockBusyError
    // (EWOULDBLOCK), PraloError SYMLINK_REFUSED (ELOOP: a link was met) or IoError, each with
    // "<action>: <path> (<reason>)".
    [[noreturn]] static void Fail(int err, std::string_view action, std::string_view path);
    // IoError "<action>: <path> (это не обычный файл)": a FIFO, device or socket at the name.
    [[noreturn]] static void NotRegular(std::string_view action, std::string_view path);

    static UniqueFd OpenFolder(const std::string& path);
    // mkdir -p; new folders get `mode`; links on the path are refused by the opening.
    static UniqueFd CreateFolders(const std::string& path, mode_t mode);
    // Relative to a folder descriptor, never following a link at the last part.
    static UniqueFd OpenAt(int dirFd, const std::string& name, int flags, mode_t mode,
                           const std::string& shownPath);
    static bool StatAt(int dirFd, const std::string& name, struct stat& out);
    static struct stat Stat(int fd, const std::string& shownPath);
    static void WriteAll(int fd, std::string_view bytes, const std::string& shownPath);
    static void Sync(int fd, const std::string& shownPath);
    // Removes `name` in the folder and, when it is a folder, everything below it. Links
    // are removed themselves, never followed; each level is opened with O_NOFOLLOW.
    static void RemoveTree(int dirFd, const std::string& name, const std::string& shownPath);
    // rename(2) that never replaces: false when `to` exists or `from` is gone, so of two
    // movers racing for one name exactly one wins. Other failures are thrown as Fail does.
    static bool MoveNoReplace(int fromDir, const std::string& from, int toDir,
                              const std::string& to, const std::string& shownPath);
    // Entry names of an open folder, without "." and "..".
    static std::vector<std::string> List(int dirFd, const std::string& shownPath);

    static bool SameFile(const struct stat& a, const struct stat& b) {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }

    static std::string Parent(const std::string& path);
    static std::string Name(const std::string& path);
    static std::string Join(const std::string& folder, std::string_view name);
};

}  // namespace daduz
