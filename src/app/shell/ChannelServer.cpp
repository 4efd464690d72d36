#include "app/shell/ChannelServer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "app/shell/ChannelFrame.h"
#include "app/shell/ChannelRendezvous.h"
#include "app/shell/ChannelSocket.h"
#include "core/base/SystemErrors.h"

namespace daduz {

namespace {

// Connections are taken from the backlog at once; it only has to hold a burst between two
// turns of the accepting thread.
constexpr int kBacklog = 128;
constexpr auto kAnswerWrite = std::chrono::seconds(2);
// Waits for a connection in slices, so that a stop is seen even without the wake-up.
constexpr auto kListenSlice = std::chrono::hours(1);

// A socket file nobody answers on is left by a copy that ended; one that answers belongs
// to a live server, and anything else at the name is not ours to remove.
bool RemoveIfStale(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return errno == ENOENT;
    }
    if (!S_ISSOCK(st.st_mode)) {
        return false;
    }
    UniqueFd probe;
    // One attempt: a deadline already passed tries once.
    const auto outcome = ChannelSocket::ConnectTo(path, std::chrono::steady_clock::now(), probe);
    if (outcome == ChannelSocket::Connect::Connected) {
        return false;
    }
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace

ChannelServer::ChannelServer(std::string socketPath, Handler handler, Timing timing)
    : path_(std::move(socketPath)), handler_(std::move(handler)), timing_(timing) {
    wake_ = UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
}

ChannelServer::~ChannelServer() {
    Stop();
}

std::string ChannelServer::Start() {
    std::string failure;
    if (!thread_.joinable()) {
        // Listening before Start returns: a copy that has taken the lock and gone on with
        // its start can be asked at once. Should this first bind fail, the thread retries.
        if (!listen_ && !Bind()) {
            ++failures_;
            failure = lastFailure_;
        }
        for (int i = 0; i < kConnections; ++i) {
            servers_.emplace_back([this] { Serve(); });
        }
        thread_ = std::thread([this] { Loop(); });
    }
    return failure;
}

std::string ChannelServer::Reason(std::string_view action) const {
    return fmt::format("{}: {} ({})", action, path_, SystemErrors::Text(errno));
}

void ChannelServer::Failed(std::string text) {
    lastFailure_ = std::move(text);
}

void ChannelServer::Stop() {
    stopping_ = true;
    if (wake_) {
        const uint64_t one = 1;
        if (::write(wake_.Get(), &one, sizeof one) < 0) {
            // The thread still sees the flag within a slice.
        }
    }
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        queueChanged_.notify_all();
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    for (std::thread& server : servers_) {
        server.join();
    }
    servers_.clear();
    queue_.clear();
    silent_.clear();
    if (listen_) {
        struct stat st {};
        if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == device_ && st.st_ino == inode_) {
            ::unlink(path_.c_str());
        }
        listen_.Reset();
    }
}

bool ChannelServer::Bind() {
    try {
        ChannelRendezvous::Prepare(path_);
    } catch (const std::exception& e) {
        Failed(e.what());
        return false;
    }
    ChannelSocket::Address address;
    if (!address.Make(path_)) {
        Failed("Не удалось открыть папку канала между копиями программы: " + path_);
        return false;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!fd) {
            Failed(Reason("Не удалось создать канал между копиями программы"));
            return false;
        }
        if (::bind(fd.Get(), address.Get(), address.Size()) != 0) {
            if (errno == EADDRINUSE && attempt == 0 && RemoveIfStale(path_)) {
                continue;
            }
            Failed(Reason("Не удалось открыть канал между копиями программы"));
            return false;
        }
        ::chmod(path_.c_str(), 0600);
        if (::listen(fd.Get(), kBacklog) != 0) {
            Failed(Reason("Не удалось открыть канал между копиями программы"));
            ::unlink(path_.c_str());
            return false;
        }
        struct stat st {};
        if (::lstat(path_.c_str(), &st) == 0) {
            device_ = st.st_dev;
            inode_ = st.st_ino;
        }
        listen_ = std::move(fd);
        return true;
    }
    return false;
}

bool ChannelServer::Pause() {
    const auto until = std::chrono::steady_clock::now() + timing_.Pause;
    // Wakes only for a stop: the eventfd stays readable once written.
    ChannelSocket::WaitReadable(wake_.Get(), until);
    return !stopping_;
}

