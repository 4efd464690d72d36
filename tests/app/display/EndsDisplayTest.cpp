// The end of the real program with each window a user can open still on the screen: by
// SIGTERM, by the session manager's logout, and by the program's own quit. Each ends with
// exit 0, without a crash of its own (an abort, a fault, a freed block freed again).
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/display/ProgramDisplay.h"

namespace daduz::testing {
namespace {

// A window, its menu item and its title.
struct Opened {
    const char* Item;
    const char* Title;
};
const Opened kWindows[] = {
    {"Настройки", "Настройки"},
    {"Сочетания клавиш", "Сочетания клавиш"},
    {"Лицензии сторонних компонентов", "Лицензии сторонних компонентов"},
    {"Диагностика", "Диагностика"},
    {"Отзывы и предложения", "Отзывы и предложения"},
    {"История версий", "История версий"},
    {"Новая направляющая", "Новая направляющая"},
    {"Новый макет направляющих", "Новый макет направляющих"},
    {"Начало работы", "Начало работы"},
    {"О Daduz Dorvane", "О программе"},
    {"Интеграции", "Интеграции"},
    {"Коды маркировки", "Коды маркировки"},
    {"Принтеры", "Принтеры"},
    {"Сохранить как шаблон", "Сохранить как шаблон"},
    {"Печать по списку", "Печать"},
    {"Новая этикетка", "Новая этикетка"},
    {"Шаблоны", "Шаблоны"},
    {"Раскладка на листе", "Раскладка на листе"},
};

enum class End { Signal, Logout, Quit };

std::string Name(End end) {
    return end == End::Signal ? "SIGTERM" : end == End::Logout ? "logout" : "quit";
}

class EndsDisplayTest : public ProgramDisplayTest, public ::testing::WithParamInterface<End> {
  protected:
    void SetUp() override {
        ProgramDisplayTest::SetUp();
        ASSERT_TRUE(Desktop());
        ThemeSettings("Light");
        if (GetParam() != End::Signal) {
            ASSERT_TRUE(StartManager()) << (manager_ ? manager_->Err() : "");
        }
    }
    // Starts the program on a copy of a label, opens the window and ends the program; its
    // exit code, or none.
    std::optional<int> EndWith(const Opened& window, int run) {
        // Each start a fresh one: the last end's recovery copy would otherwise be offered.
        fs::remove_all(root_ + "/runtime/profile/sessions");
        const std::string label = temp_ + "/shapes.qx";
        fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/shapes.qx", label,
                      fs::copy_options::overwrite_existing);
        std::vector<std::string> env;
        if (GetParam() != End::Signal)
            env = Environment();
        const std::string output = "program-" + std::to_string(run);
        program_ = std::make_unique<Process>(Program(), std::vector<std::string>{label},
                                             Output(output), env);
        Process& program = *program_;
        if (GetParam() != End::Signal && Heard("registered") < size_t(run) &&
            !Until([&] { return Heard("registered") >= size_t(run); }, 60s)) {
            ADD_FAILURE() << "never registered: " << program.Err();
            return std::nullopt;
        }
        if (!WindowOf(program, "^Daduz Dorvane$") || !Shows(program, "Фигуры")) {
            ADD_FAILURE() << "no label on the screen: " << program.Err();
            return std::nullopt;
        }
        if (!Choose(program, window.Item) ||
            !WindowOf(program, std::string("^") + window.Title + "$")) {
            ADD_FAILURE() << window.Item << " did not open:\n" << Windows() << program.Err();
            return std::nullopt;
        }
        switch (GetParam()) {
            case End::Signal:
                program.Signal(SIGTERM);
                break;
            case End::Logout: {
                const size_t before = Heard("save-done 1");
                Tell("save none");
                if (!Until([&] { return Heard("save-done 1") > before; }, 30s)) {
                    ADD_FAILURE() << "the program never answered the logout";
                    return std::nullopt;
                }
                Tell("die");
                break;
            }
            case End::Quit:
                // The file menu's quit, chosen as a screen reader's user does. A modal window
                // keeps the menu from the user until it is answered: it is closed, and the
                // quit chosen again.
                Choose(program, "Завершить Daduz Dorvane\tAlt+F4");
                if (!program.Wait(10s).has_value()) {
                    if (!WindowOf(program, std::string("^") + window.Title + "$")) {
                        ADD_FAILURE() << "neither ended nor held by the window:\n" << Windows();
                        return std::nullopt;
                    }
                    CloseByKey(program, std::string("^") + window.Title + "$", "Escape");
                    Choose(program, "Завершить Daduz Dorvane\tAlt+F4");
                }
                break;
        }
        return program.Wait(60s);
    }

    std::unique_ptr<Process> program_;
};

TEST_P(EndsDisplayTest, EveryWindowSurvivesTheEndOfTheProgram) {
    int run = 0;
    for (const Opened& window : kWindows) {
        SCOPED_TRACE(std::string(window.Title) + ", " + Name(GetParam()));
        const std::optional<int> code = EndWith(window, ++run);
        const std::string err = program_ ? program_->Err() : "";
        EXPECT_EQ(code, 0) << err;
        for (const char* crash : {"double free", "corruption", "Segmentation", "Aborted", "terminate called"})
            EXPECT_EQ(err.find(crash), std::string::npos) << err;
        program_.reset();
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, EndsDisplayTest,
                         ::testing::Values(End::Signal, End::Logout, End::Quit),
                         [](const ::testing::TestParamInfo<End>& info) {
                             return info.param == End::Signal   ? std::string("Sigterm")
                                    : info.param == End::Logout ? std::string("Logout")
                                                                : std::string("Quit");
                         });

}  // namespace
}  // namespace daduz::testing
