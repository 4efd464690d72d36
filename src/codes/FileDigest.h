#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace daduz {

// SHA-256 of exported files, read in pieces so that large exports are never held whole.
class FileDigest {
  public:
    static constexpr size_t kExportLimit = 67'108'864;  // 64 MiB

    // Upper-case hexadecimal; none when the file is longer than `limit`. Links are refused
    // (PraloError "SYMLINK_REFUSED"); opening and reading fail as SafeFiles reports.
    static std::optional<std::string> Sha256(const std::string& path, size_t limit);

    // True only when the file exists, is at most 64 MiB and has exactly `digest`; every
    // failure to read it answers false.
    static bool Matches(const std::string& path, const std::string& digest);
};

}  // namespace daduz
