/*
 * Appends text to a file and keeps a process-wide byte count, both under one mutex, so that
 * parallel callers cannot pass the cap together. Each call checks the cap, then the path, then
 * opens, writes and closes, and stores the new count last.
 */
#include "core/storage/TraceLedger.h"

#include <fcntl.h>

#include <cerrno>
#include <mutex>
#include <string>

#include "core/base/Errors.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

std::mutex& LedgerLock() {
    static std::mutex lock;
    return lock;
}

uint64_t& Total() {
    static uint64_t total = 0;
    return total;
}

}  // namespace

void TraceLedger::Append(std::string_view relative, std::string_view text) {
    std::lock_guard<std::mutex> guard(LedgerLock());
    const uint64_t total = Total() + text.size();
    // A total equal to the cap still passes: with 67,108,860 bytes counted, 4 more fit and 5
    // throw.
    if (total > kCap) {
        throw PraloError("SESSION_TRACE_CAP", "");
    }
    const std::string path = Paths::Checked(Paths::At(relative), {"evidence"});
    UniqueFd dir = SafeFiles::OpenFolder(SafeFiles::Parent(path));
    // Non-blocking, so a FIFO put at the name fails at once instead of stalling the writer.
    UniqueFd file = SafeFiles::OpenAt(dir.Get(), SafeFiles::Name(path),
                                      O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK, 0600, path);
    // A FIFO that already has a reader opens even with O_NONBLOCK, so the type is checked on the
    // open descriptor.
    if (!S_ISREG(SafeFiles::Stat(file.Get(), path).st_mode)) {
        SafeFiles::NotRegular("Не удалось записать файл", path);
    }
    SafeFiles::WriteAll(file.Get(), text, path);
    file.Close(path);
    Total() = total;
}

void TraceLedger::ResetForTesting() {
    std::lock_guard<std::mutex> guard(LedgerLock());
    Total() = 0;
}

}  // namespace daduz
