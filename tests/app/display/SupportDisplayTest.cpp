// The support windows of the real program, opened from the Справка menu: with the
// shipped settings no server is configured, so there is no consent box to tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "app/display/ProgramDisplay.h"

namespace daduz::testing {
namespace {

class SupportDisplayTest : public ProgramDisplayTest {
  protected:
    // The menu item's own action, found by its caption in the menu bar.
    void Choose(Process& program, const std::string& item) {
        ASSERT_TRUE(Atspi({DADUZ_ATSPI_PRESS, std::to_string(program.Pid()),
                          item}))
            << item;
    }
    // How many colours a photograph of the window holds, once its text is drawn (30 s at
    // most).
    int Shades(const std::string& window, const std::string& name) {
        int shades = 0;
        for (int i = 0; i < 150 && shades <= 40; ++i) {
            if (Tool({"import", "-window", window, Output(name)})) {
                const auto counted = Tool({"/usr/bin/convert", Output(name), "-format", "%k", "info:"});
                shades = counted ? std::atoi(counted->c_str()) : 0;
            }
            if (shades <= 40)
                std::this_thread::sleep_for(200ms);
        }
        return shades;
    }
    // The command chosen again while its window is open: with another program's window
    // in front first, the command has ended once its window is in front again. False when
    // it never comes back (the command did nothing, or opened another window).
    bool BroughtForward(Process& program, const std::string& title, const std::string& item) {
        const auto window = WindowOf(program, title);
        if (!window)
            return false;
        // xmessage names no process on its window: it is found by its title.
        Process other("/usr/bin/xmessage", {"-title", "other-program", "other program"},
                      Output("other"));
        const auto found = Tool({"xdotool", "search", "--sync", "--onlyvisible", "--name",
                                 "^other-program$"});
        if (!found)
            return false;
        const std::string first = found->substr(0, found->find('\n'));
        const std::optional<std::string> shown = first;
        for (int i = 0; i < 4; ++i) {
            Tool({"xdotool", "windowactivate", "--sync", *shown});
            if (!Until([&] { return Focused(*shown) && StackedAbove(*shown, *window); }, 10s))
                continue;
            Choose(program, item);
            if (Until([&] { return StackedAbove(*window, *shown); }, 15s))
                return true;
        }
        std::string now;
        for (const std::string& id : Named(program, title))
            now += " " + id;
        std::fprintf(stderr, "\"%s\" did not bring \"%s\" (%s) forward; now%s:\n%s",
                     item.c_str(), title.c_str(), window->c_str(), now.c_str(), Windows().c_str());
        return false;
    }
    // The command chosen again while its window is open and its first choice still runs
    // (it waits for the window): the router refuses it. The choice over AT-SPI answers once
    // its action has run, so a window it opened is shown by then; that first window is then
    // closed by its own id, and once it is gone no window of the title may be left.
    bool OpensNoSecond(Process& program, const std::string& title, const std::string& item) {
        const auto window = WindowOf(program, title);
        if (!window || !Atspi({DADUZ_ATSPI_PRESS, std::to_string(program.Pid()), item}))
            return false;
        const auto gone = [&] {
            const std::vector<std::string> open = Named(program, title);
            return std::find(open.begin(), open.end(), *window) == open.end();
        };
        for (int i = 0; i < 4 && !gone(); ++i) {
            Tool({"xdotool", "windowactivate", "--sync", *window, "key", "--clearmodifiers",
                  "alt+F4"});
            Until(gone, 10s);
        }
        return gone() && Named(program, title).empty();
    }
    // The texts on screen once `wanted` is among them (or the last ones read).
    std::string TextsWith(Process& program, const std::string& wanted) {
        std::string texts;
        for (int i = 0; i < 100; ++i) {
            texts = ScreenTexts(program);
            if (texts.find(wanted) != std::string::npos)
                break;
            std::this_thread::sleep_for(200ms);
        }
        return texts;
    }
};

TEST_F(SupportDisplayTest, HelpOpensTheReportAndFeedbackWindowsOneAtATime) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    Process program(Program(), {}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    // The home window stands over the editor at start: closed first, so the editor's menu
    // bar takes the keyboard.
    ASSERT_TRUE(CloseByKey(program, "^Начало работы$", "alt+F4")) << program.Err();
    const auto main = WindowOf(program, "^Daduz Dorvane$");
    ASSERT_TRUE(main) << program.Err();
    Choose(program, "Отчёт для поддержки");
    const auto report = WindowOf(program, "^Отчёт для поддержки$");
    ASSERT_TRUE(report) << program.Err();
    std::string texts = TextsWith(program, "Просмотреть отчёт");
    Tool({"import", "-window", *report, Output("support-report.png")});
    EXPECT_NE(texts.find("Просмотреть отчёт"), std::string::npos) << texts;
    EXPECT_NE(texts.find("Сохранить отчёт"), std::string::npos) << texts;
    // No server: no consent box to tick.
    EXPECT_EQ(texts.find("Разрешить обработку"), std::string::npos) << texts;

    // The command again opens no second window.
    ASSERT_TRUE(BroughtForward(program, "^Отчёт для поддержки$", "Отчёт для поддержки"));
    const auto all = Tool({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                           std::to_string(program.Pid()), "--name", "^Отчёт для поддержки$"});
    ASSERT_TRUE(all);
    EXPECT_EQ(std::count(all->begin(), all->end(), '\n'), 1) << *all;
    ASSERT_TRUE(CloseByKey(program, "^Отчёт для поддержки$", "Escape"));

    Choose(program, "Отзывы и предложения");
    const auto feedback = WindowOf(program, "^Отзывы и предложения$");
    ASSERT_TRUE(feedback) << program.Err();
    texts = TextsWith(program, "Прикрепить файл");
    Tool({"import", "-window", *feedback, Output("feedback.png")});
    EXPECT_NE(texts.find("Прикрепить файл"), std::string::npos) << texts;
    EXPECT_NE(texts.find("Предложение"), std::string::npos) << texts;
    EXPECT_EQ(texts.find("Разрешить обработку"), std::string::npos) << texts;
    ASSERT_TRUE(CloseByKey(program, "^Отзывы и предложения$", "Escape"));

    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

TEST_F(SupportDisplayTest, HelpOpensTheShortcutsNoticesAndDiagnosticsWindows) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    ASSERT_TRUE(SessionBus());
    Process program(Program(), {}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    ASSERT_TRUE(CloseByKey(program, "^Начало работы$", "alt+F4")) << program.Err();
    ASSERT_TRUE(WindowOf(program, "^Daduz Dorvane$")) << program.Err();
    const auto count = [&](const std::string& title) {
        const auto all = Tool({"xdotool", "search", "--all", "--onlyvisible", "--pid",
                               std::to_string(program.Pid()), "--name", title});
        return all ? std::count(all->begin(), all->end(), '\n') : 0;
    };

    // The shortcuts window opens once: the command again, while the first waits for the
    // window, opens no second one.
    Choose(program, "Сочетания клавиш");
    const auto shortcuts = WindowOf(program, "^Сочетания клавиш$");
    ASSERT_TRUE(shortcuts) << program.Err();
    Tool({"import", "-window", *shortcuts, Output("shortcuts.png")});
    EXPECT_TRUE(OpensNoSecond(program, "^Сочетания клавиш$", "Сочетания клавиш")) << Windows();

    // The notices of the linked libraries, read from the shipped file: their texts are
    // drawn (smoothed glyphs give many shades, an empty panel a few).
    Choose(program, "Лицензии сторонних компонентов");
    const auto notices = WindowOf(program, "^Лицензии сторонних компонентов$");
    ASSERT_TRUE(notices) << program.Err();
    EXPECT_GT(Shades(*notices, "notices.png"), 40);
    ASSERT_TRUE(CloseByKey(program, "^Лицензии сторонних компонентов$", "alt+F4"));

    // The self-checks (their lines are read in the offscreen suite); the round trip leaves
    // no file behind.
    Choose(program, "Диагностика");
    const auto diagnostics = WindowOf(program, "^Диагностика$");
    ASSERT_TRUE(diagnostics) << program.Err();
    EXPECT_GT(Shades(*diagnostics, "diagnostics.png"), 40);
    ASSERT_TRUE(CloseByKey(program, "^Диагностика$", "Escape"));
    EXPECT_TRUE(Until([&] { return count("^Диагностика$") == 0; }, 10s));
    for (const auto& entry : fs::recursive_directory_iterator(root_))
        EXPECT_EQ(entry.path().filename().string().find("diagnostic-"), std::string::npos)
            << entry.path();

    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

}  // namespace
}  // namespace daduz::testing
