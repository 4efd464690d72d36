/*
 * Resolves and checks paths, reads files within a size limit, and publishes files by writing a
 * staging file in the target's folder and renaming it into place. The Atomic variants differ in
 * limit, mode, naming and callbacks, and all end in AtomicWrite, which creates, locks, fills and
 * syncs the staging file, renames it and syncs the folder. The lock on the staging file is shared
 * knowledge with the sweep, which removes a leftover only when it can lock it. The data root is
 * resolved once and cached behind a mutex.
 */
#include "core/storage/Paths.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/base/LinkCheck.h"
#include "core/base/ProgramFolder.h"
#include "core/base/TextForms.h"
#include "core/storage/DocumentsHost.h"
#include "core/storage/PersistenceProbe.h"
#include "core/storage/Publication.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

// Bounds both the nesting of links in RealPath and the folder depth of SweepStaging.
constexpr int kMaxLinkDepth = 32;
constexpr size_t kStreamBuffer = 4096;
constexpr std::string_view kStagingPrefix = ".pralo-";
constexpr std::string_view kStagingSuffix = ".tmp";
#ifndef EXFAT_SUPER_MAGIC
constexpr long EXFAT_SUPER_MAGIC = 0x2011BAB0;
#endif

[[noreturn]] void Refuse(const char* code, const std::string& field = "") {
    throw PraloError(code, field);
}

// Errors with which rename(2) refuses before it changes anything.
bool RenameRefused(int err) {
    switch (err) {
        case EACCES: case EBUSY: case EDQUOT: case EEXIST: case EINVAL: case EISDIR:
        case ELOOP: case EMLINK: case ENAMETOOLONG: case ENOENT: case ENOSPC: case ENOTDIR:
        case ENOTEMPTY: case EPERM: case EROFS: case EXDEV:
            return true;
        default:
            return false;
    }
}

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

std::string Absolute(std::string_view path) {
    return LinkCheck::Absolute(path);
}

// Starts at 1 to step over the leading slash and drops empty parts: "/a//b/" gives "a" and "b",
// and "/" gives none.
std::vector<std::string> Parts(const std::string& absolute) {
    std::vector<std::string> parts;
    size_t start = 1;
    while (start <= absolute.size()) {
        const size_t end = absolute.find('/', start);
        const std::string part =
            absolute.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty())
            parts.push_back(part);
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

// A relative XDG_DATA_HOME counts as unset. HOME must be absolute too, since a relative one would
// make the data folder depend on the working directory.
std::string DataHome() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        throw IoError("Не найдена домашняя папка пользователя (HOME)");
    }
    return SafeFiles::Join(home, ".local/share");
}

std::mutex& RootLock() {
    static std::mutex lock;
    return lock;
}

// To be touched only with RootLock held.
std::optional<std::string>& CachedRoot() {
    static std::optional<std::string> root;
    return root;
}

// The freedesktop trash: the home trash and the per-volume ".Trash/$uid" and
// ".Trash-$uid" folders.
bool InTrash(const std::string& real) {
    // Whole components are compared, at any depth: ".Trash" and ".Trash-1000" count, while
    // ".Trashcan" does not.
    for (const std::string& part : Parts(real)) {
        if (part == ".Trash" || StartsWith(part, ".Trash-"))
            return true;
    }
    // Resolved because `real` is resolved as well. The slash added below keeps a neighbour such as
    // "Trash2" from matching.
    const std::string homeTrash = Paths::RealPath(SafeFiles::Join(DataHome(), "Trash"));
    return StartsWith(real, homeTrash + "/");
}

// A new staging file in the folder, created exclusively and locked. The lock, held until
// the move is done, tells the start-up sweep that a live writer owns the file; a file that
// the sweep took between our creation and our lock is left to it and another name tried.
UniqueFd CreateStaging(int dirFd, const std::string& folder, std::string& name) {
    // Falling out of an attempt closes the descriptor and tries a fresh name. This happens when
    // another descriptor has the lock, or when the name no longer leads to the file we created.
    for (int attempt = 0; attempt < 8; ++attempt) {
        name = Paths::NewStagingName();
        const std::string path = SafeFiles::Join(folder, name);
        UniqueFd fd = SafeFiles::OpenAt(dirFd, name, O_WRONLY | O_CREAT | O_EXCL, 0600, path);
        const int locked = ::flock(fd.Get(), LOCK_EX | LOCK_NB);
        if (locked != 0 && errno != EWOULDBLOCK)
            return fd;  // a volume without locks: the sweep cannot judge its files either
        if (locked == 0) {
            const struct stat mine = SafeFiles::Stat(fd.Get(), path);
            struct stat now {};
            if (SafeFiles::StatAt(dirFd, name, now) && SafeFiles::SameFile(mine, now))
                return fd;
        }
    }
    SafeFiles::Fail(EWOULDBLOCK, "Не удалось создать временный файл", folder);
}

