// The automation pass over a real watched folder and automation folder, with the print
// itself replaced by a table of answers: when a file is taken, where it is filed, what the
// status line says, which requests are answered and with what.
#include "output/AutomationPass.h"

#include <gtest/gtest.h>

#include <fstream>

#include "core/json/JsonReader.h"
#include "output/AutoPrintFile.h"
#include "output/AutoPrintSettings.h"
#include "output/ExportFixture.h"
#include "print/automation/AutoPrintFiles.h"
#include "print/automation/AutoPrintRequest.h"

namespace daduz::testing {
namespace {

// One print as the pass asked for it. An absent job id is recorded as an empty string, so tests
// can compare it without unwrapping an optional.
struct Call {
    std::string Label, Data, Printer;
    int32_t Copies;
    std::string JobId;
};

// Tests act on the pass only through the disk (the settings, the watched folder, the automation
// folder) and through answers_. They read the outcome from calls_, the status line and the folders
// the inputs end up in.
class AutomationPassTest : public ExportTest {
  protected:
    void SetUp() override {
        ExportTest::SetUp();
        folder_ = temp_ + "/in";
        fs::create_directories(folder_);
        label_ = temp_ + "/t.qx";
        std::ofstream(label_) << "{}";
        // The settings name a real folder and a real label file and are switched on, so a test
        // starts with nothing for the settings block to complain about.
        AutoPrintSettings::Write({true, folder_, label_, "Label"});
        AutomationPass::Services services;
        // The arguments are taken by value because this is a coroutine: its frame then owns them,
        // whatever the caller does with its own strings.
        services.Print = [this](std::string label, std::string data, std::string printer, int32_t copies,
                                std::optional<std::string> job) -> Task<AutoPrintResult> {
            calls_.push_back({label, data, printer, copies, job.value_or("")});
            // With no answers queued, each print succeeds with six labels. Otherwise the answers
            // are used up in order, and the front one is copied out before the erase destroys it.
            AutoPrintResult answer = answers_.empty() ? AutoPrintResult(0, "Отправлено на печать: 6 этикеток.", 6)
                                                      : answers_.front();
            if (!answers_.empty()) answers_.erase(answers_.begin());
            co_return answer;
        };
        // Only the queue "Label" has a different title, so a status line with «Этикетки» proves
        // that the title was shown and not the queue's name.
        services.PrinterTitle = [](const std::string& queue) { return queue == "Label" ? "Этикетки" : queue; };
        // A fixed moment lets the log line and the time on the status line be compared as exact
        // text.
        services.Moment = [] { return PrintMoment::Of(2026, 12, 28, 14, 5, 7); };
        pass_ = std::make_unique<AutomationPass>(std::move(services));
        pass_->statusChanged = [this] { ++changes_; };
    }
    // One call is one look at the folders, run to its end. Most tests need two for a new file: the
    // first sights it, the second takes it if it has not changed since.
    void Pass() { RunToEnd(queue_, pass_->Tick()); }
    // The default mode replaces the file's content, while std::ios::app plays a writer that
    // carries on with a file already sighted.
    void Put(const std::string& name, const std::string& bytes, std::ios::openmode mode = std::ios::trunc) {
        std::ofstream(folder_ + "/" + name, std::ios::binary | mode) << bytes;
    }
    std::string Listing(std::string_view sub) {
        std::vector<std::string> names;
        // With the error code a folder that does not exist lists as empty instead of throwing, so
        // "" means that nothing was filed there, whether or not the folder was made.
        std::error_code e;
        for (const auto& entry : fs::directory_iterator(folder_ + "/" + std::string(sub), e)) names.push_back(entry.path().filename());
        // Directory order is unspecified, so the names are sorted before they are joined.
        std::sort(names.begin(), names.end());
        std::string out;
        for (const std::string& n : names) out += n + ";";
        return out;
    }
    std::string Status() { return (pass_->StatusError() ? "error: " : "ok: ") + pass_->StatusText(); }
    std::string Automation() const { return root_ + "/" + std::string(AutoPrintFiles::kFolder); }
    void Request(const std::string& id, const std::string& text) {
        fs::create_directories(Automation());
        std::ofstream(Automation() + "/" + id + ".request.json", std::ios::binary) << text;
    }
    // Requests carry the time they were made in milliseconds of the system clock, so tests shift
    // this value to make a request old or early.
    static int64_t NowMs() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
    }
    // The defaults give a valid request for two copies under job J-1, and an absent count becomes
    // one copy. The data file it names is not created, which is enough here because the print is
    // replaced.
    std::string RequestText(int64_t at, std::optional<int32_t> copies = 2, std::string job = "J-1") {
        AutoPrintRequest request;
        request.Daduz = label_;
        request.Data = temp_ + "/d.csv";
        request.Printer = "Label";
        request.Copies = copies.value_or(1);
        request.JobId = std::move(job);
        request.At = at;
        return request.Text();
    }

