#include "core/storage/DeviceSecrets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "core/base/Errors.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

// A secret is only as private as its folder and its file: one that another user owns could
// have been read or chosen by them and is refused; one of ours with wider access is narrowed
// (it may already have been read, but no longer will be).
void Guard(int fd, const std::string& path, mode_t mode) {
    const struct stat st = SafeFiles::Stat(fd, path);
    if (st.st_uid != ::geteuid()) {
        throw AccessError("Файл секрета принадлежит другому пользователю: " + path);
    }
    if ((st.st_mode & 077) != 0 && ::fchmod(fd, mode) != 0) {
        SafeFiles::Fail(errno, "Не удалось изменить права", path);
    }
}

std::string FolderOf(const std::string& profile) {
    return SafeFiles::Join(profile, DeviceSecrets::kFolder);
}

// The folder, made when missing.
UniqueFd PrepareFolder(const std::string& profile) {
    const std::string folder = FolderOf(profile);
    Paths::NoLinks(folder);
    UniqueFd dir = SafeFiles::CreateFolders(folder, 0700);
    Guard(dir.Get(), folder, 0700);
    return dir;
}

}  // namespace

std::string DeviceSecrets::PathOf(const std::string& profile, std::string_view name) {
    return SafeFiles::Join(FolderOf(profile), name);
}

std::optional<std::string> DeviceSecrets::Read(const std::string& profile, std::string_view name,
                                               size_t limit) {
    const std::string folder = FolderOf(profile);
    const std::string path = PathOf(profile, name);
    Paths::NoLinks(path);
    UniqueFd dir;
    try {
        dir = SafeFiles::OpenFolder(folder);
    } catch (const FileMissingError&) {
        return std::nullopt;
    }
    Guard(dir.Get(), folder, 0700);
    struct stat st {};
    if (!SafeFiles::StatAt(dir.Get(), std::string(name), st)) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        SafeFiles::Fail(errno, "Не удалось прочитать файл", path);
    }
    if (S_ISDIR(st.st_mode)) {
        throw IoError("Вместо файла секрета папка: " + path);
    }
    // Non-blocking: a FIFO in the secret's place cannot stall the reader.
    const UniqueFd fd =
        SafeFiles::OpenAt(dir.Get(), std::string(name), O_RDONLY | O_NONBLOCK | O_NOCTTY, 0, path);
    st = SafeFiles::Stat(fd.Get(), path);
    if (!S_ISREG(st.st_mode)) {
        throw IoError("Вместо файла секрета не обычный файл: " + path);
    }
    Guard(fd.Get(), path, 0600);
    if (st.st_size <= 0 || static_cast<uint64_t>(st.st_size) > limit) {
        return std::nullopt;
    }
    // One byte more than the limit tells a file that grew since fstat from a whole one.
    std::string bytes(limit + 1, '\0');
    size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd.Get(), bytes.data() + got, bytes.size() - got);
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
    if (got == 0 || got > limit) {
        return std::nullopt;
    }
    bytes.resize(got);
    return bytes;
}

void DeviceSecrets::Write(const std::string& profile, std::string_view name, std::string_view bytes,
                          size_t limit) {
    if (bytes.size() > limit) {
        throw PraloError("OUTPUT_LIMIT", "");
    }
    PrepareFolder(profile);
    Paths::Atomic(PathOf(profile, name), bytes, limit);
}

bool DeviceSecrets::Create(const std::string& profile, std::string_view name,
                           std::string_view bytes, size_t limit) {
    if (bytes.size() > limit) {
        throw PraloError("OUTPUT_LIMIT", "");
    }
    PrepareFolder(profile);
    const std::string path = PathOf(profile, name);
    if (Paths::AtomicNew(path, bytes, limit)) {
        return true;
    }
    // An empty file holds no secret; anything else (also a damaged one) is kept.
    const UniqueFd dir = SafeFiles::OpenFolder(SafeFiles::Parent(path));
    struct stat st {};
    if (SafeFiles::StatAt(dir.Get(), SafeFiles::Name(path), st) &&
        !(S_ISREG(st.st_mode) && st.st_size == 0)) {
        return false;
    }
    Paths::Atomic(path, bytes, limit);
    return true;
}

}  // namespace daduz
