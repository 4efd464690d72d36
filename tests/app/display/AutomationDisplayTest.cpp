// Printing without the user with the real program over a private CUPS scheduler: the
// command-line client served by the running copy (and starting one when none runs), a job
// id that never prints twice, and the watched folder filled by another program, with its
// settings block in "Настройки" following what happens.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/display/ProgramDisplay.h"
#include "print/PrintTestSupport.h"
#include "print/PrivateCupsd.h"

namespace daduz::testing {
namespace {

class AutomationDisplayTest : public ProgramDisplayTest {
  protected:
    void SetUp() override {
        ProgramDisplayTest::SetUp();
        cupsd_ = std::make_unique<test::PrivateCupsd>();
        const std::string ppd = std::string(DADUZ_TEST_DATA) + "/print/ppd/";
        cupsd_->AddQueue("Label", cupsd_->CaptureUri(), ppd + "tspl.ppd");
        label_ = std::string(DADUZ_TEST_DATA) + "/labels/table-article.qx";
        csv_ = temp_ + "/d.csv";
        std::ofstream(csv_) << "Артикул;Наименование;Количество\nA-1;Чай;2\nA-2;Кофе;1\n";
    }
    void TearDown() override {
        // A copy the client started runs in a session of its own: it is ended by its pid,
        // the holder of this data root's instance lock.
        if (const auto pid = Holder()) ::kill(*pid, SIGKILL);
        cupsd_.reset();
        ProgramDisplayTest::TearDown();
    }
    // The process that holds this data root's instance lock open, found through /proc.
    std::optional<pid_t> Holder() {
        const std::string lock = root_ + "/runtime/profile/instance.lock";
        std::error_code e;
        for (const auto& process : fs::directory_iterator("/proc", e)) {
            const std::string name = process.path().filename();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
            std::error_code f;
            for (const auto& fd : fs::directory_iterator(process.path() / "fd", f)) {
                std::error_code r;
                if (fs::read_symlink(fd.path(), r) == lock) return pid_t(std::stoi(name));
            }
        }
        return std::nullopt;
    }
    std::unique_ptr<Process> Client(const std::vector<std::string>& extra, const std::string& name) {
        std::vector<std::string> args{"print", "--daduz", label_, "--data", csv_, "--printer", "Label"};
        args.insert(args.end(), extra.begin(), extra.end());
        return std::make_unique<Process>(Program(), args, Output(name));
    }
    // The Code 128 text of every label of a TSPL job, each label drawn and read on its own.
    static std::vector<std::string> Labels(const std::string& job) {
        return test::TsplLabelTexts(job, ZXing::BarcodeFormat::Code128);
    }
    // A copy started without a display, as on a server: it runs its console loop.
    std::unique_ptr<Process> ConsoleCopy() {
        const char* display = std::getenv("DISPLAY");
        const std::string saved = display ? display : "";
        ::unsetenv("DISPLAY");
        ::unsetenv("WAYLAND_DISPLAY");
        auto program = std::make_unique<Process>(Program(), std::vector<std::string>{}, Output("console"));
        if (!saved.empty()) ::setenv("DISPLAY", saved.c_str(), 1);
        return program;
    }
    // The watched folder's settings as the block in "Настройки" writes them.
    void WatchFolder(const std::string& folder) {
        fs::create_directories(folder);
        fs::create_directories(Profile());
        std::ofstream(Profile() + "/autoprint.json") << R"({"enabled":true,"folder":")" << folder
                                                     << R"(","daduz":")" << label_
                                                     << R"(","printer":"Label"})";
    }
    std::string Profile() const { return root_ + "/runtime/profile"; }
    // The main window once the home window is closed.
    std::optional<std::string> IntoEditor(Process& program) {
        if (!program.WaitFor("ready\n", 60s) || !CloseByKey(program, "^Начало работы$", "alt+F4"))
            return std::nullopt;
        for (int i = 0; i < 40; ++i) {
            const auto main = WindowOf(program, "^Daduz Dorvane$");
            if (main && Tool({"xdotool", "getwindowgeometry", *main}))
                return main;
            std::this_thread::sleep_for(100ms);
        }
        return std::nullopt;
    }

    std::unique_ptr<test::PrivateCupsd> cupsd_;
    std::string label_, csv_;
};

