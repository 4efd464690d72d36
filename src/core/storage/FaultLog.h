#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/storage/DocumentsHost.h"

namespace daduz {

// The fault log, "runtime/profile/faults.log" under the data root: fault records, each
// followed by "\n", oldest first, never more than the last 65,536 characters (UTF-16
// code units) of them; the cut may leave a fragment of a record at the start. Appends are
// serialised by one process-wide lock and replace the file through the atomic write.
class FaultLog {
  public:
    static constexpr size_t kMaxCharacters = 65'536;

    // Appends `record` and "\n". The file's own failures (I/O, access, the path rules'
    // PraloError, invalid data) are swallowed, as is an append made while the log itself
    // is being written on this thread (the atomic write reports through the same route).
    static void Append(std::string_view record);
    // "yyyy-MM-dd HH:mm:ss", the local time now.
    static std::string Stamp();
    // One line for a storage warning: stamp, kind, path and the failure's message.
    static std::string Line(const DiagnosticRecord& record);
    // The last `kMaxCharacters` characters of a text, never splitting a character.
    static std::string Tail(std::string_view text);
};

}  // namespace daduz
