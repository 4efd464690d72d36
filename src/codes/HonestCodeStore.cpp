/*
 * Keeps the code store in one sealed file, with the generation before it beside it under a second
 * name. Read returns either a snapshot shared within the process or, for a writer, data of its
 * own; Write rotates the old file, replaces the store and caches what it wrote. The snapshot is
 * used only while the file's identity still matches and no code has passed its expiry. Changes run
 * as Read(true), edit, Write under a process-wide monitor and a cross-process lock, and
 * WithOneWrite joins several of them into one write. StoredKey derives the key under which entries
 * are found.
 */
#include "codes/HonestCodeStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "codes/HonestCodeRules.h"
#include "core/base/Errors.h"
#include "core/base/Utf8.h"
#include "core/storage/Paths.h"
#include "core/base/SystemErrors.h"

namespace daduz {

namespace {

constexpr char kGs = HonestCodeRules::kGs;

// Recursive because the calls nest on one thread: Hold takes it, then Read, and Read may call
// Write.
std::recursive_mutex& Monitor() {
    static std::recursive_mutex monitor;
    return monitor;
}

// What the file looked like when its data was read: a stale snapshot is never handed out,
// so any change of length, time, inode or generation parses again.
struct FileIdentity {
    uint64_t Size = 0;
    int64_t ModifiedNs = 0;
    uint64_t Inode = 0;
    CodeVault::Tag Generation{};
    bool operator==(const FileIdentity&) const = default;
};

// One per process, whichever store filled it last. Path keeps a store on another file from getting
// the wrong data.
struct Snapshot {
    bool Valid = false;
    std::string Path;
    HonestCodeStore::DataPtr Data;
    FileIdentity Identity;
};

// Touch it only with Monitor held, as Read, Write and InvalidateSnapshot do.
Snapshot& Shared() {
    static Snapshot snapshot;
    return snapshot;
}

// Empty until SetMaintenance is called; while it is empty, Read applies retention itself.
HonestCodeStore::Maintenance& MaintenanceStep() {
    static HonestCodeStore::Maintenance step;
    return step;
}

// The 38-byte header and the status of the same descriptor; none for a plain, short or
// missing file.
std::optional<FileIdentity> Identify(const std::string& path) {
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps a FIFO at this name from blocking
    // the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat st {};
    char header[CodeVault::kHeaderSize];
    ssize_t got = -1;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        got = ::pread(fd, header, sizeof header, 0);
    }
    ::close(fd);
    if (got != static_cast<ssize_t>(sizeof header) ||
        std::string_view(header, CodeVault::kMagic.size()) != CodeVault::kMagic) {
        return std::nullopt;
    }
    FileIdentity id;
    id.Size = static_cast<uint64_t>(st.st_size);
    // Seconds and nanoseconds in one number: 2 s and 5 ns give 2000000005.
    id.ModifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    id.Inode = static_cast<uint64_t>(st.st_ino);
    id.Generation = CodeVault::Generation(std::string_view(header, sizeof header));
    return id;
}


void SyncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        throw IoError("Не удалось записать файл: " + path + " (" + SystemErrors::Text(error) + ")");
    }
    ::close(fd);
}

// The sealed store copied to `to` piece by piece and made durable: a full disk is named as
// one, and a copy cut short is removed, never left beside the store.
void CopyWhole(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) {
        const int error = errno;
        throw IoError("Не удалось прочитать файл: " + from + " (" + SystemErrors::Text(error) + ")");
    }
    // Without waiting: a FIFO put at the name must not hold the store's lock for ever.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat st {};
    if (out < 0 || ::fstat(out, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = errno;
        // When the open succeeded on something that is not a regular file, errno says nothing
        // about it, so that case gets words of its own.
        const bool regular = out < 0 || S_ISREG(st.st_mode);
        if (out >= 0)
            ::close(out);
        ::close(in);
        throw IoError("Не удалось записать файл: " + to + " (" +
                      (regular ? SystemErrors::Text(error) : std::string("это не обычный файл")) + ")");
    }
    // Emptied only after the check that it is a regular file, which is why the open has no
    // O_TRUNC. Without this, a longer leftover would keep its tail behind the new bytes.
    int error = ::ftruncate(out, 0) == 0 ? 0 : errno;
    bool reading = false;
    std::vector<char> buffer(size_t{1} << 20);
    while (error == 0) {
        const ssize_t got = ::read(in, buffer.data(), buffer.size());
        // An interrupted read leaves `error` at 0 and is tried again; any other failure ends the
        // loop through its condition.
        if (got < 0) {
            if (errno != EINTR) {
                error = errno;
                reading = true;
            }
            continue;
        }
        if (got == 0)
            break;
        // A write may take only part of the piece: with 1000 bytes read and 600 written, the next
        // turn writes the remaining 400 from offset 600.
        for (ssize_t done = 0; error == 0 && done < got;) {
            const ssize_t wrote = ::write(out, buffer.data() + done, size_t(got - done));
            if (wrote < 0 && errno != EINTR)
                error = errno;
            else if (wrote > 0)
                done += wrote;
        }
    }
    // On disk before Write renames the copy, so the final name never stands for data that is still
    // only in memory.
    if (error == 0 && ::fsync(out) != 0)
        error = errno;
    // Close can report a late write error. It counts only if nothing failed earlier, so the first
    // cause is the one shown.
    if (::close(out) != 0 && error == 0)
        error = errno;
    ::close(in);
    if (error != 0) {
        ::unlink(to.c_str());
        throw IoError((reading ? "Не удалось прочитать файл: " + from : "Не удалось записать файл: " + to) +
                      " (" + SystemErrors::Text(error) + ")");
    }
}

