#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "core/storage/SafeFiles.h"

namespace daduz {

// The answering end of the open channel, on a thread of its own: one connection at a time,
// a peer of another user refused unread, the whole request within 5 seconds of the
// connection, the answer byte only when the handler says the request was carried out. After
// any failure it pauses a second before the next connection.
class ChannelServer {
  public:
    struct Timing {
        std::chrono::milliseconds Request{5'000};
        std::chrono::milliseconds Pause{1'000};
    };
    // Runs on the server's thread; true when the request was carried out in time.
    using Handler = std::function<bool(const std::string& text)>;

    ChannelServer(std::string socketPath, Handler handler, Timing timing);
    // Stops the thread and removes the socket it made.
    ~ChannelServer();
    ChannelServer(const ChannelServer&) = delete;
    ChannelServer& operator=(const ChannelServer&) = delete;

    // Binds the socket, then serves on a thread of its own. The reason when it could not
    // listen at once (the thread keeps trying), else empty.
    std::string Start();
    // Connections served to the end (answered or not), and failures, for tests and traces.
    int Served() const { return served_; }
    int Failures() const { return failures_; }

  private:
    void Loop();
    bool Bind();
    // Text for a failure of the last system call.
    std::string Reason(std::string_view action) const;
    void Failed(std::string text);
    bool ServeOne(int fd);
    // False when asked to stop during the pause.
    bool Pause();
    void Stop();

    std::string path_;
    // The server thread's alone once it runs.
    std::string lastFailure_;
    Handler handler_;
    Timing timing_;
    UniqueFd listen_;
    UniqueFd wake_;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> served_{0};
    std::atomic<int> failures_{0};
    std::thread thread_;
};

}  // namespace daduz
