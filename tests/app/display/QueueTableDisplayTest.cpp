// The queue of a table's rows in the real program: over a label whose data set is a table
// with a quantity column, the start button prints every row as one job on a private CUPS
// scheduler, each row's code as often as its quantity, and every row turns "Отправлено";
// pressed again it asks before printing them again, and Escape prints nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    ASSERT_TRUE(WindowOf(program, kMain)) << program.Err();
    ASSERT_TRUE(PressUntil(program, kMain, "ctrl+shift+p",
                           [&] { return !Named(program, kScreen).empty(); }, 20s))
        << program.Err();
    // The queue's source: the label's data set instead of the open tabs. The popup is
    // walked with the keyboard; a walk that did not land is made again.
    constexpr const char* kRows = "Отмечено: 3 из 3 · всего 6 шт.";
    bool rows = false;
    for (int i = 0; i < 4 && !rows; ++i) {
        if (!ClickOn(program, "push button", "Открытых вкладок") ||
            !Until([&] { return PopupShows(program); }, 20s))
            continue;
        Tool({"xdotool", "key", "--delay", "150", "Down", "Down", "Return"});
        rows = Until([&] { return ShowsNow(program, kRows); }, 10s);
        if (!rows && PopupShows(program))
            Tool({"xdotool", "key", "Escape"});
    }
    ASSERT_TRUE(rows) << ScreenTexts(program);

    ASSERT_TRUE(ClickOn(program, "push button", "Выберите принтер")) << ScreenTexts(program);
    ASSERT_TRUE(Until([&] { return PopupShows(program); }, 20s));
    Tool({"xdotool", "key", "--delay", "150", "Down", "Down", "Return"});
    ASSERT_TRUE(Shows(program, ", готов")) << last_;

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

}  // namespace
}  // namespace daduz::testing
