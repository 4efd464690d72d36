// The queue of a table's rows in the real program: over a label whose data set is a table
// with a quantity column, the start button prints every row as one job on a private CUPS
// scheduler, each row's code as often as its quantity, and every row turns "Отправлено";
// pressed again it asks before printing them again, and Escape prints nothing. A run's stop
// shows only while its labels go out and leaves the rows not yet sent unsent. Ten thousand
// rows reach the printer as jobs of 500 labels, the first while the rest are still made, and
// every row's code is printed once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/display/ProgramDisplay.h"
#include "print/PrintTestSupport.h"
#include "print/PrivateCupsd.h"

namespace daduz::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMain = "^Daduz Dorvane$";
constexpr const char* kScreen = "^Печать$";
// The label of tests/data/labels/table-article.qx.
constexpr const char* kLabelId = "92935112-42d0-5084-97a9-b3f79e94fa70";

class QueueTableDisplayTest : public ProgramDisplayTest {
  protected:
    std::string Profile() const { return root_ + "/runtime/profile"; }
    // The table stored as a data set of the library and made the label's main source.
    void PutAsMain(const std::string& csv) {
        Process put(DADUZ_TABLE_TOOL, {"library", "put", csv, "Товары"}, Output("put"));
        ASSERT_EQ(put.Wait(60s), 0) << put.Err();
        const std::string id =
            Trim(Tool({"jq", "-r", ".items[-1].id", Profile() + "/data/index.json"}).value_or(""));
        ASSERT_FALSE(id.empty());
        std::ofstream(Profile() + "/daduz-data.json", std::ios::binary | std::ios::trunc)
            << R"({"version":1,"labels":{")" << kLabelId << R"(":{"main":")" << id
            << R"(","codes":[],"extra":[],"files":[]}},"markets":{}})";
    }
    // The program on its label in print mode, the queue's source the label's data set
    // instead of the open tabs, until its rows are listed as `summary`. The popup is walked
    // with the keyboard; a walk that did not land is made again.
    void ListRows(Process& program, const std::string& summary) {
        ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
        ASSERT_TRUE(WindowOf(program, kMain)) << program.Err();
        ASSERT_TRUE(PressUntil(program, kMain, "ctrl+shift+p",
                               [&] { return !Named(program, kScreen).empty(); }, 20s))
            << program.Err();
        bool rows = false;
        for (int i = 0; i < 4 && !rows; ++i) {
            if (!ClickOn(program, "push button", "Открытых вкладок") ||
                !Until([&] { return PopupShows(program); }, 20s))
                continue;
            Tool({"xdotool", "key", "--delay", "150", "Down", "Down", "Return"});
            rows = Until([&] { return ShowsNow(program, summary); }, 30s);
            if (!rows && PopupShows(program))
                Tool({"xdotool", "key", "Escape"});
        }
        ASSERT_TRUE(rows) << ScreenTexts(program);
    }
    // The scheduler's queue "Label" chosen as the queue's printer.
    void ChooseLabel(Process& program) {
        ASSERT_TRUE(ClickOn(program, "push button", "Выберите принтер")) << ScreenTexts(program);
        ASSERT_TRUE(Until([&] { return PopupShows(program); }, 20s));
        Tool({"xdotool", "key", "--delay", "150", "Down", "Down", "Return"});
        ASSERT_TRUE(Shows(program, ", готов")) << last_;
    }
    // The code of row `row` of the numbered tables: R00001 and on.
    static std::string Code(int row) {
        std::ostringstream text;
        text << 'R' << std::setw(5) << std::setfill('0') << row;
        return text.str();
    }
    // A table of `count` rows with codes R00001 and on, one of each, the label's main source.
    void PutNumbered(int count, const std::string& name) {
        const std::string csv = temp_ + "/" + name + ".csv";
        {
            std::ofstream out(csv, std::ios::binary);
            out << "Артикул;Наименование;Кол-во\n";
            for (int row = 1; row <= count; ++row)
                out << Code(row) << ";Товар;1\n";
        }
        PutAsMain(csv);
    }
    // The settings of "Label" for a continuous roll of 58 mm by `heightMm` at `speedIps`:
    // the printer's pace the program keeps between its jobs.
    void RollSettings(const std::string& id, int heightMm, int speedIps) {
        std::ofstream(Profile() + "/printer-settings.json", std::ios::binary | std::ios::trunc)
            << R"({"version":1,"printers":{"Label":{"id":")" << id
            << R"(","revision":1,"language":"Tspl","dpi":203,"daduzWidthMM":58,"daduzHeightMM":)"
            << heightMm << R"(,"media":"Continuous","gapMM":0,"gapOffsetMM":0,"density":8,"speedIps":)"
            << speedIps
            << R"(,"direction":0,"shiftXDots":0,"shiftYDots":0,"tsplBitmapOneIsBlack":false}},"daduzPrinter":"Label"})";
    }
    // The rows listed as `summary` on "Label", which the settings make the default label
    // printer; chosen by hand where they did not.
    void ListOnLabel(Process& program, const std::string& summary) {
        ListRows(program, summary);
        if (HasFatalFailure())
            return;
        if (!ShowsNow(program, ", готов"))
            ChooseLabel(program);
    }
    int SentPills(const Process& program) {
        const std::string texts = ScreenTexts(program);
        int count = 0;
        for (size_t at = texts.find("Отправлено"); at != std::string::npos;
             at = texts.find("Отправлено", at + 1))
            ++count;
        return count;
    }
};

