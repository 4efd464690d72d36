#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace daduz {

// A path from the recent list is outside input: something else may stand at it by now.
struct ListedFile {
    // A regular file is at the path (a link is followed no further than lstat: a link, a
    // folder, a FIFO or a device named like a label counts as missing). Never blocks.
    static bool Exists(const std::string& path);
    // Its last write time as Unix milliseconds; none when it is not a regular file.
    static std::optional<int64_t> WriteTimeMs(const std::string& path);
};

}  // namespace daduz