    std::string folder_, label_;
    std::vector<Call> calls_;
    std::vector<AutoPrintResult> answers_;
    std::unique_ptr<AutomationPass> pass_;
    int changes_ = 0;
};

TEST_F(AutomationPassTest, AFileIsTakenOnceItStoppedChangingAndFiledWithItsLogLine) {
    // The file grows before the second and the third look, so each of them finds it changed and
    // starts the wait again. Only the fourth look sees the same file twice and takes it.
    Put("data.csv", "Артикул;Количество\n");
    Pass();
    Put("data.csv", "A-1;2\n", std::ios::app);
    Pass();
    EXPECT_TRUE(calls_.empty());
    Put("data.csv", "A-2;1\n", std::ios::app);
    Pass();
    EXPECT_TRUE(calls_.empty());
    Pass();
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].Label, label_);
    EXPECT_EQ(calls_[0].Printer, "Label");
    EXPECT_EQ(calls_[0].Copies, 1);
    // The job id of a CSV is its claimed path: a resumed claim reaches the same job.
    EXPECT_EQ(calls_[0].JobId, calls_[0].Data);
    // The print gets the claimed path, not the path the user dropped the file at, and the user's
    // name has to be recoverable from it for filing, log and status.
    EXPECT_EQ(AutoPrintFiles::OriginalName(calls_[0].Data), "data.csv");
    EXPECT_EQ(Listing("Отправлено на печать"), "data.csv;");
    EXPECT_EQ(test::ReadFile(folder_ + "/Отправлено на печать/data.csv"), "Артикул;Количество\nA-1;2\nA-2;1\n");
    // The log takes the message without its full stop and adds the folder the file went to, so the
    // whole line can be matched.
    EXPECT_EQ(test::ReadFile(folder_ + "/Журнал автопечати.txt"),
              "28.12.2026 14:05:07  data.csv  Отправлено на печать: 6 этикеток → Отправлено на печать\n");
    EXPECT_EQ(Status(), "ok: Включено · последний файл: data.csv, 6 этикеток, 14:05");
    EXPECT_TRUE(AutoPrintFiles::OwnedClaims(folder_).empty());
    // Filing moved the input out of the watched folder itself, so a further look finds nothing to
    // print.
    Pass();
    EXPECT_EQ(calls_.size(), 1u);

    // The same name again is filed beside the first.
    Put("data.csv", "A-3;1\n");
    Pass();
    Pass();
    EXPECT_EQ(Listing("Отправлено на печать"), "data (2).csv;data.csv;");
}

// The folder is filled with names and file types that must be passed over, plus one input that
// qualifies. A single call at the end therefore covers all the refusals at once.
TEST_F(AutomationPassTest, OnlyPlainInputsAreTakenAndAJsonCarriesItsJobId) {
    Put("~lock.csv", "a\n");
    Put(".hidden.csv", "a\n");
    Put("notes.txt", "a\n");
    Put("book.xlsx", "a\n");
    // The name ends in .csv but this is a FIFO, and opening one to read blocks while no writer has
    // it open. A pass that judged by the name alone could hang here.
    ASSERT_EQ(::mkfifo((folder_ + "/x.csv").c_str(), 0600), 0);
    fs::create_directory(folder_ + "/y.json");
    std::ofstream(temp_ + "/outside.csv") << "a\n";
    fs::create_symlink(temp_ + "/outside.csv", folder_ + "/link.csv");
    // The upper-case extension still counts as JSON, and the job id comes from the content, unlike
    // a CSV, whose job id is its claimed path.
    Put("order.JSON", R"({"jobId":"order-7","rows":[{"a":1}]})");
    Pass();
    Pass();
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(calls_[0].JobId, "order-7");
    EXPECT_EQ(Listing("Отправлено на печать"), "order.JSON;");
    // The link was not taken, and the file it points to outside the folder still has its bytes.
    EXPECT_EQ(test::ReadFile(temp_ + "/outside.csv"), "a\n");
}