// The staging file under a name the caller chose (and recorded) beforehand.
UniqueFd CreateStagingAs(int dirFd, const std::string& folder, const std::string& name) {
    const std::string path = SafeFiles::Join(folder, name);
    UniqueFd fd = SafeFiles::OpenAt(dirFd, name, O_WRONLY | O_CREAT | O_EXCL, 0600, path);
    // There is no second name to try, because the caller has already recorded this one. As in
    // CreateStaging, an flock error other than "would block" is accepted and the file is used
    // without a lock.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        SafeFiles::Fail(EWOULDBLOCK, "Не удалось создать временный файл", folder);
    return fd;
}

// Removes one staging file when no writer holds it, while holding its lock ourselves.
void RemoveIfAbandoned(int dirFd, const std::string& name, const std::string& path) {
    // Opened without blocking, so a FIFO under a staging name cannot stall the sweep.
    UniqueFd fd = SafeFiles::OpenAt(dirFd, name, O_RDONLY | O_NONBLOCK, 0, path);
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return;  // a live writer
        SafeFiles::Fail(errno, "Не удалось удалить временный файл", path);
    }
    // The writer may have finished between our open and our lock. Its file then bears the final
    // name, and the staging name is gone or belongs to another file, which must not be unlinked on
    // the strength of this lock.
    const struct stat mine = SafeFiles::Stat(fd.Get(), path);
    struct stat now {};
    if (!S_ISREG(mine.st_mode) || !SafeFiles::StatAt(dirFd, name, now) ||
        !SafeFiles::SameFile(mine, now)) {
        return;
    }
    if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT)
        SafeFiles::Fail(errno, "Не удалось удалить временный файл", path);
}

void SweepStaging(int dirFd, const std::string& folder, const std::vector<std::string>& skip,
                  int depth) {
    for (const std::string& name : SafeFiles::List(dirFd, folder)) {
        const std::string path = SafeFiles::Join(folder, name);
        struct stat st {};
        if (!SafeFiles::StatAt(dirFd, name, st))
            continue;
        // Each entry has its own try: one that cannot be opened or removed is reported, and the
        // sweep goes on with the next.
        try {
            if (S_ISDIR(st.st_mode)) {
                // `skip` is compared as text with paths built from the starting folder, so its
                // entries must be spelled the same way.
                if (depth < kMaxLinkDepth &&
                    std::find(skip.begin(), skip.end(), path) == skip.end()) {
                    UniqueFd sub = SafeFiles::OpenAt(dirFd, name, O_RDONLY | O_DIRECTORY, 0, path);
                    SweepStaging(sub.Get(), path, skip, depth + 1);
                }
            } else if (S_ISREG(st.st_mode) && Paths::StagingName(name)) {
                RemoveIfAbandoned(dirFd, name, path);
            }
        } catch (const std::exception& e) {
            DocumentsHost::Write({"private-temp-retained", path, e.what()});
        }
    }
}

}  // namespace

void StagingStream::Write(std::string_view bytes) {
    // With 4000 bytes buffered, 200 more would pass 4096, so the 4000 are written and the 200
    // buffered. A piece of 4096 or more goes straight to the file, after the flush that keeps the
    // bytes in order.
    if (buffer_.size() + bytes.size() > kStreamBuffer) {
        Flush();
        if (bytes.size() >= kStreamBuffer) {
            SafeFiles::WriteAll(fd_, bytes, path_);
            return;
        }
    }
    buffer_.append(bytes);
}