TEST_F(AutomationDisplayTest, TheRunningCopyServesTheClientAndAJobIdPrintsOnce) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    Process program(Program(), {}, Output("program"));
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();

    auto first = Client({"--copies", "2"}, "client-1");
    ASSERT_EQ(first->Wait(120s), 0) << first->Out() << first->Err() << program.Err();
    EXPECT_EQ(first->Out(), "Отправлено на печать: 6 этикеток. Принтер: «Label».\n");
    const std::optional<std::string> job = cupsd_->Captured(1, 60s);
    ASSERT_TRUE(job) << program.Err();
    EXPECT_EQ(Labels(*job), (std::vector<std::string>{"A-1", "A-1", "A-1", "A-1", "A-2", "A-2"}));

    auto bound = Client({"--job-id", "order-42"}, "client-2");
    ASSERT_EQ(bound->Wait(120s), 0) << bound->Out() << bound->Err();
    EXPECT_EQ(bound->Out(), "Отправлено на печать: 3 этикетки. Принтер: «Label».\n");
    ASSERT_TRUE(cupsd_->Captured(2, 60s));
    // The same job id again: answered from the job, nothing printed.
    auto again = Client({"--job-id", "order-42"}, "client-3");
    ASSERT_EQ(again->Wait(120s), 0) << again->Out() << again->Err();
    EXPECT_EQ(again->Out(), bound->Out());

    // A data problem comes back with its code and message.
    std::ofstream(csv_) << "Артикул;Наименование;Количество\nA-1;Чай;много\n";
    auto bad = Client({}, "client-4");
    ASSERT_EQ(bad->Wait(120s), 3) << bad->Out() << bad->Err();
    EXPECT_EQ(bad->Err(),
              "Строка 1: в «Количество» должно быть целое число от 0 до 100000, сейчас «много».\n");

    // The next print is the scheduler's next job: neither the repeated id nor the refused
    // data printed anything in between.
    std::ofstream(csv_) << "Артикул;Наименование;Количество\nB-7;Сок;1\n";
    auto next = Client({"--job-id", "order-43"}, "client-5");
    ASSERT_EQ(next->Wait(120s), 0) << next->Out() << next->Err();
    const std::optional<std::string> third = cupsd_->Captured(3, 60s);
    ASSERT_TRUE(third) << program.Err();
    EXPECT_EQ(Labels(*third), (std::vector<std::string>{"B-7"}));
}

// A copy without a display (a server, cron, ssh) serves the client from its console loop.
// Codes a run that vanished (killed, with no window to ask about it) left reserved are
// settled when such a copy starts, as the window's start settles them: with no attempt
// recorded, all of them as printed; the store holds no reservation nobody will end.
TEST_F(AutomationDisplayTest, ACopyWithoutADisplayServesTheClientFromTheConsole) {
    const std::string codes = std::string(DADUZ_BUILD_DIR) + "/examples/daduz-codes";
    const std::optional<std::string> made =
        Tool({"/usr/bin/python3", std::string(DADUZ_TEST_DATA) + "/codes/make_codes.py", "--gtin",
              "04600000000008", "4"});
    ASSERT_TRUE(made);
    std::ofstream(temp_ + "/codes.txt", std::ios::binary) << *made;
    ASSERT_TRUE(Tool({codes, "import", temp_ + "/codes.txt"}));
    ASSERT_TRUE(Tool({codes, "reserve", "--gtin", "04600000000008", "--count", "3", "--job",
                      "a1b2c3d4-0000-4000-8000-000000000001"}));
    auto started = ConsoleCopy();
    Process& program = *started;
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    EXPECT_EQ(Tool({codes, "products"}).value_or(""),
              "04600000000008 Название не указано: загружено 4, свободно 1, в резерве 0, напечатано 3\n");
    auto client = Client({"--copies", "2"}, "client");
    ASSERT_EQ(client->Wait(120s), 0) << client->Out() << client->Err() << program.Err();
    EXPECT_EQ(client->Out(), "Отправлено на печать: 6 этикеток. Принтер: «Label».\n");
    const std::optional<std::string> job = cupsd_->Captured(1, 60s);
    ASSERT_TRUE(job);
    EXPECT_EQ(Labels(*job), (std::vector<std::string>{"A-1", "A-1", "A-1", "A-1", "A-2", "A-2"}));

    // A second copy started beside it does not hold the data root and settles nothing: the
    // reservation of a run that copy could not know the state of stays.
    ASSERT_TRUE(Tool({codes, "reserve", "--gtin", "04600000000008", "--count", "1", "--job",
                      "a1b2c3d4-0000-4000-8000-000000000002"}));
    auto second = ConsoleCopy();
    second->Wait(60s);
    EXPECT_EQ(Tool({codes, "products"}).value_or(""),
              "04600000000008 Название не указано: загружено 4, свободно 0, в резерве 1, напечатано 3\n");
}