TEST_F(AutomationPassTest, OutcomesFileTheInputOrKeepItClaimed) {
    // Codes 3 and 2 are final and file the input under «Ошибки» with its message beside it. Codes
    // 4 and 6 may pass by themselves, so the input stays claimed. The last row has code 4 too, but
    // its fourth argument makes it final.
    const struct {
        const char* name;
        AutoPrintResult answer;
        std::string sent, errors, status;
        bool claimed;
    } cases[] = {
        {"a data problem", AutoPrintResult(3, "Строка 1: в «Количество» должно быть целое число от 0 до 100000, сейчас «x».", 0),
         "", "a data problem.csv;a data problem.csv.txt;",
         "error: a data problem.csv: строка 1: в «Количество» должно быть целое число от 0 до 100000, сейчас «x». Файл перемещён в «Ошибки».",
         false},
        {"no label", AutoPrintResult(2, "Не выбран файл этикетки. Выберите этикетку в «Настройках».", 0), "",
         "no label.csv;no label.csv.txt;",
         "error: no label.csv: не выбран файл этикетки. Выберите этикетку в «Настройках». Файл перемещён в «Ошибки».", false},
        {"the printer off", AutoPrintResult(4, "Печать не начата: принтер не отвечает", 0), "", "",
         "error: Принтер «Этикетки» недоступен. Файлы остаются в очереди.", true},
        {"codes missing", AutoPrintResult(6, "Нужно 3 кода маркировки, есть 1", 0), "", "",
         "error: Нужно 3 кода маркировки, есть 1", true},
        {"interrupted", AutoPrintResult(4, "Печать прервана во время передачи принтеру.", 0, true), "",
         "interrupted.csv;interrupted.csv.txt;",
         "error: interrupted.csv: печать прервана во время передачи принтеру. Файл перемещён в «Ошибки».", false},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty folder, so the listings below show this case's files
        // alone.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // The printer and marking code cases end with a claim still held. It is forgotten here, or
        // it would be counted for, or printed in, the case that follows.
        for (const std::string& claim : AutoPrintFiles::OwnedClaims(folder_)) AutoPrintFiles::ForgetClaim(claim);
        Put(std::string(c.name) + ".csv", "a\n");
        answers_ = {c.answer};
        Pass();
        Pass();
        EXPECT_EQ(Listing("Отправлено на печать"), c.sent) << c.name;
        EXPECT_EQ(Listing("Ошибки"), c.errors) << c.name;
        // For a filed input the status puts the file name before the message and lowers the
        // message's first letter: «Строка 1» becomes «строка 1». A held input gets no name in
        // front, as the trouble is not with that file.
        EXPECT_EQ(Status(), c.status) << c.name;
        EXPECT_EQ(AutoPrintFiles::OwnedClaims(folder_).size(), c.claimed ? 1u : 0u) << c.name;
        if (!c.errors.empty()) {
            // The text file beside the input holds the print's message unchanged, with its capital
            // letter, and one newline.
            EXPECT_EQ(test::ReadFile(folder_ + "/Ошибки/" + c.name + ".csv.txt"), *c.answer.Message() + "\n");
        }
    }
    // A waiting claim prints again on every pass, under the same job, until it gets a final
    // answer.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    Put("wait.csv", "a\n");
    // calls_ still holds the prints of the cases above, so the counts below are taken from here.
    const size_t before = calls_.size();
    // Two refusals are queued and then the default success applies. The first pass sights the
    // file, the second and third print and are refused, and the fourth prints and files it: three
    // calls in four passes.
    answers_ = {AutoPrintResult(4, "Принтер не отвечает", 0), AutoPrintResult(4, "Принтер не отвечает", 0)};
    Pass();
    Pass();
    ASSERT_EQ(calls_.size(), before + 1);
    Pass();
    ASSERT_EQ(calls_.size(), before + 2);
    EXPECT_EQ(calls_.back().JobId, calls_[before].JobId);
    EXPECT_EQ(Listing("Отправлено на печать"), "");
    Pass();
    EXPECT_EQ(calls_.size(), before + 3);
    EXPECT_EQ(Listing("Отправлено на печать"), "wait.csv;");
    EXPECT_EQ(Status(), "ok: Включено · последний файл: wait.csv, 6 этикеток, 14:05");
}

