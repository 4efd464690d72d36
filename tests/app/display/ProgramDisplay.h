#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/ShellTestSupport.h"
#include "ui/model/appearance/UiDefaults.h"
#include "ui/model/windows/UiContext.h"

namespace daduz::testing {

// The real program on the test's own X display, driven with xdotool and photographed with
// ImageMagick.
class ProgramDisplayTest : public ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        bus_ = bus ? std::optional<std::string>(bus) : std::nullopt;
        // No desktop portal: the window keeps the Light theme.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/daduz-display-bus", 1);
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
        auto wm = std::make_unique<Process>("/usr/bin/openbox",
                                            std::vector<std::string>{"--sm-disable"},
                                            Output("openbox"));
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

// The text ImageMagick gives for a colour, "srgb(r,g,b)".
inline std::string Srgb(const UiSolidBrush& brush) {
    return "srgb(" + std::to_string(brush.R) + "," + std::to_string(brush.G) + "," +
           std::to_string(brush.B) + ")";
}

// The backing of the main window's root panel in a theme, as the built-in values give it.
inline std::string RootBacking(const char* theme) {
    return Srgb(UiDefaults::Brush(UiDefaults::Value(
        UiContext::Describe("editor.root", "Главное окно", "panel", "", nullptr, false, false,
                            false),
        theme, "backing", "normal", "color")));
}

}  // namespace daduz::testing
