#include "core/storage/DeviceSecrets.h"

#include <sys/stat.h>
#include <unistd.h>

#include "core/base/Errors.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

// The folder, made when missing; one made earlier with wider access is narrowed, since a
// key inside it is only as private as the folder.
void PrepareFolder(const std::string& profile) {
    const std::string folder = SafeFiles::Join(profile, DeviceSecrets::kFolder);
    Paths::NoLinks(folder);
    const UniqueFd dir = SafeFiles::CreateFolders(folder, 0700);
    const struct stat st = SafeFiles::Stat(dir.Get(), folder);
    if ((st.st_mode & 077) != 0 && st.st_uid == ::geteuid() && ::fchmod(dir.Get(), 0700) != 0) {
        SafeFiles::Fail(errno, "Не удалось изменить права папки", folder);
    }
}

}  // namespace

std::string DeviceSecrets::PathOf(const std::string& profile, std::string_view name) {
    return SafeFiles::Join(SafeFiles::Join(profile, kFolder), name);
}

std::optional<std::string> DeviceSecrets::Read(const std::string& profile, std::string_view name,
                                               size_t limit) {
    const std::string path = PathOf(profile, name);
    struct TooLong {};
    try {
        auto bytes = Paths::ReadBounded(
            path, limit, [] { return std::make_exception_ptr(TooLong{}); },
            [&] { return std::make_exception_ptr(IoError("Файл изменился при чтении: " + path)); },
            [&] { return std::make_exception_ptr(IoError("Вместо файла секрета папка: " + path)); },
            true);
        if (!bytes || bytes->empty()) {
            return std::nullopt;
        }
        return bytes;
    } catch (const TooLong&) {
        return std::nullopt;
    }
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
