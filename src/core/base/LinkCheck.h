#pragma once

#include <string>
#include <string_view>

namespace daduz {

// The no-links rule for paths the program opens: no part of the path may be a symbolic link.
struct LinkCheck {
    // Absolute and lexically normal ("." and ".." folded), without a trailing separator.
    static std::string Absolute(std::string_view path);
    // SYMLINK_REFUSED when the path or any folder above it is a symbolic link.
    static void NoLinks(std::string_view path);
};

}  // namespace daduz
