#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

namespace daduz {

// Whole-file reads that never hold more than `limit` bytes: a longer file is cut at
// limit bytes, so callers whose own cap is below `limit` see it as too large.
class FileBytes {
  public:
    // Only a regular file is read: a folder, FIFO, device or socket at the path is an
    // IoError at once, never a wait. AccessError when access is refused; IoError with the
    // system's reason when the file cannot be opened or read.
    static std::string ReadAll(const std::filesystem::path& path, size_t limit);
    // The same read for a caller that takes nothing of a longer file: none when the open
    // file's size or what it gives is over `limit`, and at most limit + 1 bytes are read.
    static std::optional<std::string> ReadAtMost(const std::filesystem::path& path, size_t limit);
};

}  // namespace daduz
