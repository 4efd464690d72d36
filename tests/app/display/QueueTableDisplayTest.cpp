// The queue of a table's rows in the real program: over a label whose data set is a table
// with a quantity column, the start button prints every row as one job on a private CUPS
// scheduler, each row's code as often as its quantity, and every row turns "Отправлено";
// pressed again it asks before printing them again, and Escape prints nothing. Ten thousand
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

// Ten thousand rows from print mode to a label printer of the scheduler. The label is a
// strip of 58 × 6 mm with the article's Code 128 alone, and the printer's settings give a
// continuous roll at 12 inches a second, so the printer's pace, which the program keeps
// between its jobs, is about three minutes for the whole run.
TEST_F(QueueTableDisplayTest, TenThousandRowsReachTheLabelPrinterEachOnce) {
    ASSERT_TRUE(Desktop(true));
    test::PrivateCupsd& cupsd = Printer();
    constexpr int kCount = 10000;
    constexpr int kBatch = 500;
    const auto code = [](int row) {
        std::ostringstream text;
        text << 'R' << std::setw(5) << std::setfill('0') << row;
        return text.str();
    };
    const std::string csv = temp_ + "/many.csv";
    {
        std::ofstream out(csv, std::ios::binary);
        out << "Артикул;Наименование;Кол-во\n";
        for (int row = 1; row <= kCount; ++row)
            out << code(row) << ";Товар;1\n";
    }
    PutAsMain(csv);
    const std::string label = temp_ + "/strip.qx";
    ASSERT_TRUE(Tool({"sh", "-c",
                      "jq '.daduz.heightMM = 6 | .daduz.name = \"58 × 6 мм\" | .daduz.cornerRadiusMM = 0"
                      " | .elements |= map(select(.kind == \"code128\") | .yMM = 0.5 | .heightMM = 5"
                      " | .showHumanReadable = false)' '" +
                          std::string(DADUZ_TEST_DATA) + "/labels/table-article.qx' > '" + label + "'"}));
    std::ofstream(Profile() + "/printer-settings.json", std::ios::binary | std::ios::trunc)
        << R"({"version":1,"printers":{"Label":{"id":"strip","revision":1,"language":"Tspl","dpi":203,)"
           R"("daduzWidthMM":58,"daduzHeightMM":6,"media":"Continuous","gapMM":0,"gapOffsetMM":0,)"
           R"("density":8,"speedIps":12,"direction":0,"shiftXDots":0,"shiftYDots":0,)"
           R"("tsplBitmapOneIsBlack":false}},"daduzPrinter":"Label"})";

    Process program(Program(), {label}, Output("program"));
    ListRows(program, "Отмечено: 10000 из 10000 · всего 10000 шт.");
    if (HasFatalFailure())
        return;
    // The settings make "Label" the default label printer; chosen by hand where they did not.
    if (!ShowsNow(program, ", готов"))
        ChooseLabel(program);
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
            EXPECT_EQ(read[i], code(labels + int(i) + 1)) << "job " << job << ", label " << i + 1;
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