void StagingStream::SetMode(mode_t mode) {
    // Acts on the open staging file, which was created with 0600; the mode travels with it through
    // the rename. Unlike a mode given at creation, this one is not cut by the umask.
    if (::fchmod(fd_, mode) != 0)
        SafeFiles::Fail(errno, "Не удалось изменить права файла", path_);
}

// Must be called after the last Write, as AtomicWrite does; what is still buffered has not reached
// the file.
void StagingStream::Flush() {
    if (!buffer_.empty()) {
        SafeFiles::WriteAll(fd_, buffer_, path_);
        buffer_.clear();
    }
}

std::string Paths::CustomerRoot() {
    return SafeFiles::Join(DataHome(), "Daduz Dorvane");
}

std::string Paths::Root() {
    // A refused root is never made or written through: its link's target is nobody's to
    // fill, not even with the record of the refusal.
    NoLinks(CustomerRoot());
    std::string root;
    {
        std::lock_guard<std::mutex> guard(RootLock());
        // The first call resolves and creates the folder; later calls reuse the result until
        // ResetRootForTesting. If creating it throws, nothing is cached and the next call tries
        // again.
        if (!CachedRoot()) {
            const std::string real = RealPath(CustomerRoot());
            SafeFiles::CreateFolders(real, 0700);
            CachedRoot() = real;
        }
        root = *CachedRoot();
    }
    // Checked on each call, cached or not, since a folder on the way may have become a link since
    // the root was resolved.
    NoLinks(root);
    return root;
}

void Paths::ResetRootForTesting() {
    std::lock_guard<std::mutex> guard(RootLock());
    CachedRoot().reset();
}

std::string Paths::At(std::string_view relative) {
    // Paths below "fixtures/" are looked up beside the program, all others below the data root,
    // which Root creates if need be.
    if (StartsWith(relative, "fixtures/")) {
        return SafeFiles::Join(ProgramFolder::Path().string(), relative);
    }
    return SafeFiles::Join(Root(), relative);
}

std::string Paths::Checked(std::string_view path, const std::vector<std::string>& roots) {
    const std::string full = Absolute(path);
    for (const std::string& root : roots) {
        // The added slash admits only what lies below a root. With root "runtime/temp",
        // "runtime/temp/a" passes, while "runtime/temp2/a" and the root itself are refused.
        if (StartsWith(full, Absolute(At(root)) + "/")) {
            NoLinks(full);
            return full;
        }
    }
    Refuse("PATH_OUTSIDE_STAGE");
}

// The failures are passed as functions, so an exception is built only when it is needed. With
// allowMissing, a missing file or parent folder gives nullopt; other failures still throw, so
// nullopt does not hide an unreadable file.
std::optional<std::string> Paths::ReadBounded(const std::string& path, size_t limit,
                                              const Failure& tooLarge, const Failure& changed,
                                              const Failure& isFolder, bool allowMissing) {
    NoLinks(path);
    const std::string full = Absolute(path);
    const std::string name = SafeFiles::Name(full);
    UniqueFd dir;
    try {
        dir = SafeFiles::OpenFolder(SafeFiles::Parent(full));
    } catch (const FileMissingError&) {
        if (allowMissing)
            return std::nullopt;
        throw;
    }
    struct stat st {};
    const bool exists = SafeFiles::StatAt(dir.Get(), name, st);
    if (isFolder && exists && S_ISDIR(st.st_mode))
        std::rethrow_exception(isFolder());
    // errno is still the one left by StatAt. Causes other than ENOENT do not count as absence and
    // go on to the open below.
    if (allowMissing && !exists && errno == ENOENT)
        return std::nullopt;
    // Non-blocking so that a FIFO put in a file's place cannot stall the reader.
    UniqueFd fd = SafeFiles::OpenAt(dir.Get(), name, O_RDONLY | O_NONBLOCK, 0, full);
    // Type and size come from the open descriptor, not from the earlier look at the name, which
    // may lead to another file by now.
    st = SafeFiles::Stat(fd.Get(), full);
    if (S_ISDIR(st.st_mode))
        SafeFiles::Fail(EISDIR, "Не удалось прочитать файл", full);
    if (!S_ISREG(st.st_mode))
        SafeFiles::NotRegular("Не удалось прочитать файл", full);
    const size_t size = static_cast<size_t>(st.st_size);
    if (size > limit)
        std::rethrow_exception(tooLarge());
    // Allocated only after the limit check, so an oversized file costs no memory.
    std::string bytes(size, '\0');
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd.Get(), bytes.data() + got, size - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            SafeFiles::Fail(errno, "Не удалось прочитать файл", full);
        }
        // The file became shorter than the size found above; part of it is not returned as if it
        // were whole.
        if (n == 0)
            throw IoError("Файл оборвался при чтении: " + full);
        got += static_cast<size_t>(n);
    }
    // One byte is tried beyond the expected size. If the file measured 100 bytes and a 101st can
    // be read, it grew meanwhile, and the 100 bytes in hand would be an incomplete picture.
    char extra;
    ssize_t more;
    do {
        more = ::read(fd.Get(), &extra, 1);
    } while (more < 0 && errno == EINTR);
    if (more < 0)
        SafeFiles::Fail(errno, "Не удалось прочитать файл", full);
    if (more > 0)
        std::rethrow_exception(changed());
    return bytes;
}

