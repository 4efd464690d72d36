#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/ShellTestSupport.h"

namespace daduz::testing {

// A test of the whole program on the display the test runs on (its own Xvfb): the X tools
// as processes of their own, openbox, and the program's windows found by title. The
// session bus address is put back afterwards.
class DisplayTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        bus_ = bus ? std::optional<std::string>(bus) : std::nullopt;
        ::unsetenv("QT_QPA_PLATFORM");
    }
    void TearDown() override {
        if (bus_)
            ::setenv("DBUS_SESSION_BUS_ADDRESS", bus_->c_str(), 1);
        else
            ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ShellTest::TearDown();
    }

    // A tool's standard output, or none when it failed or took longer than 30 seconds.
    std::optional<std::string> Tool(const std::vector<std::string>& args) {
        std::vector<std::string> all{"30"};
        all.insert(all.end(), args.begin(), args.end());
        Process tool("/usr/bin/timeout", all, Output("tool" + std::to_string(++tools_)));
        const std::optional<int> code = tool.Wait(60s);
        if (code != 0)
            return std::nullopt;
        return tool.Out();
    }

    // openbox on the test's display, running once it announces itself on the root window.
    std::unique_ptr<Process> WindowManager() {
        auto wm = std::make_unique<Process>(
            "/usr/bin/openbox", std::vector<std::string>{"--sm-disable"}, Output("openbox"));
        for (int i = 0; i < 300; ++i) {
            const auto check = Tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
            if (check && check->find("window id") != std::string::npos)
                return wm;
            std::this_thread::sleep_for(20ms);
        }
        return nullptr;
    }

    // The first visible window of a process whose title matches, or none after 30 s.
    std::optional<std::string> WindowOf(const Process& process, const std::string& title) {
        const auto found = Tool({"xdotool", "search", "--all", "--sync", "--onlyvisible", "--pid",
                                 std::to_string(process.Pid()), "--name", title});
        if (!found || found->empty())
            return std::nullopt;
        return found->substr(0, found->find('\n'));
    }

    // Presses keys on a process's window as a user does: the window is brought to the front
    // and, once it holds the input focus, press and release both go through XTEST. Keys sent
    // to a window by id mix real and synthetic events: a press that closes the window leaves
    // its release to a window that is gone (BadWindow) and the key down on the server, where
    // it repeats into the next window. A window that is replaced or not yet focused is found
    // again; nothing is pressed twice.
    bool PressOn(Process& process, const std::string& title, const std::string& keys) {
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < until) {
            if (process.Wait(0s).has_value())
                return false;
            const auto window = WindowOf(process, title);
            if (window && Tool({"xdotool", "windowactivate", "--sync", *window})) {
                for (int i = 0; i < 100; ++i) {
                    const auto focus = Tool({"xdotool", "getwindowfocus", "-f"});
                    if (focus && Trim(*focus) == *window)
                        return Tool({"xdotool", "key", "--clearmodifiers", keys}).has_value();
                    std::this_thread::sleep_for(50ms);
                }
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    static std::string Trim(std::string text) {
        while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        return text;
    }

    std::optional<std::string> bus_;
    int tools_ = 0;
};

}  // namespace daduz::testing
