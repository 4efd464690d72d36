/*
 * Keeps downloaded sheet bytes in a uniquely named file for the lifetime of one object and clears
 * away files left by processes that ended early. The constructor writes the file, then takes a
 * shared flock on it; the destructor removes both. SweepUnheld tells a live file from an abandoned
 * one by that lock alone, after OwnName has limited it to names of the exact form.
 */
#include "data/GoogleSheetFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/base/Errors.h"
#include "core/base/Guid.h"
#include "core/storage/Paths.h"
#include "data/GoogleSheets.h"

namespace daduz {

GoogleSheetFile::GoogleSheetFile(const std::string& profileFolder, std::string_view bytes) {
    // A failed write is retried under a fresh Guid, four times at most; path_ stays empty until
    // one succeeds.
    for (int attempt = 0; attempt < 4 && path_.empty(); ++attempt) {
        const std::string path = profileFolder + "/" + std::string(kPrefix) + Guid::New().Hex() +
                                 std::string(kSuffix);
        if (Paths::AtomicNew(path, bytes, GoogleSheets::kLargest))
            path_ = path;
    }
    if (path_.empty())
        throw IoError("Не удалось сохранить загруженную таблицу.");
    fd_ = ::open(path_.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0 || ::flock(fd_, LOCK_SH) != 0) {
        // The destructor does not run when a constructor throws, so the descriptor and the file
        // are released here.
        if (fd_ >= 0)
            ::close(fd_);
        ::unlink(path_.c_str());
        throw IoError("Не удалось сохранить загруженную таблицу.");
    }
}

GoogleSheetFile::~GoogleSheetFile() {
    ::unlink(path_.c_str());
    if (fd_ >= 0)
        ::close(fd_);
}

bool GoogleSheetFile::OwnName(std::string_view name) {
    // The length is 7 + 32 + 4 = 43 characters. Upper-case hex digits are refused.
    if (name.size() != kPrefix.size() + 32 + kSuffix.size() || !name.starts_with(kPrefix) ||
        !name.ends_with(kSuffix))
        return false;
    for (char c : name.substr(kPrefix.size(), 32))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

int GoogleSheetFile::SweepUnheld(const std::string& profileFolder) noexcept {
    int removed = 0;
    const int dir = ::open(profileFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0)
        return 0;
    // closedir closes the descriptor it was given, so the listing gets a duplicate and dir stays
    // usable for the calls relative to the folder.
    DIR* list = ::fdopendir(::dup(dir));
    if (!list) {
        ::close(dir);
        return 0;
    }
    while (const dirent* entry = ::readdir(list)) {
        const std::string name = entry->d_name;
        if (!OwnName(name))
            continue;
        struct stat st {};
        if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            continue;
        // A running connection holds its file: the exclusive lock is then refused.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::unlinkat(dir, name.c_str(), 0) == 0)
            ++removed;
        ::close(fd);
    }
    ::closedir(list);
    ::close(dir);
    return removed;
}

}  // namespace daduz
