// The editor's arrangement and the settings window of the real program: the side panels as
// the window narrows, the left drawer, a dragged resize handle kept across starts, a
// settings choice written at once, and the rulers redrawn in the chosen unit.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/display/ProgramDisplay.h"
#include "core/document/Program.h"

namespace daduz::testing {
namespace {

class SettingsDisplayTest : public ProgramDisplayTest {
  protected:
    std::string Profile() const { return root_ + "/runtime/profile"; }

    // The main window once the home window is closed.
    std::optional<std::string> IntoEditor(Process& program) {
        if (!program.WaitFor("ready\n", 60s) || !CloseByKey(program, "^Начало работы$", "alt+F4"))
            return std::nullopt;
        for (int i = 0; i < 40; ++i) {
            const auto main = WindowOf(program, "^Daduz Dorvane$");
            if (main && Tool({"xdotool", "getwindowgeometry", *main}))
                return main;
            std::this_thread::sleep_for(100ms);
        }
        return std::nullopt;
    }
    bool Xdo(const std::vector<std::string>& args) {
        std::vector<std::string> all{"xdotool"};
        all.insert(all.end(), args.begin(), args.end());
        return Tool(all).has_value();
    }
    // Resizes the window and waits until the window manager gave it that size.
    bool Resize(const std::string& window, int width, int height) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            Xdo({"windowsize", window, std::to_string(width), std::to_string(height)});
            const auto geometry = Tool({"xdotool", "getwindowgeometry", window});
            if (geometry && geometry->find(std::to_string(width) + "x" + std::to_string(height)) !=
                                std::string::npos)
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    std::string Pixel(const std::string& window, int x, int y) {
        const std::string shot = Output("pixel.png");
        if (!Tool({"import", "-window", window, shot}))
            return "";
        const auto pixel = Tool({"/usr/bin/convert", shot, "-format",
                                 "%[pixel:p{" + std::to_string(x) + "," + std::to_string(y) + "}]",
                                 "info:"});
        return pixel ? Trim(*pixel) : "";
    }
    // Polls until the pixel is (or, with `equal` false, is not) `colour`; true when it came.
    bool AwaitPixel(const std::string& window, int x, int y, const std::string& colour,
                    bool equal = true) {
        for (int i = 0; i < 150; ++i) {
            seen_ = Pixel(window, x, y);
            if (!seen_.empty() && (seen_ == colour) == equal)
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    // The colour a window shows at a point once three readings in a row agree: right after a
    // resize the window may still be painted at its old size.
    std::string SteadyPixel(const std::string& window, int x, int y) {
        std::string last;
        int same = 0;
        Until([&] {
            const std::string now = Pixel(window, x, y);
            same = !now.empty() && now == last ? same + 1 : 0;
            last = now;
            return same >= 2;
        });
        return same >= 2 ? last : "";
    }
    // Compares with a reference point read afresh each time: right after a resize or a
    // start the reference itself may not be painted yet.
    bool AwaitLike(const std::string& window, int x, int y, int refX, int refY,
                   bool equal = true) {
        for (int i = 0; i < 150; ++i) {
            const std::string seen = Pixel(window, x, y);
            const std::string reference = Pixel(window, refX, refY);
            if (!seen.empty() && !reference.empty() && (seen == reference) == equal)
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    std::optional<Box> Where(const Process& program, const std::string& role,
                             const std::string& name) {
        return WhereOf(program, role, name);
    }
    bool ClickOn(const Process& program, const std::string& name,
                 const std::string& role = "push button") {
        const auto box = Where(program, role, name);
        return box && Xdo({"mousemove", std::to_string(box->X + box->Width / 2),
                           std::to_string(box->Y + box->Height / 2), "click", "1"});
    }
    // A member of a JSON file as jq prints it, once it reads `expected` (10 s at most).
    std::string AwaitJson(const std::string& file, const std::string& query,
                          const std::string& expected) {
        std::string seen;
        for (int i = 0; i < 100 && seen != expected; ++i) {
            seen = Trim(Tool({"jq", "-c", query, file}).value_or(""));
            if (seen != expected)
                std::this_thread::sleep_for(100ms);
        }
        return seen;
    }
    // Waits (10 s at most) until the window is no longer on the screen.
    bool AwaitUnmapped(const std::string& window) {
        for (int i = 0; i < 100; ++i) {
            const auto info = Tool({"xwininfo", "-id", window});
            if (!info || info->find("IsViewable") == std::string::npos)
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    // A hash of the pixels of a part of the window ("" when no picture came).
    std::string Region(const std::string& window, int x, int y, int width, int height) {
        const std::string shot = Output("region.png");
        if (!Tool({"import", "-window", window, shot}))
            return "";
        const auto hash = Tool({"/usr/bin/convert", shot, "-crop",
                                std::to_string(width) + "x" + std::to_string(height) + "+" +
                                    std::to_string(x) + "+" + std::to_string(y),
                                "+repage", "-format", "%#", "info:"});
        return hash ? Trim(*hash) : "";
    }
    // The region once two pictures in a row agree.
    std::string SteadyRegion(const std::string& window, int x, int y, int width, int height) {
        std::string last;
        for (int i = 0; i < 100; ++i) {
            const std::string now = Region(window, x, y, width, height);
            if (!now.empty() && now == last)
                return now;
            last = now;
            std::this_thread::sleep_for(200ms);
        }
        return "";
    }
    // Drags the pointer with the button held, in the window's own coordinates.
    bool Drag(const std::string& window, int fromX, int toX, int y) {
        return Xdo({"mousemove", "--window", window, std::to_string(fromX), std::to_string(y)}) &&
               Xdo({"mousedown", "1"}) &&
               Xdo({"mousemove", "--window", window, std::to_string((fromX + toX) / 2),
                    std::to_string(y)}) &&
               Xdo({"mousemove", "--window", window, std::to_string(toX), std::to_string(y)}) &&
               Xdo({"mouseup", "1"});
    }
    // The units row's button (named after its value) opens its menu; the keys go into the
    // menu once it shows, and the third choice is taken. While the row still reads
    // millimetres (a click or the keys lost on a loaded server), it is opened again.
    void ChooseInches(Process& program) {
        const std::string settings = Profile() + "/settings.json";
        const auto units = [&] { return Trim(Tool({"jq", "-c", ".units", settings}).value_or("")); };
        for (int i = 0; i < 4 && units() != "\"in\""; ++i) {
            if (!ClickOn(program, "Миллиметры (мм)"))
                break;
            if (!Until([&] { return PopupShows(program); }, 10s))
                continue;
            ASSERT_TRUE(Xdo({"key", "--delay", "150", "Down", "Down", "Down", "Return"}));
            if (AwaitJson(settings, ".units", "\"in\"") != "\"in\"" && PopupShows(program))
                Xdo({"key", "Escape"});
        }
    }
    std::string seen_;  // the last pixel AwaitPixel read
};

TEST_F(SettingsDisplayTest, ThePanelsDockBecomeADrawerAndHideAsTheWindowNarrows) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ThemeSettings("Light");
    ASSERT_TRUE(SessionBus());
    Process program(Program(), {}, Output("program"));
    const auto main = IntoEditor(program);
    ASSERT_TRUE(main) << program.Err();

    ASSERT_TRUE(Resize(*main, 1280, 800));
    // The canvas backing in the middle; both panels' backing differs from it.
    const int low = 800 - 80;
    const std::string canvas = SteadyPixel(*main, 640, low);
    ASSERT_FALSE(canvas.empty());
    EXPECT_TRUE(AwaitPixel(*main, 100, low, canvas, false)) << "left panel docked; seen " << seen_ << ", canvas " << canvas;
    EXPECT_TRUE(AwaitPixel(*main, 1180, low, canvas, false)) << "right panel docked; seen " << seen_;
    Tool({"import", "-window", *main, Output("wide.png")});

    // 900 wide: one panel may dock, the right one.
    ASSERT_TRUE(Resize(*main, 900, 700));
    EXPECT_TRUE(AwaitPixel(*main, 100, 700 - 80, canvas)) << "the left panel is gone; seen " << seen_;
    EXPECT_TRUE(AwaitPixel(*main, 800, 700 - 80, canvas, false)) << "the right panel stays; seen " << seen_;
    Tool({"import", "-window", *main, Output("900.png")});

    // 700 × 600: none docks.
    ASSERT_TRUE(Resize(*main, 700, 600));
    EXPECT_TRUE(AwaitPixel(*main, 600, 600 - 80, canvas)) << "the right panel is gone; seen " << seen_;
    EXPECT_TRUE(AwaitPixel(*main, 100, 600 - 80, canvas)) << "seen " << seen_;
    Tool({"import", "-window", *main, Output("700.png")});

    // The left toggle (in "Ещё" on a narrow toolbar) opens the left panel as a 320-wide drawer.
    if (!Where(program, "push button", "Показать / скрыть Слои")) {
        ASSERT_TRUE(ClickOn(program, "Ещё")) << program.Err();
    }
    ASSERT_TRUE(ClickOn(program, "Показать / скрыть Слои")) << program.Err();
    EXPECT_TRUE(AwaitPixel(*main, 100, 600 - 80, canvas, false)) << "the drawer covers the canvas; seen " << seen_;
    EXPECT_TRUE(AwaitPixel(*main, 330, 600 - 80, canvas)) << "and is 320 wide; seen " << seen_;
    const auto back = Where(program, "push button", "Вернуться к холсту");
    ASSERT_TRUE(back);
    EXPECT_LT(back->Width, 330);
    Tool({"import", "-window", *main, Output("drawer.png")});
    ASSERT_TRUE(PressOn(program, "^Daduz Dorvane$", "Escape"));
    EXPECT_TRUE(AwaitPixel(*main, 100, 600 - 80, canvas)) << "Escape closes the drawer; seen " << seen_;
}

TEST_F(SettingsDisplayTest, AHandleDragIsKeptAcrossStartsAndAChoiceIsSavedAtOnce) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ThemeSettings("Light");
    ASSERT_TRUE(SessionBus());
    const std::string layout = Profile() + "/editor-layout.json";
    std::string written;
    {
        Process program(Program(), {}, Output("program"));
        const auto main = IntoEditor(program);
        ASSERT_TRUE(main) << program.Err();
        ASSERT_TRUE(Resize(*main, 1280, 800));
        ASSERT_TRUE(AwaitLike(*main, 1180, 720, 640, 720, false));
        // The right handle sits on the divider left of the 370-wide panel.
        ASSERT_TRUE(Drag(*main, 1280 - 371, 1280 - 251, 400));
        EXPECT_EQ(AwaitJson(layout, ".right", "250"), "250");
        ASSERT_TRUE(Drag(*main, 1280 - 251, 1280 - 501, 400));
        EXPECT_EQ(AwaitJson(layout, ".right", "370"), "370") << "500 is stored as 370";
        written = Trim(Tool({"jq", "-S", "-c", ".", layout}).value_or(""));

        // The settings button opens "Настройки"; "Дюймы" is written at once.
        ASSERT_TRUE(ClickOn(program, "Настройки"));
        const auto settings = WindowOf(program, "^Настройки$");
        ASSERT_TRUE(settings) << program.Err();
        // The units row shows its value on its button; its menu under it, its third choice
        // from the keyboard.
        ChooseInches(program);
        EXPECT_EQ(AwaitJson(Profile() + "/settings.json", ".units", "\"in\""), "\"in\"");
        Tool({"import", "-window", "root", Output("settings.png")});
        // Ended with the settings window still open, as a shutdown ends it.
        program.Signal(SIGTERM);
        EXPECT_EQ(program.Wait(30s), 0) << program.Err();
    }
    Process again(Program(), {}, Output("again"));
    const auto main = IntoEditor(again);
    ASSERT_TRUE(main) << again.Err();
    ASSERT_TRUE(Resize(*main, 1280, 800));
    EXPECT_TRUE(AwaitLike(*main, 1280 - 365, 720, 640, 720, false)) << "the panel is 370 wide";
    // Left of the tool column beside it: the canvas.
    EXPECT_TRUE(AwaitLike(*main, 1280 - 371 - 48 - 10, 720, 640, 720));
    EXPECT_EQ(Trim(Tool({"jq", "-S", "-c", ".", layout}).value_or("")), written);
    EXPECT_EQ(Trim(Tool({"jq", "-c", ".units", Profile() + "/settings.json"}).value_or("")),
              "\"in\"");
}

TEST_F(SettingsDisplayTest, InchesChosenInTheSettingsRedrawTheRulersAtOnce) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ThemeSettings("Light");
    ASSERT_TRUE(SessionBus());
    const std::string label = temp_ + "/shapes.qx";
    std::filesystem::copy_file(DADUZ_TEST_DATA "/labels/shapes.qx", label);
    Process program(Program(), {label}, Output("program"));
    const auto main = WindowOf(program, "^Daduz Dorvane$");
    ASSERT_TRUE(main) << program.Err();
    ASSERT_TRUE(Resize(*main, 1280, 800));
    // The pointer rests on the left panel, away from the canvas and the toolbar.
    Xdo({"mousemove", "--window", *main, "100", "700"});
    // The top of the canvas between the docked panels: the ruler band and the paper.
    const int x = 300, y = 60, width = 520, height = 220;
    const std::string before = SteadyRegion(*main, x, y, width, height);
    ASSERT_FALSE(before.empty());
    Tool({"import", "-window", *main, Output("millimetres.png")});

    ASSERT_TRUE(ClickOn(program, "Настройки"));
    const auto settings = WindowOf(program, "^Настройки$");
    ASSERT_TRUE(settings) << program.Err();
    // The version a user quotes, as the about window and the support report give it.
    EXPECT_TRUE(WhereOf(program, "any", "Daduz Dorvane " + Program::DisplayVersion())) << "no display version";
    ChooseInches(program);
    EXPECT_EQ(AwaitJson(Profile() + "/settings.json", ".units", "\"in\""), "\"in\"");
    // The settings window goes, so that nothing of it lies over the canvas.
    ASSERT_TRUE(ClickOn(program, "Готово"));
    EXPECT_TRUE(AwaitUnmapped(*settings));
    Xdo({"mousemove", "--window", *main, "100", "700"});
    const std::string after = SteadyRegion(*main, x, y, width, height);
    Tool({"import", "-window", *main, Output("inches.png")});
    EXPECT_FALSE(after.empty());
    EXPECT_NE(after, before) << "the rulers kept their millimetres";
    program.Signal(SIGTERM);
    program.Wait(30s);
}

}  // namespace
}  // namespace daduz::testing
