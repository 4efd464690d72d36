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

#include "app/display/ProgramDisplay.h"
#include "app/shell/ShellTestSupport.h"
#include "core/base/Errors.h"
#include "core/culture/R.h"
#include "ui/model/appearance/DesignTokens.h"
#include "ui/model/appearance/UiDefaults.h"
#include "ui/model/windows/UiContext.h"

namespace daduz::testing {
namespace {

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

        // The home window closes as any window does; closing the main window leaves the
        // program in the background, from where it ends normally.
        EXPECT_TRUE(CloseByKey(program, "^Начало работы$", "alt+F4")) << program.Err();
        const std::optional<int> code = CloseMainAndEnd(program);
        if (!code)
            ::kill(program.Pid(), SIGKILL);
        EXPECT_EQ(code, 0) << program.Err();
    }
}

TEST_F(ProgramDisplayTest, ASecondCopySaysTheProgramIsOpenAndEscapeEndsIt) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus()) << "the private session bus did not start";
    Process first(Program(), {}, Output("first"));
    ASSERT_TRUE(first.WaitFor("ready\n", 60s)) << first.Err();
    Process second(Program(), {}, Output("second"));
    const auto window = WindowOf(second, "^Daduz Dorvane$");
    ASSERT_TRUE(window) << second.Err();
    Tool({"import", "-window", *window, Output("already-running.png")});
    const std::string texts = ScreenTexts(second);
    EXPECT_NE(texts.find("label | Daduz Dorvane уже открыта |"), std::string::npos) << texts;
    EXPECT_NE(texts.find("label | Продолжите работу в открытом окне программы. |"),
              std::string::npos)
        << texts;
    EXPECT_EQ(texts.find("Код ошибки"), std::string::npos) << texts;
    const auto geometry = Tool({"xdotool", "getwindowgeometry", *window});
    ASSERT_TRUE(geometry);
    EXPECT_NE(geometry->find("480x"), std::string::npos) << *geometry;
    EXPECT_EQ(EndWithKey(second, "^Daduz Dorvane$", "Escape"), 0) << second.Err();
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
    ASSERT_TRUE(SessionBus()) << "the private session bus did not start";
    Process program(Program(), {}, Output("program"));
    const auto window = WindowOf(program, "^Daduz Dorvane — ошибка запуска$");
    ASSERT_TRUE(window) << program.Err();
    Tool({"import", "-window", *window, Output("startup-error.png")});
    // The code box, read from the program's accessibility tree.
    const std::string texts = ScreenTexts(program);
    EXPECT_NE(texts.find("label | Не удалось открыть данные программы |"), std::string::npos)
        << texts;
    EXPECT_NE(texts.find("text |  | Код ошибки: SYMLINK_REFUSED\n"), std::string::npos) << texts;
    // The start error log holds the code.
    EXPECT_NE(program.Err().find("SYMLINK_REFUSED"), std::string::npos) << program.Err();
    EXPECT_TRUE(EndWithKey(program, "^Daduz Dorvane — ошибка запуска$", "alt+F4").has_value())
        << program.Err();
}

