#include "print/automation/AutoPrintCommand.h"

#include <sys/stat.h>

#include <atomic>
#include <optional>

#include "core/base/Errors.h"
#include "core/base/ProcessLaunch.h"
#include "core/storage/InstanceLock.h"
#include "print/automation/AutoPrintFiles.h"
#include "print/AutomationTestSupport.h"

namespace daduz {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kExample =
    "\nПример: DaduzDorvane print --daduz \"Товар 58x40.qx\" --data \"заказ.csv\" --printer "
    "\"Xprinter XP-365B\" [--copies 2]";

// The client against real files and real processes, with a clock that jumps each poll
// forward by its 300 ms while only a few real milliseconds pass.
class AutoPrintCommandTest : public test::AutomationHome {
  protected:
    void SetUp() override {
        AutomationHome::SetUp();
        WriteText(Root() / "work" / "Товар 58x40.qx", "{}");
        WriteText(Root() / "work" / "заказ.csv", "Артикул\nA-1\n");
        env_ = AutoPrintCommand::Environment::System();
        env_.Now = [this] { return now_; };
        env_.Sleep = [this](std::chrono::milliseconds pause) {
            now_ += pause;
            ++polls_;
            // Real time for the stand-in to act in; a test that waits out the 30 minutes
            // stops giving it once the request was taken.
            if (!fastAfterTake_ || fs::exists(RequestFile())) {
                std::this_thread::sleep_for(3ms);
            }
        };
        env_.WorkingFolder = [this] { return (Root() / "work").string(); };
        env_.Write = [this](int code, std::string_view line) {
            (code == 0 ? out_ : err_) += std::string(line) + "\n";
        };
        env_.StartProgram = [this] { ++starts_; };
        env_.NewRequestId = [] { return std::string("0123456789abcdef0123456789abcdef"); };
        env_.CatchSignals = [this] { ++catches_; };
        env_.Interrupted = [this] { return polls_ >= signalAfter_ ? signal_ : 0; };
    }
    int Run(std::vector<std::string> args) {
        args.insert(args.begin(), "print");
        return AutoPrintCommand::Run(args, env_);
    }
    std::vector<std::string> Good() const {
        return {"--daduz",   "Товар 58x40.qx", "--data",
                "заказ.csv", "--printer",      "Xprinter XP-365B"};
    }
    fs::path RequestFile() const {
        return Automation() / "0123456789abcdef0123456789abcdef.request.json";
    }
    fs::path ResultFile() const {
        return Automation() / "0123456789abcdef0123456789abcdef.result.json";
    }

