#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <string>

#include "app/display/ProgramDisplay.h"

namespace daduz::testing {
namespace {

class CommandsDisplayTest : public ProgramDisplayTest {
  protected:
    // The program's next start is in the Light theme.
    // Closes the started program's home window, so the editor has the focus; the main
    // window's id, with a point where its root backing shows (beside the inspector's foot)
    // in rootX_ and rootY_.
    std::optional<std::string> IntoEditor(Process& program) {
        if (!program.WaitFor("ready\n", 60s)) {
            ADD_FAILURE() << "not ready";
            return std::nullopt;
        }
        if (!CloseByKey(program, "^Начало работы$", "alt+F4")) {
            ADD_FAILURE() << "home not closed " << program.Wait(0s).has_value();
            return std::nullopt;
        }
        // The main window may be mapped again as it takes the focus back: found again until
        // its geometry can be read.
        std::optional<std::string> main;
        std::optional<std::string> size;
        for (int i = 0; i < 40 && !size; ++i) {
            main = WindowOf(program, "^Daduz Dorvane$");
            size = main ? Tool({"xdotool", "getwindowgeometry", *main}) : std::nullopt;
            if (!size)
                std::this_thread::sleep_for(100ms);
        }
        if (!size) {
            ADD_FAILURE() << "main window " << main.value_or("none") << " alive "
                          << !program.Wait(0s).has_value();
            return std::nullopt;
        }
        const auto at = size->find("Geometry: ");
        const int width = std::stoi(size->substr(at + 10));
        const int height = std::stoi(size->substr(size->find('x', at) + 1));
        width_ = width;
        height_ = height;
        rootX_ = width - 20;
        rootY_ = height - 60;
        return main;
    }
    int rootX_ = 0;
    int rootY_ = 0;
    int width_ = 0;
    int height_ = 0;