TEST_F(QueueTableDisplayTest, ATablesRowsPrintAsOneJobWithEachRowsQuantity) {
    ASSERT_TRUE(Desktop(true));
    test::PrivateCupsd& cupsd = Printer();
    const std::string csv = temp_ + "/goods.csv";
    std::ofstream(csv, std::ios::binary) << "Артикул;Наименование;Кол-во\n"
                                            "A-1;Чай;2\nA-2;Кофе;1\nA-3;Сахар;3\n";
    PutAsMain(csv);
    const std::string label = temp_ + "/table-article.qx";
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/table-article.qx", label);
    Process program(Program(), {label}, Output("program"));
    ListRows(program, "Отмечено: 3 из 3 · всего 6 шт.");
    if (HasFatalFailure())
        return;
    ChooseLabel(program);
    if (HasFatalFailure())
        return;

    // The start pressed again only while nothing reached the printer.
    bool started = false;
    for (int i = 0; i < 3 && !started; ++i)
        started = ClickOn(program, "push button", "Печатать 6 этикеток") &&
                  Until([&] { return cupsd.Captured(1, 100ms).has_value(); }, 30s);
    ASSERT_TRUE(started) << ScreenTexts(program) << program.Err();
    ASSERT_TRUE(Until([&] { return SentPills(program) >= 3; }, 30s)) << ScreenTexts(program);
    // The run is over: nothing is left to stop.
    EXPECT_TRUE(Until([&] { return !ShowsNow(program, "push button | Остановить"); }, 30s)) << last_;
    // Every row's code as often as its quantity, in table order, in the one job.
    const std::vector<std::string> expected{"A-1", "A-1", "A-2", "A-3", "A-3", "A-3"};
    std::vector<std::string> read;
    EXPECT_TRUE(Until(
        [&] {
            read = test::TsplLabelTexts(cupsd.Captured(1).value_or(""),
                                        ZXing::BarcodeFormat::Code128);
            return read == expected;
        },
        30s))
        << ::testing::PrintToString(read);
    EXPECT_FALSE(cupsd.Captured(2, 2s));

    // Pressed again: every row was sent, so the program asks first; Escape prints nothing.
    constexpr const char* kAgain = "Отправить их ещё раз?";
    bool asked = false;
    for (int i = 0; i < 3 && !asked; ++i)
        asked = ClickOn(program, "push button", "Печатать 6 этикеток") &&
                Until([&] { return ShowsNow(program, kAgain); }, 20s);
    ASSERT_TRUE(asked) << ScreenTexts(program);
    EXPECT_TRUE(ShowsNow(program, "Все отмеченные строки уже отправлены на печать (3)"));
    bool declined = false;
    for (int i = 0; i < 3 && !declined; ++i) {
        Tool({"xdotool", "key", "Escape"});
        declined = Until([&] { return !ShowsNow(program, kAgain); }, 10s);
    }
    ASSERT_TRUE(declined) << ScreenTexts(program);
    EXPECT_FALSE(cupsd.Captured(2, 3s));
    EXPECT_GE(SentPills(program), 3);
}