TEST_F(AutomationDisplayTest, WithNoCopyRunningTheClientStartsOne) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    auto client = Client({}, "client");
    ASSERT_EQ(client->Wait(180s), 0) << client->Out() << client->Err();
    EXPECT_EQ(client->Out(), "Отправлено на печать: 3 этикетки. Принтер: «Label».\n");
    const std::optional<std::string> job = cupsd_->Captured(1, 60s);
    ASSERT_TRUE(job);
    EXPECT_EQ(Labels(*job), (std::vector<std::string>{"A-1", "A-1", "A-2"}));
    EXPECT_TRUE(Holder());
}

TEST_F(AutomationDisplayTest, TheWatchedFolderPrintsFilesOnceAndTheSettingsBlockFollows) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    const std::string folder = temp_ + "/in";
    fs::create_directories(folder);
    ASSERT_TRUE(SessionBus());
    Process program(Program(), {}, Output("program"));
    ASSERT_TRUE(IntoEditor(program)) << program.Err();

    // The block filled in "Настройки": the switch, the folder and the label through their
    // panels, the printer from its list; each choice is written at once.
    const std::string file = Profile() + "/autoprint.json";
    const auto member = [&](const std::string& query) {
        return Trim(Tool({"jq", "-c", query, file}).value_or(""));
    };
    ASSERT_TRUE(ClickOn(program, "push button", "Настройки")) << ScreenTexts(program);
    ASSERT_TRUE(WindowOf(program, "^Настройки$")) << program.Err();
    ASSERT_TRUE(ClickOn(program, "check box", "Печатать файлы из папки")) << ScreenTexts(program);
    ASSERT_TRUE(Until([&] { return member(".enabled") == "true"; }, 20s));
    ASSERT_TRUE(Shows(program, "Выберите папку.")) << last_;
    ASSERT_TRUE(ClickOn(program, "push button", "Выбрать папку")) << ScreenTexts(program);
    ASSERT_TRUE(TypeInto(program, "^Папка для автопечати$", folder)) << program.Err();
    ASSERT_TRUE(Until([&] { return member(".folder") == "\"" + folder + "\""; }, 20s)) << member(".folder");
    ASSERT_TRUE(Shows(program, "Выберите этикетку.")) << last_;
    ASSERT_TRUE(ClickOn(program, "push button", "Выбрать этикетку")) << ScreenTexts(program);
    ASSERT_TRUE(TypeInto(program, "^Этикетка для автопечати$", label_)) << program.Err();
    ASSERT_TRUE(Until([&] { return member(".daduz") == "\"" + label_ + "\""; }, 20s)) << member(".daduz");
    ASSERT_TRUE(Shows(program, "Выберите принтер этикеток.")) << last_;
    ASSERT_TRUE(ClickOn(program, "push button", "Label")) << ScreenTexts(program);
    // The list opens with nothing highlighted; its one printer is the first item.
    ASSERT_TRUE(Until([&] { return PopupShows(program); }, 20s));
    Tool({"xdotool", "key", "--delay", "150", "Down", "Return"});
    ASSERT_TRUE(Until([&] { return member(".printer") == "\"Label\""; }, 20s)) << member(".printer");
    EXPECT_EQ(member("keys_unsorted"), R"(["enabled","folder","daduz","printer"])");
    ASSERT_TRUE(Shows(program, "Включено")) << last_;

    // Another program writes the file in three pieces.
    {
        std::ofstream out(folder + "/data.csv", std::ios::binary);
        out << "Артикул;Наименование;Количество\n" << std::flush;
        std::this_thread::sleep_for(700ms);
        out << "A-1;Чай;2\n" << std::flush;
        std::this_thread::sleep_for(700ms);
        out << "A-2;Кофе;4\n" << std::flush;
    }
    const std::string sent = folder + "/Отправлено на печать/data.csv";
    ASSERT_TRUE(Until([&] { return fs::exists(sent); }, 60s)) << program.Err();
    const std::optional<std::string> job = cupsd_->Captured(1, 60s);
    ASSERT_TRUE(job);
    EXPECT_EQ(Labels(*job), (std::vector<std::string>{"A-1", "A-1", "A-2", "A-2", "A-2", "A-2"}));
    // Printed once: the scheduler's next job is the next file's (below).
    const std::string log = FileText(folder + "/Журнал автопечати.txt");
    EXPECT_TRUE(std::regex_match(log, std::regex(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d  data\.csv  Отправлено на печать: 6 этикеток → Отправлено на печать\n)")))
        << log;
    // The open block follows each outcome.
    ASSERT_TRUE(Shows(program, "Включено · последний файл: data.csv, 6 этикеток, ")) << last_;

    // A bad quantity goes to "Ошибки" with its message beside it.
    std::ofstream(folder + "/bad.csv") << "Артикул;Наименование;Количество\nA-1;Чай;-1\n";
    ASSERT_TRUE(Until([&] { return fs::exists(folder + "/Ошибки/bad.csv.txt"); }, 60s)) << program.Err();
    EXPECT_EQ(FileText(folder + "/Ошибки/bad.csv.txt"),
              "Строка 1: в «Количество» должно быть целое число от 0 до 100000, сейчас «-1».\n");

    ASSERT_TRUE(Shows(program, "bad.csv: строка 1: в «Количество» должно быть целое число от 0 до 100000, сейчас «-1». Файл перемещён в «Ошибки».")) << last_;

    // With the queue stopped the file waits, claimed, and prints once it is back.
    cupsd_->Tool({"/usr/sbin/cupsdisable", "Label"});
    std::ofstream(folder + "/later.csv") << "Артикул;Наименование;Количество\nA-9;Сок;1\n";
    ASSERT_TRUE(Shows(program, "Принтер «Label» недоступен. Файлы остаются в очереди.")) << last_;
    EXPECT_FALSE(fs::exists(folder + "/later.csv"));
    EXPECT_FALSE(fs::exists(folder + "/Отправлено на печать/later.csv"));
    cupsd_->Tool({"/usr/sbin/cupsenable", "Label"});
    ASSERT_TRUE(Until([&] { return fs::exists(folder + "/Отправлено на печать/later.csv"); }, 60s)) << program.Err();
    ASSERT_TRUE(Shows(program, "Включено · последний файл: later.csv, 1 этикетка, ")) << last_;
    const std::optional<std::string> later = cupsd_->Captured(2, 60s);
    ASSERT_TRUE(later);
    EXPECT_EQ(Labels(*later), (std::vector<std::string>{"A-9"}));

    // The switch turns folder printing off in the file at once.
    ASSERT_TRUE(ClickOn(program, "check box", "Печатать файлы из папки")) << ScreenTexts(program);
    ASSERT_TRUE(Until([&] { return Trim(Tool({"jq", "-c", ".enabled", Profile() + "/autoprint.json"}).value_or("")) == "false"; }, 20s));
}

// A copy killed in the middle of a long file and started again prints only the rest: the
// labels of all the jobs are the file's rows, each once, in order.
TEST_F(AutomationDisplayTest, AFileCutShortBySigkillIsFinishedByTheNextCopyWithoutRepeats) {
    const auto wm = WindowManager();
    ASSERT_TRUE(wm) << "openbox did not start";
    const std::string folder = temp_ + "/in";
    WatchFolder(folder);
    // Two batches: the second waits for the first to print, so the kill lands in between.
    constexpr int kRows = 1000;
    const auto article = [](int row) {
        char text[16];
        std::snprintf(text, sizeof text, "N-%04d", row);
        return std::string(text);
    };
    {
        std::ofstream out(temp_ + "/big.csv");
        out << "Артикул;Наименование;Количество\n";
        for (int row = 1; row <= kRows; ++row) out << article(row) << ";Чай;1\n";
    }
    {
        Process program(Program(), {}, Output("program-1"));
        ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
        fs::rename(temp_ + "/big.csv", folder + "/big.csv");
        ASSERT_TRUE(cupsd_->Captured(1, 120s)) << program.Err();
        program.Signal(SIGKILL);
        ASSERT_TRUE(program.Wait(30s));
    }
    ASSERT_FALSE(fs::exists(folder + "/Отправлено на печать/big.csv")) << "the file was done before the kill";
    Process again(Program(), {}, Output("program-2"));
    ASSERT_TRUE(again.WaitFor("ready\n", 60s)) << again.Err();
    // Said on a failure: where the files stand and what the copy printed.
    const auto state = [&] {
        std::string text;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
            text += entry.path().string() + "\n";
            // The reason a file was set aside and the folder's log say why it stopped.
            if (entry.path().extension() == ".txt") text += FileText(entry.path().string()) + "\n";
        }
        for (const auto& entry : fs::recursive_directory_iterator(Profile(), error))
            text += entry.path().string() + "\n";
        return text + again.Out() + again.Err();
    };
    ASSERT_TRUE(Until([&] { return fs::exists(folder + "/Отправлено на печать/big.csv"); }, 170s)) << state();
    int labels = 0;
    int expected = 1;
    for (int id = 1; labels < kRows; ++id) {
        const std::optional<std::string> job = cupsd_->Captured(id, 20s);
        ASSERT_TRUE(job) << "job " << id << " after " << labels << " labels";
        const std::vector<std::string> texts = Labels(*job);
        ASSERT_FALSE(texts.empty()) << "job " << id;
        // Each job goes on from the label after the last one printed, every label once.
        std::vector<std::string> rows;
        for (size_t i = 0; i < texts.size(); ++i)
            rows.push_back(article(expected + int(i)));
        EXPECT_EQ(texts, rows) << "job " << id;
        labels += int(texts.size());
        expected += int(texts.size());
    }
    EXPECT_EQ(labels, kRows);
}

