/*
 * Lets one running copy of the program at a time hold a lock file, and counts repeated holds
 * within this process. Take first looks in a table of held paths, and only for a new path opens
 * and locks the file, polling until a deadline. Each Release gives back one count; the last one
 * removes the table entry, which closes the descriptor. One mutex guards the table and the default
 * timing.
 */
#include "codes/CrossProcessLock.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <map>
#include <mutex>
#include <thread>

#include "core/base/Errors.h"
#include "core/storage/FileLock.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

// One locked file and the number of Release objects that share it; count is at least 1 while the
// entry is in the table.
struct Held {
    FileLock lock;
    int32_t count;
};

std::mutex tableMutex;
std::map<std::string, Held, std::less<>> table;
CrossProcessLock::Timing defaultTiming;

// The lock file is opened through its folder's descriptor, never through a link, and
// created with the owner's access only.
FileLock OpenExclusive(int folder, const std::string& path) {
    return FileLock::Take(folder, SafeFiles::Name(path), path, O_RDWR, 0600, false);
}

}  // namespace

CrossProcessLock::Release::Release(Release&& other) noexcept
    : path_(std::move(other.path_)), released_(other.released_) {
    // The source counts as released, so its destructor does not give the same hold back a second
    // time.
    other.released_ = true;
}

CrossProcessLock::Release& CrossProcessLock::Release::operator=(Release&& other) noexcept {
    if (this != &other) {
        // The hold this object had is given back before it takes over the other. If both name the
        // same path, the count drops from 2 to 1 and the file stays locked.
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
    table.erase(it);  // closing the descriptor ends the hold; the file stays
}

CrossProcessLock::Release CrossProcessLock::Take(const std::filesystem::path& lockPath,
                                                 const std::string& busyMessage) {
    return Take(lockPath, busyMessage, DefaultTiming());
}

CrossProcessLock::Release CrossProcessLock::Take(const std::filesystem::path& lockPath,
                                                 const std::string& busyMessage,
                                                 const Timing& timing) {
    // The path is used as spelled. Two spellings of one file are two entries, and the second would
    // wait for the first, so callers must write a path the same way each time.
    const std::string key = lockPath.string();
    {
        std::lock_guard lock(tableMutex);
        const auto it = table.find(key);
        if (it != table.end()) {
            ++it->second.count;
            return Release(key);
        }
    }
    Paths::NoLinks(key);
    const UniqueFd folder = SafeFiles::CreateFolders(SafeFiles::Parent(key), 0700);
    // A monotonic deadline: changing the wall clock neither shortens nor stretches the wait.
    const auto deadline = std::chrono::steady_clock::now() + timing.wait;
    while (true) {
        try {
            // The file is locked without holding tableMutex, so other paths can be taken and
            // released while this one waits.
            FileLock held = OpenExclusive(folder.Get(), key);
            std::lock_guard lock(tableMutex);
            table.insert_or_assign(key, Held{std::move(held), 1});
            return Release(key);
        } catch (const LockBusyError&) {
        }
        // Checked after an attempt, so even a wait of zero tries the file once.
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
        // This must come before the probe: a second descriptor would find this process's own hold
        // busy and report it as another's.
        if (table.count(key) != 0) {
            return false;
        }
    }
    try {
        const UniqueFd folder = SafeFiles::OpenFolder(SafeFiles::Parent(key));
        struct stat info {};
        // A missing lock file is answered here, because opening it below could create it.
        if (!SafeFiles::StatAt(folder.Get(), SafeFiles::Name(key), info)) {
            return false;
        }
        OpenExclusive(folder.Get(), key);  // released again at once
    } catch (const LockBusyError&) {
        return true;
    } catch (const FileMissingError&) {
    } catch (const AccessError&) {
    }
    return false;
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
