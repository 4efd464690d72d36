// Keys into the real program while it works on a large amount: typed into the shortcuts
// window's search while it reads a watched table of 100,000 rows again, and Escape in the
// progress window while it lays 21,000 labels out (the only window that takes keys then).
// Each key takes effect and the work ends as it should; how long each key took to show is
// logged, since timing is the benchmarks' to judge.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/display/ConnectedTable.h"
#include "app/display/ProgramDisplay.h"

namespace daduz::testing {
namespace {

namespace fs = std::filesystem;

class TypingDisplayTest : public ProgramDisplayTest {
  protected:
    void SetUp() override {
        ProgramDisplayTest::SetUp();
        ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run under own-display.sh, as ctest does";
        ASSERT_TRUE(Desktop());
    }

    // Types into the field that holds the focus until StopTyping (see atspi-keys.py).
    // The field is in the window titled `title`.
    std::unique_ptr<Process> StartTyping(const Process& program, const std::string& title) {
        stop_ = Output("typing.stop");
        fs::remove(stop_);
        const std::optional<std::string> window = WindowOf(program, title);
        EXPECT_TRUE(window) << Windows();
        return std::make_unique<Process>(
            "/usr/bin/python3",
            std::vector<std::string>{DADUZ_ATSPI_KEYS, std::to_string(program.Pid()), window.value_or("0"),
                                     kLetters, stop_},
            Output("typist"));
    }
    // How many keys reached the field so far.
    static size_t KeysSoFar(const Process& typist) {
        const std::string out = typist.Out();
        size_t n = 0;
        for (size_t at = out.find("key "); at != std::string::npos; at = out.find("\nkey ", at + 1))
            ++n;
        return n;
    }
    // Waits until `more` further keys reached the field.
    static bool MoreKeys(const Process& typist, size_t more) {
        const size_t from = KeysSoFar(typist);
        return Until([&] { return KeysSoFar(typist) >= from + more; }, 60s);
    }
    Typed StopTyping(Process& typist) {
        std::ofstream(stop_) << "";
        const std::optional<int> code = typist.Wait(60s);
        return Typed::Of(typist.Out(), code);
    }
    // Logged where the run's output keeps it: the figure the goal of 50 ms is read against,
    // and each key slower than that by when it was pressed, counted from the work's start.
    void Log(const std::string& step, const Typed& typed, size_t during,
             std::chrono::steady_clock::time_point started) {
        std::printf("%s: %zu keys, %zu while the work ran, %d typed again after another window "
                    "took them; to the screen longest %.1f ms, median %.1f ms (goal 50 ms)\n",
                    step.c_str(), typed.ms.size(), during, typed.refocused, typed.Longest(),
                    typed.Median());
        const double zero = std::chrono::duration<double>(started.time_since_epoch()).count();
        for (size_t i = 0; i < typed.ms.size() && i < typed.at.size(); ++i)
            if (typed.ms[i] > 50)
                std::printf("  key %zu pressed at %+.2f s took %.1f ms\n", i + 1, typed.at[i] - zero,
                            typed.ms[i]);
        RecordProperty(step + "_longest_ms", std::to_string(typed.Longest()));
        RecordProperty(step + "_median_ms", std::to_string(typed.Median()));
    }

    // A text field, found by the name of the element around it, clicked into and emptied
    // (Control+A, a letter, BackSpace): it holds the keyboard.
    bool FocusField(Process& program, const std::string& title, const std::string& name) {
        const auto click = [&] {
            const auto box = WhereOf(program, "filler", name, "text");
            return box && Tool({"xdotool", "mousemove", "--sync", std::to_string(box->MidX()),
                                std::to_string(box->MidY()), "click", "1"});
        };
        return Until(click, 30s) && PressOn(program, title, "ctrl+a") &&
               PressUntil(program, title, "x", [&] { return FieldHolds(program, "x"); }) &&
               PressUntil(program, title, "BackSpace", [&] { return !FieldHolds(program, "x"); });
    }
    // The shortcuts window from Справка, its search field holding the keyboard.
    bool SearchShortcuts(Process& program) {
        return OpenByMenu(program, "Left Down Return", kShortcuts) && Shows(program, "Изменить сочетание") &&
               FocusField(program, kShortcuts, "Поиск");
    }

