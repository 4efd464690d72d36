/*
 * Makes a TCP connection, sends a job over it and confirms that the peer has acknowledged it. The
 * socket is non-blocking, so every wait goes through poll with a time limit, or a short sleep,
 * instead of hanging in a system call. Connect hands out a connected object, SendAll may then be
 * called repeatedly, and Finish comes last because it closes the sending side. SendAll returning
 * means only that the kernel holds the bytes; Finish is what waits for the peer. System error
 * numbers become SocketError codes through SocketErrorOf.
 */
#include "print/transport/TcpConnection.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include <fmt/format.h>

namespace daduz {

namespace {

using Clock = std::chrono::steady_clock;

// Whole milliseconds left, cut down, so 0.9 ms counts as 0. It is never negative, since poll takes
// a negative time as no limit, and the cap keeps the value within poll's int.
int Remaining(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left, 1 << 30));
}

// Waits for `events`; 0 when the time ran out, else the events seen.
short Wait(int fd, short events, int milliseconds) {
    pollfd p{fd, events, 0};
    for (;;) {
        const int n = ::poll(&p, 1, milliseconds);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            throw SocketFailure(SocketErrorOf(errno), std::strerror(errno));
        }
        return n == 0 ? 0 : p.revents;
    }
}

// The error stored on the socket, 0 for none. Reading SO_ERROR also clears it, so a caller must
// use the value it got and not ask again.
int PendingError(int fd) {
    int err = 0;
    socklen_t size = sizeof err;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &size) != 0) {
        return errno;
    }
    return err;
}

}  // namespace

SocketError SocketErrorOf(int err) {
    switch (err) {
        case ECONNREFUSED:
            return SocketError::ConnectionRefused;
        case ETIMEDOUT:
            return SocketError::TimedOut;
        case ENETUNREACH:
        case ENETDOWN:
            return SocketError::NetworkUnreachable;
        case EHOSTUNREACH:
        case EHOSTDOWN:
            return SocketError::HostUnreachable;
        case EADDRNOTAVAIL:
            return SocketError::AddressNotAvailable;
        case ECONNRESET:
        case EPIPE:
            return SocketError::ConnectionReset;
        case ENOTCONN:
            return SocketError::NotConnected;
        default:
            return SocketError::Failed;
    }
}

TcpConnection TcpConnection::Connect(const std::string& host, int port,
                                     std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    const std::string peer = fmt::format("{}:{}", host, port);
    if (host.empty() || port <= 0 || port > 65535) {
        throw ConnectFailure(SocketError::HostNotFound, "no printer address in " + peer);
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int resolved = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (resolved != 0) {
        throw ConnectFailure(SocketError::HostNotFound,
                             fmt::format("{}: {}", peer, ::gai_strerror(resolved)));
    }
    struct Free {
        addrinfo* list;
        ~Free() { ::freeaddrinfo(list); }
    } release{found};

    // Thrown if the loop ends without a connection; each address that fails replaces it, so the
    // caller sees the failure of the last one tried.
    ConnectFailure last(SocketError::TimedOut, peer + ": no answer");
    for (addrinfo* a = found; a; a = a->ai_next) {
        // Non-blocking from the start: connect then returns EINPROGRESS instead of holding the
        // thread for the system's own, much longer limit.
        UniqueFd fd(
            ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol));
        if (!fd) {
            last = ConnectFailure(SocketErrorOf(errno), peer + ": " + std::strerror(errno));
            continue;
        }
        int err = 0;
        if (::connect(fd.Get(), a->ai_addr, a->ai_addrlen) != 0) {
            err = errno;
            if (err == EINPROGRESS) {
                const short seen = Wait(fd.Get(), POLLOUT, Remaining(deadline));
                // A writable socket only means that the attempt is over. Whether it succeeded is
                // in SO_ERROR: 0 is connected, ECONNREFUSED a refusal.
                err = seen == 0 ? ETIMEDOUT : PendingError(fd.Get());
            }
        }
        if (err == 0) {
            return TcpConnection(std::move(fd), peer);
        }
        last = ConnectFailure(SocketErrorOf(err), peer + ": " + std::strerror(err));
        // The addresses share one deadline. A quick refusal leaves the rest of it to the next
        // address, while one that stays silent can use it all.
        if (Remaining(deadline) == 0) {
            break;
        }
    }
    throw last;
}

