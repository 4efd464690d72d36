/*
 * Normalises a path as text, then climbs from it to the root, throwing at the first symbolic link.
 */
#include "core/base/LinkCheck.h"

#include <sys/stat.h>

#include <filesystem>

#include "core/base/Errors.h"

namespace daduz {

std::string LinkCheck::Absolute(std::string_view path) {
    std::filesystem::path p(path);
    if (p.is_relative())
        p = std::filesystem::current_path() / p;
    std::string out = p.lexically_normal().string();
    while (out.size() > 1 && out.back() == '/')
        out.pop_back();
    return out;
}

void LinkCheck::NoLinks(std::string_view path) {
    std::string p = Absolute(path);
    while (true) {
        struct stat st {};
        // A failed lstat, as for a path that does not exist, is passed over and the climb goes on.
        if (::lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            throw PraloError("SYMLINK_REFUSED", p);
        if (p == "/")
            return;
        const auto slash = p.find_last_of('/');
        // "/usr" has its slash at 0 and becomes "/", not an empty string, so the loop ends.
        p = slash == 0 ? "/" : p.substr(0, slash);
    }
}

}  // namespace daduz