    static constexpr const char* kLetters = "qwertyuiop";
    static constexpr const char* kShortcuts = "^Сочетания клавиш$";
    std::string stop_;
};

// A CSV of the article label's columns, `rows` rows, the first article `first`.
void WriteTable(const std::string& path, int rows, const std::string& first) {
    const std::string part = path + ".part";
    {
        std::ofstream out(part, std::ios::binary);
        out << "Артикул;Наименование;Цена;Штрихкод\n";
        for (int row = 1; row <= rows; ++row)
            out << (row == 1 ? first : "A-" + std::to_string(row)) << ";Товар " << row << ";" << row
                << ";46070012345" << (row % 10) << (row % 7) << "\n";
    }
    fs::rename(part, path);
}

// The table is watched: rewritten with 100,000 rows while the keys go on, it is read again
// and the panel shows it; every key typed meanwhile shows in the shortcuts window's search.
TEST_F(TypingDisplayTest, KeysShowWhileAHundredThousandRowsAreReadAgain) {
    const std::string label = Output("table.qx");
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/table-article.qx", label);
    const std::string csv = Output("rows.csv");
    WriteTable(csv, 3, "A-1");
    // Connected and watched as the label's main source, in the program's own profile.
    ASSERT_FALSE(ConnectMainTable(root_, label, csv, true).empty());
    Process program(Program(), {label}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    ASSERT_TRUE(Shows(program, "3 строки · обновлено")) << last_;
    ASSERT_TRUE(SearchShortcuts(program)) << last_ << Windows();

    const auto typist = StartTyping(program, kShortcuts);
    ASSERT_TRUE(MoreKeys(*typist, 5)) << typist->Err();
    const size_t before = KeysSoFar(*typist);
    const auto started = std::chrono::steady_clock::now();
    WriteTable(csv, 100'000, "B-1");
    // The watch reads the file once it stayed the same for two polls; the panel then reads
    // the data set.
    const bool read = Until([&] { return ShowsNow(program, "100000 строк · обновлено"); }, 120s);
    const size_t during = KeysSoFar(*typist) - before;
    ASSERT_TRUE(MoreKeys(*typist, 5)) << typist->Err();
    const Typed typed = StopTyping(*typist);
    EXPECT_TRUE(read) << last_;
    EXPECT_EQ(typed.code, 0) << typist->Err();
    EXPECT_GT(during, 0u);
    EXPECT_TRUE(Until([&] { return FieldHolds(program, typed.text); }, 10s)) << typed.text << "\n" << last_;
    Log("table", typed, during, started);
    // The shortcuts window first: the main window's quit is pressed on a window of its own.
    EXPECT_TRUE(CloseByKey(program, kShortcuts, "Escape")) << program.Err();
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

// "Разместить все" of 21,000 labels. While it runs only its progress window takes keys (the
// sheet window under it and the main window under that are held): Escape there ends the
// layout with nothing placed, timed to the window's going. Made again, it fills 210 sheets.
TEST_F(TypingDisplayTest, EscapeEndsALayoutOfTwentyOneThousandLabelsAndALayoutRunsToItsEnd) {
    // The label's first element only: every placement carries its label, and 21,000 of the
    // whole one pass the composition's limit.
    const std::string label = Output("label.qx");
    const std::optional<std::string> small =
        Tool({"jq", "-c", ".elements |= .[:1]", std::string(DADUZ_TEST_DATA) + "/sheets/label-58x40.qx"});
    ASSERT_TRUE(small);
    std::ofstream(label, std::ios::binary) << *small;
    // Sheets of 10 × 10 cells of the label's size: 210 of them, within the 512 a layout
    // may have.
    const std::string sets = root_ + "/runtime/profile/sheet-sets";
    fs::create_directories(sets);
    std::ofstream(sets + "/shared.qxsheet", std::ios::binary)
        << R"({"format":"zid.eruvezadude.sheet","version":2,"sheets":[{"format":"zid.eruvezadude.sheet",)"
        << R"("version":1,"template":{"id":"grid-10x10","name":"Сетка","manufacturer":"","number":"10 × 10",)"
        << R"("pageWidthMM":600,"pageHeightMM":420,"cellWidthMM":58,"cellHeightMM":40,"columns":10,"rows":10,)"
        << R"("marginLeftMM":10,"marginRightMM":10,"marginTopMM":10,"marginBottomMM":10,"horizontalGapMM":0,)"
        << R"("verticalGapMM":0,"automaticallyCentersGrid":false,"isBuiltIn":false},"landscape":false,)"
        << R"("placements":{},"blockedIndices":[],"printsCutBorder":false}],"imported":[]})";
    Process program(Program(), {label}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    const std::string title = "^Раскладка на листе$";
    ASSERT_TRUE(PressUntil(program, "^Daduz Dorvane$", "ctrl+alt+p",
                           [&] { return !Named(program, title).empty(); }))
        << ScreenTexts(program);
    ASSERT_TRUE(Shows(program, "Лист 1 из 1")) << last_;
    ASSERT_TRUE(ClickOn(program, "any", "Количество")) << ScreenTexts(program);
    ASSERT_TRUE(TypeUntil(program, title, "21000", [&] { return FieldHolds(program, "21000"); })) << last_;
    const std::string pid = std::to_string(program.Pid());
    const std::string progress = "Размещение этикеток";

    // The Escape is made ready before the button is pressed, and comes as soon as the
    // progress window has the focus: started after it shows, the key came later than the
    // layout's end once the layout took about half a second, and closed the sheet window.
    Process closer("/usr/bin/timeout",
                   {"45", "/usr/bin/python3", DADUZ_ATSPI_KEYS, "--close", progress, pid, "shown"},
                   Output("closer"));
    ASSERT_TRUE(closer.WaitFor("waiting\n", 30s)) << closer.Err();
    ASSERT_TRUE(Atspi({DADUZ_ATSPI_PRESS, "--button", pid, "Разместить все"})) << ScreenTexts(program);
    ASSERT_EQ(closer.Wait(60s), 0) << closer.Err() << Windows();
    const std::string out = closer.Out();
    const size_t line = out.find("closed ");
    ASSERT_NE(line, std::string::npos) << out;
    double ms = 0, at = 0;
    ASSERT_EQ(std::sscanf(out.c_str() + line, "closed %lf %lf", &ms, &at), 2) << out;
    std::printf("placement: Escape in the progress window to its going %.1f ms (goal 50 ms)\n", ms);
    RecordProperty("placement_escape_ms", std::to_string(ms));
    ASSERT_TRUE(Gone(program, "^" + progress + "$", 30s)) << Windows();
    // Ended by the key, not by its own end: the window says so and nothing was placed.
    EXPECT_TRUE(Shows(program, "Размещение отменено")) << last_;
    EXPECT_NE(last_.find("label | Нет этикеток |"), std::string::npos) << last_;
    EXPECT_NE(last_.find("Лист 1 из 1"), std::string::npos) << last_;

    ASSERT_TRUE(Atspi({DADUZ_ATSPI_PRESS, "--button", pid, "Разместить все"})) << ScreenTexts(program);
    EXPECT_TRUE(Until([&] { return ShowsNow(program, "Лист 1 из 210"); }, 240s)) << last_;
    EXPECT_TRUE(ShowsNow(program, "Размещено: 21000")) << last_;
    ASSERT_TRUE(Gone(program, "^" + progress + "$", 30s)) << Windows();
    ASSERT_TRUE(PressUntil(program, title, "Escape", [&] { return Named(program, title).empty(); }))
        << Windows();
    EXPECT_EQ(CloseMainAndEnd(program), 0) << program.Err();
}

}  // namespace
}  // namespace daduz::testing