// The kernel may take only part of the data: if send takes 4000 of 10000 bytes, the next round
// offers the 6000 from offset 4000. `idle` starts afresh at each wait, so it limits a standstill
// and not the whole transfer.
void TcpConnection::SendAll(const uint8_t* bytes, size_t length, std::chrono::milliseconds idle) {
    size_t sent = 0;
    while (sent < length) {
        // MSG_NOSIGNAL: a printer that drops the connection is an error here, not SIGPIPE.
        const ssize_t n = ::send(fd_.Get(), bytes + sent, length - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const short seen = Wait(fd_.Get(), POLLOUT, static_cast<int>(idle.count()));
            if (seen == 0) {
                throw SocketFailure(
                    SocketError::TimedOut,
                    fmt::format("{}: the printer took no data for {} s ({} of {} bytes sent)",
                                peer_, idle.count() / 1000, sent, length));
            }
            // The stored error gives the real cause. When there is none, the loop goes back to
            // send, which reports the state itself.
            if (seen & (POLLERR | POLLHUP)) {
                const int err = PendingError(fd_.Get());
                if (err != 0) {
                    throw SocketFailure(SocketErrorOf(err), peer_ + ": " + std::strerror(err));
                }
            }
            continue;
        }
        // A send that returns 0 sets no errno, so it is given EPIPE, which SocketErrorOf turns
        // into ConnectionReset.
        const int err = n < 0 ? errno : EPIPE;
        throw SocketFailure(SocketErrorOf(err), peer_ + ": " + std::strerror(err));
    }
}

void TcpConnection::ShutdownSend() {
    if (::shutdown(fd_.Get(), SHUT_WR) != 0) {
        const int err = errno;
        throw SocketFailure(SocketErrorOf(err), peer_ + ": " + std::strerror(err));
    }
}

void TcpConnection::Finish(std::chrono::milliseconds idle) {
    ShutdownSend();
    constexpr int kStep = 5;  // ms between looks at the acknowledged count
    // No real count is -1, so the first look differs from it and starts the idle time.
    int unacked = -1;
    bool ended = false;  // the printer closed its side
    Clock::time_point deadline = Clock::now() + idle;
    for (;;) {
        // What the printer says back is not ours to read, but it must not stay unread.
        // At most this much a round: a printer that never stops talking must not keep us
        // from the time limit.
        for (int reads = 0; !ended && reads < 64; ++reads) {
            char buf[16384];
            const ssize_t n = ::recv(fd_.Get(), buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                continue;
            }
            if (n == 0) {
                ended = true;
                break;
            }
            if (errno == EINTR) {
                continue;
            }
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                break;
            }
            const int err = errno;
            throw SocketFailure(SocketErrorOf(err), peer_ + ": " + std::strerror(err));
        }
        // After the peer's end there are no more recv calls to report a reset, so the stored error
        // is looked at each round instead.
        if (ended) {
            if (const int err = PendingError(fd_.Get()); err != 0) {
                throw SocketFailure(SocketErrorOf(err), peer_ + ": " + std::strerror(err));
            }
        }
        int left = 0;
        // SIOCOUTQ counts what was sent or queued but not yet acknowledged. The peer closing its
        // side does not end the loop; only a count of 0 does.
        if (::ioctl(fd_.Get(), SIOCOUTQ, &left) != 0) {
            const int err = errno;
            throw SocketFailure(SocketErrorOf(err), peer_ + ": " + std::strerror(err));
        }
        if (left == 0) {
            return;  // every byte and the end acknowledged
        }
        // A changed count is progress and renews the limit. With an idle of 30 s, a printer that
        // acknowledges something every 20 s is waited for as long as it takes.
        if (left != unacked) {
            unacked = left;
            deadline = Clock::now() + idle;
        }
        // Poll has no event for an acknowledgement, so the count is looked at again after at most
        // 5 ms, or sooner when less than that is left.
        const int wait = std::min(Remaining(deadline), kStep);
        if (wait == 0) {
            throw SocketFailure(SocketError::TimedOut,
                                fmt::format("{}: the printer took no data for {} s ({} bytes "
                                            "not acknowledged)",
                                            peer_, idle.count() / 1000, left));
        }
        // Once the peer has closed, the socket stays readable and poll would return at once,
        // turning the loop into a busy one; hence the sleep.
        if (ended) {
            std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        } else {
            Wait(fd_.Get(), POLLIN, wait);
        }
    }
}

}  // namespace daduz