    // Where the root backing shows depends on what the panels hold (a taller inspector
    // covers the foot beside it): the first of a few points near the window's edges that
    // shows `expected`, polled until painted (30 s at most), kept in rootX_ and rootY_.
    bool FindRoot(const std::string& window, const std::string& expected) {
        const std::vector<std::pair<int, int>> points{
            {width_ - 20, height_ - 60}, {width_ - 20, height_ - 8}, {width_ / 2, height_ - 8},
            {8, height_ - 8}, {width_ - 8, height_ / 2}, {width_ - 20, height_ - 30}};
        for (int i = 0; i < 300; ++i) {
            const std::string shot = Output("root.png");
            if (Tool({"import", "-window", window, shot})) {
                std::string format;
                for (const auto& [x, y] : points)
                    format += "%[pixel:p{" + std::to_string(x) + "," + std::to_string(y) + "}]|";
                const auto seen = Tool({"/usr/bin/convert", shot, "-format", format, "info:"});
                std::istringstream colours(seen.value_or(""));
                std::string colour;
                for (size_t n = 0; n < points.size() && std::getline(colours, colour, '|'); ++n) {
                    if (Trim(colour) == expected) {
                        rootX_ = points[n].first;
                        rootY_ = points[n].second;
                        return true;
                    }
                }
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // The colour at (x, y) of a window, or "" when it could not be photographed.
    std::string Pixel(const std::string& window, int x, int y) {
        const std::string shot = Output("pixel.png");
        if (!Tool({"import", "-window", window, shot}))
            return "";
        const auto pixel = Tool({"/usr/bin/convert", shot, "-format",
                                 "%[pixel:p{" + std::to_string(x) + "," + std::to_string(y) + "}]",
                                 "info:"});
        return pixel ? Trim(*pixel) : "";
    }
    // Polls until the pixel shows `expected` (30 s at most); the last colour seen.
    std::string AwaitPixel(const std::string& window, int x, int y, const std::string& expected) {
        std::string seen;
        for (int i = 0; i < 300 && seen != expected; ++i) {
            seen = Pixel(window, x, y);
            if (seen != expected)
                std::this_thread::sleep_for(100ms);
        }
        return seen;
    }
    // xdotool once: keys and clicks go through XTEST to the focused window, never twice.
    bool Xdo(const std::vector<std::string>& args) {
        std::vector<std::string> all{"xdotool"};
        all.insert(all.end(), args.begin(), args.end());
        return Tool(all).has_value();
    }
    // A drop-down menu window of the process that was not there `before`, once one is mapped.
    std::optional<std::string> OpenMenu(const Process& process,
                                        const std::vector<std::string>& before) {
        for (int i = 0; i < 200; ++i) {
            for (const std::string& id : Named(process, "")) {
                if (std::find(before.begin(), before.end(), id) != before.end())
                    continue;
                const auto type = Tool({"xprop", "-id", id, "_NET_WM_WINDOW_TYPE"});
                if (type && type->find("_NET_WM_WINDOW_TYPE_DROPDOWN_MENU") != std::string::npos)
                    return id;
            }
            std::this_thread::sleep_for(50ms);
        }
        return std::nullopt;
    }
    std::string ShortcutsFile() const { return root_ + "/runtime/profile/shortcuts.json"; }
};

TEST_F(CommandsDisplayTest, AKeyRecordedInTheShortcutsWindowSwitchesTheThemeByPosition) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    ThemeSettings("Light");
    Process program(Program(), {}, Output("program"));
    const auto main = IntoEditor(program);
    ASSERT_TRUE(main) << program.Err() << program.Out();
    const std::string light = RootBacking("Light");
    const std::string dark = RootBacking("Dark");
    ASSERT_NE(light, dark);
    ASSERT_TRUE(FindRoot(*main, light)) << "no point shows the light root backing";

    // Alt into the menu bar, Left to "Справка", Down opens it at "Сочетания клавиш".
    const std::string title = "^Сочетания клавиш$";
    const auto shortcuts = OpenByMenu(program, "Left Down Return", title);
    ASSERT_TRUE(shortcuts) << program.Err();
    ASSERT_TRUE(Xdo({"windowactivate", "--sync", *shortcuts}));
    const auto geometry = Tool({"xdotool", "getwindowgeometry", *shortcuts});
    ASSERT_TRUE(geometry);
    EXPECT_NE(geometry->find("920x640"), std::string::npos) << *geometry;

    // The section "Daduz Dorvane", then the edit button of its fourth row, the next theme:
    // clicked until the row records.
    ASSERT_TRUE(Shows(program, "Изменить сочетание")) << last_;
    ASSERT_EQ(last_.find("Нажмите сочетание"), std::string::npos) << last_;
    bool recording = false;
    for (int i = 0; i < 4 && !recording; ++i) {
        ASSERT_TRUE(Xdo({"mousemove", "--sync", "--window", *shortcuts, "60", "27", "click", "1"}));
        ASSERT_TRUE(Xdo({"mousemove", "--sync", "--window", *shortcuts, "814", "214", "click", "1"}));
        recording = Until([&] {
            last_ = ScreenTexts(program);
            return last_.find("Нажмите сочетание") != std::string::npos;
        }, 10s);
    }
    ASSERT_TRUE(recording) << last_;
    ASSERT_EQ(last_.find("Заменить"), std::string::npos) << last_;
    // Ctrl+Shift+Y belongs to "Скрыть или показать": the row offers to take it over.
    ASSERT_TRUE(PressUntil(program, title, "ctrl+shift+y", [&] {
        last_ = ScreenTexts(program);
        return last_.find("Заменить") != std::string::npos;
    })) << last_;
    Tool({"import", "-window", *shortcuts, Output("conflict.png")});
    const std::string taken = "[{\"key\":\"Y\",\"modifiers\":6}]";
    const auto theme = [&] {
        const auto read = Tool({"jq", "-c", ".win.theme", ShortcutsFile()});
        return Trim(read.value_or("none"));
    };
    ASSERT_TRUE(PressUntil(program, title, "Return", [&] { return theme() == taken; }))
        << theme() << "\n" << ScreenTexts(program);
    const auto visible = Tool({"jq", "-c", ".win.visible", ShortcutsFile()});
    EXPECT_EQ(Trim(visible.value_or("")), "[]") << "the key was taken from its holder";
    // "Готово" closes the window, unless it has closed already: on a loaded machine the
    // Return can reach the window's default button after it took the key over.
    if (!Named(program, title).empty())
        ClickOn(program, "push button", "Готово");
    EXPECT_TRUE(Gone(program, title, 20s)) << Windows();
    const std::optional<int> ended = program.Wait(0s);
    ASSERT_FALSE(ended) << "the program ended with " << *ended << ":\n" << program.Err();

    // The new key works at once in the main window.
    EXPECT_TRUE(PressUntil(program, "^Daduz Dorvane$", "ctrl+shift+y",
                           [&] { return Pixel(*main, rootX_, rootY_) == dark; }))
        << Pixel(*main, rootX_, rootY_);
    // Under a Russian layout the same physical key switches it back.
    ASSERT_TRUE(Tool({"setxkbmap", "ru"}));
    EXPECT_TRUE(PressUntil(program, "^Daduz Dorvane$", "ctrl+shift+Cyrillic_en",
                           [&] { return Pixel(*main, rootX_, rootY_) == light; }))
        << Pixel(*main, rootX_, rootY_);
    Tool({"setxkbmap", "us"});
}

TEST_F(CommandsDisplayTest, MenusOpenFromTheKeyboardAndAboutOpensOnce) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    ThemeSettings("Light");
    Process program(Program(), {}, Output("program"));
    const auto main = IntoEditor(program);
    ASSERT_TRUE(main) << program.Err() << program.Out();
    // The menu bar is drawn above the body, in the theme's panel colour like the rest.
    EXPECT_TRUE(FindRoot(*main, RootBacking("Light"))) << "no point shows the root backing";
    const auto origin = Tool({"xdotool", "getwindowgeometry", *main});
    const auto fileItem = WhereOf(program, "menu item", "Файл");
    ASSERT_TRUE(origin && fileItem);
    std::smatch top;
    ASSERT_TRUE(std::regex_search(*origin, top, std::regex(R"(Position: -?\d+,(-?\d+))"))) << *origin;
    EXPECT_LE(fileItem->Y + fileItem->Height - std::stoi(top[1]), 40) << *origin;
    EXPECT_EQ(Pixel(*main, 400, 10), RootBacking("Light"));

    // Alt and Down open "Файл": a drop-down menu tall enough for its 28 rows.
    const std::vector<std::string> before = Named(program, "");
    std::optional<std::string> file;
    for (int i = 0; i < 4 && !file; ++i) {
        ASSERT_TRUE(PressOn(program, "^Daduz Dorvane$", "alt"));
        ASSERT_TRUE(Xdo({"key", "--delay", "150", "Down"}));
        file = OpenMenu(program, before);
        if (!file)
            Xdo({"key", "--delay", "150", "Escape", "Escape", "Escape"});
    }
    ASSERT_TRUE(file) << program.Err() << Windows();
    Tool({"import", "-window", "root", Output("file-menu.png")});
    const auto size = Tool({"xdotool", "getwindowgeometry", *file});
    ASSERT_TRUE(size);
    const auto at = size->find("Geometry: ");
    ASSERT_NE(at, std::string::npos);
    const int height = std::stoi(size->substr(size->find('x', at) + 1));
    EXPECT_GT(height, 400) << *size;
    ASSERT_TRUE(Xdo({"key", "--delay", "150", "Escape", "Escape"}));
    EXPECT_TRUE(Until([&] { return Named(program, "").size() <= before.size(); }, 10s))
        << Windows();

    // "Справка", Up wraps to its last row, "О Daduz Dorvane".
    const std::string title = "^О программе$";
    const auto about = OpenByMenu(program, "Left Down Up Return", title);
    ASSERT_TRUE(about) << program.Err();
    // A second choice brings the same window to the front. The window over the editor
    // holds its keys, so the choice is made as a screen reader's user makes it.
    ASSERT_TRUE(Choose(program, "О Daduz Dorvane")) << ScreenTexts(program);
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(Named(program, title), std::vector<std::string>{*about});
    // Escape closes it.
    EXPECT_TRUE(CloseByKey(program, title, "Escape"));
}

}  // namespace
}  // namespace daduz::testing