// A copy without a display (a server, where files come from another system) prints the
// watched folder from its console loop: a file dropped in prints every row, and goes to
// "Отправлено на печать" with its line in the log.
TEST_F(AutomationDisplayTest, ACopyWithoutADisplayPrintsTheWatchedFolder) {
    const std::string folder = temp_ + "/in";
    WatchFolder(folder);
    auto started = ConsoleCopy();
    Process& program = *started;
    ASSERT_TRUE(program.WaitFor("ready\n", 60s)) << program.Err();
    {
        std::ofstream out(temp_ + "/data.csv", std::ios::binary);
        out << "Артикул;Наименование;Количество\nC-1;Чай;2\nC-2;Кофе;1\nC-3;Сок;3\n";
    }
    fs::rename(temp_ + "/data.csv", folder + "/data.csv");
    ASSERT_TRUE(Until([&] { return fs::exists(folder + "/Отправлено на печать/data.csv"); }, 60s))
        << program.Out() << program.Err();
    const std::optional<std::string> job = cupsd_->Captured(1, 60s);
    ASSERT_TRUE(job) << program.Err();
    EXPECT_EQ(Labels(*job), (std::vector<std::string>{"C-1", "C-1", "C-2", "C-3", "C-3", "C-3"}));
    EXPECT_FALSE(fs::exists(folder + "/data.csv"));
    const std::string log = FileText(folder + "/Журнал автопечати.txt");
    EXPECT_TRUE(std::regex_match(log, std::regex(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d  data\.csv  Отправлено на печать: 6 этикеток → Отправлено на печать\n)")))
        << log;
    // A second file is the scheduler's next job: the first printed once.
    std::ofstream(temp_ + "/more.csv") << "Артикул;Наименование;Количество\nC-9;Вода;1\n";
    fs::rename(temp_ + "/more.csv", folder + "/more.csv");
    const std::optional<std::string> more = cupsd_->Captured(2, 60s);
    ASSERT_TRUE(more) << program.Err();
    EXPECT_EQ(Labels(*more), (std::vector<std::string>{"C-9"}));
}

}  // namespace
}  // namespace daduz::testing