// Follows links component by component, but keeps components that do not exist, so the path of a
// file yet to be created resolves too. The depth counts links nested in links: a link that leads
// back to itself is refused once the depth passes 32.
std::string Paths::RealPath(std::string_view path, int depth) {
    if (depth > kMaxLinkDepth)
        Refuse("SYMLINK_REFUSED", std::string(path));
    std::string built = "/";
    for (const std::string& part : Parts(Absolute(path))) {
        const std::string next = SafeFiles::Join(built, part);
        struct stat st {};
        if (::lstat(next.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            std::string target(PATH_MAX, '\0');
            const ssize_t n = ::readlink(next.c_str(), target.data(), target.size());
            // readlink cuts a long target without an error, so a completely filled buffer may hold
            // only part of it and is refused.
            if (n <= 0 || static_cast<size_t>(n) >= target.size())
                Refuse("SYMLINK_REFUSED", next);
            target.resize(static_cast<size_t>(n));
            // A relative target counts from the folder that holds the link, which is already
            // resolved: "/a/link" pointing to "b/c" goes on as "/a/b/c".
            built = RealPath(target.front() == '/' ? target : SafeFiles::Join(built, target),
                             depth + 1);
        } else {
            built = next;
        }
    }
    return built;
}

void Paths::NoLinks(std::string_view path) {
    LinkCheck::NoLinks(path);
}

// Returns the resolved path, and the later checks are made on that, so a link cannot disguise
// where a file really lies. The file itself need not exist, but its parent folder must.
std::string Paths::ValidateSelected(std::string_view path, bool write) {
    if (path.empty() || path.front() != '/' || path.find("://") != std::string_view::npos) {
        Refuse("LOCAL_FILE_REQUIRED");
    }
    const std::string real = RealPath(path);
    NoLinks(real);
    struct stat st {};
    if (::stat(SafeFiles::Parent(real).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        Refuse("DIRECTORY_MISSING");
    }
    if (!write)
        return real;
    // Inside the data root, a chosen output may go only below "runtime/documents" or
    // "runtime/temp". A path below "runtime/profile", for instance, is refused, which keeps the
    // program's own files from being overwritten by a document.
    const std::string root = Root() + "/";
    const bool inRoot = StartsWith(real, root);
    if (inRoot && !StartsWith(real, At("runtime/documents") + "/") &&
        !StartsWith(real, At("runtime/temp") + "/")) {
        Refuse("PROTECTED_ROOT");
    }
    if (InTrash(real))
        Refuse("PROTECTED_ROOT");
    if (StartsWith(real, ProgramFolder::Path().string()) && !inRoot)
        Refuse("PROTECTED_ROOT");
    return real;
}

Paths::Selection Paths::Selection::ForOutput(const std::string& path) {
    // Looked at before the path is resolved, because resolving would follow the link and leave no
    // sign of it.
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode))
        Refuse("SYMLINK_REFUSED", path);
    return Make(path, true);
}

void Paths::Selection::Revalidate(bool write) const {
    if (write && !Writable)
        Refuse("FILE_CAPABILITY");
    // The path must still resolve to itself. If a folder on the way has become a link since the
    // selection, the result differs and the old choice no longer counts.
    if (ValidateSelected(Path, write) != Path)
        Refuse("FILE_CAPABILITY");
}

