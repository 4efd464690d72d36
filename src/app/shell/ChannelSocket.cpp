/*
 * Tries each socket call in non-blocking form first; ReadExact and WriteAll sleep in poll, for the
 * time that is left, only once the kernel says the call would block. ConnectTo has no descriptor
 * event to wait for, so it retries with short sleeps, on a fresh socket each time but with one
 * address that may keep a folder open. Nothing is shared between calls: the deadline, the
 * descriptor and the buffer all come from the caller.
 */
#include "app/shell/ChannelSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace daduz {

namespace {

constexpr auto kRetry = std::chrono::milliseconds(25);

int MillisecondsLeft(ChannelSocket::Deadline deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<int64_t>(0, left.count()));
}

// The wake descriptor wins when both are ready, and a negative one is left out of the poll.
// Hang-up and error events also count as ready, so the caller's next recv or send meets the real
// cause. An interrupted poll starts over with the time recomputed, so signals do not stretch the
// deadline.
bool WaitFor(int fd, short events, ChannelSocket::Deadline deadline, int wake) {
    for (;;) {
        struct pollfd p[2] = {{fd, events, 0}, {wake, POLLIN, 0}};
        const int rc = ::poll(p, wake >= 0 ? 2 : 1, MillisecondsLeft(deadline));
        if (rc < 0 && errno == EINTR) {
            continue;
        }
        if (rc <= 0) {
            return false;
        }
        if (wake >= 0 && p[1].revents) {
            return false;
        }
        return p[0].revents != 0;
    }
}

bool Fill(sockaddr_un& address, const std::string& text) {
    address = {};
    address.sun_family = AF_UNIX;
    // The text needs room for its ending zero: with Linux's 108-byte sun_path, 107 bytes fit and
    // 108 do not.
    if (text.empty() || text.size() >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

}  // namespace

bool ChannelSocket::Address::Make(const std::string& path) {
    folder_.Reset();
    if (Fill(un_, path)) {
        return true;
    }
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos || slash + 1 == path.size()) {
        return false;
    }
    const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    folder_ = UniqueFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder_) {
        return false;
    }
    // Folder descriptor 7 and a path ending in "/app.sock" give "/proc/self/fd/7/app.sock". The
    // name resolves only while folder_ is open, so the Address must outlive every use of it.
    return Fill(un_, "/proc/self/fd/" + std::to_string(folder_.Get()) + path.substr(slash));
}

ChannelSocket::Connect ChannelSocket::ConnectTo(const std::string& path, Deadline deadline,
                                                UniqueFd& out) {
    Address address;
    if (!address.Make(path)) {
        return Connect::NoServer;
    }
    bool busy = false;
    for (;;) {
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd) {
            return Connect::NoServer;
        }
        if (::connect(fd.Get(), address.Get(), address.Size()) == 0) {
            out = std::move(fd);
            return Connect::Connected;
        }
        // EAGAIN: the server's backlog is full; ENOENT, ECONNREFUSED: nobody listens yet.
        const int err = errno;
        if (err != EAGAIN && err != ENOENT && err != ECONNREFUSED && err != EINTR) {
            return Connect::NoServer;
        }
        // An interrupted call says nothing about the server, so the last real answer decides at
        // the deadline between NoServer (backlog full) and NoChannel (nobody listening).
        if (err != EINTR) {
            busy = err == EAGAIN;
        }
        if (std::chrono::steady_clock::now() + kRetry > deadline) {
            return busy ? Connect::NoServer : Connect::NoChannel;
        }
        std::this_thread::sleep_for(kRetry);
    }
}

uid_t ChannelSocket::PeerUid(int fd) {
    struct ucred credentials {};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials) {
        return static_cast<uid_t>(-1);
    }
    return credentials.uid;
}

bool ChannelSocket::ReadExact(int fd, char* buffer, size_t size, Deadline deadline) {
    size_t got = 0;
    while (got < size) {
        // Bytes that have already arrived are taken even past the deadline, which counts only once
        // the socket is empty.
        const ssize_t n = ::recv(fd, buffer + got, size - got, MSG_DONTWAIT);
        if (n > 0) {
            got += static_cast<size_t>(n);
            continue;
        }
        if (n == 0) {
            return false;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        }
        if (!WaitFor(fd, POLLIN, deadline, -1)) {
            return false;
        }
    }
    return true;
}

bool ChannelSocket::WriteAll(int fd, std::string_view bytes, Deadline deadline) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            return false;
        }
        if (!WaitFor(fd, POLLOUT, deadline, -1)) {
            return false;
        }
    }
    return true;
}

bool ChannelSocket::WaitReadable(int fd, Deadline deadline, int wake) {
    return WaitFor(fd, POLLIN, deadline, wake);
}

}  // namespace daduz
