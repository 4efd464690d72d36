#include "core/storage/FaultLog.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "core/base/Errors.h"
#include "core/base/FailureText.h"
#include "core/base/Utf8.h"
#include "core/storage/FileLock.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

// At most three bytes of UTF-8 per kept code unit, so this tail always holds the whole cut.
constexpr size_t kReadTail = 3 * FaultLog::kMaxChars + 4;
constexpr size_t kWriteLimit = kReadTail + 4;
// Another writer holds the log's lock for one read and one atomic write; a short pause
// catches the moment between two of its records. Past the wait the holder is taken for
// stuck (a copy stopped mid-write) and the file is left to it.
constexpr int kLockAttempts = 3000;
constexpr auto kLockPause = std::chrono::milliseconds(1);

std::mutex& FaultLock() {
    static std::mutex lock;
    return lock;
}

// Never destroyed: a detached thread may record a fault while the process exits.
std::optional<std::string>& LastRecord() {
    static std::optional<std::string>& last = *new std::optional<std::string>;
    return last;
}

thread_local bool writing = false;

// The last bytes of the log, starting at a character boundary; empty when it is missing.
std::string ReadTail(int dirFd, const std::string& name, const std::string& path) {
    struct stat st {};
    if (!SafeFiles::StatAt(dirFd, name, st)) {
        if (errno == ENOENT) {
            return {};
        }
        SafeFiles::Fail(errno, "Не удалось прочитать файл", path);
    }
    UniqueFd fd = SafeFiles::OpenAt(dirFd, name, O_RDONLY | O_NONBLOCK, 0, path);
    st = SafeFiles::Stat(fd.Get(), path);
    if (!S_ISREG(st.st_mode)) {
        SafeFiles::NotRegular("Не удалось прочитать файл", path);
    }
    const size_t size = static_cast<size_t>(st.st_size);
    const size_t want = std::min(size, kReadTail);
    std::string bytes(want, '\0');
    size_t got = 0;
    while (got < want) {
        const ssize_t n = ::pread(fd.Get(), bytes.data() + got, want - got,
                                  static_cast<off_t>(size - want + got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            SafeFiles::Fail(errno, "Не удалось прочитать файл", path);
        }
        if (n == 0) {
            break;
        }
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    if (want < size) {
        size_t skip = 0;
        while (skip < bytes.size() && skip < 3 &&
               (static_cast<unsigned char>(bytes[skip]) & 0xC0) == 0x80) {
            ++skip;
        }
        bytes.erase(0, skip);
    }
    return bytes;
}

// Other processes of the user (the print client, a second copy) write the same log.
FileLock TakeFileLock(int dirFd, const std::string& path) {
    for (int attempt = 0;; ++attempt) {
        try {
            return FileLock::Take(dirFd, "faults.log.lock", path + ".lock", O_RDWR, 0600, false);
        } catch (const LockBusyError&) {
            if (attempt + 1 >= kLockAttempts) {
                throw;
            }
        }
        std::this_thread::sleep_for(kLockPause);
    }
}

void WriteLog(const std::string& record) {
    const std::string path = Paths::At(FaultLog::kFile);
    Paths::NoLinks(path);
    UniqueFd dir = SafeFiles::OpenFolder(SafeFiles::Parent(path));
    // Written only under the lock: a write without it could drop the other writer's record.
    FileLock lock = TakeFileLock(dir.Get(), path);
    const std::string log = ReadTail(dir.Get(), SafeFiles::Name(path), path);
    Paths::Atomic(path, FaultLog::Appended(log, record), kWriteLimit);
}

}  // namespace

std::string FaultLog::Record(std::chrono::system_clock::time_point when, std::string_view typeName,
                             std::string_view stack) {
    const time_t seconds = std::chrono::system_clock::to_time_t(when);
    struct tm local {};
    ::localtime_r(&seconds, &local);
    return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} {}\n{}", local.tm_year + 1900,
                       local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                       typeName, stack);
}

void FaultLog::Remember(const std::exception_ptr& failure, std::string_view stack) {
    Remember(Record(std::chrono::system_clock::now(), FailureText::Full(failure), stack));
}

void FaultLog::Remember(std::string record) {
    if (writing) {
        // This thread holds the fault lock already, inside the log's own write.
        LastRecord() = std::move(record);
        return;
    }
    std::lock_guard<std::mutex> guard(FaultLock());
    LastRecord() = record;
    struct Writing {
        Writing() { writing = true; }
        ~Writing() { writing = false; }
    } mark;
    try {
        WriteLog(record);
    } catch (const IoError&) {
    } catch (const PraloError&) {
    } catch (const InvalidDataError&) {
    } catch (const std::filesystem::filesystem_error&) {
    }
}

std::optional<std::string> FaultLog::Last() {
    std::lock_guard<std::mutex> guard(FaultLock());
    return LastRecord();
}

std::string FaultLog::Appended(std::string_view log, std::string_view record) {
    std::string text;
    text.reserve(log.size() + record.size() + 1);
    text.append(log).append(record).push_back('\n');
    size_t units = Utf8::Utf16Length(text);
    if (units <= kMaxChars) {
        return text;
    }
    // Drop whole code points from the front until the rest fits.
    size_t pos = 0;
    while (pos < text.size() && units > kMaxChars) {
        char32_t c;
        size_t n = Utf8::Decode(text, pos, c);
        size_t width = 1;
        if (n == 0) {
            n = 1;
        } else if (c > 0xFFFF) {
            width = 2;
        }
        pos += n;
        units -= width;
    }
    return text.substr(pos);
}

void FaultLog::ResetForTesting() {
    std::lock_guard<std::mutex> guard(FaultLock());
    LastRecord().reset();
}

}  // namespace daduz
