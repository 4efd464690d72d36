#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "core/storage/SafeFiles.h"

namespace daduz {

// The socket operations of the open channel, each bounded by a deadline. Descriptors are
// close-on-exec; writes never raise SIGPIPE.
class ChannelSocket {
  public:
    using Deadline = std::chrono::steady_clock::time_point;

    enum class Connect { Connected, NoServer };

    // Connects to the socket at `path`, trying again until the deadline while nobody
    // listens there (the server may be between two connections).
    static Connect ConnectTo(const std::string& path, Deadline deadline, UniqueFd& out);
    // The user id at the other end.
    static uid_t PeerUid(int fd);
    // False when the deadline passed or the other end closed first.
    static bool ReadExact(int fd, char* buffer, size_t size, Deadline deadline);
    static bool WriteAll(int fd, std::string_view bytes, Deadline deadline);
    // Waits until the descriptor can be read, the deadline passes (false) or `wake` is
    // readable (false).
    static bool WaitReadable(int fd, Deadline deadline, int wake = -1);
};

}  // namespace daduz
