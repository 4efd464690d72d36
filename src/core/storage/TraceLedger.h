#pragma once

#include <cstdint>
#include <string_view>

namespace daduz {

// The evidence writer: appends texts to files under "evidence" of the data root, at most
// 64 MiB in one run of the process.
class TraceLedger {
  public:
    static constexpr uint64_t kCap = 67'108'864;

    // `relative` is a path under the data root inside "evidence". PraloError
    // "SESSION_TRACE_CAP" (nothing written) once the run would pass the cap;
    // "PATH_OUTSIDE_STAGE" and "SYMLINK_REFUSED" from the path rules; I/O failures pass on
    // and leave the count as it was.
    static void Append(std::string_view relative, std::string_view text);

    // For tests only.
    static void ResetForTesting();
};

}  // namespace daduz