// A writer that paused longer than the two looks apart and then wrote on: the rows it added
// after the read never printed, so the file is filed as a failure that says so, not as sent.
TEST_F(AutomationPassTest, AFileWrittenOnWhileItPrintedIsNoSuccess) {
    // The replaced print calls this with the claimed path before it answers, so a write made here
    // lands while the file is printing.
    std::function<void(const std::string&)> during;
    AutomationPass::Services services;
    services.Print = [&during](std::string, std::string data, std::string, int32_t,
                               std::optional<std::string>) -> Task<AutoPrintResult> {
        if (during)
            during(data);
        co_return AutoPrintResult(0, "Отправлено на печать: 2 этикетки.", 2);
    };
    services.PrinterTitle = [](const std::string& queue) { return queue; };
    services.Moment = [] { return PrintMoment::Of(2026, 12, 28, 14, 5, 7); };
    // This pass replaces the one from SetUp, so calls_ and answers_ play no part in this test.
    pass_ = std::make_unique<AutomationPass>(std::move(services));
    // The second round writes nothing and must end as sent. It shows that the failure in the first
    // comes from the added rows and not from this setup.
    for (const bool writes : {true, false}) {
        const std::string name = writes ? "slow.csv" : "whole.csv";
        during = [writes](const std::string& claimed) {
            if (writes)
                std::ofstream(claimed, std::ios::binary | std::ios::app) << "S3;1\nS4;1\n";
        };
        Put(name, "Артикул;Количество\nS1;1\nS2;1\n");
        Pass();
        Pass();
        EXPECT_TRUE(AutoPrintFiles::OwnedClaims(folder_).empty()) << name;
    }
    EXPECT_EQ(Listing("Отправлено на печать"), "whole.csv;");
    EXPECT_EQ(Listing("Ошибки"), "slow.csv;slow.csv.txt;");
    // The rows added late are kept in the filed copy, so nothing the writer wrote is lost: two
    // rows were printed, four are in the file.
    EXPECT_EQ(test::ReadFile(folder_ + "/Ошибки/slow.csv"), "Артикул;Количество\nS1;1\nS2;1\nS3;1\nS4;1\n");
    // The expected text is built from the count alone, with no message, so it rests on the two
    // labels that were printed. The next check pins that sentence literally.
    EXPECT_EQ(test::ReadFile(folder_ + "/Ошибки/slow.csv.txt"),
              *AutoPrintFiles::ChangedWhilePrinting(AutoPrintResult(0, std::nullopt, 2)).Message() + "\n");
    EXPECT_NE(test::ReadFile(folder_ + "/Ошибки/slow.csv.txt").find("Отправлено на печать по прочитанным строкам: 2 этикетки."),
              std::string::npos);
}

// A writer that holds the file open and pauses longer than the looks apart: the file is
// not taken while it is open for writing, and is taken whole once closed.
TEST_F(AutomationPassTest, AFileStillOpenForWritingWaits) {
    {
        // The inner block ends the writer's life: its destructor flushes the last row and closes
        // the file, and only then may the file be taken.
        std::ofstream writer(folder_ + "/open.csv", std::ios::binary);
        // The flush puts these bytes on disk now, so the file looks the same on all four passes
        // and only the open writer can hold it back.
        writer << "Артикул;Количество\nS1;1\n" << std::flush;
        for (int i = 0; i < 4; ++i)
            Pass();
        EXPECT_TRUE(calls_.empty());
        EXPECT_EQ(Listing("Отправлено на печать"), "");
        writer << "S2;1\n";
    }
    Pass();
    Pass();
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_EQ(test::ReadFile(folder_ + "/Отправлено на печать/open.csv"), "Артикул;Количество\nS1;1\nS2;1\n");
}

