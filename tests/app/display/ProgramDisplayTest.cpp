#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <thread>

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

// The colour the built-in values give an element's backing in a theme, as ImageMagick
// prints a pixel.
std::string Backing(const char* id, const char* name, const char* role, const char* theme) {
    const UiSolidBrush brush = UiDefaults::Brush(UiDefaults::Value(
        UiContext::Describe(id, name, "panel", role, nullptr, false, true, false), theme,
        "backing", "normal", "color"));
    return "srgb(" + std::to_string(brush.R) + "," + std::to_string(brush.G) + "," +
           std::to_string(brush.B) + ")";
}

struct Geometry {
    int X = 0;
    int Y = 0;
    int Width = 0;
    int Height = 0;
};

std::optional<Geometry> ClientArea(const std::string& info) {
    std::smatch x, y, w, h;
    if (!std::regex_search(info, x, std::regex("Absolute upper-left X: +(-?[0-9]+)")) ||
        !std::regex_search(info, y, std::regex("Absolute upper-left Y: +(-?[0-9]+)")) ||
        !std::regex_search(info, w, std::regex("Width: +([0-9]+)")) ||
        !std::regex_search(info, h, std::regex("Height: +([0-9]+)")))
        return std::nullopt;
    return Geometry{std::stoi(x[1]), std::stoi(y[1]), std::stoi(w[1]), std::stoi(h[1])};
}

TEST_F(ProgramDisplayTest, TheMainWindowFillsTheScreenWithTheHomeWindowAboveAndQuitsWhenItCloses) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under own-display.sh, as ctest does";
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";

    for (const char* theme : {"Dark", "Light"}) {
        SCOPED_TRACE(theme);
        if (std::string(theme) == "Light") {
            const std::string profile =
                std::string(std::getenv("XDG_DATA_HOME")) + "/Daduz Dorvane/runtime/profile";
            fs::create_directories(profile);
            std::ofstream(profile + "/settings.json")
                << R"({"version": 1, "qualityDPI": 203, "outputWarnings": true, "rulers": true,)"
                << R"( "grid": false, "smart": true, "sharedSheets": true, "captions": false,)"
                << R"( "units": "mm", "theme": "Light", "language": "system"})";
        }
        Process program(Program(), {}, Output(std::string("program-") + theme));
        ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
        const auto window = WindowOf(program, "^Daduz Dorvane$");
        ASSERT_TRUE(window) << program.Err();
        // The home window stands in for the editor while no label is open.
        EXPECT_TRUE(WindowOf(program, "^Начало работы$")) << program.Err();

        // A first start fills the working area of the screen, 1600 wide; the next start keeps
        // the size the window closed with, its status line still on the screen.
        std::optional<Geometry> area;
        for (int i = 0; i < 200; ++i) {
            const auto info = Tool({"xwininfo", "-id", *window});
            area = info ? ClientArea(*info) : std::nullopt;
            if (area && area->Width == 1600 && area->Y + area->Height <= 1000)
                break;
            std::this_thread::sleep_for(50ms);
        }
        ASSERT_TRUE(area);
        EXPECT_EQ(area->Width, 1600);
        const auto icon = Tool({"xprop", "-id", *window, "_NET_WM_ICON"});
        ASSERT_TRUE(icon);
        EXPECT_NE(icon->find("128 x 128"), std::string::npos) << icon->substr(0, 200);

        // Photographed from the X server: the status line band at its empty right end, and
        // the window's backing above it beside the inspector's foot, have the theme's colours.
        // They may take a frame or two.
        const int right = area->X + area->Width - 20;
        const int bottom = area->Y + area->Height;
        ASSERT_LE(bottom, 1000) << "the status line is below the screen";
        const std::vector<std::pair<std::pair<int, int>, std::string>> points{
            {{right, bottom - 13},
             Backing("editor.status.content", "Содержимое строки состояния", "chrome", theme)},
            {{right, bottom - 60}, Backing("editor.root", "Главный редактор", "chrome", theme)},
        };
        for (const auto& [point, expected] : points)
            ASSERT_NE(expected, "srgb(0,0,0)") << "an unpainted window would pass";
        std::vector<std::string> seen(points.size());
        auto matches = [&] {
            for (size_t i = 0; i < points.size(); ++i)
                if (seen[i] != points[i].second)
                    return false;
            return true;
        };
        const std::string shot = Output(std::string("screen-") + theme + ".png");
        for (int i = 0; i < 60 && !matches(); ++i) {
            if (Tool({"import", "-window", "root", shot})) {
                for (size_t k = 0; k < points.size(); ++k) {
                    const auto [x, y] = points[k].first;
                    const auto pixel = Tool({"/usr/bin/convert", shot, "-format",
                                             "%[pixel:p{" + std::to_string(x) + "," +
                                                 std::to_string(y) + "}]",
                                             "info:"});
                    seen[k] = pixel ? Trim(*pixel) : "";
                }
            }
            if (!matches())
                std::this_thread::sleep_for(50ms);
        }
        for (size_t k = 0; k < points.size(); ++k)
            EXPECT_EQ(seen[k], points[k].second) << k;

        // The home window closes as any window does, and closing the main window then ends
        // the program normally.
        EXPECT_TRUE(PressOn(program, "^Начало работы$", "alt+F4")) << program.Err();
        EXPECT_TRUE(PressOn(program, "^Daduz Dorvane$", "alt+F4")) << program.Err();
        const std::optional<int> code = program.Wait(30s);
        if (!code)
            ::kill(program.Pid(), SIGKILL);
        EXPECT_EQ(code, 0) << program.Err();
    }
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
    // The running copy's windows: its main window, its home window and one dialog owned by
    // the topmost of them.
    const auto home = WindowOf(first, "^Начало работы$");
    std::optional<std::string> dialog;
    for (int i = 0; i < 200 && !dialog; ++i) {
        const auto all = Tool({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                               std::to_string(first.Pid()), "--name", "."});
        std::istringstream lines(all.value_or(""));
        for (std::string id; std::getline(lines, id);)
            if (!id.empty() && id != *main && (!home || id != *home))
                dialog = id;
        if (!dialog)
            std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(dialog) << first.Err();
    const auto owner = Tool({"xprop", "-id", *dialog, "WM_TRANSIENT_FOR"});
    ASSERT_TRUE(owner);
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", std::stoul(home ? *home : *main));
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
