/*
 * Appends dispatch outcomes to a file as JSON lines, keeps that file near a size limit and reads
 * the latest entries back. Record builds its line first, then takes the process mutex and the lock
 * file, appends, and trims if the file has grown past the limit. Tail and Lines serve both the
 * trim and Recent, which takes neither lock and skips lines it cannot parse. Appending can go on
 * without the lock file, but trimming cannot, because it rewrites the whole file.
 */
#include "print/transport/PrintJournal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "core/base/Errors.h"
#include "core/base/LinkCheck.h"
#include "core/base/Utf8.h"
#include "core/json/JsonReader.h"
#include "core/json/JsonWriter.h"
#include "core/storage/FileLock.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

// The file is trimmed whenever it passes 1 MiB, so a longer one was written by someone
// else: only its tail is read.
constexpr size_t kTrimRead = 2 * PrintJournal::kLimit;
// 16 MiB, the most that Recent loads; entries before that tail are not returned even when fewer
// than n lines were found.
constexpr size_t kRecentRead = 16u << 20;
// With 20 ms between tries, 50 attempts sleep 49 times, so a busy lock holds Record up for about a
// second.
constexpr int kLockAttempts = 50;
constexpr auto kLockPause = std::chrono::milliseconds(20);

// One mutex for the process, not one per journal object, since several objects may name the same
// file. An append falling between another thread's trim read and its rewrite would be lost.
std::mutex& JournalLock() {
    static std::mutex lock;
    return lock;
}

std::string UtcText(std::chrono::system_clock::time_point time) {
    // Floored, so that a time before 1970 also goes to the second it lies in and not to the next
    // one.
    const time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
    struct tm utc {};
    ::gmtime_r(&seconds, &utc);
    return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}Z", utc.tm_year + 1900, utc.tm_mon + 1,
                       utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

// The first `units` UTF-16 code units, never half of a surrogate pair: a lone surrogate
// would be written as an escape the journal's own reader refuses, losing the entry.
std::string Cut(std::string_view text, size_t units) {
    size_t used = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        char32_t c;
        size_t n = Utf8::Decode(text, pos, c);
        // Code points above U+FFFF take two UTF-16 units. A byte that does not decode counts as
        // one unit and is stepped over alone, so the loop moves on through malformed text.
        const size_t width = n != 0 && c > 0xFFFF ? 2 : 1;
        if (n == 0) {
            n = 1;
        }
        // With 2 units allowed, "a" followed by an emoji gives "a": the emoji would bring the
        // count to 3.
        if (used + width > units) {
            break;
        }
        used += width;
        pos += n;
    }
    return std::string(text.substr(0, pos));
}

// The views point into `text`, which must outlive them. A final line end adds no empty line:
// "a\nb\n" gives "a" and "b".
std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// The last `limit` bytes of an open file, from the start of a line; the whole file when it
// is shorter.
std::string Tail(int fd, size_t limit, const std::string& path) {
    const struct stat st = SafeFiles::Stat(fd, path);
    if (!S_ISREG(st.st_mode)) {
        throw IoError("Не удалось прочитать файл: " + path + " (это не обычный файл)");
    }
    const size_t size = static_cast<size_t>(st.st_size);
    const size_t want = std::min(size, limit);
    std::string bytes(want, '\0');
    size_t got = 0;
    while (got < want) {
        // pread may return less than asked, so the loop goes on from `got`; 0 means the file
        // became shorter meanwhile, and what was read is kept.
        const ssize_t n =
            ::pread(fd, bytes.data() + got, want - got, static_cast<off_t>(size - want + got));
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
    // The window may start inside a line, so everything up to the first line end goes. The last 6
    // bytes of "abc\ndef\n" are "c\ndef\n", which leaves "def\n". Without a line end nothing is
    // left.
    if (want < size) {
        const size_t end = bytes.find('\n');
        bytes.erase(0, end == std::string::npos ? bytes.size() : end + 1);
    }
    return bytes;
}

FileLock TakeLock(int dirFd, const std::string& name, const std::string& path) {
    for (int attempt = 0;; ++attempt) {
        try {
            return FileLock::Take(dirFd, name + ".lock", path + ".lock", O_RDWR, 0600, false);
        } catch (const LockBusyError&) {
            // The last failed attempt passes LockBusyError on at once, without another pause;
            // other errors leave on the first attempt.
            if (attempt + 1 >= kLockAttempts) {
                throw;
            }
        }
        std::this_thread::sleep_for(kLockPause);
    }
}

}  // namespace

