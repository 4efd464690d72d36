/*
 * Gives a display test a private X server with a window manager, and runs programs on it. Server,
 * manager, tools and tested programs are all Child objects, whose output goes to files under the
 * session's folder. The DisplaySession constructor blocks until the manager has announced itself
 * or three attempts have failed, so callers look at Ready() before using Tool() or Start(). The
 * display number comes from Xvfb through a pipe into display_, and Env() passes it on to the later
 * children. Programs from Start() belong to the caller and need the session to outlive them.
 */
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace daduz::testing_display {

using namespace std::chrono_literals;

// A child process with its standard output and error in files; killed when dropped.
class Child {
  public:
    // The process starts here; a failure throws nothing and leaves Started() false. Reusing an
    // outputBase truncates the files of the earlier child.
    Child(const std::string& program, const std::vector<std::string>& args,
          const std::string& outputBase, const std::vector<std::string>& env = {},
          int keepFd = -1)
        : out_(outputBase + ".out"), err_(outputBase + ".err") {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        (void)keepFd;
        // argv points into these strings, so the vector has to be complete before the first
        // pointer is taken; growing it later could move them. The same holds for envs and envp.
        std::vector<std::string> all{program};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envs;
        // An inherited entry is dropped when env has one of the same name, compared up to the '='.
        // "DISPLAY=:7" thus displaces an inherited "DISPLAY=:0"; with both present, a lookup could
        // find the inherited one.
        for (char** e = environ; *e; ++e) {
            const std::string one(*e);
            bool replaced = false;
            for (const std::string& mine : env)
                replaced |= one.substr(0, one.find('=')) == mine.substr(0, mine.find('='));
            if (!replaced)
                envs.push_back(one);
        }
        envs.insert(envs.end(), env.begin(), env.end());
        std::vector<char*> envp;
        for (auto& e : envs)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        // After a failed spawn the pid has no defined value, so it is set to 0, which the other
        // methods take as "no child".
        if (posix_spawnp(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            pid_ = 0;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() { Kill(); }
    // Two copies would both signal and reap one pid, which may belong to another process by the
    // second time.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // Also false once Wait() has collected the child, since that clears pid_.
    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    std::string Out() const { return Read(out_); }
    std::string Err() const { return Read(err_); }
    // Rereads the standard output file until the text appears, looking at least once even with a
    // wait of 0. The child's end is not noticed: if it exits without printing the text, the full
    // wait passes.
    bool WaitFor(const std::string& text, std::chrono::milliseconds wait = 20s) const {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (Out().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }
    // Gives the exit code, or 128 plus the signal number, so 137 after SIGKILL (9). The status can
    // be had once; later calls return none, just as a timeout does. The child is polled before the
    // clock, so Wait(0ms) is a single look.
    std::optional<int> Wait(std::chrono::milliseconds wait) {
        const auto until = std::chrono::steady_clock::now() + wait;
        while (pid_ > 0) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = 0;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            if (std::chrono::steady_clock::now() >= until)
                return std::nullopt;
            std::this_thread::sleep_for(5ms);
        }
        return std::nullopt;
    }
    void Kill() {
        // The guard matters because kill() with pid 0 would signal this process's whole group.
        // Wait() then reaps the child and clears pid_, which makes a second Kill() do nothing.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Wait(10s);
        }
    }

  private:
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    std::string out_;
    std::string err_;
    pid_t pid_ = 0;
};

// An X server of the test's own (Xvfb picks a free display and writes its number to a
// descriptor), with openbox managing it, so display tests run side by side.
class DisplaySession {
  public:
    explicit DisplaySession(std::string folder) : folder_(std::move(folder)) {
        // A server or window manager that dies while a loaded machine starts many of them
        // gets a second and a third try; what each one said is kept for the failure.
        for (int attempt = 1; attempt <= 3 && !ready_; ++attempt) {
            // The manager goes before the server it is connected to. The attempt number becomes
            // part of the output names, so a retry does not overwrite the earlier logs.
            wm_.reset();
            xvfb_.reset();
            StartOnce(std::to_string(attempt));
            // The logs are read now because the next pass drops both children. Either pointer may
            // be null if StartOnce() returned early. A session that succeeds on a later try still
            // keeps this text.
            if (!ready_)
                failures_ += "attempt " + std::to_string(attempt) + ": Xvfb said: " +
                             (xvfb_ ? xvfb_->Err() : std::string()) + " openbox said: " +
                             (wm_ ? wm_->Err() : std::string()) + "\n";
        }
    }

    // What the servers and window managers that failed to start said.
    const std::string& Failures() const { return failures_; }

  private:
    void StartOnce(const std::string& attempt) {
        int fds[2];
        if (::pipe(fds) != 0)
            return;
        // The write end must survive into Xvfb: no close-on-exec on it.
        xvfb_ = std::make_unique<Child>(
            "Xvfb",
            std::vector<std::string>{"-displayfd", std::to_string(fds[1]), "-screen", "0",
                                     "1280x800x24", "-nolisten", "tcp"},
            folder_ + "/xvfb" + attempt);
        ::close(fds[1]);
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        // A loaded machine can take many seconds to start a server; wait by the clock.
        const auto until = std::chrono::steady_clock::now() + 60s;
        // The number may arrive in pieces and is complete at the newline: "1" and then "2\n" give
        // display ":12". Polling for 100 ms at a time lets the deadline be checked.
        while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
            if (::poll(&wait, 1, 100) > 0) {
                char buffer[32];
                const ssize_t got = ::read(fds[0], buffer, sizeof buffer);
                // The write end was closed on this side, so a server that dies early gives end of
                // file here instead of using up the 60 seconds.
                if (got <= 0)
                    break;
                number.append(buffer, static_cast<size_t>(got));
            }
        }
        ::close(fds[0]);
        if (number.empty() || number.find('\n') == std::string::npos)
            return;
        display_ = ":" + number.substr(0, number.find('\n'));
        wm_ = std::make_unique<Child>("openbox", std::vector<std::string>{"--sm-disable"},
                                      folder_ + "/openbox" + attempt, Env());
        const auto managed = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < managed) {
            // A window manager sets this root property once it is in charge. The text is searched
            // because xprop's success alone does not show that the property exists.
            const std::optional<std::string> check = Tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
            if (check && check->find("window id") != std::string::npos) {
                ready_ = true;
                break;
            }
            // Tests whether openbox has ended, with whatever code, 0 included. Returning with
            // ready_ still false lets the constructor try again.
            if (wm_->Wait(0ms))
                return;
            std::this_thread::sleep_for(20ms);
        }
    }

  public:
    bool Ready() const { return ready_; }
    const std::string& Display() const { return display_; }
    std::vector<std::string> Env() const {
        // Qt is held to X11, and the bus address leads nowhere, so programs do not reach the
        // session bus of the desktop running the tests.
        return {"DISPLAY=" + display_, "QT_QPA_PLATFORM=xcb",
                "DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/daduz-display-bus"};
    }
    // A tool's standard output on this display, or none when it failed or hung.
    std::optional<std::string> Tool(std::vector<std::string> args) {
        // timeout ends the tool after 30 seconds; the 60 second wait below is a backstop in case
        // timeout itself hangs.
        args.insert(args.begin(), "30");
        Child tool("timeout", args, folder_ + "/tool" + std::to_string(++tools_), Env());
        const std::optional<int> code = tool.Wait(60s);
        // An empty optional also differs from 0, so this covers a hang as well as a failing exit
        // code.
        if (code != 0)
            return std::nullopt;
        return tool.Out();
    }
    std::unique_ptr<Child> Start(const std::string& program, const std::vector<std::string>& args,
                                 const std::string& name) {
        return std::make_unique<Child>(program, args, folder_ + "/" + name, Env());
    }

  private:
    std::string folder_;
    // Members are destroyed in reverse order, so wm_ is killed before the server declared ahead of
    // it.
    std::unique_ptr<Child> xvfb_;
    std::unique_ptr<Child> wm_;
    std::string display_;
    bool ready_ = false;
    std::string failures_;
    int tools_ = 0;
};

}  // namespace daduz::testing_display