// Answers for the folder at `path`, as case folding can be set for a single folder. When nothing
// can be found out the answer is true, so names differing in case are then taken for different
// files.
bool Paths::CaseSensitiveVolume(const std::string& path) {
    struct statfs fs {};
    if (::statfs(path.c_str(), &fs) == 0 &&
        (fs.f_type == MSDOS_SUPER_MAGIC || fs.f_type == EXFAT_SUPER_MAGIC)) {
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return true;
    int flags = 0;
    const bool folded = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_CASEFOLD_FL);
    ::close(fd);
    return !folded;
}

bool Paths::SameDocumentPath(const std::optional<std::string>& a, const std::string& b) {
    if (!a)
        return false;
    const std::string realA = RealPath(*a);
    const std::string realB = RealPath(b);
    if (realA == realB)
        return true;
    // Names are compared in composed form, so an accented letter stored as one code point equals
    // the same letter stored as two.
    const std::string nfcA = TextForms::Nfc(realA);
    const std::string nfcB = TextForms::Nfc(realB);
    if (!TextForms::EqualsIgnoreCase(nfcA, nfcB))
        return false;
    // On a case-sensitive volume, "A.txt" and "a.txt" are two documents even if they are hard
    // links to one file. Names that differ only in composition skip this test and are decided by
    // device and inode.
    if (nfcA != nfcB && CaseSensitiveVolume(SafeFiles::Parent(realB)))
        return false;
    struct stat sa {};
    struct stat sb {};
    return ::stat(realA.c_str(), &sa) == 0 && ::stat(realB.c_str(), &sb) == 0 &&
           SafeFiles::SameFile(sa, sb);
}

void Paths::Replace(const std::string& source, const std::string& destination,
                    const std::function<void()>& beforeMove) {
    // Runs before the rename, so by throwing it can still stop the replacement.
    if (beforeMove)
        beforeMove();
    if (::rename(source.c_str(), destination.c_str()) != 0) {
        SafeFiles::Fail(errno, "Не удалось заменить файл", destination);
    }
}

void Paths::Atomic(const std::string& path, std::string_view bytes, size_t limit) {
    Atomic(path, bytes, limit, {}, {}, {});
}

void Paths::Atomic(const std::string& path, std::string_view bytes, size_t limit,
                   const StagedCallback& beforeReplace, const StagedCallback& onStaged,
                   const KeepStaged& keepStaged) {
    if (bytes.size() > limit)
        Refuse("OUTPUT_LIMIT");
    // The lambda holds only a view of the bytes. That is enough, because the writer is called and
    // done before this call returns.
    Atomic(
        path, [bytes](StagingStream& stream) { stream.Write(bytes); }, beforeReplace, onStaged,
        keepStaged);
}

void Paths::Atomic(const std::string& path, const Writer& writer,
                   const StagedCallback& beforeReplace, const StagedCallback& onStaged,
                   const KeepStaged& keepStaged) {
    AtomicWrite(path, writer, beforeReplace, onStaged, keepStaged, nullptr, false);
}

mode_t Paths::NewFileMode() {
    // Read from the process's status, not set and restored: umask(2) would race other threads.
    unsigned mask = 022;
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            if (std::sscanf(line, "Umask: %o", &mask) == 1)
                break;
        }
        std::fclose(status);
    }
    return static_cast<mode_t>(0666 & ~(mask & 0777));
}

// An existing regular file passes on its read and write bits, with the owner's always set and
// execute bits dropped: 0755 becomes 0644, and 0440 becomes 0640. Otherwise the mode of a new file
// applies.
mode_t Paths::UserFileMode(const std::string& path) {
    struct stat now {};
    // The new file is the user's own whatever the old one allowed: they may read and
    // write it again.
    if (::lstat(path.c_str(), &now) == 0 && S_ISREG(now.st_mode))
        return (now.st_mode & 0666) | 0600;
    return NewFileMode();
}

Paths::Writer Paths::UserWriter(const std::string& path, Writer writer) {
    // The mode is worked out now, while the old file is still at the path, and set before the
    // content is written. Without it, the published file would keep the staging file's 0600.
    return [mode = UserFileMode(path), writer = std::move(writer)](StagingStream& stream) {
        stream.SetMode(mode);
        writer(stream);
    };
}