TEST_F(ProgramDisplayTest, ALabelTheRunningCopyCannotReadShowsOneFailureDialogOverIt) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus()) << "the private session bus did not start";
    Process first(Program(), {}, Output("first"));
    ASSERT_TRUE(first.WaitFor("ready\n", 60s)) << first.Err();
    const auto main = WindowOf(first, "^Daduz Dorvane$");
    ASSERT_TRUE(main);
    // The home window first: a label that came before it would leave it unshown.
    const auto home = WindowOf(first, "^Начало работы$");
    ASSERT_TRUE(home) << first.Err();
    const std::string label = temp_ + "/x.qx";
    std::ofstream(label) << "not a label";
    Process second(Program(), {label}, Output("second"));
    // The second copy hands the file over and says that the program is open.
    const auto told = WindowOf(second, "^Daduz Dorvane$");
    ASSERT_TRUE(told) << second.Err();
    // The running copy's windows: its main window, its home window and one dialog owned by
    // the topmost of them. Found before the second copy is closed: a key meant for that copy
    // must not reach the dialog as it comes to the front.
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
    EXPECT_EQ(EndWithKey(second, "^Daduz Dorvane$", "Escape"), 0) << second.Err();
    const auto owner = Tool({"xprop", "-id", *dialog, "WM_TRANSIENT_FOR"});
    ASSERT_TRUE(owner);
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", std::stoul(home ? *home : *main));
    EXPECT_NE(owner->find(hex), std::string::npos) << *owner << " " << hex;
    Tool({"import", "-window", *dialog, Output("failure.png")});
    // Its text names the file and gives the user text of a damaged label, read from the
    // running copy's tree.
    const JsonFormatError damaged("unexpected character", 0);
    const std::string texts = ScreenTexts(first);
    EXPECT_NE(texts.find("label | Не удалось открыть «x.qx»: " + R::Error(&damaged) + " |"),
              std::string::npos)
        << texts;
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
    EXPECT_EQ(EndWithKey(second, "^Daduz Dorvane не отвечает$", "Escape"), 0) << second.Err();
}

TEST_F(ProgramDisplayTest, WithADarkDesktopTheWindowsAreDark) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus("dark")) << "the private session bus or its portal did not start";
    // The main window follows the desktop while the settings ask for the system's theme.
    const std::string profile =
        std::string(std::getenv("XDG_DATA_HOME")) + "/Daduz Dorvane/runtime/profile";
    fs::create_directories(profile);
    std::ofstream(profile + "/settings.json")
        << R"({"version": 1, "qualityDPI": 203, "outputWarnings": true, "rulers": true,)"
        << R"( "grid": false, "smart": true, "sharedSheets": true, "captions": false,)"
        << R"( "units": "mm", "theme": "System", "language": "system"})";
    Process first(Program(), {}, Output("first"));
    ASSERT_TRUE(first.WaitFor("ready\n", 60s)) << first.Err();
    const auto main = WindowOf(first, "^Daduz Dorvane$");
    ASSERT_TRUE(main) << first.Err();
    const auto info = Tool({"xwininfo", "-id", *main});
    const auto area = info ? ClientArea(*info) : std::nullopt;
    ASSERT_TRUE(area);
    const std::string dark = Backing("editor.root", "Главный редактор", "chrome", "Dark");
    ASSERT_NE(dark, Backing("editor.root", "Главный редактор", "chrome", "Light"));
    EXPECT_EQ(PixelOf(*main, area->Width - 20, area->Height - 60, dark), dark);

    // The start-up windows ask the same portal: a second copy's window is dark too.
    Process second(Program(), {}, Output("second"));
    const auto told = WindowOf(second, "^Daduz Dorvane$");
    ASSERT_TRUE(told) << second.Err();
    const std::string panel(DesignTokens::Hex("Panel", "Dark"));
    const std::string expected = Srgb(std::stoi(panel.substr(1, 2), nullptr, 16),
                                      std::stoi(panel.substr(3, 2), nullptr, 16),
                                      std::stoi(panel.substr(5, 2), nullptr, 16));
    EXPECT_EQ(PixelOf(*told, 4, 4, expected), expected);
    Tool({"import", "-window", *told, Output("already-running-dark.png")});
    EXPECT_EQ(EndWithKey(second, "^Daduz Dorvane$", "Escape"), 0) << second.Err();
    EXPECT_TRUE(CloseByKey(first, "^Начало работы$", "alt+F4")) << first.Err();
    EXPECT_EQ(CloseMainAndEnd(first), 0) << first.Err();
}

