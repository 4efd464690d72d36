// The program's shell code in a process of its own, driven by the process tests.
//
//   DADUZ_PEER_MODE=serve <socket>       serves the open channel, prints "got <text>" per
//                                        request, answers each; "ready" once listening
//   DADUZ_PEER_MODE=ask <socket> <text>  asks once, prints the outcome
//   DADUZ_PEER_MODE=send <socket> <text> sends the request without checking who listens,
//                                        prints "answer:" and the bytes that came back
//   DADUZ_PEER_MODE=throw                installs the fault hooks, then fails on a thread
//   (no mode) <arguments>                the program's start-up with the headless interface;
//       DADUZ_PEER_DELAY_MS   the toolkit takes that long to start
//       DADUZ_PEER_HUNG       end | wait: the hung-copy dialog's button pressed once
//       DADUZ_PEER_FAIL       interface: the loop raises; after: the update step raises;
//                             task: a detached task on the interface queue fails once the
//                             loop runs
//       DADUZ_PEER_END_MS     the end by a signal holds the interface thread that long, as
//                             a save under way does; "ending" once it began
//       DADUZ_PEER_AFTER_MS   the step after the loop ("after-exit") takes that long
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/AppFaults.h"
#include "app/shell/ChannelClient.h"
#include "app/shell/ChannelFrame.h"
#include "app/shell/ChannelServer.h"
#include "app/shell/ChannelSocket.h"
#include "codes/CodeVault.h"
#include "app/shell/HeadlessInterface.h"
#include "app/shell/ProgramHost.h"
#include "app/shell/ProgramMain.h"
#include "core/base/Executor.h"
#include "core/base/Task.h"
#include "core/storage/Paths.h"

using namespace daduz;

namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

void Say(int fd, const std::string& text) {
    const std::string line = text + "\n";
    if (::write(fd, line.data(), line.size()) < 0) {
        _exit(3);
    }
}

// Prints each state; presses the chosen button once when the question first shows.
class ScriptedDialog final : public StartupDialogView {
  public:
    ScriptedDialog(std::function<void()> closed, std::string choice)
        : closed_(std::move(closed)), choice_(std::move(choice)) {}
    void Show(Icon icon, const std::string& title, const std::string& message,
              const std::vector<Button>& buttons) override {
        std::string line =
            "state " + std::to_string(static_cast<int>(icon)) + "|" + title + "|" + message + "|";
        for (const Button& b : buttons) {
            line += b.Text + (b.Primary ? "*" : "") + ";";
        }
        Say(2, line);
        const std::string wanted = choice_ == "end" ? "Завершить программу" : "Ждать";
        if (!pressed_ && !choice_.empty()) {
            for (const Button& b : buttons) {
                if (b.Text == wanted) {
                    pressed_ = true;
                    auto press = b.Press;
                    Executor::Current().Post([press] { press(); });
                }
            }
        } else if (pressed_ && buttons.size() == 1) {
            Say(2, "closing");
            auto press = buttons.front().Press;
            Executor::Current().Post([press] { press(); });
        }
    }
    void Disable() override { Say(2, "disabled"); }
    void Close() override {
        Say(2, "closed");
        closed_();
    }

  private:
    std::function<void()> closed_;
    std::string choice_;
    bool pressed_ = false;
};

Task<void> FailsAlone() {
    co_await Yield{};
    throw std::runtime_error("private text of the task's failure");
}

// The plain loop whose end by a signal keeps its thread busy.
class SlowEnd final : public InterfaceLoop {
  public:
    SlowEnd(InterfaceLoop& inner, std::chrono::milliseconds takes) : inner_(inner), takes_(takes) {}
    Executor& Queue() override { return inner_.Queue(); }
    void Run(const std::function<bool()>& done) override { inner_.Run(done); }
    void Stop() override { inner_.Stop(); }
    void EndBySignal(std::function<void()> ended) override {
        Say(1, "ending");
        std::this_thread::sleep_for(takes_);
        ended();
    }

  private:
    InterfaceLoop& inner_;
    std::chrono::milliseconds takes_;
};

