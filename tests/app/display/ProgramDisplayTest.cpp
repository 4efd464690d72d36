#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <regex>
#include <string>

#include "app/display/DisplayTest.h"
#include "ui/model/windows/UiContext.h"
#include "ui/model/appearance/UiDefaults.h"

namespace daduz::testing {
namespace {

class ProgramDisplayTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        // No desktop portal: the window keeps the Light theme.
        ::setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/daduz-display-bus", 1);
    }
};

TEST_F(ProgramDisplayTest, TheProgramShowsItsWindowOnTheDisplayAndQuitsWhenItCloses) {
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under xvfb-run, as ctest does";
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";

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

    // Without a label to open, the home window shows over it; Escape closes it.
    ASSERT_TRUE(WindowOf(program, "^Начало работы$")) << program.Err();
    ASSERT_TRUE(PressOn(program, "^Начало работы$", "Escape"));
    for (int i = 0; i < 100 && Tool({"xdotool", "search", "--onlyvisible", "--pid",
                                     std::to_string(program.Pid()), "--name", "^Начало работы$"});
         ++i)
        std::this_thread::sleep_for(50ms);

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
    const auto home = WindowOf(first, "^Начало работы$");
    ASSERT_TRUE(home);
    const std::string label = temp_ + "/x.qx";
    std::ofstream(label) << "not a label";
    Process second(Program(), {label}, Output("second"));
    // The second copy hands the file over and says that the program is open.
    const auto told = WindowOf(second, "^Daduz Dorvane$");
    ASSERT_TRUE(told) << second.Err();
    ASSERT_TRUE(PressOn(second, "^Daduz Dorvane$", "Escape")) << second.Err();
    EXPECT_EQ(second.Wait(30s), 0) << second.Err();
    // The running copy's windows: its main window, its home window and one dialog owned by
    // the main window.
    std::optional<std::string> dialog;
    for (int i = 0; i < 200 && !dialog; ++i) {
        const auto all = Tool({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                               std::to_string(first.Pid()), "--name", "."});
        std::istringstream lines(all.value_or(""));
        for (std::string id; std::getline(lines, id);)
            if (!id.empty() && id != *main && id != *home)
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
