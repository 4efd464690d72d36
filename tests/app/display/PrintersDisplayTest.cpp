// The printers window of the real program, opened from the menu bar with the keyboard, over
// a private CUPS scheduler.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/display/ProgramDisplay.h"
#include "print/PrivateCupsd.h"

namespace daduz::testing {
namespace {

class PrintersDisplayTest : public ProgramDisplayTest {};

TEST_F(PrintersDisplayTest, TheMenuOpensThePrintersWindowWithTheSchedulersQueues) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    test::PrivateCupsd cupsd;
    const std::string ppd = std::string(DADUZ_TEST_DATA) + "/print/ppd/";
    cupsd.AddQueue("Label", cupsd.CaptureUri(), ppd + "tspl.ppd", {"-D", "Склад\u202Eэтикетки"});
    cupsd.AddQueue("Office", cupsd.CaptureUri(), ppd + "office.ppd");
    ASSERT_TRUE(SessionBus());

    Process program(Program(), {}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    // The home window stands over the editor at start: closed first, so the editor's menu
    // bar takes the keyboard.
    ASSERT_TRUE(CloseByKey(program, "^Начало работы$", "alt+F4")) << program.Err();
    ASSERT_TRUE(Gone(program, "^Начало работы$")) << program.Err();
    const auto main = WindowOf(program, "^Daduz Dorvane$");
    ASSERT_TRUE(main) << program.Err();
    // Alt into the menu bar at "Файл", Down opens it at its first enabled item; the way on to
    // "Принтеры" is read from the open menu itself, since other items come and go with the
    // label.
    const auto printers = OpenByMenu(program, "Down", "^Принтеры$", "Принтеры");
    ASSERT_TRUE(printers) << program.Err();
    const auto geometry = Tool({"xdotool", "getwindowgeometry", *printers});
    ASSERT_TRUE(geometry);
    EXPECT_NE(geometry->find("920x640"), std::string::npos) << *geometry;

    // The list shows the scheduler's queues; the right-to-left override of a description is
    // shown as a replacement character, never applied.
    std::string texts;
    for (int i = 0; i < 100; ++i) {
        texts = ScreenTexts(program);
        if (texts.find("Office") != std::string::npos && texts.find("Склад") != std::string::npos)
            break;
        std::this_thread::sleep_for(200ms);
    }
    Tool({"import", "-window", *printers, Output("printers.png")});
    EXPECT_NE(texts.find("Office"), std::string::npos) << texts;
    EXPECT_NE(texts.find("Склад\uFFFDэтикетки"), std::string::npos) << texts;
    EXPECT_EQ(texts.find("\u202E"), std::string::npos);

    // The command again brings the open window forward instead of opening a second one.
    ASSERT_TRUE(OpenByMenu(program, "Down", "^Принтеры$", "Принтеры"));
    std::this_thread::sleep_for(1s);
    const auto all = Tool({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                           std::to_string(program.Pid()), "--name", "^Принтеры$"});
    ASSERT_TRUE(all);
    EXPECT_EQ(std::count(all->begin(), all->end(), '\n'), 1) << *all;

    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

}  // namespace
}  // namespace daduz::testing
