#pragma once

#include <sys/types.h>

#include <string>

#include "core/storage/SafeFiles.h"

namespace daduz {

// An exclusive, non-blocking flock(2) on a file in a folder. The lock is checked to belong
// to the file that is at the name now (device and inode): a holder that removes its file
// on release does so while still holding the lock, so a waiter that opened the old file
// sees it gone and opens the new one instead of sharing a lease with the next holder.
class FileLock {
  public:
    // LockBusyError when another descriptor holds the lock (in this process or another);
    // other failures keep their own cause. `createMode` applies to a new file only.
    static FileLock Take(int dirFd, const std::string& name, const std::string& shownPath,
                         int openFlags, mode_t createMode, bool removeOnRelease);

    FileLock() = default;
    FileLock(FileLock&&) noexcept = default;
    FileLock& operator=(FileLock&& other) noexcept;
    ~FileLock() { Release(); }

    int Fd() const { return fd_.Get(); }
    bool Held() const { return static_cast<bool>(fd_); }
    const std::string& Path() const { return shownPath_; }
    // Removes the file first when asked to (only if it is still this file), then unlocks.
    void Release() noexcept;

  private:
    UniqueFd dir_;
    UniqueFd fd_;
    std::string name_;
    std::string shownPath_;
    bool removeOnRelease_ = false;
};

}  // namespace daduz