TEST_F(AutomationPassTest, ClaimsLeftByAnEarlierRunArePrintedFirst) {
    Put("b.csv", "b\n");
    // After this look b.csv is ready to be taken by the next pass, so it truly competes with the
    // claim made below.
    Pass();  // b sighted
    Put("a.csv", "a\n");
    // Claiming the file directly plays an earlier run that stopped between claim and print. No
    // earlier look is needed for it, so the next pass prints both files, the claim first.
    const std::optional<std::string> claimed = AutoPrintFiles::ClaimForRecovery(folder_ + "/a.csv");
    ASSERT_TRUE(claimed);
    Pass();
    ASSERT_EQ(calls_.size(), 2u);
    EXPECT_EQ(calls_[0].Data, *claimed);
    EXPECT_EQ(AutoPrintFiles::OriginalName(calls_[1].Data), "b.csv");
    EXPECT_EQ(Listing("Отправлено на печать"), "a.csv;b.csv;");
}

TEST_F(AutomationPassTest, NothingIsWrittenThroughALinkOrAFifoInTheFolder) {
    // The planted links lead to this folder, so anything new in it was written through a link.
    const std::string other = temp_ + "/other";
    fs::create_directories(other);
    // Each case plants one obstacle where the pass is about to write, lets a data problem be
    // filed, and then clears the way so that the held input can be filed after all.
    const struct {
        const char* name;
        std::function<void()> plant;
        std::function<void()> clear;
    } cases[] = {
        {"errors as a link", [&] { fs::create_directory_symlink(other, folder_ + "/Ошибки"); },
         [&] { fs::remove(folder_ + "/Ошибки"); }},
        {"the log as a link",
         [&] {
             std::ofstream(other + "/log.txt") << "";
             fs::create_symlink(other + "/log.txt", folder_ + "/Журнал автопечати.txt");
         },
         [&] { fs::remove(folder_ + "/Журнал автопечати.txt"); }},
        {"the log as a fifo", [&] { ::mkfifo((folder_ + "/Журнал автопечати.txt").c_str(), 0600); },
         [&] { fs::remove(folder_ + "/Журнал автопечати.txt"); }},
        {"the message as a link",
         [&] {
             fs::create_directories(folder_ + "/Ошибки");
             fs::create_symlink(other + "/m.txt", folder_ + "/Ошибки/bad.csv.txt");
         },
         [] {}},
    };
    for (const auto& c : cases) {
        c.plant();
        Put("bad.csv", "a\n");
        answers_ = {AutoPrintResult(3, "Нет столбца «Артикул».", 0)};
        Pass();
        Pass();
        std::string files;
        for (const auto& entry : fs::directory_iterator(other)) files += entry.path().filename().string() + ";";
        // log.txt is made by the second case itself and remains for the later ones, so it is the
        // one name allowed here. Any other was written through a link.
        EXPECT_TRUE(files.empty() || files == "log.txt;") << c.name << ": " << files;
        EXPECT_EQ(test::ReadFile(other + "/log.txt"), "") << c.name;
        // Two outcomes are accepted: the input is filed under the next free number, or it is not
        // filed at all. In the second case it must stay claimed and the status must name it, so it
        // is never lost silently.
        const bool movedAside = fs::exists(folder_ + "/Ошибки/bad (2).csv");
        if (!movedAside) {
            EXPECT_TRUE(Status().starts_with("error: Файл «bad.csv» не удалось перенести: ")) << c.name << ": " << Status();
            EXPECT_EQ(AutoPrintFiles::OwnedClaims(folder_).size(), 1u) << c.name;
        }
        c.clear();
        // Once the way is clear the claim is filed, and its print is the bound job's again.
        answers_ = {AutoPrintResult(3, "Нет столбца «Артикул».", 0)};
        // One pass is enough here, as a held claim needs no second look.
        Pass();
        EXPECT_TRUE(AutoPrintFiles::OwnedClaims(folder_).empty()) << c.name << ": " << Status();
        // Both go before the next case, since a leftover «Ошибки» folder or log would be in the
        // way of the link or FIFO it plants.
        fs::remove_all(folder_ + "/Ошибки");
        fs::remove(folder_ + "/Журнал автопечати.txt");
    }
}