// A copy of the program folder made of hard links in `copy`, so that a file replaced
// in the copy leaves the build's own as it is.
void CopyProgram(const fs::path& copy, const std::function<std::string(const char*)>& output) {
    const fs::path build(DADUZ_BUILD_DIR);
    fs::create_directories(copy);
    std::vector<std::string> args{"-al", (build / "Resources").string(), (build / "DaduzDorvane").string()};
    for (const auto& entry : fs::directory_iterator(build))
        if (entry.path().filename().string().find(".so") != std::string::npos)
            args.push_back(entry.path().string());
    args.push_back(copy.string());
    Process cp("/bin/cp", args, output("cp"));
    if (cp.Wait(60s) != 0) {
        // A user who does not own the build may not link its files (protected hard links):
        // a plain copy then.
        fs::remove_all(copy);
        fs::create_directories(copy);
        args[0] = "-a";
        Process plain("/bin/cp", args, output("cp-plain"));
        ASSERT_EQ(plain.Wait(60s), 0) << plain.Err();
    }
}

TEST_F(ProgramDisplayTest, ADamagedInterfaceIconInACopiedProgramFolderShowsTheStartUpErrorWindow) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    const fs::path build(DADUZ_BUILD_DIR);
    const fs::path copy = temp_ + "/program";
    CopyProgram(copy, [this](const char* name) { return Output(name); });
    const fs::path icon = copy / "Resources/InterfaceIcons/dark/previous.svg";
    ASSERT_TRUE(fs::exists(icon));
    fs::remove(icon);
    std::ofstream(icon) << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" "
                           "viewBox=\"0 0 24 24\"><line x1=\"0\" y1=\"0\" x2=\"24\" y2=\"24\" "
                           "stroke=\"currentColor\"/></svg>\n";
    std::ifstream original(build / "Resources/InterfaceIcons/dark/previous.svg");
    const std::string kept((std::istreambuf_iterator<char>(original)), std::istreambuf_iterator<char>());
    EXPECT_EQ(kept.find("<line"), std::string::npos) << "the build's icon was written through the link";

    Process program((copy / "DaduzDorvane").string(), {}, Output("program"));
    const auto window = WindowOf(program, "^Daduz Dorvane — ошибка запуска$");
    ASSERT_TRUE(window) << program.Err();
    Tool({"import", "-window", *window, Output("icon-damaged.png")});
    EXPECT_NE(program.Err().find("INTERFACE_ICON_DAMAGED"), std::string::npos) << program.Err();
    EXPECT_NE(program.Err().find("previous.svg"), std::string::npos) << program.Err();
    EXPECT_TRUE(EndWithKey(program, "^Daduz Dorvane — ошибка запуска$", "alt+F4").has_value())
        << program.Err();
}

TEST_F(ProgramDisplayTest, ADamagedTemplateCatalogueShowsTheStartUpErrorWindowNamingIt) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus()) << "the private session bus did not start";
    const fs::path copy = temp_ + "/program";
    CopyProgram(copy, [this](const char* name) { return Output(name); });
    const fs::path catalogue = copy / "Resources/Complete template catalogue.json";
    ASSERT_TRUE(fs::exists(catalogue));
    fs::remove(catalogue);
    std::ofstream(catalogue) << "[]\n";
    Process program((copy / "DaduzDorvane").string(), {}, Output("program"));
    const auto window = WindowOf(program, "^Daduz Dorvane — ошибка запуска$");
    ASSERT_TRUE(window) << program.Err();
    Tool({"import", "-window", *window, Output("template-catalogue-damaged.png")});
    const std::string texts = ScreenTexts(program);
    EXPECT_NE(texts.find("label | Повреждён ресурс шаблонов |"), std::string::npos) << texts;
    EXPECT_NE(texts.find("Complete template catalogue.json: нет шаблона «generic-210x148.5». "
                         "Установите программу заново и запустите её снова."),
              std::string::npos)
        << texts;
    EXPECT_NE(texts.find("text |  | Код ошибки: TEMPLATE_RESOURCE_DAMAGED\n"), std::string::npos)
        << texts;
    EXPECT_TRUE(EndWithKey(program, "^Daduz Dorvane — ошибка запуска$", "alt+F4").has_value())
        << program.Err();
}