// A run of 1,500 rows stopped after its first job: the stop shows neither before the run nor
// while the question about so many labels is asked, shows once the labels go out, and
// pressed while the second job waits for the printer's pace, it ends the run with the
// first job's 500 rows sent and the rest not.
TEST_F(QueueTableDisplayTest, TheStopShowsWhileTheRowsGoOutAndLeavesTheRestUnsent) {
    ASSERT_TRUE(Desktop(true));
    test::PrivateCupsd& cupsd = Printer();
    constexpr int kCount = 1500;
    constexpr int kBatch = 500;
    constexpr const char* kStop = "push button | Остановить";
    PutNumbered(kCount, "stopped");
    const std::string label = temp_ + "/table-article.qx";
    fs::copy_file(std::string(DADUZ_TEST_DATA) + "/labels/table-article.qx", label);
    // A roll of 58 × 40 mm at 2 inches a second: the printer's pace holds the second job
    // back for minutes, while the stop is pressed.
    RollSettings("slow", 40, 2);

    Process program(Program(), {label}, Output("program"));
    ListOnLabel(program, "Отмечено: 1500 из 1500 · всего 1500 шт.");
    if (HasFatalFailure())
        return;
    EXPECT_FALSE(ShowsNow(program, kStop)) << last_;

    // The question comes before anything goes: nothing to stop yet.
    constexpr const char* kMany = "Это больше 1000. Проверьте количество. Продолжить?";
    bool asked = false;
    for (int i = 0; i < 3 && !asked; ++i)
        asked = ClickOn(program, "push button", "Печатать 1500 этикеток") &&
                Until([&] { return ShowsNow(program, kMany); }, 30s);
    ASSERT_TRUE(asked) << ScreenTexts(program) << program.Err();
    EXPECT_FALSE(ShowsNow(program, kStop)) << last_;
    bool started = false;
    for (int i = 0; i < 3 && !started; ++i)
        started = ClickOn(program, "push button", "Напечатать") &&
                  Until([&] { return cupsd.Captured(1, 20ms).has_value(); }, 60s);
    ASSERT_TRUE(started) << ScreenTexts(program) << program.Err();

    // The first job went; the second waits for the printer. The run says what the printer
    // took, and once that is read the run has ended, its stop gone with it.
    ASSERT_TRUE(Shows(program, kStop, 30s)) << last_ << program.Err();
    constexpr const char* kTold = "Передано принтеру: 500 из 1500. Печать остановлена.";
    bool stopped = false;
    for (int i = 0; i < 3 && !stopped; ++i)
        stopped = ClickOn(program, "push button", "Остановить") &&
                  Until([&] { return ShowsNow(program, kTold); }, 30s);
    ASSERT_TRUE(stopped) << last_ << program.Err();
    EXPECT_NE(last_.find("Печать остановилась"), std::string::npos) << last_;
    bool read = false;
    for (int i = 0; i < 3 && !read; ++i)
        read = ClickOn(program, "push button", "Понятно") &&
               Until([&] { return !ShowsNow(program, kTold); }, 15s);
    ASSERT_TRUE(read) << last_;
    EXPECT_TRUE(Until([&] { return !ShowsNow(program, kStop); }, 30s)) << last_;

    // The printer got the first 500 rows and nothing after them.
    const std::vector<std::string> first =
        test::TsplLabelTexts(cupsd.Captured(1).value_or(""), ZXing::BarcodeFormat::Code128);
    ASSERT_EQ(first.size(), size_t(kBatch));
    for (int i = 0; i < kBatch; ++i)
        EXPECT_EQ(first[size_t(i)], Code(i + 1)) << i;
    EXPECT_FALSE(cupsd.Captured(2, 5s));

    // Those 500 rows are sent and the rest are not: pressed again, the start offers the rest.
    constexpr const char* kSome = "Часть отмеченных строк уже отправлена: 500";
    bool again = false;
    for (int i = 0; i < 3 && !again; ++i)
        again = ClickOn(program, "push button", "Печатать 1500 этикеток") &&
                Until([&] { return ShowsNow(program, kSome); }, 30s);
    ASSERT_TRUE(again) << last_ << program.Err();
    EXPECT_NE(last_.find("Напечатать только неотправленные (1000)"), std::string::npos) << last_;
    EXPECT_EQ(last_.find(kStop), std::string::npos) << last_;
    bool declined = false;
    for (int i = 0; i < 3 && !declined; ++i) {
        Tool({"xdotool", "key", "Escape"});
        declined = Until([&] { return !ShowsNow(program, kSome); }, 10s);
    }
    ASSERT_TRUE(declined) << last_;
    EXPECT_FALSE(cupsd.Captured(2, 3s));
}