TEST_F(AutomationPassTest, AFolderThatGoesAwayIsReportedAndClearedWhenBack) {
    fs::remove_all(folder_);
    Pass();
    EXPECT_EQ(Status(), std::string("error: ") + "Папка автопечати недоступна. Проверьте путь и права доступа к папке. Для сетевой " "папки проверьте подключение к сети.");
    fs::create_directories(folder_);
    Pass();
    // The error goes as soon as the folder can be read again, and as nothing has printed yet there
    // is no last file to show.
    EXPECT_EQ(Status(), "ok: ");
    // Switched off, the folder is not looked at, but requests are still answered.
    AutoPrintSettings::Write({false, folder_, label_, "Label"});
    Put("data.csv", "a\n");
    Pass();
    // Two looks would be enough to take the file if the folder were watched, so no call here means
    // that it was not.
    Pass();
    EXPECT_TRUE(calls_.empty());
    Request("r1", RequestText(NowMs()));
    Pass();
    ASSERT_EQ(calls_.size(), 1u);
    // A request's data file is printed from the path it names; it is not claimed or moved as a
    // file in the watched folder is.
    EXPECT_EQ(calls_[0].Data, temp_ + "/d.csv");
}

TEST_F(AutomationPassTest, NamesOnTheStatusLineArePlainText) {
    // U+202E turns the direction of the text after it, and a line feed would break the single
    // line. Each becomes U+FFFD, in the file name as well as in the message.
    Put("a\u202Eb\nc.csv", "a\n");
    answers_ = {AutoPrintResult(3, "Нет столбца «x\u202Ey».", 0)};
    Pass();
    Pass();
    EXPECT_EQ(Status(), "error: a\uFFFDb\uFFFDc.csv: нет столбца «x\uFFFDy». Файл перемещён в «Ошибки».");
}