    AutoPrintCommand::Environment env_;
    std::chrono::steady_clock::time_point now_{};
    int polls_ = 0;
    bool fastAfterTake_ = false;
    int starts_ = 0;
    int catches_ = 0;
    int signal_ = 0;
    int signalAfter_ = 0;
    std::string out_;
    std::string err_;
};

TEST_F(AutoPrintCommandTest, OnlyAnExactFirstPrintIsTheClient) {
    EXPECT_TRUE(AutoPrintCommand::Requested({"print"}));
    EXPECT_TRUE(AutoPrintCommand::Requested({"print", "--daduz"}));
    EXPECT_FALSE(AutoPrintCommand::Requested({}));
    EXPECT_FALSE(AutoPrintCommand::Requested({"Print"}));
    EXPECT_FALSE(AutoPrintCommand::Requested({"label.qx", "print"}));
}

TEST_F(AutoPrintCommandTest, BadCommandLinesEndBeforeAnythingIsWritten) {
    const auto with = [&](const std::string& option, const std::string& value) {
        auto args = Good();
        args.push_back(option);
        args.push_back(value);
        return args;
    };
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int code;
        std::string text;
    } cases[] = {
        {"no printer", {"--daduz", "a", "--data", "b"}, 1, "Не хватает частей команды." + kExample},
        {"nothing", {}, 1, "Не хватает частей команды." + kExample},
        {"copies 0", with("--copies", "0"), 1, "Неверная команда: «--copies»." + kExample},
        {"copies 1001", with("--copies", "1001"), 1, "Неверная команда: «--copies»." + kExample},
        {"copies +5", with("--copies", "+5"), 1, "Неверная команда: «--copies»." + kExample},
        {"copies space", with("--copies", " 5"), 1, "Неверная команда: «--copies»." + kExample},
        {"copies 1e3", with("--copies", "1e3"), 1, "Неверная команда: «--copies»." + kExample},
        {"copies huge", with("--copies", "99999999999999999999"), 1,
         "Неверная команда: «--copies»." + kExample},
        {"job id 257", with("--job-id", std::string(257, 'j')), 1,
         "Неверная команда: «--job-id»." + kExample},
        {"job id blank", with("--job-id", "  \t"), 1, "Неверная команда: «--job-id»." + kExample},
        {"capital letter", {"--Daduz", "a"}, 1, "Неверная команда: «--Daduz»." + kExample},
        {"value missing",
         {"--data", "b", "--printer", "p", "--daduz"},
         1,
         "Неверная команда: «--daduz»." + kExample},
        {"label missing",
         {"--daduz", "нет.qx", "--data", "заказ.csv", "--printer", "p"},
         2,
         "Нет файла этикетки «" + (Root() / "work" / "нет.qx").string() + "». Проверьте путь."},
        {"both missing",
         {"--daduz", "нет.qx", "--data", "нет.csv", "--printer", "p"},
         2,
         "Нет файла этикетки «" + (Root() / "work" / "нет.qx").string() + "». Проверьте путь."},
        {"data missing",
         {"--daduz", "../work/./Товар 58x40.qx", "--data", "нет.csv", "--printer", "p"},
         2,
         "Нет файла данных «" + (Root() / "work" / "нет.csv").string() + "». Проверьте путь."},
        // Such a file exists, but a request can only name it in UTF-8: it would name another.
        {"label not UTF-8",
         {"--daduz", "\xC1\xE5\xEB.qx", "--data", "заказ.csv", "--printer", "p"},
         1,
         "Неверная команда: «--daduz» — значение не в кодировке UTF-8." + kExample},
        {"printer not UTF-8",
         {"--daduz", "Товар 58x40.qx", "--data", "заказ.csv", "--printer", "Xp\xFF"},
         1,
         "Неверная команда: «--printer» — значение не в кодировке UTF-8." + kExample},
        {"label is a folder",
         {"--daduz", ".", "--data", "заказ.csv", "--printer", "p"},
         2,
         "Нет файла этикетки «" + (Root() / "work").string() + "/». Проверьте путь."},
    };
    WriteText(Root() / "work" / "\xC1\xE5\xEB.qx", "{}");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        err_.clear();
        EXPECT_EQ(Run(c.args), c.code);
        EXPECT_EQ(err_, c.text + "\n");
    }
    EXPECT_TRUE(out_.empty());
    EXPECT_EQ(starts_, 0);
    EXPECT_FALSE(fs::exists(Automation())) << "no request was written";
}