// The command line a process was started with, its arguments apart.
std::vector<std::string> CommandLine(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> args;
    for (std::string arg; std::getline(in, arg, '\0');)
        args.push_back(arg);
    return args;
}

TEST_F(ProgramDisplayTest, EndingAHungCopyStartsTheProgramAgainWithTheSameArguments) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    Process first(Program(), {}, Output("first"));
    ASSERT_TRUE(first.WaitFor("ready\n", 60s)) << first.Err();
    ASSERT_EQ(::kill(first.Pid(), SIGSTOP), 0);
    // An argument the program passes over, to see it handed on to the new start.
    Process second(Program(), {"--ui-test-argument"}, Output("second"));
    const auto window = WindowOf(second, "^Daduz Dorvane не отвечает$");
    ASSERT_TRUE(window) << second.Err();
    const auto geometry = Tool({"xdotool", "getwindowgeometry", "--shell", *window});
    ASSERT_TRUE(geometry);
    std::smatch height;
    ASSERT_TRUE(std::regex_search(*geometry, height, std::regex("HEIGHT=([0-9]+)"))) << *geometry;
    // "Завершить программу" is the first button of the row: the first pixel of the footer's
    // middle line that is not the window's panel.
    const int row = std::stoi(height[1]) - 28;
    const std::string shot = Output("hung-copy-end.png");
    ASSERT_TRUE(Tool({"import", "-window", *window, shot}));
    const auto line = Tool({"/usr/bin/convert", shot, "-crop", "480x1+0+" + std::to_string(row),
                            "+repage", "txt:-"});
    ASSERT_TRUE(line);
    std::istringstream pixels(*line);
    std::string panel;
    int left = -1;
    for (std::string text; std::getline(pixels, text) && left < 0;) {
        std::smatch m;
        if (!std::regex_search(text, m, std::regex("^([0-9]+),0: .*(#[0-9A-F]{6})")))
            continue;
        if (panel.empty())
            panel = m[2];
        else if (m[2] != panel)
            left = std::stoi(m[1]);
    }
    ASSERT_GT(left, 0) << *line;
    ASSERT_TRUE(Tool({"xdotool", "mousemove", "--window", *window, std::to_string(left + 12),
                      std::to_string(row), "click", "1"}));
    // The hung copy is ended, this copy closes its dialog, and the program starts again.
    EXPECT_EQ(first.Wait(30s), 128 + SIGKILL) << first.Err();
    EXPECT_EQ(second.Wait(30s), 0) << second.Err();
    std::optional<pid_t> again;
    for (int i = 0; i < 300 && !again; ++i) {
        const auto found = Tool({"xdotool", "search", "--onlyvisible", "--name", "^Daduz Dorvane$"});
        std::istringstream ids(found.value_or(""));
        for (std::string id; std::getline(ids, id) && !again;) {
            const auto pid = Tool({"xdotool", "getwindowpid", id});
            if (pid && std::stoi(*pid) != first.Pid() && std::stoi(*pid) != second.Pid())
                again = std::stoi(*pid);
        }
        if (!again)
            std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(again) << second.Err();
    const std::vector<std::string> args = CommandLine(*again);
    ASSERT_EQ(args.size(), 2u);
    EXPECT_EQ(fs::canonical(args[0]), fs::canonical(Program()));
    EXPECT_EQ(args[1], "--ui-test-argument");
    ::kill(*again, SIGTERM);
    for (int i = 0; i < 300 && fs::exists("/proc/" + std::to_string(*again)); ++i)
        std::this_thread::sleep_for(100ms);
}

}  // namespace
}  // namespace daduz::testing
