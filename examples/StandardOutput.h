#pragma once
// What a tool printed reaches its reader, or the run fails: a composition or a table written
// to a full disk or a closed pipe behind standard output is no success.
#include <cerrno>
#include <cstdio>
#include <string>

#include "core/base/SystemErrors.h"

namespace daduz::examples {

inline int Flushed(int status) {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) {
        return status;
    }
    const int error = errno;
    const std::string reason = error != 0 ? ": " + SystemErrors::Text(error) : std::string();
    std::fprintf(stderr, "Вывод не записан%s\n", reason.c_str());
    return status == 0 ? 1 : status;
}

}  // namespace daduz::examples
