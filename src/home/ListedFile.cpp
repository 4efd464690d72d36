/*
 * Uses lstat alone to tell whether a regular file stands at a path and when it was written;
 * nothing is opened.
 */
#include "home/ListedFile.h"

#include <sys/stat.h>

namespace daduz {

bool ListedFile::Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<int64_t> ListedFile::WriteTimeMs(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    // 5 s and 1,999,999 ns give 5001.
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
}

}  // namespace daduz
