// Print mode of the real program: Control+Shift+P over two open labels maps the print screen
// "Печать" sized after the main window, its queue lists both labels with their count and
// the start caption, a label switched off leaves the count, Escape leaves print mode; and
// the menu's quit while the print screen is open closes it first.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

#include "app/display/ProgramDisplay.h"
#include "print/PrivateCupsd.h"

namespace daduz::testing {
namespace {

constexpr const char* kMain = "^Daduz Dorvane$";
constexpr const char* kScreen = "^Печать$";

class PrintModeDisplayTest : public ProgramDisplayTest {
  protected:
    // Copies of two labels of the test's own.
    std::vector<std::string> TwoLabels() {
        const std::string one = temp_ + "/sample-label.qx";
        const std::string two = temp_ + "/text.qx";
        fs::copy_file(std::string(DADUZ_TEST_DATA) + "/sample-label.qx", one);
        fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/text.qx", two);
        return {one, two};
    }
    struct Size {
        int Width = 0;
        int Height = 0;
    };
    // The size of the process's window with this title; a window mapped again as it takes
    // the focus back is found again until its geometry can be read.
    std::optional<Size> SizeOf(const Process& program, const std::string& title) {
        for (int i = 0; i < 40; ++i) {
            const std::optional<std::string> window = WindowOf(program, title);
            const auto shown = window ? Tool({"xdotool", "getwindowgeometry", *window}) : std::nullopt;
            const auto at = shown ? shown->find("Geometry: ") : std::string::npos;
            if (at != std::string::npos) {
                Size size;
                size.Width = std::stoi(shown->substr(at + 10));
                size.Height = std::stoi(shown->substr(shown->find('x', at) + 1));
                return size;
            }
            std::this_thread::sleep_for(100ms);
        }
        return std::nullopt;
    }
    bool Enter(Process& program) {
        return PressUntil(program, kMain, "ctrl+shift+p", [&] { return !Named(program, kScreen).empty(); }, 20s);
    }
};

TEST_F(PrintModeDisplayTest, TwoLabelsAreQueuedOneIsSwitchedOffEscapeLeavesAndAQuitLeavesFirst) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    // A TSPL label printer of a private scheduler, disabled later.
    test::PrivateCupsd cupsd;
    cupsd.AddQueue("Label", cupsd.CaptureUri(), std::string(DADUZ_TEST_DATA) + "/print/ppd/tspl.ppd");
    ASSERT_TRUE(SessionBus());
    Process program(Program(), TwoLabels(), Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    ASSERT_TRUE(WindowOf(program, kMain)) << program.Err();
    ASSERT_TRUE(Enter(program)) << program.Err();

    // The size rule against the main window: W − 80 within 900–1400, H − 80 within 600–900.
    const std::optional<Size> outer = SizeOf(program, kMain);
    const std::optional<Size> inner = SizeOf(program, kScreen);
    ASSERT_TRUE(outer && inner) << Windows();
    EXPECT_EQ(inner->Width, std::clamp(outer->Width - 80, 900, 1400)) << outer->Width;
    EXPECT_EQ(inner->Height, std::clamp(outer->Height - 80, 600, 900)) << outer->Height;

    ASSERT_TRUE(Shows(program, "Отмечено: 2 из 2 · всего 2 шт.")) << last_;
    EXPECT_NE(last_.find("Печатать 2 этикетки"), std::string::npos) << last_;

    // One label switched off by its switch.
    ASSERT_TRUE(ClickOn(program, "check box", "Печатать")) << ScreenTexts(program);
    ASSERT_TRUE(Shows(program, "Отмечено: 1 из 2 · всего 1 шт.")) << last_;
    EXPECT_NE(last_.find("Печатать 1 этикетку"), std::string::npos) << last_;

    // No printer yet: it is chosen from the scheduler's queues, and its link answers.
    EXPECT_NE(last_.find("Выберите принтер"), std::string::npos) << last_;
    // The list opens with nothing highlighted: "Выберите принтер", then "Label".
    ASSERT_TRUE(ClickOn(program, "push button", "Выберите принтер")) << ScreenTexts(program);
    ASSERT_TRUE(Until([&] { return PopupShows(program); }, 20s));
    Tool({"xdotool", "key", "--delay", "150", "Down", "Down", "Return"});
    ASSERT_TRUE(Shows(program, ", готов")) << last_;

    // Escape leaves print mode: the screen goes, the program stays.
    ASSERT_TRUE(CloseByKey(program, kScreen, "Escape")) << program.Err();
    EXPECT_FALSE(program.Wait(0s).has_value());
    EXPECT_TRUE(WindowOf(program, kMain));

    // Entered again, the switches and the printer carry over; the disabled queue does not
    // answer. The menu's quit then closes the print screen before it ends the program.
    cupsd.Tool({"/usr/sbin/cupsdisable", "Label"});
    ASSERT_TRUE(Enter(program)) << program.Err();
    ASSERT_TRUE(Shows(program, "Отмечено: 1 из 2")) << last_;
    ASSERT_TRUE(Shows(program, ", не отвечает")) << last_;
    ASSERT_TRUE(Choose(program, "Завершить Daduz Dorvane")) << ScreenTexts(program);
    const std::optional<int> ended = program.Wait(60s);
    ASSERT_TRUE(ended) << program.Err();
    EXPECT_EQ(*ended, 0);
}

}  // namespace
}  // namespace daduz::testing