PrintJournal PrintJournal::InProfile() {
    return PrintJournal(Paths::At(kFile));
}

std::string PrintJournal::Line(const DaduzPrintJob& job, const DaduzPrinterBinding& binding,
                               const DaduzPrintOutcome& outcome,
                               std::chrono::system_clock::time_point time) {
    return Line(job, job.Bytes.size(), binding, outcome, time);
}

std::string PrintJournal::Line(const DaduzPrintJob& job, size_t bytes,
                               const DaduzPrinterBinding& binding, const DaduzPrintOutcome& outcome,
                               std::chrono::system_clock::time_point time) {
    JsonValue::Object members;
    const auto add = [&](const char* key, JsonValue value) {
        members.emplace_back(std::make_shared<const std::string>(key), std::move(value));
    };
    add("time", JsonValue::String(UtcText(time)));
    add("job", JsonValue::String(job.JobId));
    add("printer", JsonValue::String(binding.Queue));
    add("profile", JsonValue::String(job.Profile.Id));
    add("revision", JsonValue::Integer(job.Profile.Revision));
    add("language", JsonValue::String(std::string(Name(job.Profile.Language))));
    add("copies", JsonValue::Integer(job.Copies));
    // The count comes from the parameter, because the job's vector may already have been moved to
    // the transport.
    add("bytes", JsonValue::Integer(static_cast<int64_t>(bytes)));
    add("sha256", JsonValue::String(job.Sha256));
    add("state", JsonValue::String(std::string(Name(outcome.State))));
    add("detail", JsonValue::String(Cut(outcome.Detail, kDetailUnits)));
    return JsonWriter::Compact(JsonValue::MakeObject(std::move(members)));
}

std::string PrintJournal::Trimmed(std::string_view text) {
    const std::vector<std::string_view> lines = Lines(text);
    // Of 5 lines the first 2 go and 3 stay; a single line stays if it fits.
    size_t first = lines.size() / 2;
    size_t size = 0;
    for (size_t i = first; i < lines.size(); ++i) {
        // The added 1 is the line end, which the output gives to the last line too, so `size` is
        // the exact length of the result.
        size += lines[i].size() + 1;
    }
    // If even the newest line is past the limit, the result is empty.
    while (size > kLimit && first < lines.size()) {
        size -= lines[first].size() + 1;
        ++first;
    }
    std::string out;
    out.reserve(size);
    for (size_t i = first; i < lines.size(); ++i) {
        out.append(lines[i]).push_back('\n');
    }
    return out;
}

void PrintJournal::Record(const DaduzPrintJob& job, const DaduzPrinterBinding& binding,
                          const DaduzPrintOutcome& outcome,
                          std::optional<std::chrono::system_clock::time_point> time) const {
    Record(job, job.Bytes.size(), binding, outcome, time);
}

