#pragma once
// What a tool printed reaches its reader, or the run fails: a composition or a table written
// to a full disk or a closed pipe behind standard output is no success.
#include <cerrno>
#include <cstdint>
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

// "передано принтеру: …" of a label printer run: a hand-over whose end is not known may have
// reached the printer whole, and "0 из 300" after it invited a second print of them all.
inline std::string HandedLine(int32_t handed, int32_t counted, int32_t count) {
    const std::string sure = std::to_string(handed);
    return "передано принтеру: " +
           (counted > handed ? "от " + sure + " до " + std::to_string(counted) : sure) + " из " +
           std::to_string(count);
}

}  // namespace daduz::examples