// lstat does not follow links: a link that leads nowhere still exists here, so Read goes on to
// Parse instead of starting an empty store.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

HonestCodeStore::HonestCodeStore() : path_(Paths::At(kRelativePath)) {}

HonestCodeStore::HonestCodeStore(std::string path) : path_(std::move(path)) {}

std::string HonestCodeStore::LegacyFilesPath() const {
    return (std::filesystem::path(path_).parent_path() / "honest-files.json").string();
}

CrossProcessLock::Release HonestCodeStore::Lock() const {
    return CrossProcessLock::Take(path_ + ".lock", std::string(CrossProcessLock::kProgramOpen));
}

// The monitor comes first, so threads of this process queue there and only one at a time asks for
// the file lock.
HonestCodeStore::Hold::Hold(const HonestCodeStore& store)
    : monitor_(Monitor()), release_(store.Lock()) {}

// The body runs before the members are destroyed, so other processes are let in while this thread
// still has the monitor.
HonestCodeStore::Hold::~Hold() { release_.Dispose(); }

void HonestCodeStore::InvalidateSnapshot() {
    std::lock_guard lock(Monitor());
    Shared() = Snapshot{};
}

// The step given here takes the place of ApplyRetention in Read. Its result means both that the
// data must be rewritten and that the previous generation must be purged.
void HonestCodeStore::SetMaintenance(Maintenance maintenance) {
    std::lock_guard lock(Monitor());
    MaintenanceStep() = std::move(maintenance);
}

std::string HonestCodeStore::ComputerName() {
    // Filled with zeros and passed one byte short, so the name ends in a zero even when
    // gethostname cuts it.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "компьютер";
    }
    return name;
}

namespace {

// The writes a WithOneWrite call holds back, for the thread that holds the store's locks.
struct HeldWrite {
    // Borrowed from the store that opened the batch; a store on another path reads and writes as
    // usual.
    const std::string* Path = nullptr;
    HonestCodeStore::DataPtr Pending;
    bool Purge = false;
};
thread_local HeldWrite* held = nullptr;

}  // namespace

// Runs `action` with its writes held in memory and puts the last data on disk once, at the end. If
// the action returns false or throws, none of its held writes reach the file.
bool HonestCodeStore::WithOneWrite(const std::function<bool()>& action) const {
    return WithLock([&] {
        // An inner call joins the outer batch, and only the outer result decides about the write.
        if (held != nullptr) {
            return action();  // already inside one
        }
        HeldWrite batch{&path_, nullptr, false};
        held = &batch;
        bool ok = false;
        try {
            ok = action();
        } catch (...) {
            held = nullptr;
            throw;
        }
        // Cleared before Write, which would otherwise put the data back into the batch instead of
        // on disk.
        held = nullptr;
        if (ok && batch.Pending) {
            Write(batch.Pending, batch.Purge);
        }
        return ok;
    });
}

