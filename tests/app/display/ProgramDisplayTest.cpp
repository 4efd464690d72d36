#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <regex>
#include <string>

#include "app/shell/ShellTestSupport.h"
#include "ui/model/windows/UiContext.h"
#include "ui/model/appearance/UiDefaults.h"

namespace daduz::testing {
namespace {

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

TEST_F(ProgramDisplayTest, TheProgramShowsItsWindowOnTheDisplayAndQuitsWhenItCloses) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run, as ctest does";
    Process wm("/usr/bin/openbox", {"--sm-disable"}, Output("openbox"));
    // The window manager announces itself on the root window once it runs.
    bool managed = false;
    for (int i = 0; i < 300 && !managed; ++i) {
        const auto check = Tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
        managed = check && check->find("window id") != std::string::npos;
        if (!managed)
            std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(managed) << "openbox did not start";

    Process program(Program(), {}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    const auto found =
        Tool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^Daduz Dorvane$"});
    ASSERT_TRUE(found) << program.Err();
    const std::string window = Trim(found->substr(0, found->find('\n')));
    const auto geometry = Tool({"xdotool", "getwindowgeometry", window});
    ASSERT_TRUE(geometry);
    EXPECT_NE(geometry->find("960x640"), std::string::npos) << *geometry;
    // The application icon, 128 × 128, on the window for the window manager and task bar.
    const auto icon = Tool({"xprop", "-id", window, "_NET_WM_ICON"});
    ASSERT_TRUE(icon);
    EXPECT_NE(icon->find("128 x 128"), std::string::npos) << icon->substr(0, 200);

    // The window's panel, photographed from the X server, has the backing the built-in
    // values give the main window's root in the Light theme. It may take a frame or two.
    const UiSolidBrush brush = UiDefaults::Brush(
        UiDefaults::Value(UiContext::Describe("editor.root", "Главное окно", "panel", "", nullptr,
                                              false, false, false),
                          "Light", "backing", "normal", "color"));
    const std::string expected = "srgb(" + std::to_string(brush.R) + "," + std::to_string(brush.G) +
                                 "," + std::to_string(brush.B) + ")";
    ASSERT_NE(expected, "srgb(0,0,0)") << "an unpainted window would pass";
    std::string seen;
    const std::string shot = Output("window.png");
    for (int i = 0; i < 100 && seen != expected; ++i) {
        if (Tool({"import", "-window", window, shot})) {
            const auto pixel = Tool({"/usr/bin/convert", shot, "-format", "%[pixel:p{480,320}]", "info:"});
            seen = pixel ? Trim(*pixel) : "";
        }
        if (seen != expected)
            std::this_thread::sleep_for(50ms);
    }
    EXPECT_EQ(seen, expected);

    // Closing the main window through the window manager ends the program normally.
    ASSERT_TRUE(PressOn(program, "^Daduz Dorvane$", "alt+F4"));
    EXPECT_EQ(program.Wait(30s), 0) << program.Err();
}

TEST_F(ProgramDisplayTest, ASecondCopySaysTheProgramIsOpenAndEscapeEndsIt) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    Process first(Program(), {}, Output("first"));
    ASSERT_TRUE(first.WaitFor("ready\n", 60s)) << first.Err();
    Process second(Program(), {}, Output("second"));
    const auto window = WindowOf(second, "^Daduz Dorvane$");
    ASSERT_TRUE(window) << second.Err();
    Tool({"import", "-window", *window, Output("already-running.png")});
    const auto geometry = Tool({"xdotool", "getwindowgeometry", *window});
    ASSERT_TRUE(geometry);
    EXPECT_NE(geometry->find("480x"), std::string::npos) << *geometry;
    ASSERT_TRUE(PressOn(second, "^Daduz Dorvane$", "Escape")) << second.Err();
    EXPECT_EQ(second.Wait(30s), 0) << second.Err();
    // The first copy is still there, and its window comes to the front: nothing else changed.
    EXPECT_FALSE(first.Wait(0s).has_value());
}

TEST_F(ProgramDisplayTest, ADataRootBehindALinkShowsTheStartUpErrorWindow) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    const std::string real = temp_ + "/real";
    fs::create_directories(real);
    fs::create_directory_symlink(real, temp_ + "/link");
    ::setenv("XDG_DATA_HOME", (temp_ + "/link").c_str(), 1);
    Process program(Program(), {}, Output("program"));
    const auto window = WindowOf(program, "^Daduz Dorvane — ошибка запуска$");
    ASSERT_TRUE(window) << program.Err();
    Tool({"import", "-window", *window, Output("startup-error.png")});
    // The start error log holds the code.
    EXPECT_NE(program.Err().find("SYMLINK_REFUSED"), std::string::npos) << program.Err();
    ASSERT_TRUE(PressOn(program, "^Daduz Dorvane — ошибка запуска$", "alt+F4"));
    EXPECT_TRUE(program.Wait(30s).has_value()) << program.Err();
}

TEST_F(ProgramDisplayTest, ALabelTheRunningCopyCannotReadShowsOneFailureDialogOverIt) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    Process first(Program(), {}, Output("first"));
    ASSERT_TRUE(first.WaitFor("ready\n", 60s)) << first.Err();
    const auto main = WindowOf(first, "^Daduz Dorvane$");
    ASSERT_TRUE(main);
    const std::string label = temp_ + "/x.qx";
    std::ofstream(label) << "not a label";
    Process second(Program(), {label}, Output("second"));
    // The second copy hands the file over and says that the program is open.
    const auto told = WindowOf(second, "^Daduz Dorvane$");
    ASSERT_TRUE(told) << second.Err();
    ASSERT_TRUE(PressOn(second, "^Daduz Dorvane$", "Escape")) << second.Err();
    EXPECT_EQ(second.Wait(30s), 0) << second.Err();
    // The running copy's windows: its main window and one dialog owned by it.
    std::optional<std::string> dialog;
    for (int i = 0; i < 200 && !dialog; ++i) {
        const auto all = Tool({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                               std::to_string(first.Pid()), "--name", "."});
        std::istringstream lines(all.value_or(""));
        for (std::string id; std::getline(lines, id);)
            if (!id.empty() && id != *main)
                dialog = id;
        if (!dialog)
            std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(dialog) << first.Err();
    const auto owner = Tool({"xprop", "-id", *dialog, "WM_TRANSIENT_FOR"});
    ASSERT_TRUE(owner);
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", std::stoul(*main));
    EXPECT_NE(owner->find(hex), std::string::npos) << *owner << " " << hex;
    Tool({"import", "-window", *dialog, Output("failure.png")});
    EXPECT_EQ(first.Out().find("open " + label), std::string::npos) << "nothing opened";
}

TEST_F(ProgramDisplayTest, ACopyThatDoesNotAnswerGetsTheHungCopyDialog) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    Process first(Program(), {}, Output("first"));
    ASSERT_TRUE(first.WaitFor("ready\n", 60s)) << first.Err();
    ASSERT_EQ(::kill(first.Pid(), SIGSTOP), 0);
    Process second(Program(), {}, Output("second"));
    const auto window = WindowOf(second, "^Daduz Dorvane не отвечает$");
    ::kill(first.Pid(), SIGCONT);
    ASSERT_TRUE(window) << second.Err();
    Tool({"import", "-window", *window, Output("hung-copy.png")});
    const auto geometry = Tool({"xdotool", "getwindowgeometry", *window});
    ASSERT_TRUE(geometry);
    EXPECT_NE(geometry->find("480x"), std::string::npos) << *geometry;
    // Escape closes the dialog as its close control does, and the copy ends normally.
    ASSERT_TRUE(PressOn(second, "^Daduz Dorvane не отвечает$", "Escape")) << second.Err();
    EXPECT_EQ(second.Wait(30s), 0) << second.Err();
}

}  // namespace
}  // namespace daduz::testing
