#pragma once

#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>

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

    // NoChannel: nothing listens at the path at all (no socket there, or one nobody
    // listens on), as opposed to a server too busy to take the connection.
    enum class Connect { Connected, NoServer, NoChannel };

    // A socket address for a path of any length: a path that fits the address is used as it
    // is; a longer one is reached through an open descriptor of its folder
    // ("/proc/self/fd/N/name"), never through a shorter shared name elsewhere.
    class Address {
      public:
        // False when the folder cannot be opened or the name alone is too long.
        bool Make(const std::string& path);
        const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&un_); }
        socklen_t Size() const { return sizeof un_; }

      private:
        UniqueFd folder_;
        sockaddr_un un_{};
    };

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