void Paths::AtomicUserFile(const std::string& path, std::string_view bytes, size_t limit) {
    if (bytes.size() > limit)
        Refuse("OUTPUT_LIMIT");
    Atomic(path, UserWriter(path, [bytes](StagingStream& stream) { stream.Write(bytes); }), {}, {},
           {});
}

// Returns false when the name is already taken, and leaves the file there as it is. A folder or
// other non-regular file at the name throws instead.
bool Paths::AtomicNew(const std::string& path, std::string_view bytes, size_t limit) {
    if (bytes.size() > limit)
        Refuse("OUTPUT_LIMIT");
    return AtomicWrite(
        path, [bytes](StagingStream& stream) { stream.Write(bytes); }, {}, {}, {}, nullptr, true);
}

void Paths::AtomicStagedAs(const std::string& path, std::string_view bytes, size_t limit,
                           const std::string& stagingName, const StagedCallback& beforeReplace,
                           const KeepStaged& keepStaged) {
    if (bytes.size() > limit)
        Refuse("OUTPUT_LIMIT");
    AtomicStagedAs(
        path, [bytes](StagingStream& stream) { stream.Write(bytes); }, stagingName, beforeReplace,
        keepStaged);
}

void Paths::AtomicStagedAs(const std::string& path, const Writer& writer,
                           const std::string& stagingName, const StagedCallback& beforeReplace,
                           const KeepStaged& keepStaged) {
    // The sweep recognises leftovers by this form alone; a file under any other name would stay
    // behind after a crash.
    if (!StagingName(stagingName))
        throw std::invalid_argument("not a staging name: " + stagingName);
    AtomicWrite(path, writer, beforeReplace, {}, keepStaged, &stagingName, false);
}

