/*
 * Wraps Linux file calls so that entries are reached through an open folder descriptor and errno
 * values become typed exceptions. A caller opens or creates a folder by path, keeps the descriptor
 * in a UniqueFd, and then names entries relative to it; the shown path passed along serves only
 * for error messages. Failures that are not an expected outcome end in Fail, which needs the errno
 * of the failed call, so nothing that could change it may run in between.
 */
#include "core/storage/SafeFiles.h"
#include "core/base/SystemErrors.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace daduz {

void UniqueFd::Reset() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void UniqueFd::Close(const std::string& what) {
    // The field is cleared before closing, so a throw here leaves nothing for the destructor to
    // close twice. EINTR counts as closed: Linux has already released the number by then, and a
    // retry could hit a descriptor that another thread has just been given.
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) {
        SafeFiles::Fail(errno, "Не удалось закрыть файл", what);
    }
}

void SafeFiles::NotRegular(std::string_view action, std::string_view path) {
    throw IoError(std::string(action) + ": " + std::string(path) + " (это не обычный файл)");
}

void SafeFiles::Fail(int err, std::string_view action, std::string_view path) {
    std::string message =
        std::string(action) + ": " + std::string(path) + " (" + SystemErrors::Text(err) + ")";
    switch (err) {
        case ELOOP:
            // A link met where none may be.
            throw PraloError("SYMLINK_REFUSED", std::string(path));
        case ENOENT:
        case ENOTDIR:
            throw FileMissingError(message);
        case EACCES:
        case EPERM:
            throw AccessError(message);
        // On Linux this is the same number as EAGAIN, so a separate case for that would not
        // compile.
        case EWOULDBLOCK:
            throw LockBusyError(message);
        default:
            throw IoError(message, err);
    }
}

UniqueFd SafeFiles::OpenFolder(const std::string& path) {
    struct open_how how {};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = RESOLVE_NO_SYMLINKS;
    long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
    if (fd < 0 && errno == ENOSYS) {
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0)
        Fail(errno, "Не удалось открыть папку", path);
    return UniqueFd(static_cast<int>(fd));
}

// Walks down from the root one part at a time, so each folder is made and opened inside the one
// just opened. For "/a/b" it opens "/", makes and opens "a", then "b", and returns the descriptor
// of "b".
UniqueFd SafeFiles::CreateFolders(const std::string& path, mode_t mode) {
    std::filesystem::path p(path);
    std::string built = "/";
    UniqueFd dir = OpenFolder(built);
    for (const auto& part : p.relative_path()) {
        const std::string name = part.string();
        if (name.empty() || name == ".")
            continue;
        // An existing entry is accepted here because the openat below decides whether it is a real
        // folder. This also covers another process creating it first.
        if (::mkdirat(dir.Get(), name.c_str(), mode) != 0 && errno != EEXIST) {
            Fail(errno, "Не удалось создать папку", Join(built, name));
        }
        built = Join(built, name);
        const int fd =
            ::openat(dir.Get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            Fail(errno, "Не удалось открыть папку", built);
        // The move assignment closes the parent only now, after the child has been opened through
        // it.
        dir = UniqueFd(fd);
    }
    return dir;
}

UniqueFd SafeFiles::OpenAt(int dirFd, const std::string& name, int flags, mode_t mode,
                           const std::string& shownPath) {
    int fd;
    do {
        fd = ::openat(dirFd, name.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        Fail(errno, "Не удалось открыть файл", shownPath);
    return UniqueFd(fd);
}

// Returns false with errno left for the caller, since a missing entry need not be an error;
// RemoveTree reads it to tell ENOENT from a real failure.
bool SafeFiles::StatAt(int dirFd, const std::string& name, struct stat& out) {
    return ::fstatat(dirFd, name.c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0;
}

struct stat SafeFiles::Stat(int fd, const std::string& shownPath) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        Fail(errno, "Не удалось прочитать свойства файла", shownPath);
    return st;
}

void SafeFiles::WriteAll(int fd, std::string_view bytes, const std::string& shownPath) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Fail(errno, "Не удалось записать файл", shownPath);
        }
        // A write may take fewer bytes than offered: if 4 of 10 are taken, the loop goes on with
        // the remaining 6.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

// Syncing a file does not cover its name in the folder; for that, the folder's own descriptor has
// to be passed.
void SafeFiles::Sync(int fd, const std::string& shownPath) {
    if (::fsync(fd) != 0)
        Fail(errno, "Не удалось сбросить данные на диск", shownPath);
}

bool SafeFiles::MoveNoReplace(int fromDir, const std::string& from, int toDir,
                              const std::string& to, const std::string& shownPath) {
    if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST || errno == ENOENT)
        return false;
    Fail(errno, "Не удалось переименовать файл", shownPath);
}

std::vector<std::string> SafeFiles::List(int dirFd, const std::string& shownPath) {
    // Opens the folder anew because closedir closes the descriptor given to fdopendir, and a
    // duplicate would share the caller's read position.
    const int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        Fail(errno, "Не удалось открыть папку", shownPath);
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        // A failed fdopendir leaves fd ours to close, and close may overwrite errno.
        const int err = errno;
        ::close(fd);
        Fail(err, "Не удалось открыть папку", shownPath);
    }
    std::vector<std::string> names;
    // readdir returns null both at the end and on an error; only errno, zeroed beforehand, tells
    // the two apart.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    const int err = errno;
    ::closedir(dir);
    if (err != 0)
        Fail(err, "Не удалось прочитать папку", shownPath);
    return names;
}

void SafeFiles::RemoveTree(int dirFd, const std::string& name, const std::string& shownPath) {
    struct stat st {};
    if (!StatAt(dirFd, name, st)) {
        if (errno == ENOENT)
            return;
        Fail(errno, "Не удалось удалить", shownPath);
    }
    if (S_ISDIR(st.st_mode)) {
        UniqueFd sub = OpenAt(dirFd, name, O_RDONLY | O_DIRECTORY, 0, shownPath);
        // The names are gathered in full before the first removal, so deleting does not disturb
        // the directory read. Each nesting level keeps one descriptor open until its children are
        // gone.
        for (const std::string& child : List(sub.Get(), shownPath)) {
            RemoveTree(sub.Get(), child, Join(shownPath, child));
        }
        if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) {
            Fail(errno, "Не удалось удалить папку", shownPath);
        }
        return;
    }
    if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) {
        Fail(errno, "Не удалось удалить файл", shownPath);
    }
}

// "a" gives ".", "/a" gives "/" and "/a/b" gives "/a".
std::string SafeFiles::Parent(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string SafeFiles::Name(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string SafeFiles::Join(const std::string& folder, std::string_view name) {
    if (folder.empty())
        return std::string(name);
    // Avoids a doubled slash: CreateFolders starts from "/", and joining "a" must give "/a".
    if (folder.back() == '/')
        return folder + std::string(name);
    return folder + "/" + std::string(name);
}

}  // namespace daduz
