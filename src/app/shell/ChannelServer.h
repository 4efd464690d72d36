#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/storage/SafeFiles.h"

namespace daduz {

// The answering end of the open channel: a thread that accepts and a few that serve, each
// connection on its own with its own deadline, so an idle or slow peer never holds up a real
// request. A connection reaches a serving thread only once its first bytes came: one that
// sends nothing within two seconds is closed by the accepting thread, so any number of idle
// peers leaves the serving threads free. A peer of another user is refused unread, the whole
// request must come within 5 seconds of the connection, the answer byte only when the
// handler says the request was carried out or handed back. After a failure the server that
// met it pauses a second before its next connection, so a flood of bad connections is served
// at a bounded rate.
class ChannelServer {
  public:
    struct Timing {
        std::chrono::milliseconds Request{5'000};
        std::chrono::milliseconds Pause{1'000};
        // A real client writes its request as soon as it is connected.
        std::chrono::milliseconds FirstBytes{2'000};
    };
    // Connections served at once; more wait for a free serving thread.
    static constexpr int kConnections = 16;
    // Connections held open at once before their first bytes; beyond it the oldest silent
    // one is closed (a descriptor each, well below the process's limit).
    static constexpr int kWaiting = 256;
    // What the handler made of a request: carried out in time, handed back because the copy
    // is ending, or neither (no answer byte).
    enum class Reply { Done, Ending, None };
    // Runs on a serving thread, possibly on several at once.
    using Handler = std::function<Reply(const std::string& text)>;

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
    // Takes the connections waiting in the backlog; false when asked to stop.
    bool AcceptWaiting();
    void Serve();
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
    std::vector<std::thread> servers_;
    // Accepted connections that have said nothing yet, oldest first: the accepting
    // thread's alone.
    struct Silent {
        UniqueFd Fd;
        std::chrono::steady_clock::time_point Deadline;
    };
    std::deque<Silent> silent_;
    // Connections whose request has begun, waiting for a serving thread.
    std::mutex queueLock_;
    std::condition_variable queueChanged_;
    std::deque<UniqueFd> queue_;
};

}  // namespace daduz