TEST_F(AutomationPassTest, RequestsAreAnsweredOnceWithTheirResult) {
    // With no watched folder and all settings at their defaults, requests must still be answered:
    // they bring their own label, data and printer.
    fs::remove_all(folder_);
    AutoPrintSettings::Write({});
    Request("good", RequestText(NowMs()));
    Request("array", "[1]");
    // The count is a string here, not a number, so the request is refused as unreadable even
    // though its time is good.
    Request("copies", R"({"daduz":"/t.qx","data":"/d.csv","printer":"Label","copies":"2","jobId":"x","at":)" +
                          std::to_string(NowMs()) + "}");
    // Older than the client waits, with the slack for clocks.
    Request("old", RequestText(NowMs() - 126'000, 1, "old"));
    // One minute ahead of the clock is already too far: this request is dropped without an answer,
    // like the one 126 seconds old.
    Request("future", RequestText(NowMs() + 60'000, 1, "future"));
    // A request an earlier run took and did not answer.
    std::ofstream(Automation() + "/left.request.json.taken") << RequestText(NowMs() - 3'600'000, 1, "left");
    // The message alone is 100,000 digits long, which forces the result to be cut to fit its size
    // limit.
    std::string huge(100'000, '7');
    answers_ = {AutoPrintResult(3, "Строка 1: сейчас «" + huge + "».", 0),
                AutoPrintResult(0, "Отправлено на печать: 4 этикетки. Принтер: «Label».", 4)};
    Pass();
    // Of the six requests only two print. The one already taken by an earlier run is an hour old
    // and still prints, so the age limit that drops "old" does not apply to it.
    ASSERT_EQ(calls_.size(), 2u) << calls_.back().JobId;
    EXPECT_EQ(calls_[0].JobId, "J-1");
    EXPECT_EQ(calls_[0].Copies, 2);
    EXPECT_EQ(calls_[1].JobId, "left");
    // A missing result file reads as null, which lets the checks below tell a request without an
    // answer from one that was refused.
    const auto result = [&](const std::string& id) {
        const std::string path = Automation() + "/" + id + ".result.json";
        return fs::exists(path) ? JsonReader::Parse(test::ReadFile(path)) : JsonValue::Null();
    };
    const JsonValue good = result("good");
    ASSERT_TRUE(good.IsObject());
    EXPECT_EQ(good.Find("code")->NumberText(), "3");
    const std::string cut = good.Find("message")->AsString();
    EXPECT_TRUE(cut.starts_with("Строка 1: сейчас «777"));
    EXPECT_TRUE(cut.ends_with("7…"));
    // The limit holds for the whole file, with the code and the JSON around the message, and not
    // just for the message.
    EXPECT_LE(fs::file_size(Automation() + "/good.result.json"), AutoPrintFile::kMaxResultBytes);
    EXPECT_EQ(test::ReadFile(Automation() + "/left.result.json"),
              AutoPrintFile::ResultText(0, "Отправлено на печать: 4 этикетки. Принтер: «Label».", 4));
    // A request that cannot be read is still answered, with code 1 and the reason, so whoever sent
    // it does not wait in vain.
    for (const char* id : {"array", "copies"}) {
        const JsonValue refused = result(id);
        ASSERT_TRUE(refused.IsObject()) << id;
        EXPECT_EQ(refused.Find("code")->NumberText(), "1") << id;
        EXPECT_TRUE(refused.Find("message")->AsString().starts_with("Запрос не прочитан: ")) << id;
    }
    EXPECT_TRUE(result("old").IsNull());
    EXPECT_TRUE(result("future").IsNull());
    // Dropped and refused requests must go as well as printed ones. Any request or taken file left
    // behind would be met again by the next pass.
    std::string left;
    for (const auto& entry : fs::directory_iterator(Automation())) {
        const std::string name = entry.path().filename();
        if (name.ends_with(".request.json") || name.ends_with(".taken")) left += name + ";";
    }
    EXPECT_EQ(left, "");
    Pass();
    EXPECT_EQ(calls_.size(), 2u);
}

TEST_F(AutomationPassTest, TwoServersOfOneFolderTakeEachFileOnce) {
    AutomationPass::Services services;
    services.Print = [this](std::string label, std::string data, std::string printer, int32_t copies,
                            std::optional<std::string> job) -> Task<AutoPrintResult> {
        calls_.push_back({label, data, printer, copies, job.value_or("")});
        co_return AutoPrintResult(0, "Отправлено на печать: 6 этикеток.", 6);
    };
    // The second pass shares the settings, the folder, the queue and calls_ with the first but
    // keeps its own sightings, so only the claim on disk can stop both from printing a file.
    AutomationPass other(std::move(services));
    for (int i = 0; i < 6; ++i) Put("f" + std::to_string(i) + ".csv", "a\n");
    // Both passes run at once, meeting at every wait for the pool.
    for (int round = 0; round < 4; ++round) {
        // Start does not wait for the tick to finish, so both are under way before the queue runs
        // and their steps can alternate.
        Start(pass_->Tick(), queue_);
        Start(other.Tick(), queue_);
        queue_.RunUntil([&] { return !pass_->Busy() && !other.Busy(); });
    }
    std::vector<std::string> names;
    for (const Call& call : calls_) names.push_back(AutoPrintFiles::OriginalName(call.Data));
    std::sort(names.begin(), names.end());
    // The names are compared as a full sorted list: a file taken twice would appear twice, and one
    // that was missed would be absent.
    EXPECT_EQ(names, (std::vector<std::string>{"f0.csv", "f1.csv", "f2.csv", "f3.csv", "f4.csv", "f5.csv"}));
    EXPECT_EQ(Listing("Отправлено на печать"), "f0.csv;f1.csv;f2.csv;f3.csv;f4.csv;f5.csv;");
}

TEST_F(AutomationPassTest, ATickDuringAPassIsDropped) {
    Request("r", RequestText(NowMs()));
    Start(pass_->Tick(), queue_);
    // The tick marks itself busy before its first wait, so a second one started now already finds
    // it running.
    EXPECT_TRUE(pass_->Busy());
    // The second tick comes to its end although the first has not been waited for, and the request
    // is printed once, not twice.
    RunToEnd(queue_, pass_->Tick());
    queue_.RunUntil([&] { return !pass_->Busy(); });
    EXPECT_EQ(calls_.size(), 1u);
}

}  // namespace
}  // namespace daduz::testing