// With `forWrite` the caller gets data that nobody else sees and may change it freely. Without it
// the result can be the shared snapshot or the pending data of a batch, and must be treated as
// read-only.
HonestCodeStore::DataPtr HonestCodeStore::Read(bool forWrite) const {
    std::lock_guard lock(Monitor());
    if (held != nullptr && *held->Path == path_ && held->Pending) {
        if (!forWrite) {
            return held->Pending;
        }
        // The round trip through text makes a separate copy, so a change that is given up halfway,
        // as when Move returns false, does not leak into the batch.
        bool needsRewrite = false;
        bool firstRetention = false;
        return Deserialize(Serialize(*held->Pending), path_, needsRewrite, firstRetention);
    }
    if (!Exists(path_)) {
        // A missing store beside an existing previous generation is reported as damage. Starting
        // empty would lose sight of the codes already used. Only when both are absent is this a
        // new store.
        if (Exists(Previous())) {
            HonestCodeStore::Damaged(path_);
        }
        return std::make_shared<Data>();
    }
    std::optional<FileIdentity> seen;
    Snapshot& snapshot = Shared();
    if (!forWrite) {
        // Taken before the file is parsed: if the file changes in between, the stored identity no
        // longer matches and the next Read parses again.
        seen = Identify(path_);
        if (seen && snapshot.Valid && snapshot.Path == path_ && snapshot.Identity == *seen &&
            DateTimeOffset::Now().UtcTicks() <= snapshot.Data->NextExpiry.UtcTicks()) {
            return snapshot.Data;
        }
    }
    // Emptied first, so a parse that throws leaves no old snapshot behind.
    snapshot = Snapshot{};
    bool needsRewrite = false;
    bool firstRetention = false;
    DataPtr data = Parse(needsRewrite, firstRetention);
    bool expired = false;
    bool purge = false;
    if (const Maintenance& step = MaintenanceStep()) {
        expired = purge = step(*data, firstRetention);
    } else {
        expired = ApplyRetention(*data, firstRetention, &purge);
    }
    if (needsRewrite || expired) {
        // No expired text may survive in the previous generation either.
        Write(data, purge);
    }
    // The Write above may have just cached this same object, and the caller is about to change it.
    if (forWrite) {
        Shared() = Snapshot{};
    } else if (!needsRewrite && !expired && seen) {
        Shared() = Snapshot{true, path_, data, *seen};
    }
    return data;
}

// Throws on both paths and never returns, which Parse relies on where it ends without a value.
void HonestCodeStore::Damaged(const std::string& path) {
    const std::string name = std::filesystem::path(path).filename().string();
    if (!Exists(path + ".previous"))
        throw InvalidDataError("Файл кодов повреждён: " + path +
                               ". Сохраните файл и обратитесь в поддержку для восстановления.");
    throw InvalidDataError("Файл кодов повреждён: " + path +
                           ". В той же папке есть предыдущая версия — " + name +
                           ".previous. Сохраните оба файла и обратитесь в поддержку для "
                           "восстановления.");
}

HonestCodeStore::DataPtr HonestCodeStore::Parse(bool& needsRewrite, bool& firstRetention) const {
    Paths::NoLinks(path_);
    const auto tooLarge = [this] {
        return std::make_exception_ptr(InvalidDataError(
            "Файл кодов больше 160 МиБ: " + path_ +
            ". Сохраните файл и обратитесь в поддержку для восстановления списка кодов."));
    };
    // ReadBounded takes functions that give an exception pointer, so the error from Damaged is
    // thrown and caught here to get one.
    const auto changed = [this]() -> std::exception_ptr {
        try {
            HonestCodeStore::Damaged(path_);
        } catch (...) {
            return std::current_exception();
        }
    };
    // The inner block frees the sealed bytes before Deserialize builds the data, so the two are
    // not in memory together.
    std::string plain;
    {
        std::optional<std::string> bytes =
            Paths::ReadBounded(path_, kMaxFileBytes, tooLarge, changed, changed, false);
        plain = CodeVault::Open(*bytes, path_);
    }
    try {
        return Deserialize(plain, path_, needsRewrite, firstRetention);
    } catch (const JsonFormatError&) {
        // An unsealed store emptied or cut short (a full disk, a tool of an older version
        // killed as it wrote) is told as a damaged store, not in the parser's words.
        Damaged(path_);
    }
}

