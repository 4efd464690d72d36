// Print mode of the real program: Control+Shift+P over two open labels maps the print screen
// "Печать" sized after the main window, its queue lists both labels with their count and
// the start caption, a label switched off leaves the count, Escape leaves print mode; and
// the menu's quit while the print screen is open closes it first; a label on a table lists
// the table's rows once its data set is picked, their quantities read from its column.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "app/display/ConnectedTable.h"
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
    // The table label on a copy of the small product table with a quantity column,
    // connected as its main source in the program's own profile.
    std::string TableLabel() {
        const std::string label = temp_ + "/table.qx";
        fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/table-article.qx", label);
        const std::string csv = temp_ + "/small.csv";
        std::ofstream(csv) << "Артикул;Наименование;Цена;Кол-во\n"
                              "A-1;Чай;12,5;2\n"
                              "A-2;Кофе;300;3\n"
                              "A-3;Сахар;55,90;4\n";
        EXPECT_FALSE(ConnectMainTable(root_, label, csv, false).empty());
        return label;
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

TEST_F(PrintModeDisplayTest, ATableLabelListsItsRowsWithTheQuantitiesOfItsColumn) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    const std::string label = TableLabel();
    Process program(Program(), {label}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    ASSERT_TRUE(WindowOf(program, kMain)) << program.Err();
    ASSERT_TRUE(Enter(program)) << program.Err();
    // The open tab first: one entry, the label filled with its current row.
    ASSERT_TRUE(Shows(program, "Отмечено: 1 из 1")) << last_;

    // The picker offers the label's data set; picked, the screen lists its three rows.
    ASSERT_TRUE(ClickOn(program, "push button", "Открытых вкладок")) << ScreenTexts(program);
    ASSERT_TRUE(Until([&] { return PopupShows(program); }, 20s));
    Tool({"xdotool", "key", "--delay", "150", "Down", "Down", "Return"});
    ASSERT_TRUE(Shows(program, "· отмечено 3 из 3")) << last_;
    // The quantity column gives the numbers: 2 + 3 + 4.
    ASSERT_TRUE(Shows(program, "Отмечено: 3 из 3 · всего 9 шт.")) << last_;
    EXPECT_NE(last_.find("Из столбца таблицы"), std::string::npos) << last_;
    EXPECT_NE(last_.find("Печатать 9 этикеток"), std::string::npos) << last_;
    for (const char* article : {"A-1", "A-2", "A-3"})
        EXPECT_NE(last_.find(article), std::string::npos) << article << "\n" << last_;
    // Each row's quantity stands beside it as a number, not a field.
    for (const char* quantity : {"label | 2 |", "label | 3 |", "label | 4 |"})
        EXPECT_NE(last_.find(quantity), std::string::npos) << quantity << "\n" << last_;

    ASSERT_TRUE(CloseByKey(program, kScreen, "Escape")) << program.Err();
    EXPECT_FALSE(program.Wait(0s).has_value());
}

// Print mode asked for at once after a start with a label on the command line, before the
// label may have opened, lists that label as it opens; a label a second copy hands over
// while the screen is open joins the queue, the screen stays, and the preview shows the
// new tab, which is the current one.
TEST_F(PrintModeDisplayTest, ThePrintScreenFollowsTheTabsAsTheyOpen) {
    ASSERT_TRUE(Desktop());
    const std::vector<std::string> labels = TwoLabels();
    Process program(Program(), {labels[0]}, Output("program"));
    ASSERT_TRUE(WindowOf(program, kMain)) << program.Err();
    ASSERT_TRUE(Enter(program)) << program.Err();
    ASSERT_TRUE(Shows(program, "Отмечено: 1 из 1 · всего 1 шт.")) << last_;
    EXPECT_NE(last_.find("label | Сыр «Российский» 200 г |"), std::string::npos) << last_;
    const std::optional<std::string> screen = WindowOf(program, kScreen);
    ASSERT_TRUE(screen);

    // The second copy hands its label over, says the program is open and ends on Escape.
    Process second(Program(), {labels[1]}, Output("second"));
    ASSERT_TRUE(program.WaitFor("open " + labels[1] + "\n", 60s)) << program.Out() << program.Err();
    EXPECT_EQ(EndWithKey(second, "^Daduz Dorvane$", "Escape"), 0) << second.Err();
    ASSERT_TRUE(Shows(program, "Отмечено: 2 из 2 · всего 2 шт.")) << last_;
    EXPECT_NE(last_.find("label | Молоко 3,2 % |"), std::string::npos) << last_;
    EXPECT_NE(last_.find("label | Просмотр · Молоко 3,2 % |"), std::string::npos) << last_;
    EXPECT_EQ(Named(program, kScreen), std::vector<std::string>{*screen}) << Windows();
    ASSERT_TRUE(CloseByKey(program, kScreen, "Escape")) << program.Err();
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

// Print mode's printer is the print window's last one, also after a restart: with nothing
// remembered for the label's size, the sample label printed from the print window to the
// second of two label printers, the program quit and started again, print mode opens on it.
TEST_F(PrintModeDisplayTest, PrintModeTakesThePrintWindowsLastPrinterAfterARestart) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    test::PrivateCupsd cupsd;
    const std::string ppd = std::string(DADUZ_TEST_DATA) + "/print/ppd/tspl.ppd";
    cupsd.AddQueue("Label", cupsd.CaptureUri(), ppd);
    cupsd.AddQueue("Second", cupsd.CaptureUri(), ppd);
    ASSERT_TRUE(SessionBus());
    const std::string label = temp_ + "/sample-label.qx";
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/sample-label.qx", label);
    const std::string window = "^Печать — Сыр «Российский» 200 г$";
    {
        Process program(Program(), {label}, Output("first"));
        ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
        ASSERT_TRUE(WindowOf(program, kMain)) << program.Err();
        ASSERT_TRUE(PressUntil(program, kMain, "ctrl+p", [&] { return !Named(program, window).empty(); }, 20s));
        ASSERT_TRUE(Shows(program, "на Label")) << last_;
        // The printer list: "Label", then "Second".
        ASSERT_TRUE(ClickOn(program, "push button", "Label · этикетки")) << ScreenTexts(program);
        ASSERT_TRUE(Until([&] { return PopupShows(program); }, 20s));
        Tool({"xdotool", "key", "--delay", "150", "Down", "Down", "Return"});
        ASSERT_TRUE(Shows(program, "на Second")) << last_;
        // Return prints; the sample label's name does not fit its frame, which is asked.
        ASSERT_TRUE(PressUntil(program, window, "Return", [&] { return Named(program, window).empty(); }));
        ASSERT_TRUE(WindowOf(program, "^Подтверждение$")) << program.Err();
        ASSERT_TRUE(CloseByKey(program, "^Подтверждение$", "Return")) << program.Err();
        ASSERT_TRUE(cupsd.Captured(1, 60s)) << program.Err();
        const std::string presets = root_ + "/runtime/profile/print-presets.json";
        ASSERT_TRUE(Until([&] { return fs::exists(presets); }, 10s));
        EXPECT_EQ(Trim(Tool({"jq", "-c", ".last.printer", presets}).value_or("")), "\"Second\"");
        EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
    }
    // Nothing was remembered for 58 × 40 mm: only the print window's last job names Second.
    const std::string memory = root_ + "/runtime/profile/printer-settings.json";
    if (fs::exists(memory))
        EXPECT_EQ(FileText(memory).find("Second"), std::string::npos) << FileText(memory);

    Process program(Program(), {label}, Output("second"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    ASSERT_TRUE(WindowOf(program, kMain)) << program.Err();
    ASSERT_TRUE(Enter(program)) << program.Err();
    ASSERT_TRUE(Shows(program, "Second")) << last_;
    EXPECT_EQ(last_.find("Выберите принтер"), std::string::npos) << last_;
    ASSERT_TRUE(Shows(program, ", готов")) << last_;
    ASSERT_TRUE(CloseByKey(program, kScreen, "Escape")) << program.Err();
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

// The toolbar's print buttons open what the file menu's items of the same names open: print
// mode ("Печать по списку") and the print window ("Печать").
TEST_F(PrintModeDisplayTest, TheToolbarsPrintButtonsOpenPrintModeAndThePrintWindow) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    test::PrivateCupsd cupsd;
    cupsd.AddQueue("Label", cupsd.CaptureUri(), std::string(DADUZ_TEST_DATA) + "/print/ppd/tspl.ppd");
    ASSERT_TRUE(SessionBus());
    const std::string label = temp_ + "/sample-label.qx";
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/sample-label.qx", label);
    Process program(Program(), {label}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    ASSERT_TRUE(WindowOf(program, kMain)) << program.Err();
    const std::string window = "^Печать — Сыр «Российский» 200 г$";
    const struct {
        const char* button;
        std::string title;
    } cases[] = {{"Печать по списку", kScreen}, {"Печать", window}};
    for (const auto& c : cases) {
        bool opened = false;
        for (int i = 0; i < 3 && !opened; ++i)
            opened = ClickOn(program, "push button", c.button) &&
                     Until([&] { return !Named(program, c.title).empty(); }, 20s);
        ASSERT_TRUE(opened) << c.button << "\n" << ScreenTexts(program) << Windows();
        EXPECT_EQ(ScreenTexts(program).find("пока недоступно"), std::string::npos) << c.button;
        ASSERT_TRUE(CloseByKey(program, c.title, "Escape")) << c.button;
    }
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

}  // namespace
}  // namespace daduz::testing
