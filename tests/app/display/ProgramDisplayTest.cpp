#include <gtest/gtest.h>

#include <cstdlib>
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

    std::optional<std::string> bus_;
    int tools_ = 0;
};

std::string Trim(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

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
    ASSERT_TRUE(Tool({"xdotool", "key", "--window", window, "alt+F4"}));
    EXPECT_EQ(program.Wait(30s), 0) << program.Err();
}

}  // namespace
}  // namespace daduz::testing