TEST_F(AutoPrintCommandTest, TheRunningCopysAnswerBecomesTheExitCode) {
    struct Case {
        const char* mode;
        int code;
        std::string out;
        std::string err;
        bool resultStays;
    } cases[] = {
        {"serve", 0, "Отправлено на печать: 1.\n", "", false},
        {"code:5", 5, "", "код 5\n", false},
        {"code:4", 4, "", "код 4\n", false},
        {"raw:{\"message\":\"x\"}", 3, "", "x\n", false},
        {"raw:[1,2]", 3, "", "Результат печати непригоден: результат не объект JSON.\n", false},
        {"raw:null", 3, "", "Результат печати непригоден: результат не объект JSON.\n", false},
        {"raw:\"x\"", 3, "", "Результат печати непригоден: результат не объект JSON.\n", false},
        {"raw:{}", 3, "", "Результат печати непригоден: в результате нет ни кода, ни сообщения.\n",
         false},
        {"raw:{\"message\":null}", 3, "",
         "Результат печати непригоден: в результате нет ни кода, ни сообщения.\n", false},
        {"raw:{\"code\":0,\"message\":null}", 0, "\n", "", false},
        {"raw:{\"code\":7}", 7, "", "\n", false},
        // An answer the client cannot use ends with 3 in every case, in Russian; a code no
        // exit status can carry is never read as success.
        {"raw:{\"code\":256,\"message\":\"m\"}", 3, "",
         "Результат печати непригоден: код 256 вне 0–255. m\n", false},
        {"raw:{\"code\":-1}", 3, "", "Результат печати непригоден: код -1 вне 0–255.\n", false},
        {"raw:{\"code\":\"0\"}", 3, "", "Результат печати непригоден: код не целое число.\n", false},
        {"raw:{\"code\":1.5}", 3, "", "Результат печати непригоден: код не целое число.\n", false},
        {"raw:{\"code\":0,\"message\":5}", 3, "", "Результат печати непригоден: сообщение не строка.\n",
         false},
        {"raw:{\"code\":", 3, "", "Результат печати непригоден: файл результата не в формате JSON.\n",
         true},
        // Two answers in one file, and texts that would change what a terminal shows.
        {"raw:{\"code\":0,\"code\":5}", 3, "",
         "Результат печати непригоден: ключ «code» повторяется.\n", false},
        {"raw:{\"code\":0,\"message\":\"a\\u0000b\"}", 3, "",
         "Результат печати непригоден: в сообщении управляющие символы.\n", false},
        {"raw:{\"code\":0,\"message\":\"\\u001b[2J\"}", 3, "",
         "Результат печати непригоден: в сообщении управляющие символы.\n", false},
        {"raw:{\"code\":0,\"message\":\"ok\\rfail\"}", 3, "",
         "Результат печати непригоден: в сообщении управляющие символы.\n", false},
        {"raw:{\"code\":0,\"message\":\"\\u0085\"}", 3, "",
         "Результат печати непригоден: в сообщении управляющие символы.\n", false},
        {"raw:{\"code\":0,\"message\":\"две\\nстроки\\tи табуляция\"}", 0,
         "две\nстроки\tи табуляция\n", "", false},
        {"folder", 3, "", "Результат печати непригоден: на месте файла результата папка.\n", true},
        {"big", 3, "", "Результат печати непригоден: файл результата больше 64 КиБ.\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        out_.clear();
        err_.clear();
        std::error_code ignored;
        fs::remove(ResultFile(), ignored);
        const test::StandIn copy(c.mode);
        EXPECT_EQ(Run(Good()), c.code);
        EXPECT_EQ(out_, c.out);
        EXPECT_EQ(err_, c.err);
        EXPECT_EQ(fs::exists(ResultFile()), c.resultStays);
        EXPECT_FALSE(fs::exists(RequestFile()));
    }
    EXPECT_EQ(starts_, 0) << "a copy was running each time";
}

TEST_F(AutoPrintCommandTest, TheRequestHoldsWhatTheRunningCopyNeeds) {
    const test::StandIn copy("serve");
    auto args = Good();
    args.insert(args.end(), {"--copies", "0012", "--job-id", "заказ-17", "--copies", "3"});
    EXPECT_EQ(Run(args), 0);
    EXPECT_EQ(ReadText(Automation() / "prints.log"), "заказ-17 3 Xprinter XP-365B\n");
    // Without --job-id the request id names the job.
    EXPECT_EQ(Run(Good()), 0);
    EXPECT_EQ(ReadText(Automation() / "prints.log"),
              "заказ-17 3 Xprinter XP-365B\n0123456789abcdef0123456789abcdef 1 Xprinter XP-365B\n");
    struct stat st {};
    ASSERT_EQ(::stat(Automation().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(AutoPrintCommandTest, ARequestNoCopyTakesIsWithdrawnAfterTwoMinutes) {
    const test::StandIn copy("never");
    EXPECT_EQ(Run(Good()), 4);
    EXPECT_EQ(err_,
              "Daduz Dorvane не приняла задание. Откройте программу и проверьте, что она не ждёт "
              "ответа. Задание снято и напечатано не будет.\n");
    EXPECT_FALSE(fs::exists(RequestFile()));
    EXPECT_EQ(Names(Automation()), std::vector<std::string>{}) << "nothing is left to print";
    EXPECT_GE(polls_, 400);
    EXPECT_LE(polls_, 402);
    EXPECT_EQ(starts_, 0) << "a copy held the lock throughout";
}

// An earlier request of the same job that a copy took and never answered (the copy was
// killed) is resumed by the next copy: withdrawn, this request still says the job may print.
TEST_F(AutoPrintCommandTest, AWithdrawnRequestSaysWhenAnEarlierOneOfItsJobMayStillPrint) {
    AutoPrintRequest earlier;
    earlier.Daduz = (Root() / "work" / "Товар 58x40.qx").string();
    earlier.Data = (Root() / "work" / "заказ.csv").string();
    earlier.Printer = "Xprinter XP-365B";
    earlier.JobId = "заказ-17";
    earlier.At = 1;
    WriteText(Automation() / "eeeeeeeeeeeeeeeeeeeeeeeeeeeeeeee.request.json.taken", earlier.Text());
    const test::StandIn copy("never");
    auto args = Good();
    args.insert(args.end(), {"--job-id", "заказ-17"});
    EXPECT_EQ(Run(args), 4);
    EXPECT_EQ(err_,
              "Daduz Dorvane не приняла задание. Откройте программу и проверьте, что она не ждёт "
              "ответа. Задание ещё может быть напечатано: повторяйте команду только с тем же "
              "--job-id, тогда оно не напечатается дважды.\n");
    EXPECT_FALSE(fs::exists(RequestFile()));
    // Another job's leftover is not this job's.
    err_.clear();
    args.back() = "заказ-18";
    EXPECT_EQ(Run(args), 4);
    EXPECT_NE(err_.find("Задание снято и напечатано не будет."), std::string::npos) << err_;
}

// The copy holding the instance lock ends without taking the request (killed, or quitting):
// the client starts a copy once the lock is free, and that copy serves it.
TEST_F(AutoPrintCommandTest, ACopyThatEndsWithoutTakingTheRequestIsFollowedByANewOne) {
    fs::create_directories(Paths::At("runtime/profile"));
    // Real time: the lock's holder lives a real second.
    env_.Now = [] { return std::chrono::steady_clock::now(); };
    env_.Sleep = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); };
    env_.Running = [] { return AutoPrintCommand::Running(); };
    std::unique_ptr<test::Process> started;
    env_.StartProgram = [&] {
        ++starts_;
        started = std::make_unique<test::Process>(
            std::vector<std::string>{DADUZ_AUTOPRINT_WORKER, "standin", "serve"});
    };
    // Held for a second, as a dying copy holds it.
    const std::string lock = Paths::At(InstanceLock::kFile);
    test::Process holder({"/usr/bin/flock", "-x", lock, "/bin/sleep", "1"});
    for (int i = 0; i < 500 && !AutoPrintCommand::Running(); ++i)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(AutoPrintCommand::Running());
    auto args = Good();
    args.insert(args.end(), {"--job-id", "заказ-19"});
    EXPECT_EQ(Run(args), 0) << err_;
    EXPECT_EQ(starts_, 1);
    EXPECT_EQ(out_, "Отправлено на печать: 1.\n");
    EXPECT_EQ(holder.Wait(), 0);
}

TEST_F(AutoPrintCommandTest, ATakenRequestWithoutAnAnswerEndsAfterThirtyMinutes) {
    const test::StandIn copy("take");
    fastAfterTake_ = true;
    EXPECT_EQ(Run(Good()), 4);
    EXPECT_EQ(err_,
              "Печать не закончилась за 30 минут. Проверьте программу и принтер. Задание ещё "
              "может быть напечатано: повторяйте команду только с тем же --job-id, тогда оно не "
              "напечатается дважды.\n");
    EXPECT_GE(polls_, 6000);
    EXPECT_LE(polls_, 6002);
}

// A copy that ends (killed) after taking the request leaves it for the next copy to resume:
// the client starts one instead of waiting out its 30 minutes with none running.
TEST_F(AutoPrintCommandTest, ACopyThatEndsAfterTakingTheRequestIsFollowedByANewOne) {
    auto copy = std::make_unique<test::StandIn>("take");
    env_.Running = [] { return AutoPrintCommand::Running(); };
    const auto sleep = env_.Sleep;
    env_.Sleep = [&, sleep](std::chrono::milliseconds pause) {
        // Taken: the copy that took it dies.
        if (copy && !fs::exists(RequestFile()))
            copy.reset();
        sleep(pause);
    };
    // The next copy resumes the taken request and answers it.
    env_.StartProgram = [&] {
        ++starts_;
        AutoPrintFiles::WriteResult(ResultFile().string(), 0, "Отправлено на печать: 1.", 1);
    };
    EXPECT_EQ(Run(Good()), 0) << err_;
    EXPECT_EQ(starts_, 1);
    EXPECT_EQ(out_, "Отправлено на печать: 1.\n");
    EXPECT_LT(polls_, 1000) << "the client waited as if a copy still ran";
}

TEST_F(AutoPrintCommandTest, WithoutARunningCopyTheClientStartsOneAndWaitsForItsOwnResult) {
    std::unique_ptr<test::Process> started;
    env_.StartProgram = [&] {
        ++starts_;
        // As the program starts itself: a new session, no arguments of the client's.
        started = std::make_unique<test::Process>(
            std::vector<std::string>{DADUZ_AUTOPRINT_WORKER, "standin", "serve"});
    };
    // Someone else's request beside ours is not our answer.
    WriteText(Automation() / "ffffffffffffffffffffffffffffffff.result.json",
              "{\"code\":9,\"message\":\"чужой\"}");
    EXPECT_EQ(Run(Good()), 0);
    EXPECT_EQ(starts_, 1);
    EXPECT_EQ(out_, "Отправлено на печать: 1.\n");
    EXPECT_TRUE(fs::exists(Automation() / "ffffffffffffffffffffffffffffffff.result.json"));
}

// Reported as not done, the request never prints later: it is withdrawn, and a copy started
// afterwards finds nothing to print.
TEST_F(AutoPrintCommandTest, AProgramThatCannotStartWithdrawsTheRequest) {
    env_.StartProgram = [] { throw IoError("путь программы"); };
    EXPECT_EQ(Run(Good()), 1);
    EXPECT_EQ(err_, "Команда не выполнена: путь программы\n");
    EXPECT_EQ(polls_, 0) << "reported at once";
    EXPECT_EQ(Names(Automation()), std::vector<std::string>{});
    const test::StandIn copy("serve");
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(fs::exists(Automation() / "prints.log"));
    // A copy that started meanwhile and took the request: its result is the answer.
    env_.StartProgram = [this] {
        std::this_thread::sleep_for(200ms);
        throw IoError("путь программы");
    };
    EXPECT_EQ(Run(Good()), 0);
    EXPECT_EQ(out_, "Отправлено на печать: 1.\n");
}

// Ended by a signal while it waits, the client withdraws its request first; once a copy took
// it, it says so. Signals are caught from before the request is written.
TEST_F(AutoPrintCommandTest, ASignalWithdrawsTheWaitingRequest) {
    struct Case {
        const char* mode;
        int signal;
        std::string err;
    } cases[] = {
        {"never", SIGTERM, "Команда прервана, задание снято.\n"},
        {"never", SIGHUP, "Команда прервана, задание снято.\n"},
        {"never", SIGINT, "Команда прервана, задание снято.\n"},
        {"take", SIGTERM,
         "Команда прервана, но Daduz Dorvane уже приняла задание: результат печати смотрите в "
         "программе.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.signal));
        err_.clear();
        polls_ = 0;
        catches_ = 0;
        signal_ = c.signal;
        signalAfter_ = 20;
        {
            const test::StandIn copy(c.mode);
            EXPECT_EQ(Run(Good()), 128 + c.signal);
        }
        EXPECT_EQ(err_, c.err);
        EXPECT_EQ(catches_, 1);
        EXPECT_LT(polls_, 25);
        if (std::string(c.mode) == "never") {
            EXPECT_EQ(Names(Automation()), std::vector<std::string>{});
        }
        std::error_code ignored;
        fs::remove_all(Automation(), ignored);
    }
    // A signal that came while the request was written: no program is started for it.
    signal_ = SIGTERM;
    signalAfter_ = 0;
    EXPECT_EQ(Run(Good()), 128 + SIGTERM);
    EXPECT_EQ(starts_, 0);
    EXPECT_EQ(Names(Automation()), std::vector<std::string>{});
}

TEST_F(AutoPrintCommandTest, TheProbeNeverKeepsAStartingCopyFromItsLock) {
    EXPECT_FALSE(AutoPrintCommand::Running()) << "no copy, and no lock file either";
    std::atomic<bool> stop = false;
    std::thread probing([&] {
        while (!stop) {
            AutoPrintCommand::Running();
        }
    });
    for (int i = 0; i < 20; ++i) {
        const test::StandIn copy("never");  // takes the instance lock while we probe
        EXPECT_TRUE(AutoPrintCommand::Running());
    }
    stop = true;
    probing.join();
}

// The program's own executable as the client, end to end.
class PrintCommandProcessTest : public test::AutomationHome {
  protected:
    void SetUp() override {
        AutomationHome::SetUp();
        WriteText(Root() / "Товар.qx", "{}");
        WriteText(Root() / "заказ.csv", "A\n1\n");
    }
    struct Ended {
        int code;
        std::string out;
        std::string err;
    };
    Ended Client(std::vector<std::string> args) {
        args.insert(args.begin(), {DADUZ_PROGRAM, "print"});
        test::Process client(args);
        Ended ended;
        ended.out = client.All();
        ended.err = client.Errors();
        ended.code = client.Wait();
        return ended;
    }
    std::vector<std::string> Good() const {
        return {"--daduz",   (Root() / "Товар.qx").string(),
                "--data",    (Root() / "заказ.csv").string(),
                "--printer", "XP-365B"};
    }
};

TEST_F(PrintCommandProcessTest, ExitCodesOfTheRealClient) {
    Ended bad = Client({"--label", "x"});
    EXPECT_EQ(bad.code, 1);
    EXPECT_EQ(bad.err, "Неверная команда: «--label»." + kExample + "\n");
    Ended missing = Client({"--daduz", "/нет.qx", "--data", "/нет.csv", "--printer", "p"});
    EXPECT_EQ(missing.code, 2);
    EXPECT_EQ(missing.err, "Нет файла этикетки «/нет.qx». Проверьте путь.\n");
    {
        const test::StandIn copy("serve");
        Ended printed = Client(Good());
        EXPECT_EQ(printed.code, 0);
        EXPECT_EQ(printed.out, "Отправлено на печать: 1.\n");
        EXPECT_EQ(printed.err, "");
    }
    {
        const test::StandIn copy("code:6");
        Ended refused = Client(Good());
        EXPECT_EQ(refused.code, 6);
        EXPECT_EQ(refused.err, "код 6\n");
    }
    // With no copy running the client starts the program, whose window serves it: the
    // display tests show that with the real program.
}

// A real client waiting for a copy that never takes its request, ended by SIGTERM or SIGHUP:
// the automation folder is empty afterwards.
TEST_F(PrintCommandProcessTest, ASignalledClientLeavesNoRequest) {
    for (const int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        const test::StandIn copy("never");
        std::vector<std::string> args = Good();
        args.insert(args.begin(), {DADUZ_PROGRAM, "print"});
        test::Process client(args);
        for (int i = 0; i < 500 && Names(Automation()).empty(); ++i) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_EQ(Names(Automation()).size(), 1u);
        ::kill(client.Pid(), signal);
        EXPECT_EQ(client.Errors(), "Команда прервана, задание снято.\n");
        EXPECT_EQ(client.Wait(), 128 + signal);
        EXPECT_EQ(Names(Automation()), std::vector<std::string>{});
    }
}

}  // namespace
}  // namespace daduz