void ChannelServer::Loop() {
    while (!stopping_) {
        if (!listen_ && !Bind()) {
            ++failures_;
            if (!Pause()) {
                return;
            }
            continue;
        }
        // The silent connections are watched here, off the serving threads: the first bytes
        // of one hand it over, a deadline passed closes it.
        std::vector<pollfd> watched;
        watched.push_back({wake_.Get(), POLLIN, 0});
        watched.push_back({listen_.Get(), POLLIN, 0});
        auto until = std::chrono::steady_clock::now() + kListenSlice;
        for (const Silent& s : silent_) {
            watched.push_back({s.Fd.Get(), POLLIN, 0});
            until = std::min(until, s.Deadline);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        const int ready = ::poll(watched.data(), watched.size(),
                                 static_cast<int>(std::clamp<int64_t>(left.count() + 1, 0, 1 << 30)));
        if (stopping_) {
            return;
        }
        if (ready < 0 && errno != EINTR) {
            ++failures_;
            if (!Pause()) {
                return;
            }
            continue;
        }
        const auto now = std::chrono::steady_clock::now();
        std::deque<Silent> still;
        std::vector<UniqueFd> begun;
        for (size_t i = 0; i < silent_.size(); ++i) {
            if (watched[i + 2].revents != 0) {
                begun.push_back(std::move(silent_[i].Fd));
            } else if (silent_[i].Deadline <= now) {
                ++failures_;
                ++served_;
            } else {
                still.push_back(std::move(silent_[i]));
            }
        }
        silent_ = std::move(still);
        if (!begun.empty()) {
            std::lock_guard<std::mutex> guard(queueLock_);
            for (UniqueFd& fd : begun) {
                queue_.push_back(std::move(fd));
            }
            queueChanged_.notify_all();
        }
        if ((watched[1].revents & POLLIN) != 0 && !AcceptWaiting()) {
            return;
        }
    }
}

bool ChannelServer::AcceptWaiting() {
    // A bounded batch per turn: the silent ones already held are looked at again between
    // batches, so a request among a flood of connections is handed over before it could be
    // the oldest.
    for (int taken = 0; taken < kWaiting / 4; ++taken) {
        UniqueFd connection(
            ::accept4(listen_.Get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
        if (!connection) {
            if (errno != EAGAIN && errno != EINTR && errno != ECONNABORTED) {
                ++failures_;
                return Pause();
            }
            return true;
        }
        const auto wait = std::min(timing_.FirstBytes, timing_.Request);
        silent_.push_back({std::move(connection), std::chrono::steady_clock::now() + wait});
        if (static_cast<int>(silent_.size()) > kWaiting) {
            silent_.pop_front();
            ++failures_;
            ++served_;
        }
    }
    return true;
}

void ChannelServer::Serve() {
    for (;;) {
        UniqueFd connection;
        {
            std::unique_lock<std::mutex> guard(queueLock_);
            queueChanged_.wait(guard, [&] { return stopping_ || !queue_.empty(); });
            if (stopping_) {
                return;
            }
            connection = std::move(queue_.front());
            queue_.pop_front();
        }
        bool ok = false;
        try {
            ok = ServeOne(connection.Get());
        } catch (const std::exception&) {
            ok = false;
        }
        connection.Reset();
        if (!ok) {
            ++failures_;
        }
        ++served_;
        if (!ok && !Pause()) {
            return;
        }
    }
}

bool ChannelServer::ServeOne(int fd) {
    const auto deadline = std::chrono::steady_clock::now() + timing_.Request;
    // Another user's process must neither open files here nor learn that we run.
    if (ChannelSocket::PeerUid(fd) != ::geteuid()) {
        return false;
    }
    std::array<unsigned char, 4> head{};
    if (!ChannelSocket::ReadExact(fd, reinterpret_cast<char*>(head.data()), head.size(),
                                  deadline)) {
        return false;
    }
    const auto length = ChannelFrame::Length(head);
    if (!length) {
        return false;
    }
    std::string bytes(*length, '\0');
    if (!ChannelSocket::ReadExact(fd, bytes.data(), bytes.size(), deadline)) {
        return false;
    }
    const std::string text = ChannelFrame::Text(bytes);
    const Reply reply = handler_(text);
    if (reply == Reply::None) {
        return true;
    }
    const char answer =
        static_cast<char>(reply == Reply::Done ? ChannelFrame::kAnswer : ChannelFrame::kEnding);
    return ChannelSocket::WriteAll(fd, std::string_view(&answer, 1),
                                   std::chrono::steady_clock::now() + kAnswerWrite);
}

}  // namespace daduz