void PrintJournal::Record(const DaduzPrintJob& job, size_t bytes,
                          const DaduzPrinterBinding& binding, const DaduzPrintOutcome& outcome,
                          std::optional<std::chrono::system_clock::time_point> time) const {
    std::string line =
        Line(job, bytes, binding, outcome, time.value_or(std::chrono::system_clock::now()));
    line.push_back('\n');

    std::lock_guard<std::mutex> guard(JournalLock());
    const std::string full = LinkCheck::Absolute(path_);
    const std::string folder = SafeFiles::Parent(full);
    const std::string name = SafeFiles::Name(full);
    // A link on the way is refused as such, before and after the folders are made.
    Paths::NoLinks(full);
    SafeFiles::CreateFolders(folder, 0700);
    Paths::NoLinks(full);
    // The lock file and the journal are both opened relative to this descriptor, so they lie in
    // the same folder even if its path changes in between.
    UniqueFd dir = SafeFiles::OpenFolder(folder);
    FileLock lock;
    try {
        lock = TakeLock(dir.Get(), name, full);
    } catch (const LockBusyError&) {
        // A holder this slow is stuck: appends stay whole lines without it, only the trim
        // waits for a later entry.
    }
    // O_APPEND puts each write at the current end, even when another process has added to the
    // file. Reading is needed as well, for the last byte and for the trim.
    UniqueFd fd = SafeFiles::OpenAt(
        dir.Get(), name, O_RDWR | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0600, full);
    const struct stat st = SafeFiles::Stat(fd.Get(), full);
    if (!S_ISREG(st.st_mode)) {
        throw IoError("Не удалось записать файл: " + full + " (это не обычный файл)");
    }
    // A line cut short by an interrupted write gets its own end, so this entry is not
    // glued onto it and lost with it.
    if (st.st_size > 0) {
        char last = '\n';
        // If the byte cannot be read, `last` keeps its line end and the entry is written without
        // an extra one.
        if (::pread(fd.Get(), &last, 1, st.st_size - 1) == 1 && last != '\n') {
            line.insert(line.begin(), '\n');
        }
    }
    SafeFiles::WriteAll(fd.Get(), line, full);
    const struct stat after = SafeFiles::Stat(fd.Get(), full);
    // A file of exactly 1,048,576 bytes is left alone. Without the lock, a rewrite could drop a
    // line that another process has just appended.
    if (static_cast<size_t>(after.st_size) <= kLimit || !lock.Held()) {
        fd.Close(full);
        return;
    }
    const std::string text = Tail(fd.Get(), kTrimRead, full);
    fd.Close(full);
    Paths::Atomic(full, Trimmed(text), kLimit);
}

std::vector<JsonValue> PrintJournal::Recent(int n) const {
    struct stat st {};
    // Just a missing file or folder counts as an empty journal; after other failures the steps
    // below still run.
    if (::lstat(path_.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        return {};
    }
    Paths::NoLinks(path_);
    n = std::clamp(n, 1, kMaxRecent);
    UniqueFd dir = SafeFiles::OpenFolder(SafeFiles::Parent(path_));
    // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO, which Tail then
    // refuses.
    UniqueFd fd = SafeFiles::OpenAt(dir.Get(), SafeFiles::Name(path_),
                                    O_RDONLY | O_NONBLOCK | O_CLOEXEC, 0, path_);
    const std::string text = Tail(fd.Get(), kRecentRead, path_);
    std::vector<std::string_view> lines = Lines(text);
    // Of 10 lines with n = 3, reading starts at index 7. Skipped lines count towards n, so fewer
    // entries may come back.
    const size_t first = lines.size() > static_cast<size_t>(n) ? lines.size() - n : 0;
    std::vector<JsonValue> entries;
    for (size_t i = first; i < lines.size(); ++i) {
        std::string_view line = lines[i];
        // Left over when the lines end in CR LF, as Lines splits at LF alone.
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        while (line.starts_with("\xEF\xBB\xBF")) {
            line.remove_prefix(3);
        }
        // One damaged line, such as an entry cut short, must not hide the others.
        try {
            JsonValue entry = JsonReader::Parse(line);
            if (entry.IsObject()) {
                entries.push_back(std::move(entry));
            }
        } catch (const JsonFormatError&) {
        }
    }
    return entries;
}

}  // namespace daduz