// Ten thousand rows from print mode to a label printer of the scheduler. The label is a
// strip of 58 × 6 mm with the article's Code 128 alone, and the printer's settings give a
// continuous roll at 12 inches a second, so the printer's pace, which the program keeps
// between its jobs, is about three minutes for the whole run.
TEST_F(QueueTableDisplayTest, TenThousandRowsReachTheLabelPrinterEachOnce) {
    ASSERT_TRUE(Desktop(true));
    test::PrivateCupsd& cupsd = Printer();
    constexpr int kCount = 10000;
    constexpr int kBatch = 500;
    PutNumbered(kCount, "many");
    const std::string label = temp_ + "/strip.qx";
    ASSERT_TRUE(Tool({"sh", "-c",
                      "jq '.daduz.heightMM = 6 | .daduz.name = \"58 × 6 мм\" | .daduz.cornerRadiusMM = 0"
                      " | .elements |= map(select(.kind == \"code128\") | .yMM = 0.5 | .heightMM = 5"
                      " | .showHumanReadable = false)' '" +
                          std::string(DADUZ_TEST_DATA) + "/labels/table-article.qx' > '" + label + "'"}));
    RollSettings("strip", 6, 12);

    Process program(Program(), {label}, Output("program"));
    ListOnLabel(program, "Отмечено: 10000 из 10000 · всего 10000 шт.");
    if (HasFatalFailure())
        return;

    // The start asks first about so many labels ("Будет напечатано 10 000 этикеток");
    // each is pressed again only while nothing followed it. The time from the answer that
    // started the run to the first job at the printer is logged for the record.
    constexpr const char* kMany = "Это больше 1000. Проверьте количество. Продолжить?";
    bool asked = false;
    for (int i = 0; i < 3 && !asked; ++i)
        asked = ClickOn(program, "push button", "Печатать 10000 этикеток") &&
                Until([&] { return ShowsNow(program, kMany); }, 30s);
    ASSERT_TRUE(asked) << ScreenTexts(program) << program.Err();
    EXPECT_NE(last_.find("Будет напечатано 10\u00a0000 этикеток"), std::string::npos) << last_;
    bool started = false;
    auto pressed = std::chrono::steady_clock::now();
    for (int i = 0; i < 3 && !started; ++i) {
        pressed = std::chrono::steady_clock::now();
        started = ClickOn(program, "push button", "Напечатать") &&
                  Until([&] { return cupsd.Captured(1, 20ms).has_value(); }, 30s);
    }
    ASSERT_TRUE(started) << ScreenTexts(program) << program.Err();
    const auto first = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - pressed);
    std::cout << "first job at the printer " << first.count() << " ms after the press\n";

    // Every job holds the next rows in table order; together they print each code once.
    std::map<std::string, int> printed;
    int labels = 0;
    for (int job = 1; labels < kCount; ++job) {
        const std::optional<std::string> bytes = cupsd.Captured(job, 120s);
        ASSERT_TRUE(bytes) << "job " << job << " after " << labels << " labels\n" << program.Err();
        const std::vector<std::string> read = test::TsplLabelTexts(*bytes, ZXing::BarcodeFormat::Code128);
        ASSERT_EQ(read.size(), size_t(std::min(kBatch, kCount - labels))) << "job " << job;
        for (size_t i = 0; i < read.size(); ++i) {
            EXPECT_EQ(read[i], Code(labels + int(i) + 1)) << "job " << job << ", label " << i + 1;
            ++printed[read[i]];
        }
        labels += int(read.size());
    }
    EXPECT_EQ(printed.size(), size_t(kCount));
    EXPECT_EQ(std::count_if(printed.begin(), printed.end(), [](const auto& p) { return p.second != 1; }), 0);
    ASSERT_TRUE(Until([&] { return ShowsNow(program, "Отправлено"); }, 60s)) << last_;
    EXPECT_EQ(CloseByKey(program, kScreen, "Escape"), true) << program.Err();
}

}  // namespace
}  // namespace daduz::testing