bool Paths::AtomicWrite(const std::string& path, const Writer& writer,
                        const StagedCallback& beforeReplace, const StagedCallback& onStaged,
                        const KeepStaged& keepStaged, const std::string* givenName,
                        bool noReplace) {
    NoLinks(path);
    const std::string target = Absolute(path);
    const std::string folder = SafeFiles::Parent(target);
    const std::string targetName = SafeFiles::Name(target);
    std::string stagingName;
    std::string staging;
    // Opened once and used for the staging file, the rename and the final sync, so all of them act
    // in the same folder even if its path is moved meanwhile.
    UniqueFd dir = SafeFiles::OpenFolder(folder);
    // A folder, FIFO, device or socket at the name is no file of ours to replace: refused
    // before anything is written, so nothing is left beside it.
    struct stat existing {};
    if (SafeFiles::StatAt(dir.Get(), targetName, existing) && !S_ISREG(existing.st_mode)) {
        if (S_ISDIR(existing.st_mode))
            throw IoError("Не удалось заменить файл: " + target + " (это папка)");
        throw IoError("Не удалось заменить файл: " + target + " (это не обычный файл)");
    }
    // Keeps the staging file's lock after the file itself is closed, until the move is done.
    UniqueFd guard;
    // `staged` means a staging file of ours may need removing, `replaceEntered` that the rename
    // may have taken effect, and `replaced` that it surely did. Together they decide whether a
    // failure cleans up or is reported as uncertain.
    bool staged = false;
    bool replaced = false;
    bool replaceEntered = false;

    auto cleanUp = [&] {
        if (!staged || replaceEntered)
            return;
        bool keep = false;
        // A keepStaged that throws counts as "do not keep". Nothing leaves this block, so the
        // original failure still reaches the caller.
        try {
            keep = keepStaged && keepStaged();
        } catch (...) {
        }
        if (keep)
            return;
        if (::unlinkat(dir.Get(), stagingName.c_str(), 0) != 0 && errno != ENOENT) {
            try {
                SafeFiles::Fail(errno, "Не удалось удалить временный файл", staging);
            } catch (const std::exception& e) {
                DocumentsHost::Write({"private-temp-retained", staging, e.what()});
            }
        }
    };

    try {
        UniqueFd file = givenName ? CreateStagingAs(dir.Get(), folder, *givenName)
                                  : CreateStaging(dir.Get(), folder, stagingName);
        if (givenName)
            stagingName = *givenName;
        staging = SafeFiles::Join(folder, stagingName);
        staged = true;
        guard = UniqueFd(::fcntl(file.Get(), F_DUPFD_CLOEXEC, 0));
        if (!guard)
            SafeFiles::Fail(errno, "Не удалось открыть файл", staging);
        if (onStaged) {
            onStaged(staging);
            PersistenceProbe::At("private.stage-created", target);
        }
        StagingStream stream(file.Get(), staging);
        writer(stream);
        stream.Flush();
        // The content must be on disk before the rename. In the other order, a crash could leave
        // the final name on an empty or partial file.
        SafeFiles::Sync(file.Get(), staging);
        file.Close(staging);
        // Checked again, because the writer may have run long enough for a folder on the way to
        // become a link.
        NoLinks(target);
        PersistenceProbe::At("private.pre-replace", target);

        replaceEntered = false;
        // A callback that throws here is still a plain failure: the old file stands, and the
        // staging file is removed unless keepStaged asks for it.
        if (beforeReplace)
            beforeReplace(staging);
        // From here a failure no longer removes the staging file unless the flag is taken back,
        // since it may be the only copy of the new content.
        replaceEntered = true;
        PersistenceProbe::At("private.replace-enter", target);
        if (noReplace) {
            // The look at the target above cannot settle this, as the name may have been taken
            // since; the move itself decides.
            if (!SafeFiles::MoveNoReplace(dir.Get(), stagingName, dir.Get(), targetName, target)) {
                // Someone else's file is at the name: ours was never published.
                replaceEntered = false;
                cleanUp();
                return false;
            }
        } else if (::renameat(dir.Get(), stagingName.c_str(), dir.Get(), targetName.c_str()) !=
                   0) {
            const int err = errno;
            // A refused rename changed nothing: only an error whose outcome is unknown (EIO,
            // or one we do not know) leaves the replacement uncertain.
            if (RenameRefused(err))
                replaceEntered = false;
            SafeFiles::Fail(err, "Не удалось заменить файл", target);
        }
        PersistenceProbe::At("private.replace-returned", target);
        replaced = true;
        staged = false;
    } catch (...) {
        // Whether the old or the new file is at the name is not known. The message names the
        // staging path and the cause is kept, so the caller can recover the data.
        if (replaceEntered && !replaced) {
            std::exception_ptr cause = std::current_exception();
            throw PublicationException(
                "Результат замены служебного файла не подтверждён. Сохранены данные для "
                "восстановления: " +
                    staging,
                cause, PublicationState::Uncertain);
        }
        cleanUp();
        throw;
    }
    // The rename is durable only once the folder is.
    try {
        // The new file already has its name, so a failed sync is recorded as a warning; thrown, it
        // would tell the caller that nothing had been replaced.
        SafeFiles::Sync(dir.Get(), folder);
    } catch (const std::exception& e) {
        DocumentsHost::Write({"private-publication-warning", target, e.what()});
    }
    try {
        PersistenceProbe::At("private.published", target);
    } catch (const std::exception& e) {
        DocumentsHost::Write({"private-publication-warning", target, e.what()});
    }
    return true;
}

// A missing folder has nothing to sweep and is no error. Other failures to open it pass on to the
// caller.
void Paths::RemoveAbandonedStaging(const std::string& folder,
                                   const std::vector<std::string>& skip) {
    UniqueFd dir;
    try {
        dir = SafeFiles::OpenFolder(folder);
    } catch (const FileMissingError&) {
        return;
    }
    SweepStaging(dir.Get(), folder, skip, 0);
}

bool Paths::StagingName(std::string_view name) {
    // The 7 characters of the prefix, 32 hex digits and 4 of the suffix make 43, so the suffix
    // starts at 39. The middle must also parse as a GUID, which keeps files that merely look
    // similar out of the sweep.
    if (name.size() != 43 || !StartsWith(name, kStagingPrefix) ||
        name.substr(39) != kStagingSuffix) {
        return false;
    }
    return Guid::Parse(name.substr(7, 32)).has_value();
}

std::string Paths::NewStagingName() {
    return std::string(kStagingPrefix) + Guid::New().Hex() + std::string(kStagingSuffix);
}

}  // namespace daduz
