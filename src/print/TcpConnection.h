#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/storage/SafeFiles.h"
#include "print/SocketError.h"

namespace daduz {

// A TCP connection to a printer, with time limits on connecting and on every wait for the
// peer to take more bytes. Failures are SocketFailure.
class TcpConnection {
  public:
    // Each address of the host in turn, all within `limit`; a refusal answers at once, a
    // peer that does not answer runs the limit out (TimedOut).
    static TcpConnection Connect(const std::string& host, int port,
                                 std::chrono::milliseconds limit);

    // Every byte; TimedOut when the peer takes nothing for `idle`.
    void SendAll(const uint8_t* bytes, size_t length, std::chrono::milliseconds idle);
    // Half-close: the peer reads to the end of the job; nothing is read back.
    void ShutdownSend();
    void Close() { fd_.Reset(); }

  private:
    explicit TcpConnection(UniqueFd fd, std::string peer) : fd_(std::move(fd)), peer_(peer) {}

    UniqueFd fd_;
    std::string peer_;  // "host:port", for messages
};

}  // namespace daduz
