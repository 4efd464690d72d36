#pragma once
// A TCP listener on 127.0.0.1 standing in for a network label printer: it reads each
// connection to its end, or, as a printer that has stopped, accepts and never reads; or, as
// a printer with a back channel, answers at once and starts reading only a moment later; or,
// as a printer switched off mid-job, resets the connection a moment later, having read nothing;
// or, as a broken printer, never reads and talks back without end.
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace daduz::test {

// A socket listening on 127.0.0.1 at a port the kernel picks (written to `port`);
// `receiveBuffer` > 0 makes its kernel buffer that small.
inline int ListenOnLoopback(int backlog, int& port, int receiveBuffer = 0) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) {
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        throw std::runtime_error("no loopback listener");
    }
    port = ntohs(address.sin_port);
    return fd;
}

class LoopbackListener {
  public:
    enum class Mode { Read, NeverRead, AnswerThenRead, ResetUnread, NeverReadTalkOn };
    using Clock = std::chrono::steady_clock;

    struct Received {
        std::string Bytes;
        Clock::time_point LastByte;
    };

    // `receiveBuffer` > 0 makes the kernel buffer small, so a sender blocks soon.
    // `keep` false only counts the bytes (benchmarks of large jobs).
    explicit LoopbackListener(Mode mode = Mode::Read, int receiveBuffer = 0, bool keep = true)
        : mode_(mode), keep_(keep) {
        fd_ = ListenOnLoopback(16, port_, receiveBuffer);
        if (::pipe2(stop_, O_CLOEXEC) != 0) {
            throw std::runtime_error("no pipe");
        }
        thread_ = std::thread([this] { Serve(); });
    }

    ~LoopbackListener() {
        const char c = 0;
        (void)!::write(stop_[1], &c, 1);
        thread_.join();
        for (int fd : held_) {
            ::close(fd);
        }
        for (int fd : talking_) {
            ::close(fd);
        }
        ::close(fd_);
        ::close(stop_[0]);
        ::close(stop_[1]);
    }

    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int Port() const { return port_; }
    std::string Uri() const { return "socket://127.0.0.1:" + std::to_string(port_); }

    // The next connection read to its end; none when none ended within `limit`.
    std::optional<Received> Next(std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> guard(lock_);
        if (!ready_.wait_for(guard, limit, [&] { return !received_.empty(); })) {
            return std::nullopt;
        }
        Received r = std::move(received_.front());
        received_.pop_front();
        return r;
    }

    int Accepted() {
        std::lock_guard<std::mutex> guard(lock_);
        return accepted_;
    }

    // Bytes read so far over all connections.
    size_t Total() {
        std::lock_guard<std::mutex> guard(lock_);
        return total_;
    }
    // Waits until `total` bytes were read over all connections; false when they were not
    // within `limit`.
    bool WaitTotal(size_t total, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
        std::unique_lock<std::mutex> guard(lock_);
        return ready_.wait_for(guard, limit, [&] { return total_ >= total; });
    }

  private:
    void Serve() {
        std::vector<pollfd> fds = {{stop_[0], POLLIN, 0}, {fd_, POLLIN, 0}};
        std::vector<std::string> pending;
        for (;;) {
            for (auto& p : fds) {
                p.revents = 0;
            }
            static const std::string chatter(65536, 'z');
            for (int fd : talking_) {
                (void)!::send(fd, chatter.data(), chatter.size(), MSG_NOSIGNAL);
            }
            if (::poll(fds.data(), fds.size(), talking_.empty() ? -1 : 1) < 0) {
                continue;
            }
            if (fds[0].revents) {
                for (size_t i = 2; i < fds.size(); ++i) {
                    ::close(fds[i].fd);
                }
                return;
            }
            if (fds[1].revents & POLLIN) {
                const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) {
                    std::lock_guard<std::mutex> guard(lock_);
                    ++accepted_;
                    if (mode_ == Mode::NeverRead) {
                        held_.push_back(c);
                    } else if (mode_ == Mode::NeverReadTalkOn) {
                        ::fcntl(c, F_SETFL, O_NONBLOCK);
                        talking_.push_back(c);
                    } else if (mode_ == Mode::ResetUnread) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(300));
                        const linger reset{1, 0};
                        ::setsockopt(c, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
                        ::close(c);
                    } else {
                        if (mode_ == Mode::AnswerThenRead) {
                            (void)!::write(c, "READY\r\n", 7);
                            std::this_thread::sleep_for(std::chrono::milliseconds(300));
                        }
                        fds.push_back({c, POLLIN, 0});
                        pending.emplace_back();
                    }
                }
            }
            for (size_t i = 2; i < fds.size();) {
                if (!fds[i].revents) {
                    ++i;
                    continue;
                }
                char buf[65536];
                const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
                if (n > 0) {
                    if (keep_) {
                        pending[i - 2].append(buf, size_t(n));
                    }
                    {
                        std::lock_guard<std::mutex> guard(lock_);
                        total_ += size_t(n);
                    }
                    ready_.notify_all();
                    ++i;
                    continue;
                }
                const Clock::time_point now = Clock::now();
                ::close(fds[i].fd);
                {
                    std::lock_guard<std::mutex> guard(lock_);
                    received_.push_back({std::move(pending[i - 2]), now});
                }
                ready_.notify_all();
                fds.erase(fds.begin() + long(i));
                pending.erase(pending.begin() + long(i - 2));
            }
        }
    }

    Mode mode_;
    bool keep_ = true;
    size_t total_ = 0;
    int fd_ = -1;
    int port_ = 0;
    int stop_[2] = {-1, -1};
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable ready_;
    std::deque<Received> received_;
    std::vector<int> held_;
    std::vector<int> talking_;
    int accepted_ = 0;
};

}  // namespace daduz::test
