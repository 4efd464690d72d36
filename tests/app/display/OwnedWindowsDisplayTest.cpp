// The windows the program opens beside its main window stay over it on a real window
// manager, and the toolkit's save panel starts where the label lies.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "app/display/ProgramDisplay.h"

namespace daduz::testing {
namespace {

class OwnedWindowsDisplayTest : public ProgramDisplayTest {
  protected:
    // The window a window is transient for (WM_TRANSIENT_FOR), as xdotool numbers windows;
    // 0 when it has none.
    unsigned long TransientFor(const std::string& window) {
        const auto said = Tool({"xprop", "-id", window, "WM_TRANSIENT_FOR"});
        const size_t at = said ? said->find("# ") : std::string::npos;
        return at == std::string::npos ? 0 : std::stoul(said->substr(at + 2), nullptr, 16);
    }
};

TEST_F(OwnedWindowsDisplayTest, ToolWindowsAndDialogsStayOverTheMainWindow) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    Process program(Program(), {}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    const auto home = WindowOf(program, "^Начало работы$");
    ASSERT_TRUE(home) << program.Err();
    const auto main = WindowOf(program, "^Daduz Dorvane$");
    ASSERT_TRUE(main) << program.Err();
    EXPECT_EQ(TransientFor(*home), std::stoul(*main));
    ASSERT_TRUE(CloseByKey(program, "^Начало работы$", "alt+F4")) << program.Err();

    // The printers window, a tool window shown on its own: a click on the main window
    // gives it the keyboard but leaves the printers window in front.
    const auto printers = OpenByMenu(program, "Down", "^Принтеры$", "Принтеры");
    ASSERT_TRUE(printers) << program.Err();
    EXPECT_EQ(TransientFor(*printers), std::stoul(*main));
    const auto shape = Tool({"xdotool", "getwindowgeometry", "--shell", *main});
    ASSERT_TRUE(shape);
    const size_t at = shape->find("HEIGHT=");
    ASSERT_NE(at, std::string::npos) << *shape;
    const int height = std::stoi(shape->substr(at + 7));
    // A point of the main window outside the printers window (which sits centred).
    ASSERT_TRUE(Tool({"xdotool", "mousemove", "--window", *main, "40",
                      std::to_string(height - 40), "click", "1"}));
    EXPECT_TRUE(Until([&] { return Focused(*main); }, 15s)) << Windows();
    EXPECT_TRUE(Until([&] { return StackedAbove(*printers, *main); }, 10s)) << Windows();
    ASSERT_TRUE(CloseByKey(program, "^Принтеры$", "alt+F4"));

    // A dialog of the registry (the shortcuts window) is transient for the main window too.
    ASSERT_TRUE(Atspi({DADUZ_ATSPI_PRESS, std::to_string(program.Pid()), "Сочетания клавиш"}));
    const auto shortcuts = WindowOf(program, "^Сочетания клавиш$");
    ASSERT_TRUE(shortcuts) << program.Err();
    EXPECT_EQ(TransientFor(*shortcuts), std::stoul(*main));
    ASSERT_TRUE(CloseByKey(program, "^Сочетания клавиш$", "alt+F4"));

    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

// "Сохранить как" of a label opened from a folder starts the panel in that folder: a bare
// name typed there saves beside the label, not in the program's working folder.
TEST_F(OwnedWindowsDisplayTest, SaveAsStartsInTheLabelsOwnFolder) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    const std::string folder = temp_ + "/labels";
    fs::create_directories(folder);
    const std::string label = folder + "/Сыр.qx";
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/sample-label.qx", label);
    Process program(Program(), {label}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    ASSERT_TRUE(program.WaitFor("open " + label + "\n", 60s)) << program.Out() << program.Err();
    const std::string panel = "^Сохранить этикетку .qx$";
    ASSERT_TRUE(PressUntil(program, "^Daduz Dorvane$", "ctrl+shift+s",
                           [&] { return WindowOf(program, panel).has_value(); }, 15s))
        << program.Err();
    ASSERT_TRUE(TypeInto(program, panel, "Копия.qx")) << program.Err();
    ASSERT_TRUE(program.WaitFor("saved " + folder + "/Копия.qx\n", 30s))
        << program.Out() << program.Err();
    EXPECT_TRUE(fs::exists(folder + "/Копия.qx"));
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

}  // namespace
}  // namespace daduz::testing
