#include "app/shell/StartupTidy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/base/Errors.h"
#include "core/storage/Paths.h"
#include "core/storage/SafeFiles.h"

namespace daduz {

namespace {

using Clock = std::chrono::system_clock;

// Past this depth a folder is left alone rather than judged.
constexpr int kMaxDepth = 64;

Clock::time_point WrittenAt(const struct stat& st) {
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

// Whether anything inside the folder, at any depth, was written at or after the cutoff.
bool WrittenSince(int dirFd, const std::string& shown, Clock::time_point cutoff, int depth) {
    if (depth > kMaxDepth) {
        return true;
    }
    for (const std::string& name : SafeFiles::List(dirFd, shown)) {
        struct stat st {};
        if (!SafeFiles::StatAt(dirFd, name, st)) {
            if (errno == ENOENT) {
                continue;
            }
            SafeFiles::Fail(errno, "Не удалось прочитать свойства файла", shown);
        }
        if (WrittenAt(st) >= cutoff) {
            return true;
        }
        if (S_ISDIR(st.st_mode)) {
            const std::string path = SafeFiles::Join(shown, name);
            UniqueFd sub = SafeFiles::OpenAt(dirFd, name, O_RDONLY | O_DIRECTORY, 0, path);
            if (WrittenSince(sub.Get(), path, cutoff, depth + 1)) {
                return true;
            }
        }
    }
    return false;
}

void TidyEntry(int dirFd, const std::string& folder, const std::string& name,
               Clock::time_point cutoff) {
    const std::string path = SafeFiles::Join(folder, name);
    struct stat st {};
    if (!SafeFiles::StatAt(dirFd, name, st)) {
        return;
    }
    if (S_ISLNK(st.st_mode)) {
        if (::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) {
            SafeFiles::Fail(errno, "Не удалось удалить ссылку", path);
        }
        return;
    }
    if (S_ISDIR(st.st_mode)) {
        if (WrittenAt(st) >= cutoff) {
            return;
        }
        UniqueFd sub = SafeFiles::OpenAt(dirFd, name, O_RDONLY | O_DIRECTORY, 0, path);
        if (!WrittenSince(sub.Get(), path, cutoff, 0)) {
            SafeFiles::RemoveTree(dirFd, name, path);
        }
        return;
    }
    if (WrittenAt(st) < cutoff && ::unlinkat(dirFd, name.c_str(), 0) != 0 && errno != ENOENT) {
        SafeFiles::Fail(errno, "Не удалось удалить файл", path);
    }
}

}  // namespace

void StartupTidy::Run() {
    try {
        Run(Paths::At("runtime/temp"), Clock::now());
    } catch (const IoError&) {
    } catch (const PraloError&) {
    }
}

void StartupTidy::Run(const std::string& temp, Clock::time_point now) {
    try {
        struct stat st {};
        if (::lstat(temp.c_str(), &st) != 0) {
            return;
        }
        Paths::NoLinks(temp);
        UniqueFd dir = SafeFiles::OpenFolder(temp);
        const Clock::time_point cutoff = now - kAge;
        for (const std::string& name : SafeFiles::List(dir.Get(), temp)) {
            try {
                TidyEntry(dir.Get(), temp, name, cutoff);
            } catch (const IoError&) {
            } catch (const PraloError&) {
                // A link swapped in for a folder while we looked: skip it as well.
            }
        }
    } catch (const IoError&) {
    } catch (const PraloError&) {
    }
}

}  // namespace daduz
