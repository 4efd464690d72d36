// The print window of the real program over a private CUPS scheduler: Control+P on the
// sample label, three copies printed to the label printer and read back label by label,
// the settings kept as the last print's, the window opened again with them, a PDF saved with
// the numbers that follow, and the settings saved under a name; and the window as an office
// printer has it: A4 sheets, the layout and paper sections.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/display/ProgramDisplay.h"
#include "print/PrivateCupsd.h"

namespace daduz::testing {
namespace {

constexpr const char* kWindow = "^Печать — Сыр «Российский» 200 г$";

class PrintWindowDisplayTest : public ProgramDisplayTest {
  protected:
    std::string Presets() const { return root_ + "/runtime/profile/print-presets.json"; }
    std::string Jq(const std::string& filter, const std::string& file) {
        return Trim(Tool({"jq", "-c", filter, file}).value_or(""));
    }
    // The DataMatrix texts of each label of a TSPL job, in order: every label from its CLS
    // to its PRINT drawn by tspl-to-pbm alone.
    std::vector<std::string> Matrices(const std::string& job) {
        std::vector<std::string> texts;
        const size_t head = job.find("CLS");
        for (size_t at = head; at != std::string::npos;) {
            const size_t next = job.find("CLS", at + 3);
            const std::string one = job.substr(0, head) + job.substr(at, next - at);
            const std::string file = temp_ + "/label-" + std::to_string(texts.size()) + ".bin";
            std::ofstream(file, std::ios::binary) << one;
            Tool({"sh", "-c", std::string(DADUZ_BUILD_DIR) + "/tspl-to-pbm '" + file + "' > '" + file +
                                  ".pbm' && convert '" + file + ".pbm' -gravity NorthEast -crop 45%x60%+0+0 +repage '" +
                                  file + ".png'"});
            const std::string out = Tool({"ZXingReader", "-format", "DataMatrix", file + ".png"}).value_or("");
            const size_t t = out.find("Text:");
            const size_t open = out.find('"', t);
            texts.push_back(t == std::string::npos ? "" : out.substr(open + 1, out.find('"', open + 1) - open - 1));
            at = next;
        }
        return texts;
    }
    // The capture queues: "Label" speaks TSPL, "Office" takes sheets.
    static void AddQueues(test::PrivateCupsd& cupsd) {
        const std::string ppd = std::string(DADUZ_TEST_DATA) + "/print/ppd/";
        cupsd.AddQueue("Label", cupsd.CaptureUri(), ppd + "tspl.ppd");
        cupsd.AddQueue("Office", cupsd.CaptureUri(), ppd + "office.ppd");
    }
    // A copy of the sample label of the test's own.
    std::string SampleLabel() {
        const std::string label = temp_ + "/sample-label.qx";
        fs::copy_file(std::string(DADUZ_TEST_DATA) + "/sample-label.qx", label);
        return label;
    }
    // Opens the print window from the main window with Control+P.
    bool Open(Process& program) {
        return PressUntil(program, "^Daduz Dorvane$", "ctrl+p",
                          [&] { return !Named(program, kWindow).empty(); }, 20s);
    }
};

TEST_F(PrintWindowDisplayTest, ThreeCopiesPrintNumberedTheSettingsStayAndAPdfTakesTheNextNumbers) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    test::PrivateCupsd cupsd;
    AddQueues(cupsd);
    ASSERT_TRUE(SessionBus());
    Process program(Program(), {SampleLabel()}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    ASSERT_TRUE(WindowOf(program, "^Daduz Dorvane$")) << program.Err();
    ASSERT_TRUE(Open(program)) << program.Err();
    ASSERT_TRUE(Shows(program, "Label")) << last_;
    EXPECT_NE(last_.find("Этикетка 1 из 1"), std::string::npos) << last_;
    // The label's picture lies on white in the label's own shape (58 × 40), not on a card
    // of the picture box's size with the label floating in it.
    {
        const auto window = WindowOf(program, kWindow);
        ASSERT_TRUE(window);
        ASSERT_TRUE(Tool({"import", "-window", *window, Output("print.png")}));
        const auto white = Tool({"/usr/bin/convert", Output("print.png"), "-crop", "340x280+0+0", "+repage",
                                 "-fill", "black", "-fuzz", "5%", "+opaque", "white", "-trim", "-format",
                                 "%w %h", "info:"});
        ASSERT_TRUE(white);
        int w = 0, h = 0;
        ASSERT_EQ(std::sscanf(white->c_str(), "%d %d", &w, &h), 2) << *white;
        ASSERT_GT(h, 0);
        EXPECT_NEAR(double(w) / h, 58.0 / 40.0, 0.05) << *white;
    }

    // More copies than the window prints (10,000) read so in the field once it is left.
    ASSERT_TRUE(ClickOn(program, "text", "Копий")) << ScreenTexts(program);
    ASSERT_TRUE(TypeUntil(program, kWindow, "100000", [&] { return ShowsNow(program, "Этикетка 1 из 10000"); }))
        << last_;
    ASSERT_TRUE(PressUntil(program, kWindow, "Tab", [&] { return ShowsNow(program, "| Копий | 10000\n"); }))
        << last_;

    // Three copies typed into the copies field.
    ASSERT_TRUE(ClickOn(program, "text", "Копий")) << ScreenTexts(program);
    ASSERT_TRUE(TypeUntil(program, kWindow, "3", [&] { return ShowsNow(program, "Этикетка 1 из 3"); }))
        << last_;
    // Return is "Напечатать"; the sample label's name does not fit its frame, which is asked.
    ASSERT_TRUE(PressUntil(program, kWindow, "Return", [&] { return Named(program, kWindow).empty(); }));
    ASSERT_TRUE(WindowOf(program, "^Подтверждение$")) << program.Err();
    ASSERT_TRUE(CloseByKey(program, "^Подтверждение$", "Return")) << program.Err();
    const std::optional<std::string> job = cupsd.Captured(1, 60s);
    ASSERT_TRUE(job) << program.Err();
    const std::vector<std::string> matrices = Matrices(*job);
    ASSERT_EQ(matrices.size(), 3u);
    for (int n = 0; n < 3; ++n) {
        ASSERT_GE(matrices[n].size(), 32u) << n;
        EXPECT_EQ(matrices[n].substr(24), "2100000" + std::to_string(n + 1)) << n;
    }
    EXPECT_FALSE(cupsd.Captured(2, 2s));  // one job for the three labels
    ASSERT_TRUE(Until([&] { return fs::exists(Presets()); }, 10s));
    EXPECT_EQ(Jq(".last.printer", Presets()), "\"Label\"");
    EXPECT_EQ(Jq(".last.copies", Presets()), "3");
    EXPECT_EQ(Jq(".last | [.perSheet, .order, .collate, .which]", Presets()), "[1,0,true,\"all\"]");

    // Open again: the last settings with their three copies; the PDF takes numbers 4 to 6.
    ASSERT_TRUE(Open(program)) << program.Err();
    ASSERT_TRUE(Shows(program, "Последние настройки")) << last_;
    EXPECT_NE(last_.find("Этикетка 1 из 3"), std::string::npos) << last_;
    const std::string pdf = temp_ + "/labels.pdf";
    ASSERT_TRUE(ClickOn(program, "push button", "Сохранить PDF")) << ScreenTexts(program);
    ASSERT_TRUE(TypeInto(program, "^Сохранить PDF$", pdf)) << program.Err();
    // The text-fit warning, then the numbers question: counters going to a file are asked
    // about, as they are not on the way to a label printer.
    bool fitAsked = false, numbersAsked = false;
    ASSERT_TRUE(WindowOf(program, "^Подтверждение$")) << program.Err();
    while (!fs::exists(pdf) && !(fitAsked && numbersAsked)) {
        std::string shown;
        ASSERT_TRUE(Until([&] {
            shown = ScreenTexts(program);
            return shown.find("не напечатается") != std::string::npos ||
                   shown.find("с указанными номерами") != std::string::npos;
        }, 30s)) << shown;
        const bool numbers = shown.find("с указанными номерами") != std::string::npos;
        (numbers ? numbersAsked : fitAsked) = true;
        // One press a question: the next one has the same title.
        ASSERT_TRUE(PressUntil(program, "^Подтверждение$", "Return", [&] {
            const std::string now = ScreenTexts(program);
            return now.find(numbers ? "с указанными номерами" : "не напечатается") == std::string::npos;
        }));
    }
    EXPECT_TRUE(fitAsked);
    EXPECT_TRUE(numbersAsked) << last_;
    ASSERT_TRUE(Until([&] { return fs::exists(pdf); }, 60s)) << program.Err();
    EXPECT_NE(Tool({"pdfinfo", pdf}).value_or("").find("Pages:           3"), std::string::npos);
    // The user's file, made as any program makes one (the program has this test's umask),
    // not one of its private files.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat made {};
    ASSERT_EQ(::stat(pdf.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 07777, 0666 & ~mask);
    Tool({"pdftoppm", "-r", "300", "-png", pdf, temp_ + "/page"});
    for (int n = 1; n <= 3; ++n) {
        const std::string page = temp_ + "/page-" + std::to_string(n) + ".png";
        const std::string crop = page + ".matrix.png";
        Tool({"convert", page, "-gravity", "NorthEast", "-crop", "45%x60%+0+0", "+repage", crop});
        const std::string out = Tool({"ZXingReader", "-format", "DataMatrix", crop}).value_or("");
        EXPECT_NE(out.find("2100000" + std::to_string(n + 3)), std::string::npos) << out;
    }
    // The window stays open after the PDF; its settings saved as a named set.
    ASSERT_TRUE(WindowOf(program, kWindow));
    ASSERT_TRUE(ClickOn(program, "push button", "Последние настройки")) << ScreenTexts(program);
    // The list opens with nothing highlighted: "Настройки по умолчанию", "Последние
    // настройки", then the entry that saves.
    ASSERT_TRUE(Until([&] { return PopupShows(program); }, 20s));
    Tool({"xdotool", "key", "--delay", "150", "Down", "Down", "Down", "Return"});
    ASSERT_TRUE(WindowOf(program, "^Имя набора настроек$")) << program.Err();
    ASSERT_TRUE(TypeUntil(program, "^Имя набора настроек$", "Склад", [&] { return ShowsNow(program, "Склад"); }));
    ASSERT_TRUE(CloseByKey(program, "^Имя набора настроек$", "Return")) << program.Err();
    ASSERT_TRUE(Until([&] { return Jq(".presets[\"Склад\"].copies", Presets()) == "3"; }, 10s))
        << Tool({"cat", Presets()}).value_or("");
    ASSERT_TRUE(CloseByKey(program, kWindow, "Escape"));
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

// A sheet printer composes the labels on its paper: choosing it rebuilds the options with
// the label printer's speed and density off and without their hints, and the layout and
// paper sections open on a click with their rows; picking 4 pages a sheet shows in the
// layout's summary. Nothing is printed on Escape.
TEST_F(PrintWindowDisplayTest, AnOfficePrinterShowsTheSheetLayoutAndPaper) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    test::PrivateCupsd cupsd;
    AddQueues(cupsd);
    ASSERT_TRUE(SessionBus());
    Process program(Program(), {SampleLabel()}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    ASSERT_TRUE(WindowOf(program, "^Daduz Dorvane$")) << program.Err();
    ASSERT_TRUE(Open(program)) << program.Err();
    ASSERT_TRUE(Shows(program, "на Label")) << last_;
    // The range's caption shows whole: its box is as wide as the words in the interface's
    // font at its size.
    const std::optional<Box> range = WhereOf(program, "label", "Диапазон: с");
    ASSERT_TRUE(range) << ScreenTexts(program);
    const std::string measured =
        Trim(Tool({"convert", "-font", std::string(DADUZ_BUILD_DIR) + "/Resources/Inter-Regular.ttf",
                   "-pointsize", "13", "-density", "72", "label:Диапазон: с", "-trim", "-format", "%w", "info:"})
                 .value_or("0"));
    EXPECT_GE(range->Width + 2, std::stoi(measured)) << range->Width << " " << measured;

    // The printer list: "Label", then "Office".
    ASSERT_TRUE(ClickOn(program, "push button", "Label · этикетки")) << ScreenTexts(program);
    ASSERT_TRUE(Until([&] { return PopupShows(program); }, 20s));
    Tool({"xdotool", "key", "--delay", "150", "Down", "Down", "Return"});
    ASSERT_TRUE(Shows(program, "на Office")) << last_;
    for (const char* shown : {"Запомнить этот принтер для этикеток 58 × 40",
                              "Разобрать листы · Все листы", "Тираж: 1 этикетка"}) {
        EXPECT_NE(last_.find(shown), std::string::npos) << shown << "\n" << last_;
    }
    for (const char* gone : {"на листе A4", "Не используется для рулона", "медленнее — чётче",
                             "скорость 1"}) {
        EXPECT_EQ(last_.find(gone), std::string::npos) << gone << "\n" << last_;
    }
    // The paper section first, then the layout above it: each opens on a click.
    ASSERT_TRUE(ClickOn(program, "push button", "Работа с бумагой")) << ScreenTexts(program);
    ASSERT_TRUE(WhereOf(program, "label", "Листы для печати"));
    EXPECT_TRUE(WhereOf(program, "check box", "Под формат бумаги"));
    ASSERT_TRUE(ClickOn(program, "push button", "Макет")) << ScreenTexts(program);
    ASSERT_TRUE(WhereOf(program, "label", "Страниц на листе"));
    ASSERT_TRUE(ClickOn(program, "push button", "1")) << ScreenTexts(program);
    ASSERT_TRUE(Until([&] { return PopupShows(program); }, 20s));
    // "1", "2", "4", "6": the third.
    Tool({"xdotool", "key", "--delay", "150", "Down", "Down", "Down", "Return"});
    ASSERT_TRUE(Shows(program, "4 страницы на листе")) << last_;
    ASSERT_TRUE(CloseByKey(program, kWindow, "Escape"));
    EXPECT_FALSE(cupsd.Captured(1, 2s));
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

// Ten thousand copies of the sample label through "Сохранить PDF": one valid file of 10,000
// pages whose first, middle and last labels carry their numbers. While the pages are drawn
// the copies field takes keys: each reaches the screen, and how long it took is logged.
TEST_F(PrintWindowDisplayTest, TenThousandCopiesAreOnePdfWhoseLabelsCarryTheirNumbers) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    test::PrivateCupsd cupsd;
    AddQueues(cupsd);
    ASSERT_TRUE(SessionBus());
    Process program(Program(), {SampleLabel()}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    ASSERT_TRUE(WindowOf(program, "^Daduz Dorvane$")) << program.Err();
    ASSERT_TRUE(Open(program)) << program.Err();
    const std::optional<std::string> window = WindowOf(program, kWindow);
    ASSERT_TRUE(window) << Windows();
    ASSERT_TRUE(ClickOn(program, "text", "Копий")) << ScreenTexts(program);
    ASSERT_TRUE(TypeUntil(program, kWindow, "10000", [&] { return ShowsNow(program, "Этикетка 1 из 10000"); }))
        << last_;
    const std::string pdf = temp_ + "/many.pdf";
    // Pressed through its action, the button leaves the keyboard in the copies field.
    const std::string pid = std::to_string(program.Pid());
    ASSERT_TRUE(Atspi({DADUZ_ATSPI_PRESS, "--button", pid, "Сохранить PDF"})) << ScreenTexts(program);
    ASSERT_TRUE(TypeInto(program, "^Сохранить PDF$", pdf)) << program.Err();
    // The count question, the text-fit warning and the numbers question, one press each.
    // Before the last, the typist waits for the print window to have the focus back: its
    // keys then come while the pages are drawn, until the file is there.
    ASSERT_TRUE(WindowOf(program, "^Подтверждение$")) << program.Err();
    const std::vector<std::string> questions = {"Это больше 1000", "не напечатается",
                                                "с указанными номерами"};
    std::unique_ptr<Process> typist;
    std::chrono::steady_clock::time_point drawn{};
    std::jthread watch;
    for (std::vector<bool> asked(questions.size()); std::count(asked.begin(), asked.end(), true) < 3;) {
        std::string shown;
        size_t which = 0;
        ASSERT_TRUE(Until([&] {
            shown = ScreenTexts(program);
            for (which = 0; which < questions.size(); ++which) {
                if (!asked[which] && shown.find(questions[which]) != std::string::npos) return true;
            }
            return false;
        }, 60s)) << shown;
        asked[which] = true;
        if (std::count(asked.begin(), asked.end(), true) == 3) {
            // Started once the question holds the focus, the typist's first key cannot come
            // before it.
            const std::optional<std::string> question = WindowOf(program, "^Подтверждение$");
            ASSERT_TRUE(question && Until([&] { return Focused(*question); }, 30s)) << Windows();
            typist = std::make_unique<Process>(
                "/usr/bin/python3",
                std::vector<std::string>{DADUZ_ATSPI_KEYS, "--replace", pid, "focused:" + *window,
                                         "1234", pdf, "200"},
                Output("typist"));
            ASSERT_TRUE(typist->WaitFor("waiting\n", 30s)) << typist->Err();
            watch = std::jthread([&](std::stop_token stop) {
                while (!stop.stop_requested() && !fs::exists(pdf)) std::this_thread::sleep_for(1ms);
                drawn = std::chrono::steady_clock::now();
            });
        }
        ASSERT_TRUE(PressUntil(program, "^Подтверждение$", "Return", [&] {
            return ScreenTexts(program).find(questions[which]) == std::string::npos;
        }));
    }
    ASSERT_TRUE(Until([&] { return fs::exists(pdf); }, 240s)) << program.Err();
    watch.join();
    const Typed typed = Typed::Of(typist->Out(), typist->Wait(60s));
    EXPECT_EQ(typed.code, 0) << typist->Err();
    const double end = std::chrono::duration<double>(drawn.time_since_epoch()).count();
    size_t during = 0;
    for (size_t i = 0; i < typed.at.size(); ++i) {
        if (typed.at[i] < end) ++during;
    }
    std::printf("the copies field while the PDF was drawn: %zu keys, to the screen longest %.1f ms, "
                "median %.1f ms\n", during, typed.Longest(), typed.Median());
    RecordProperty("keys_while_drawing", std::to_string(during));
    RecordProperty("key_longest_ms", std::to_string(typed.Longest()));
    EXPECT_GE(during, 1u) << "no key came while the pages were drawn\n" << typist->Out();
    EXPECT_NE(Tool({"pdfinfo", pdf}, 240s).value_or("").find("Pages:           10000"), std::string::npos);
    EXPECT_TRUE(Tool({"qpdf", "--check", pdf}, 240s).has_value());
    for (const int n : {1, 5000, 10000}) {
        const std::string page = temp_ + "/many-" + std::to_string(n);
        Tool({"pdftoppm", "-r", "300", "-png", "-singlefile", "-f", std::to_string(n), "-l", std::to_string(n), pdf, page});
        const std::string crop = page + ".matrix.png";
        Tool({"convert", page + ".png", "-gravity", "NorthEast", "-crop", "45%x60%+0+0", "+repage", crop});
        const std::string out = Tool({"ZXingReader", "-format", "DataMatrix", crop}).value_or("");
        std::string serial = std::to_string(n);
        serial = "21" + std::string(6 - serial.size(), '0') + serial;
        EXPECT_NE(out.find(serial), std::string::npos) << "label " << n << ": " << out;
    }
    ASSERT_TRUE(CloseByKey(program, kWindow, "Escape"));
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

}  // namespace
}  // namespace daduz::testing
