// The queue's start in the real program: over two open labels the start button prints one
// job per tab on the queue's printer of a private CUPS scheduler, the text-fit warning is
// asked once for the run, and both entries turn "Отправлено". A second start asks before
// printing again; with stepwise printing the window "Поочерёдная печать" sends the second tab.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "app/display/ProgramDisplay.h"
#include "print/PrivateCupsd.h"

namespace daduz::testing {
namespace {

constexpr const char* kMain = "^Daduz Dorvane$";
constexpr const char* kScreen = "^Печать$";
constexpr const char* kTextFit = "Часть текста не напечатается";
constexpr const char* kStepwise = "^Поочерёдная печать$";

class QueueRunDisplayTest : public ProgramDisplayTest {
  protected:
    std::vector<std::string> TwoLabels() {
        const std::string one = temp_ + "/sample-label.qx";
        const std::string two = temp_ + "/text.qx";
        fs::copy_file(std::string(DADUZ_TEST_DATA) + "/sample-label.qx", one);
        fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/text.qx", two);
        return {one, two};
    }
    // The start pressed until its first job reaches the printer or the text warning shows;
    // a press is repeated only while neither happened.
    bool Start(Process& program, test::PrivateCupsd& cupsd, int firstJob) {
        for (int i = 0; i < 3; ++i) {
            if (!ClickOn(program, "push button", "Печатать 2 этикетки"))
                continue;
            if (Until(
                    [&] {
                        return cupsd.Captured(firstJob, 0ms) || ShowsNow(program, kTextFit);
                    },
                    30s))
                return true;
        }
        return false;
    }
    // Until the job `number` arrived, the text warning accepted if it shows first.
    void AcceptTextFitWhileWaiting(Process& program, test::PrivateCupsd& cupsd, int number) {
        ASSERT_TRUE(Until(
            [&] { return cupsd.Captured(number, 0ms).has_value() || ShowsNow(program, kTextFit); },
            60s))
            << last_ << program.Err();
        AcceptTextFit(program);
    }
    // The text warning of the first label, accepted once a run when it shows.
    void AcceptTextFit(Process& program) {
        if (!ShowsNow(program, kTextFit))
            return;
        bool accepted = false;
        for (int i = 0; i < 3 && !accepted; ++i)
            accepted = ClickOn(program, "push button", "Продолжить печать") &&
                       Until([&] { return !ShowsNow(program, kTextFit); }, 15s);
        ASSERT_TRUE(accepted) << ScreenTexts(program);
    }
    // The program ready over both labels, the print screen showing them on the scheduler's
    // label printer. Asked for at once: a tab still opening joins the queue. The queue's
    // printer chosen from the scheduler's queues.
    void QueueOfTwo(Process& program) {
        ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
        ASSERT_TRUE(WindowOf(program, kMain)) << program.Err();
        ASSERT_TRUE(QueueOnLabelPrinter(program, "Отмечено: 2 из 2 · всего 2 шт."))
            << last_ << program.Err();
    }
    // The stepwise window's "Следующий" sends the last tab as job `number`, then "Готово"
    // closes the window. Keys, not clicks: the window may still be placed by the window
    // manager. Return is the window's default button.
    void SendTheLastStep(Process& program, test::PrivateCupsd& cupsd, int number) {
        ASSERT_TRUE(PressUntil(
            program, kStepwise, "Return",
            [&] { return cupsd.Captured(number, 0ms).has_value() || ShowsNow(program, "Готово"); },
            30s))
            << ScreenTexts(program) << program.Err();
        ASSERT_TRUE(cupsd.Captured(number, 60s)) << ScreenTexts(program) << program.Err();
        ASSERT_TRUE(Shows(program, "Готово")) << last_;
        ASSERT_TRUE(PressUntil(program, kStepwise, "Return",
                               [&] { return Named(program, kStepwise).empty(); }, 15s))
            << Windows();
    }
};

TEST_F(QueueRunDisplayTest, TwoTabsPrintAsTwoJobsAskingTheTextWarningOnce) {
    ASSERT_TRUE(Desktop(true));
    test::PrivateCupsd& cupsd = Printer();
    Process program(Program(), TwoLabels(), Output("program"));
    ASSERT_NO_FATAL_FAILURE(QueueOfTwo(program));

    ASSERT_TRUE(Start(program, cupsd, 1)) << ScreenTexts(program) << program.Err();
    // The first label's text does not fit: accepted once, the run does not ask it again.
    AcceptTextFit(program);
    const std::optional<std::string> first = cupsd.Captured(1, 60s);
    const std::optional<std::string> second = cupsd.Captured(2, 60s);
    ASSERT_TRUE(first && second) << ScreenTexts(program) << program.Err();
    // Each tab is a TSPL job of its own label.
    EXPECT_NE(first->find("PRINT"), std::string::npos);
    EXPECT_NE(second->find("PRINT"), std::string::npos);
    EXPECT_FALSE(cupsd.Captured(3, 2s));
    ASSERT_TRUE(Until(
        [&] {
            const std::string texts = ScreenTexts(program);
            const size_t at = texts.find("Отправлено");
            return at != std::string::npos &&
                   texts.find("Отправлено", at + 1) != std::string::npos;
        },
        30s))
        << ScreenTexts(program);

    // Every chosen entry was sent: a second start asks first, and Escape prints nothing. The
    // question's first line is its headline, shown without the closing full stop.
    constexpr const char* kResend = "| Все отмеченные строки уже отправлены на печать (2) |";
    bool asked = false;
    for (int i = 0; i < 3 && !asked; ++i)
        asked = ClickOn(program, "push button", "Печатать 2 этикетки") &&
                Until([&] { return ShowsNow(program, kResend); }, 20s);
    ASSERT_TRUE(asked) << ScreenTexts(program) << program.Err();
    ASSERT_TRUE(Shows(program, "Отправить их ещё раз?")) << last_;
    bool declined = false;
    for (int i = 0; i < 3 && !declined; ++i) {
        Tool({"xdotool", "key", "Escape"});
        declined = Until([&] { return !ShowsNow(program, kResend); }, 10s);
    }
    ASSERT_TRUE(declined) << last_;
    EXPECT_FALSE(cupsd.Captured(3, 3s));

    // Stepwise: the first tab prints at once, the window sends the second on "Продолжить".
    ASSERT_TRUE(ClickOn(program, "check box", "Поочерёдная печать")) << ScreenTexts(program);
    bool again = false;
    for (int i = 0; i < 3 && !again; ++i)
        again = ClickOn(program, "push button", "Печатать 2 этикетки") &&
                Until([&] { return ShowsNow(program, kResend); }, 20s);
    ASSERT_TRUE(again) << last_;
    bool confirmed = false;
    for (int i = 0; i < 3 && !confirmed; ++i)
        confirmed = ClickOn(program, "push button", "Напечатать ещё раз") &&
                    Until([&] { return !ShowsNow(program, kResend); }, 15s);
    ASSERT_TRUE(confirmed) << last_;
    AcceptTextFitWhileWaiting(program, cupsd, 3);
    ASSERT_TRUE(cupsd.Captured(3, 60s)) << ScreenTexts(program) << program.Err();
    ASSERT_TRUE(Until([&] { return !Named(program, kStepwise).empty(); }, 30s))
        << ScreenTexts(program) << Windows();
    ASSERT_TRUE(Shows(program, "Следующий")) << last_;
    EXPECT_FALSE(cupsd.Captured(4, 2s));
    ASSERT_NO_FATAL_FAILURE(SendTheLastStep(program, cupsd, 4));
    EXPECT_FALSE(cupsd.Captured(5, 2s));

    // A sent entry printed again: its reprint button asks how many, and the labels go out.
    constexpr const char* kReprint = "^Повторить печать$";
    bool opened = false;
    for (int i = 0; i < 3 && !opened; ++i)
        opened = ClickOn(program, "push button", "Повторить печать") &&
                 Until([&] { return !Named(program, kReprint).empty(); }, 20s);
    ASSERT_TRUE(opened) << ScreenTexts(program) << Windows();
    ASSERT_TRUE(Shows(program, "Все (1 шт.)")) << last_;
    ASSERT_TRUE(Shows(program, "Сколько:")) << last_;
    ASSERT_TRUE(PressUntil(program, kReprint, "Return",
                           [&] { return Named(program, kReprint).empty(); }, 15s))
        << Windows();
    AcceptTextFitWhileWaiting(program, cupsd, 5);
    const std::optional<std::string> reprinted = cupsd.Captured(5, 60s);
    ASSERT_TRUE(reprinted) << ScreenTexts(program) << program.Err();
    EXPECT_NE(reprinted->find("PRINT"), std::string::npos);
    EXPECT_FALSE(cupsd.Captured(6, 2s));
}

// The run's questions are modal over the print screen it started from: while the label's
// warnings are asked, a click on the preview's "›" behind them steps nothing, the question
// stays above the print screen until it is answered, and no stop shows behind it.
TEST_F(QueueRunDisplayTest, TheRunsWarningsAreModalOverThePrintScreen) {
    ASSERT_TRUE(Desktop(true));
    test::PrivateCupsd& cupsd = Printer();
    // The sample label with its Code 128 on the left edge: no quiet zone there, a warning.
    const std::string label = temp_ + "/edge.qx";
    Tool({"sh", "-c", "jq '(.elements[] | select(.kind == \"code128\") | .xMM) = 0.3' '" +
                          std::string(DADUZ_TEST_DATA) + "/sample-label.qx' > '" + label + "'"});
    Process program(Program(), {label}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    ASSERT_TRUE(WindowOf(program, kMain)) << program.Err();
    ASSERT_TRUE(PressUntil(program, kMain, "ctrl+shift+p",
                           [&] { return !Named(program, kScreen).empty(); }, 20s))
        << program.Err();
    ASSERT_TRUE(ChooseQueuePrinter(program)) << last_ << ScreenTexts(program);
    // Fifty copies of the tab.
    ASSERT_TRUE(ClickOn(program, "filler", "Количество")) << ScreenTexts(program);
    ASSERT_TRUE(TypeUntil(program, kScreen, "50\t", [&] { return ShowsNow(program, "Этикетка 1 из 50"); }))
        << last_;
    const std::optional<std::string> screen = WindowOf(program, kScreen);
    ASSERT_TRUE(screen);

    // A question takes the title of the window it is over: a second "Печать".
    auto question = [&]() -> std::optional<std::string> {
        for (const std::string& window : Named(program, kScreen))
            if (window != *screen)
                return window;
        return std::nullopt;
    };
    bool started = false;
    for (int i = 0; i < 3 && !started; ++i)
        started = ClickOn(program, "push button", "Печатать 50 этикеток") &&
                  Until([&] { return question().has_value(); }, 30s);
    ASSERT_TRUE(started) << ScreenTexts(program) << program.Err();
    // Every question of the run, the text warning and the label's remarks, over the screen.
    bool remarks = false;
    for (int asked = 0; asked < 3 && !cupsd.Captured(1, 0ms); ++asked) {
        const std::optional<std::string> dialog = question();
        if (!dialog)
            break;
        const std::string shown = ScreenTexts(program);
        const bool fit = shown.find(kTextFit) != std::string::npos;
        remarks = remarks || shown.find("Есть замечания к этикетке") != std::string::npos;
        // Nothing went out yet: the run offers no stop behind its questions.
        EXPECT_EQ(shown.find("push button | Остановить"), std::string::npos) << shown;
        // A click behind the question raises it again and steps nothing. The question's
        // answer comes after it on the same connection: once the question has gone, the
        // click behind it was taken, and the preview must be where it was.
        ASSERT_TRUE(ClickOn(program, "push button", "Следующая этикетка")) << shown;
        EXPECT_TRUE(StackedAbove(*dialog, *screen)) << Windows();
        ASSERT_TRUE(ClickOn(program, "push button", fit ? "Продолжить печать" : "Продолжить")) << shown;
        EXPECT_TRUE(Until([&] { return cupsd.Captured(1, 0ms).has_value() || question() != dialog; }, 30s))
            << Windows();
        EXPECT_TRUE(ShowsNow(program, "Этикетка 1 из 50")) << last_;
        Until([&] { return cupsd.Captured(1, 0ms).has_value() || question().has_value(); }, 30s);
    }
    EXPECT_TRUE(remarks);
    ASSERT_TRUE(cupsd.Captured(1, 60s)) << ScreenTexts(program) << program.Err();
    ASSERT_TRUE(CloseByKey(program, kScreen, "Escape")) << program.Err();
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

// A quit while the run is under way, its second tab not yet sent, leaves the program and the
// run as they are and says why; once the run has ended the quit ends the program.
TEST_F(QueueRunDisplayTest, AQuitDuringTheRunWaitsForIt) {
    ASSERT_TRUE(Desktop(true));
    test::PrivateCupsd& cupsd = Printer();
    Process program(Program(), TwoLabels(), Output("program"));
    ASSERT_NO_FATAL_FAILURE(QueueOfTwo(program));
    ASSERT_TRUE(ClickOn(program, "check box", "Поочерёдная печать")) << ScreenTexts(program);
    ASSERT_TRUE(Start(program, cupsd, 1)) << ScreenTexts(program) << program.Err();
    AcceptTextFit(program);
    ASSERT_TRUE(cupsd.Captured(1, 60s)) << ScreenTexts(program) << program.Err();
    ASSERT_TRUE(Until([&] { return !Named(program, kStepwise).empty(); }, 30s))
        << ScreenTexts(program) << Windows();
    ASSERT_TRUE(Shows(program, "Следующий")) << last_;

    ASSERT_TRUE(Choose(program, "Завершить Daduz Dorvane\tAlt+F4")) << ScreenTexts(program);
    EXPECT_FALSE(program.Wait(5s).has_value()) << program.Err();
    ASSERT_TRUE(Shows(program, "Программа занята. Дождитесь окончания операции и закройте её ещё раз."))
        << ScreenTexts(program) << program.Err();
    ASSERT_FALSE(Named(program, kStepwise).empty()) << Windows();

    // The run goes on where it stood: the second tab, then the end of the window.
    ASSERT_NO_FATAL_FAILURE(SendTheLastStep(program, cupsd, 2));
    ASSERT_TRUE(Choose(program, "Завершить Daduz Dorvane\tAlt+F4")) << ScreenTexts(program);
    EXPECT_EQ(program.Wait(60s), 0) << program.Err();
}

}  // namespace
}  // namespace daduz::testing