std::chrono::milliseconds Milliseconds(const char* name) {
    const std::string value = Env(name);
    return std::chrono::milliseconds(value.empty() ? 0 : std::stoi(value));
}

class PeerHost final : public ProgramHost {
  public:
    int RunPrintClient(const std::vector<std::string>&) override { return 7; }
    void ValidateIcons() override {}
    void CopyKey(const std::string& source, const std::string& final,
                 const std::string& target) override {
        CodeVault::CopyKey(source, final, target);
    }
    int RunInterface(PraloApp& app) override {
        std::string args = "args:";
        for (const std::string& arg : app.Arguments()) {
            args += "[" + arg + "]";
        }
        Say(1, args);
        std::this_thread::sleep_for(Milliseconds("DADUZ_PEER_DELAY_MS"));
        if (Env("DADUZ_PEER_FAIL") == "interface") {
            throw std::logic_error("the interface failed");
        }
        if (Env("DADUZ_PEER_FAIL") == "task") {
            Executor& ui = InterfaceLoop::Headless().Queue();
            ui.Post([&ui] {
                Start(FailsAlone(), ui);
                Say(1, "task started");
            });
        }
        const std::string choice = Env("DADUZ_PEER_HUNG");
        HeadlessInterface loop(
            [choice](std::function<void()> closed) {
                return std::make_unique<ScriptedDialog>(std::move(closed), choice);
            },
            {});
        if (const auto end = Milliseconds("DADUZ_PEER_END_MS"); end.count() > 0) {
            SlowEnd slow(InterfaceLoop::Headless(), end);
            return loop.Run(app, slow);
        }
        return loop.Run(app);
    }
    void AfterExit() override {
        Say(1, "after-exit");
        std::this_thread::sleep_for(Milliseconds("DADUZ_PEER_AFTER_MS"));
        if (Env("DADUZ_PEER_FAIL") == "after") {
            throw std::runtime_error("the update failed");
        }
    }
};

const char* Name(ChannelClient::Outcome outcome) {
    switch (outcome) {
        case ChannelClient::Outcome::Answered:
            return "answered";
        case ChannelClient::Outcome::NoServer:
            return "no-server";
        case ChannelClient::Outcome::NoChannel:
            return "no-channel";
        case ChannelClient::Outcome::PeerRefused:
            return "peer-refused";
        case ChannelClient::Outcome::NoAnswer:
            return "no-answer";
        case ChannelClient::Outcome::Ending:
            return "ending";
    }
    return "?";
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const std::string mode = Env("DADUZ_PEER_MODE");
    if (mode == "serve" && args.size() == 1) {
        ChannelServer server(args[0],
                             [](const std::string& text) {
                                 Say(1, "got " + text);
                                 return ChannelServer::Reply::Done;
                             },
                             {std::chrono::milliseconds(2000), std::chrono::milliseconds(200)});
        server.Start();
        Say(1, "ready");
        for (;;) {
            ::pause();
        }
    }
    if (mode == "ask" && args.size() == 2) {
        Say(1, Name(ChannelClient::Ask(args[0], args[1], std::chrono::milliseconds(2000),
                                       std::chrono::milliseconds(2000))));
        return 0;
    }
    if (mode == "send" && args.size() == 2) {
        UniqueFd fd;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        if (ChannelSocket::ConnectTo(args[0], until, fd) != ChannelSocket::Connect::Connected) {
            Say(1, "no-server");
            return 0;
        }
        ChannelSocket::WriteAll(fd.Get(), ChannelFrame::Request(args[1]), until);
        std::string answer;
        char c;
        while (ChannelSocket::ReadExact(fd.Get(), &c, 1, until)) {
            answer.push_back(c);
        }
        Say(1, "answer:" + answer);
        return 0;
    }
    if (mode == "throw") {
        AppFaults::Install({});
        std::thread([] { throw std::runtime_error("private text of the failure"); }).join();
        return 0;
    }
    PeerHost host;
    return ProgramMain::Main(args, host);
}
