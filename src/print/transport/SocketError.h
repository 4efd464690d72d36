#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace daduz {

// Socket failures by the numbers reports and printer windows show for them.
enum class SocketError : int32_t {
    Failed = -1,  // any other failure the system reports
    AddressNotAvailable = 10049,
    NetworkUnreachable = 10051,
    ConnectionReset = 10054,
    NotConnected = 10057,
    TimedOut = 10060,
    ConnectionRefused = 10061,
    HostUnreachable = 10065,
    HostNotFound = 11001,
};

// The code of a system error number.
SocketError SocketErrorOf(int err);

// A connection or transfer over TCP failed.
class SocketFailure : public std::runtime_error {
  public:
    SocketFailure(SocketError code, const std::string& message)
        : std::runtime_error(message), code_(code) {}
    SocketError Code() const noexcept { return code_; }

  private:
    SocketError code_;
};

// The connection was never made: not a byte of the job left this computer.
class ConnectFailure : public SocketFailure {
  public:
    using SocketFailure::SocketFailure;
};

}  // namespace daduz
