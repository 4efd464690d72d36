#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/storage/SafeFiles.h"
#include "print/transport/SocketError.h"

namespace daduz {

// A TCP connection to a printer, with time limits on connecting and on every wait for the
// peer to take more bytes. Failures are SocketFailure.
class TcpConnection {
  public:
    // Each address of the host in turn, all within `limit`; a refusal answers at once, a
    // peer that does not answer runs the limit out (TimedOut). Its failures are
    // ConnectFailure: nothing was sent.
    static TcpConnection Connect(const std::string& host, int port,
                                 std::chrono::milliseconds limit);

    // Every byte; TimedOut when the peer takes nothing for `idle`.
    void SendAll(const uint8_t* bytes, size_t length, std::chrono::milliseconds idle);
    // Half-close: the peer reads to the end of the job; nothing is read back.
    void ShutdownSend();
    // Half-closes, then waits until the peer has acknowledged every byte or closed its side,
    // throwing away what it sends back meanwhile: closing with unread bytes resets the
    // connection and drops whatever the kernel still held, and a job still in the kernel is
    // not delivered. TimedOut when the peer acknowledges nothing more for `idle`; a reset
    // before then is ConnectionReset.
    void Finish(std::chrono::milliseconds idle);
    void Close() { fd_.Reset(); }

  private:
    explicit TcpConnection(UniqueFd fd, std::string peer) : fd_(std::move(fd)), peer_(peer) {}

    UniqueFd fd_;
    std::string peer_;  // "host:port", for messages
};

}  // namespace daduz