// Renews the previous generation first and the store last, so a failure on the way leaves the old
// store under its name. Returns the generation written, or an empty tag when a batch only holds
// the data.
CodeVault::Tag HonestCodeStore::Write(const DataPtr& data, bool purgePrevious) const {
    std::lock_guard lock(Monitor());
    if (held != nullptr && *held->Path == path_) {
        held->Pending = data;
        // Once one write of the batch asks for a purge, the final write does it.
        held->Purge = held->Purge || purgePrevious;
        return {};
    }
    // Dropped before any file changes; it comes back only after the new store is in place.
    Shared() = Snapshot{};
    const std::filesystem::path folder = std::filesystem::path(path_).parent_path();
    std::filesystem::create_directories(folder);
    const std::string previous = Previous();
    // A purge skips the rotation, because the old file still contains the expired texts.
    if (Exists(path_) && !purgePrevious) {
        Paths::NoLinks(previous);
        Paths::NoLinks(path_);
        if (CodeVault::SealedFile(path_)) {
            // Copied under a third name and renamed when complete, so the previous generation is
            // at each moment either the old one or the new one, whole.
            const std::string copy = previous + ".copy";
            Paths::NoLinks(copy);
            CopyWhole(path_, copy);
            if (::rename(copy.c_str(), previous.c_str()) != 0) {
                const int error = errno;
                ::unlink(copy.c_str());
                throw IoError("Не удалось заменить файл: " + previous + " (" + SystemErrors::Text(error) + ")");
            }
        } else {
            // A plain store of an older version is kept, sealed, as the previous generation.
            auto bytes = Paths::ReadBounded(
                path_, kMaxFileBytes,
                [this] {
                    return std::make_exception_ptr(InvalidDataError(
                        "Файл кодов больше 160 МиБ: " + path_ +
                        ". Сохраните файл и обратитесь в поддержку для восстановления списка "
                        "кодов."));
                },
                [this] { return std::make_exception_ptr(IoError("Файл кодов изменился: " + path_)); },
                [this] { return std::make_exception_ptr(IoError("Файл кодов изменился: " + path_)); },
                false);
            Paths::Atomic(previous, CodeVault::Seal(*bytes), kMaxFileBytes);
        }
    }
    std::string sealed = SerializeAfter(*data, CodeVault::kHeaderSize);
    // The same limit as in Parse: a store too large to be read back is refused while the present
    // one is still in place.
    if (sealed.size() > kMaxFileBytes) {
        throw PraloError("OUTPUT_LIMIT", path_);
    }
    CodeVault::SealInPlace(sealed);
    // Both names get the new content, the previous generation first. A leftover copy from an
    // interrupted rotation could hold old texts too, so it goes as well.
    if (purgePrevious) {
        Paths::Atomic(previous, sealed, kMaxFileBytes);
        const std::string copy = previous + ".copy";
        Paths::NoLinks(copy);
        std::error_code ignored;
        std::filesystem::remove(copy, ignored);
    }
    Paths::Atomic(path_, sealed, kMaxFileBytes);
    const CodeVault::Tag generation = CodeVault::Generation(sealed);
    // Cached only if the file now at the path carries the generation just written; otherwise the
    // next Read parses it.
    if (auto id = Identify(path_); id && id->Generation == generation) {
        Shared() = Snapshot{true, path_, data, *id};
    }
    return generation;
}

// Builds the key "GTIN/serial" that entries are found by. The two common shapes are cut out
// directly and the rest goes through the rules. A pack code of 29 characters gives characters 1-14
// and 15-21.
std::string HonestCodeStore::StoredKey(std::string_view code) {
    const auto ascii = std::all_of(code.begin(), code.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        if (code.size() == 29 && code.find(kGs) == std::string_view::npos) {
            return std::string(code.substr(0, 14)) + "/" + std::string(code.substr(14, 7));
        }
        // 18 is 2 for "01", 14 for the GTIN and 2 for "21"; the serial runs from there to the
        // first GS or the end. "010460000000000121ABC" gives "04600000000001/ABC".
        if (code.size() > 18 && code.starts_with("01") && code.substr(16, 2) == "21") {
            const size_t end = code.find(kGs, 18);
            return std::string(code.substr(2, 14)) + "/" +
                   std::string(code.substr(18, end == std::string_view::npos ? end : end - 18));
        }
    } else {
        // The same cuts in UTF-16 units, as bytes would miscount here: a Cyrillic letter is two
        // bytes but one unit.
        const std::u16string text = Utf8::ToUtf16(code);
        if (text.size() == 29 && text.find(char16_t(kGs)) == std::u16string::npos) {
            return Utf8::FromUtf16(text.substr(0, 14)) + "/" + Utf8::FromUtf16(text.substr(14, 7));
        }
        if (text.size() > 18 && text.compare(0, 2, u"01") == 0 &&
            text.compare(16, 2, u"21") == 0) {
            const size_t end = text.find(char16_t(kGs), 18);
            return Utf8::FromUtf16(text.substr(2, 14)) + "/" +
                   Utf8::FromUtf16(text.substr(18, end == std::u16string::npos ? end : end - 18));
        }
    }
    // One place decides what a code names: the lenient rules.
    if (const auto parsed = HonestCodeRules::Parse(code, true)) {
        return parsed.Value->Key();
    }
    // A text that the rules reject is its own key, so lookups still have something to compare.
    return std::string(code);
}

}  // namespace daduz
