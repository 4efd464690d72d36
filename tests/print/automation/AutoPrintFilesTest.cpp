/*
 * Runs the file protocol of automatic printing on a real directory tree: requests dropped by
 * clients, inputs claimed from a hot folder, and the stored result that lets a bound job resume.
 * Most tests build a folder state, make one call and compare the directory listing, file contents
 * or returned result exactly, so file names and message texts are part of what is checked. Where
 * the rule concerns several copies of the program, real threads, forked children or worker
 * processes compete for the same files, since the file system is their only shared state. The
 * bound job tests go through one fixture helper that replaces the printer with a scripted routine
 * and leaves the result file on disk for the next run to pick up.
 */
#include "print/automation/AutoPrintFiles.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <limits>
#include <random>
#include <set>
#include <variant>

#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "core/json/JsonReader.h"
#include "print/automation/AutoPrintRequest.h"
#include "print/AutomationTestSupport.h"
#include "settings/HostJson.h"

namespace daduz {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

class AutoPrintFilesTest : public test::AutomationHome {
  protected:
    // The name holds a space and non-ASCII letters, so every path built under it carries both
    // through listing, claiming, moving and logging.
    fs::path Hot() const { return Root() / "Горячая папка"; }

    // The bound job with a scripted print routine: it sends `batches` of the remaining
    // labels (attempt, then confirm) and answers `answer`, Through = labels it sent.
    struct Script {
        // Counts entries into the print routine. Zero after a run proves that the job was settled
        // from its stored result, or refused, before printing began.
        int calls = 0;
        // Stays -1 until the routine is entered, which keeps "not called" apart from a run that
        // starts at label 0.
        int32_t start = -1;
        // Batch sizes for this run alone, not positions in the file. With start 40 and {30, 30}
        // the routine reports 30 and then 60, and the job adds the 40 itself to reach 100.
        std::vector<int32_t> batches;
        // Left empty, the routine reports success for everything it sent. Set, it replaces that
        // outcome whatever the batches did, so a test can make the answer disagree with the
        // confirmed count.
        std::optional<AutoPrintResult> answer;
        // Throws between attempt and confirm, the moment when labels may or may not have reached
        // the printer.
        bool throwAfterAttempt = false;
    };
    // Drives one run of a bound job to its end on a queue of its own, so each call acts like a
    // fresh start that knows only what is on disk. The script is taken by reference and updated
    // during the run, so the caller reads calls and start afterwards. An exception from the
    // routine or from the job itself comes out of this call.
    AutoPrintResult Bound(const std::string& job, const std::string& input, int32_t total,
                          Script& script, std::optional<AutoPrintResult> blocking = std::nullopt,
                          std::optional<std::string> requested = std::nullopt) {
        WorkQueue queue;
        return RunToEnd(queue, AutoPrintFiles::RunBoundJob(
                                   job, input, requested, total, blocking,
                                   [&](int32_t start, AutoPrintFiles::Progress attempt,
                                       AutoPrintFiles::Progress confirm) -> Task<AutoPrintResult> {
                                       ++script.calls;
                                       script.start = start;
                                       int32_t sent = 0;
                                       for (int32_t n : script.batches) {
                                           // Attempt gets the count as it will be once this batch
                                           // is out, and comes before the batch counts as sent;
                                           // confirm repeats the same number afterwards. For
                                           // batches {3, 3} the calls are attempt 3, confirm 3,
                                           // attempt 6, confirm 6. A stop between the two leaves
                                           // the job knowing how far the labels may have got.
                                           attempt(sent + n);
                                           if (script.throwAfterAttempt) {
                                               throw IoError("принтер отключён");
                                           }
                                           sent += n;
                                           confirm(sent);
                                       }
                                       // The input key is left empty here. The results that come
                                       // back from a completed run do carry it, so it is the job
                                       // and not the print routine that ties a result to its
                                       // input.
                                       co_return script.answer.value_or(AutoPrintResult(
                                           0, "Отправлено на печать: " + std::to_string(sent) + ".",
                                           sent, false, std::nullopt, std::nullopt, sent));
                                   }));
    }
    // Reads the file back with the same mapping the job uses, so a test sees what the next run
    // would find rather than what the last call returned.
    std::optional<AutoPrintResult> Stored(const std::string& job) const {
        const std::string text = ReadText(AutoPrintFiles::BoundResultPath(job));
        return HostJson::AutoPrintResult().Read(text);
    }
    // Plants a result directly in the place where the job looks for it, which lets a test begin
    // from a state that would otherwise need an earlier run to be interrupted.
    void Store(const std::string& job, const AutoPrintResult& result) const {
        WriteText(AutoPrintFiles::BoundResultPath(job), HostJson::AutoPrintResult().ToText(result));
    }
};

// Races a serving copy against a client that gives up, 200 times over one file name. Each round
// must have exactly one winner: if both succeeded, a request its client had given up on would
// still be printed; if neither did, it would be lost.
TEST_F(AutoPrintFilesTest, TakingAndWithdrawingARequestNeverBothSucceed) {
    fs::create_directories(Automation());
    const std::string request = (Automation() / "r.request.json").string();
    int taken = 0;
    int withdrawn = 0;
    for (int round = 0; round < 200; ++round) {
        WriteText(request, "{}");
        std::atomic<int> ready = 0;
        std::optional<std::string> take;
        bool withdraw = false;
        std::thread a([&] {
            ++ready;
            // Both threads spin until the counter reaches 2, so the two calls start as close
            // together as the scheduler allows. Without this the first thread would usually finish
            // before the second began, and nothing would be contested.
            while (ready < 2) {
            }
            take = AutoPrintFiles::TakeRequest(request);
        });
        std::thread b([&] {
            ++ready;
            while (ready < 2) {
            }
            withdraw = AutoPrintFiles::WithdrawRequest(request);
        });
        a.join();
        b.join();
        // Compares two booleans, so it fails when both are true and also when both are false.
        // Reading the results without a lock is sound because both threads have been joined.
        ASSERT_NE(take.has_value(), withdraw) << "round " << round;
        taken += take.has_value();
        withdrawn += withdraw;
        if (take) {
            EXPECT_EQ(*take, request + ".taken");
            // The taken file belongs to whoever took it and has to be removed here, or the listing
            // below would not be empty. A withdrawn request needs no such step: the withdrawal
            // leaves nothing behind.
            fs::remove(*take);
        }
        EXPECT_EQ(Names(Automation()), std::vector<std::string>{});
    }
    EXPECT_EQ(taken + withdrawn, 200);
    // The last round ended with neither the request nor its taken form on disk, so both calls now
    // meet a missing file and must report that quietly instead of throwing.
    EXPECT_EQ(AutoPrintFiles::TakeRequest(request), std::nullopt) << "nothing to take";
    EXPECT_FALSE(AutoPrintFiles::WithdrawRequest(request));
    // The answer's path is derived from the taken path by replacing the whole
    // ".request.json.taken" ending, so the client can work it out from the request name it chose.
    EXPECT_EQ(AutoPrintFiles::ResultPathOf(request + ".taken"),
              (Automation() / "r.result.json").string());
}

// Killed clients leave their answers (and a request they withdrew) behind: a starting copy
// removes results older than a day and withdrawn requests, and nothing a client may still
// read or a copy may still serve.
TEST_F(AutoPrintFilesTest, AStartRemovesWhatKilledClientsLeft) {
    const fs::path folder = Automation();
    const auto now = std::chrono::system_clock::now();
    for (const char* name : {"a.result.json", "b.result.json", "c.request.json.withdrawn",
                             "d.request.json", "e.request.json.taken", "f.result.json"})
        WriteText(folder / name, "{}");
    // Backdates a file. 25 and 23 hours lie an hour on either side of the one-day limit, so the
    // time the test itself takes cannot change the outcome.
    const auto age = [&](const char* name, std::chrono::hours hours) {
        fs::last_write_time(folder / name, fs::file_time_type::clock::now() - hours);
    };
    age("a.result.json", std::chrono::hours(25));
    age("f.result.json", std::chrono::hours(23));
    // A directory with a result's name stays even at 48 hours old, since the clean-up removes
    // files. The withdrawn request, in contrast, goes although it was written a moment ago: age
    // does not matter for it.
    fs::create_directory(folder / "g.result.json");
    fs::last_write_time(folder / "g.result.json", fs::file_time_type::clock::now() - std::chrono::hours(48));
    AutoPrintFiles::RemoveLeftovers(folder.string(), now);
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"b.result.json", "d.request.json",
                                                        "e.request.json.taken", "f.result.json",
                                                        "g.result.json"}));
}

TEST_F(AutoPrintFilesTest, BadRequestsAreRefusedBeforeAnythingIsPrinted) {
    // Key order and the absence of spaces matter here, because the text of the parsed request is
    // later compared with this string character for character.
    const std::string good =
        R"({"daduz":"/a.qx","data":"/b.csv","printer":"P","copies":2,"jobId":"J","at":1})";
    // Each row breaks one rule, but several also lack required keys, so the expected message fixes
    // the order of the checks: size and the keys present come first, then the time, the label, the
    // data and the printer. The form of a number counts as well as its value: 1e3 and 2.0 are
    // whole numbers within 1 to 1000 and are still refused. The oversized row is 65536 letters
    // plus 12 characters of JSON, 65548 bytes in all.
    struct Case {
        const char* name;
        std::string content;  // empty: made by `make`
        std::string message;
    } cases[] = {
        {"over 64 KiB", "{\"daduz\":\"" + std::string(65'536, 'a') + "\"}",
         "Неверный запрос печати: файл больше 64 КиБ."},
        {"unknown key", R"({"daduz":"/a","copies":1,"shell":"rm"})",
         "Неверный запрос печати: неизвестный ключ «shell»."},
        {"copies 1e3", R"({"copies":1e3})",
         "Неверный запрос печати: число копий должно быть от 1 до 1000."},
        {"copies 1001", R"({"copies":1001})",
         "Неверный запрос печати: число копий должно быть от 1 до 1000."},
        {"copies 2.0", R"({"copies":2.0})",
         "Неверный запрос печати: число копий должно быть от 1 до 1000."},
        {"copies 0", R"({"copies":0})",
         "Неверный запрос печати: число копий должно быть от 1 до 1000."},
        {"copies text", R"({"copies":"2"})",
         "Неверный запрос печати: число копий должно быть от 1 до 1000."},
        {"job id 257", "{\"jobId\":\"" + std::string(257, 'j') + "\"}",
         "Неверный запрос печати: номер задания должен быть непустым и не длиннее 256 символов."},
        {"job id blank", R"({"jobId":"   "})",
         "Неверный запрос печати: номер задания должен быть непустым и не длиннее 256 символов."},
        {"printer a number", R"({"printer":5})",
         "Неверный запрос печати: значение «printer» не строка."},
        {"NUL in a path", R"({"daduz":"/a.qx\u0000/../../b.qx"})",
         "Неверный запрос печати: значение «daduz» содержит нулевой символ."},
        {"NUL in the printer", R"({"printer":"P\u0000Q"})",
         "Неверный запрос печати: значение «printer» содержит нулевой символ."},
        {"duplicate key", R"({"copies":1,"copies":900})",
         "Неверный запрос печати: ключ «copies» повторяется."},
        {"no time", R"({"daduz":"/a.qx","data":"/b.csv"})",
         "Неверный запрос печати: нет времени запроса «at»."},
        {"nothing", "{}", "Неверный запрос печати: нет времени запроса «at»."},
        {"no label", R"({"data":"/b.csv","at":1})",
         "Неверный запрос печати: нет пути к файлу этикетки."},
        {"empty label", R"({"daduz":"","data":"/b.csv","at":1})",
         "Неверный запрос печати: нет пути к файлу этикетки."},
        {"relative label", R"({"daduz":"a.qx","data":"/b.csv","at":1})",
         "Неверный запрос печати: путь к файлу этикетки не полный: «a.qx»."},
        {"no data", R"({"daduz":"/a.qx","at":1})",
         "Неверный запрос печати: нет пути к файлу данных."},
        {"relative data", R"({"daduz":"/a.qx","data":"../b.csv","at":1})",
         "Неверный запрос печати: путь к файлу данных не полный: «../b.csv»."},
        {"no printer", R"({"daduz":"/a.qx","data":"/b.csv","at":1})",
         "Неверный запрос печати: нет имени принтера."},
        {"printer null", R"({"daduz":"/a.qx","data":"/b.csv","printer":null,"at":1})",
         "Неверный запрос печати: нет имени принтера."},
        {"empty printer", R"({"daduz":"/a.qx","data":"/b.csv","printer":"","at":1})",
         "Неверный запрос печати: нет имени принтера."},
        {"blank printer", R"({"daduz":"/a.qx","data":"/b.csv","printer":" \t\u00a0","at":1})",
         "Неверный запрос печати: нет имени принтера."},
        {"array", "[1]", "пустой запрос"},
        {"number", "7", "пустой запрос"},
        {"broken", "{", "Неверный запрос печати: файл не в формате JSON."},
    };
    fs::create_directories(Automation());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = Automation() / "q.request.json.taken";
        WriteText(file, c.content);
        const auto read = AutoPrintRequest::Read(file.string());
        ASSERT_TRUE(std::holds_alternative<AutoPrintRequest::Refusal>(read));
        EXPECT_EQ(std::get<AutoPrintRequest::Refusal>(read).Message, c.message);
    }
    // A link or a FIFO where the request should be: nothing is followed, nothing blocks.
    const fs::path link = Automation() / "l.request.json";
    // The link leads to a request that would be accepted, so a refusal can come only from the link
    // itself.
    WriteText(Root() / "elsewhere.json", good);
    fs::create_symlink(Root() / "elsewhere.json", link);
    auto read = AutoPrintRequest::Read(link.string());
    ASSERT_TRUE(std::holds_alternative<AutoPrintRequest::Refusal>(read));
    EXPECT_EQ(std::get<AutoPrintRequest::Refusal>(read).Message,
              "Неверный запрос печати: запрос — символическая ссылка.");
    const fs::path fifo = Automation() / "f.request.json";
    // Nobody writes to this pipe, so an ordinary blocking open for reading would wait forever and
    // hang the test instead of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    read = AutoPrintRequest::Read(fifo.string());
    ASSERT_TRUE(std::holds_alternative<AutoPrintRequest::Refusal>(read));
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // check. The rest of the message is left open.
    EXPECT_EQ(std::get<AutoPrintRequest::Refusal>(read).Message.rfind(
                  "Неверный запрос печати: файл не прочитан", 0),
              0u);
    fs::create_directories(Automation() / "d.request.json");
    read = AutoPrintRequest::Read((Automation() / "d.request.json").string());
    ASSERT_TRUE(std::holds_alternative<AutoPrintRequest::Refusal>(read));
    EXPECT_EQ(std::get<AutoPrintRequest::Refusal>(read).Message,
              "Неверный запрос печати: на месте запроса папка.");

    // The good one, and the defaults of a bare one.
    WriteText(Automation() / "g.request.json", good);
    read = AutoPrintRequest::Read((Automation() / "g.request.json").string());
    ASSERT_TRUE(std::holds_alternative<AutoPrintRequest>(read));
    // This refers into the variant held by `read`, so it may be used only until `read` is assigned
    // again for the bare request below.
    const auto& request = std::get<AutoPrintRequest>(read);
    EXPECT_EQ(request.Text(), good);
    WriteText(Automation() / "0a1b.request.json.taken", R"({"daduz":"/a","data":"/b","printer":"P","at":1})");
    read = AutoPrintRequest::Read((Automation() / "0a1b.request.json.taken").string());
    ASSERT_TRUE(std::holds_alternative<AutoPrintRequest>(read));
    EXPECT_EQ(std::get<AutoPrintRequest>(read).Copies, 1);
    // Without a jobId the request takes its id from the file name, with the ".request.json.taken"
    // ending cut off. The log and the printed job can therefore always be traced back to a file.
    EXPECT_EQ(std::get<AutoPrintRequest>(read).JobId, "0a1b");
}

// A request is served only while its client can still be waiting for it: older than the
// client's wait (with 5 s of slack) or dated in the future, it is set aside and logged.
TEST_F(AutoPrintFilesTest, StaleAndFutureRequestsAreSetAsideUnserved) {
    using std::chrono::system_clock;
    // A fixed clock, passed to the call, makes the limits exact to the millisecond. The same
    // instant is written twice, as 1,800,000,000 seconds and as that number times 1000.
    const system_clock::time_point now = system_clock::time_point(std::chrono::seconds(1'800'000'000));
    const int64_t nowMs = 1'800'000'000'000;
    // The limit is 120 s of waiting plus 5 s of slack, so an age of 125,000 ms is served and
    // 125,001 ms is not; the log shows 125 s because the division drops the remainder. The extreme
    // rows guard the subtraction: now minus the smallest int64 would overflow, so the age stops at
    // the largest int64, which is 9223372036854775 s. The largest time minus now still fits and is
    // reported unclipped.
    struct Case {
        const char* name;
        int64_t at;
        std::string logged;  // empty: served
    } cases[] = {
        {"just written", nowMs, ""},
        {"at the end of the wait", nowMs - 125'000, ""},
        {"just past the wait", nowMs - 125'001,
         "запрос устарел: записан 125 с назад, а клиент ждёт его приёма не дольше 120 с"},
        {"an hour ago", nowMs - 3'600'000,
         "запрос устарел: записан 3600 с назад, а клиент ждёт его приёма не дольше 120 с"},
        {"a clock 5 s ahead", nowMs + 5'000, ""},
        {"tomorrow", nowMs + 86'400'000,
         "запрос датирован будущим временем: на 86400 с позже часов программы"},
        {"the earliest time there is", std::numeric_limits<int64_t>::min(),
         "запрос устарел: записан 9223372036854775 с назад, а клиент ждёт его приёма не "
         "дольше 120 с"},
        {"the latest", std::numeric_limits<int64_t>::max(),
         "запрос датирован будущим временем: на 9223370236854775 с позже часов программы"},
    };
    fs::create_directories(Automation());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path request = Automation() / "r.request.json";
        WriteText(request, R"({"daduz":"/a.qx","data":"/b.csv","printer":"P","at":)" +
                               std::to_string(c.at) + "}");
        const auto taken = AutoPrintRequest::Take(request.string(), now);
        if (c.logged.empty()) {
            ASSERT_TRUE(taken);
            EXPECT_EQ(taken->Path, request.string() + ".taken");
            ASSERT_TRUE(std::holds_alternative<AutoPrintRequest>(taken->Request));
            EXPECT_EQ(std::get<AutoPrintRequest>(taken->Request).At, c.at);
            // A served request leaves only its taken file. Removing it gives the following rows an
            // empty folder, and their exact listing then also shows that serving wrote nothing to
            // the log.
            fs::remove(taken->Path);
            continue;
        }
        EXPECT_FALSE(taken);
        EXPECT_EQ(Names(Automation()),
                  (std::vector<std::string>{"r.request.json.taken.stale", "Журнал автопечати.txt"}));
        const std::string log = ReadText(Automation() / "Журнал автопечати.txt");
        // The search starts at the two spaces before the name, so whatever the line begins with is
        // not checked, while the line break at the end proves that nothing follows the new file
        // name.
        EXPECT_NE(log.find("  r.request.json.taken  не напечатан: " + c.logged +
                           "; отложен как «r.request.json.taken.stale»\n"),
                  std::string::npos)
            << log;
        // Clearing the folder keeps each row's first choice of name free. With the earlier file
        // still present, the next one would be set aside with a number added, and the expected
        // listing would not match.
        fs::remove_all(Automation());
        fs::create_directories(Automation());
    }
    // A second stale request of the same name is set aside beside the first.
    for (int i = 0; i < 2; ++i) {
        // A time of 1 is one millisecond after the epoch, far older than the wait allows. The
        // first round takes the plain ".stale" name, so the second has to add "-2" rather than
        // overwrite it.
        WriteText(Automation() / "s.request.json", R"({"daduz":"/a","data":"/b","printer":"P","at":1})");
        EXPECT_FALSE(AutoPrintRequest::Take((Automation() / "s.request.json").string(), now));
    }
    EXPECT_TRUE(fs::exists(Automation() / "s.request.json.taken.stale-2"));
    // Nothing to take: another copy took it, or the client withdrew it.
    EXPECT_FALSE(AutoPrintRequest::Take((Automation() / "none.request.json").string(), now));
}

// The serving copy sets aside a request of an hour ago and one of tomorrow, and serves the
// fresh one beside them.
TEST_F(AutoPrintFilesTest, AServingCopyNeverPrintsAStaleRequest) {
    // The serving copy judges age by its own clock, so these times are taken from the real one and
    // not from a fixed instant.
    const auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    fs::create_directories(Automation());
    const std::pair<const char*, int64_t> requests[] = {
        {"old", nowMs - 3'600'000}, {"tomorrow", nowMs + 86'400'000}, {"fresh", nowMs}};
    for (const auto& [id, at] : requests) {
        // Writing under another name and then renaming makes the request appear under its final
        // name with its whole contents, which any reader that watches the folder depends on.
        WriteText(Automation() / (std::string(id) + ".part"),
                  R"({"daduz":"/a.qx","data":"/b.csv","printer":"P","at":)" + std::to_string(at) +
                      "}");
        fs::rename(Automation() / (std::string(id) + ".part"),
                   Automation() / (std::string(id) + ".request.json"));
    }
    const test::StandIn copy("serve");
    // Waits up to 300 times 10 ms, about three seconds, for the one answer that is expected, and
    // goes on as soon as it is there.
    for (int wait = 0; wait < 300 && !fs::exists(Automation() / "fresh.result.json"); ++wait) {
        std::this_thread::sleep_for(10ms);
    }
    // The fresh answer alone does not prove that the others were left alone. This pause gives a
    // wrongly served request time to show up in the print log before it is read.
    std::this_thread::sleep_for(100ms);
    // One line with the id from the file name, the default single copy and the printer. An exact
    // comparison rules out a second print of the fresh request as well as a print of the other
    // two.
    EXPECT_EQ(ReadText(Automation() / "prints.log"), "fresh 1 P\n");
    EXPECT_TRUE(fs::exists(Automation() / "old.request.json.taken.stale"));
    EXPECT_TRUE(fs::exists(Automation() / "tomorrow.request.json.taken.stale"));
    // A request that is set aside gets no answer file; its trace is the renamed request and the
    // line in the log.
    EXPECT_FALSE(fs::exists(Automation() / "old.result.json"));
    const std::string log = ReadText(Automation() / "Журнал автопечати.txt");
    EXPECT_NE(log.find("old.request.json.taken  не напечатан: запрос устарел"), std::string::npos)
        << log;
    EXPECT_NE(log.find("tomorrow.request.json.taken  не напечатан: запрос датирован будущим"),
              std::string::npos)
        << log;
}

TEST_F(AutoPrintFilesTest, AServingCopyAnswersBadRequestsWithCodeOneAndPrintsNothing) {
    const test::StandIn copy("serve");
    // Each entry breaks a different rule, and the last is over the 64 KiB limit with its 70,000
    // letters. All are answered with a result file, unlike stale requests, because their clients
    // may still be waiting.
    const std::vector<std::string> bad = {"{\"copies\":1e3}", "{\"copies\":1001}",
                                          "{\"jobId\":\"\"}", "{\"x\":1}",
                                          "{\"a\":\"" + std::string(70'000, 'a') + "\"}"};
    for (size_t i = 0; i < bad.size(); ++i) {
        WriteText(Automation() / (std::to_string(i) + ".request.json.part"), bad[i]);
        fs::rename(Automation() / (std::to_string(i) + ".request.json.part"),
                   Automation() / (std::to_string(i) + ".request.json"));
    }
    // All requests are in the folder before the first wait, so the order in which the copy serves
    // them does not matter.
    for (size_t i = 0; i < bad.size(); ++i) {
        const fs::path result = Automation() / (std::to_string(i) + ".result.json");
        for (int wait = 0; wait < 300 && !fs::exists(result); ++wait) {
            std::this_thread::sleep_for(10ms);
        }
        const JsonValue answer = JsonReader::Parse(ReadText(result));
        EXPECT_EQ(answer.Find("code")->ToInt64(), 1) << bad[i].substr(0, 40);
        EXPECT_EQ(answer.Find("labels")->ToInt64(), 0);
    }
    // The log must not exist at all, which is stricter than being empty: the print step was not
    // reached for any of the five.
    EXPECT_FALSE(fs::exists(Automation() / "prints.log"));
}

TEST_F(AutoPrintFilesTest, TheHotFolderListsInputsOnly) {
    // Extensions match in any letter case, while a leading "." or "~" hides a file. The dot rule
    // is also what keeps claimed inputs out of the listing, since a claim's name starts with one.
    for (const char* name : {"a.CSV", "b.json", ".c.csv", "~d.json", "e.txt", "f.Json"}) {
        WriteText(Hot() / name, "x");
    }
    fs::create_directories(Hot() / "g.csv");
    ASSERT_EQ(::mkfifo((Hot() / "h.csv").c_str(), 0600), 0);
    // The link's target was not created, but the name alone would qualify. Together with the
    // folder and the pipe it shows that the type of the entry is checked, not just its extension.
    fs::create_symlink(Root() / "secret.csv", Hot() / "i.csv");
    WriteText(Hot() / "sub" / "j.csv", "x");
    const auto look = AutoPrintFiles::LookAt(Hot().string());
    EXPECT_FALSE(look.Unavailable);
    std::vector<std::string> names;
    for (const auto& entry : look.Files) {
        names.push_back(fs::path(entry.Path).filename().string());
        EXPECT_EQ(entry.Length, 1);
    }
    // The comparison is ordered, so the listing has to come back sorted by name and not in
    // whatever order the directory yields.
    EXPECT_EQ(names, (std::vector<std::string>{"a.CSV", "b.json", "f.Json"}));
    EXPECT_TRUE(AutoPrintFiles::LookAt("").Unavailable);
    EXPECT_TRUE(AutoPrintFiles::LookAt((Root() / "нет").string()).Unavailable);
    fs::create_symlink(Hot(), Root() / "link");
    // The hot folder itself may not be a link either, although the same folder is accepted under
    // its real path a few lines above.
    EXPECT_TRUE(AutoPrintFiles::LookAt((Root() / "link").string()).Unavailable);
}

TEST_F(AutoPrintFilesTest, ClaimsAreRecordedBeforeTheRenameAndFoundAfterACrash) {
    WriteText(Hot() / "заказ.csv", "A\n1\n");
    const auto claimed = AutoPrintFiles::ClaimForRecovery((Hot() / "заказ.csv").string());
    ASSERT_TRUE(claimed.has_value());
    const std::string name = fs::path(*claimed).filename().string();
    // A claim renames the input within its folder to the marker, eight characters, a space and the
    // old name. The original name can therefore be recovered from the file itself after a crash.
    EXPECT_EQ(name.rfind(".~qx-печать ", 0), 0u);
    EXPECT_EQ(AutoPrintFiles::OriginalName(*claimed), "заказ.csv");
    EXPECT_EQ(AutoPrintFiles::OriginalName("/x/заказ.csv"), "заказ.csv");
    // The marker alone is not enough: a name without the full eight characters and the space after
    // them counts as an ordinary name and comes back whole.
    EXPECT_EQ(AutoPrintFiles::OriginalName("/x/.~qx-печать ab"), ".~qx-печать ab");
    EXPECT_FALSE(fs::exists(Hot() / "заказ.csv"));
    EXPECT_TRUE(AutoPrintFiles::LookAt(Hot().string()).Files.empty()) << "hidden once claimed";
    EXPECT_EQ(AutoPrintFiles::OwnedClaims(Hot().string()), std::set<std::string>{*claimed});
    EXPECT_TRUE(AutoPrintFiles::OwnedClaims((Root() / "other").string()).empty());
    // A claim of what is gone, or of a name that leaves the folder, claims nothing.
    EXPECT_EQ(AutoPrintFiles::ClaimForRecovery((Hot() / "заказ.csv").string()), std::nullopt);
    // Neither path ends in a usable file name: the first steps up to the parent, the second has
    // nothing after its slash. Both are turned down without an exception.
    EXPECT_EQ(AutoPrintFiles::ClaimForRecovery((Hot() / "..").string()), std::nullopt);
    EXPECT_EQ(AutoPrintFiles::ClaimForRecovery((Hot() / "sub/").string()), std::nullopt);
    const fs::path claims = fs::path(Paths::At("runtime/profile/automation/jobs/claims"));
    // Still a single record, so the three failed attempts above left none behind.
    EXPECT_EQ(Names(claims).size(), 1u);
    // A record someone edited to point out of the folder is not a claim.
    WriteText(claims / AutoPrintFiles::Key((Hot() / ".~qx-печать 12345678 ../x").string()),
              (Hot() / ".~qx-печать 12345678 ../x").string());
    // This record repeats the genuine path under a name that is not the key of that path. Once the
    // genuine claim is forgotten below, the list is empty, so this one does not count as a claim
    // on its own.
    WriteText(claims / "0000", *claimed);
    EXPECT_EQ(AutoPrintFiles::OwnedClaims(Hot().string()), std::set<std::string>{*claimed});
    AutoPrintFiles::ForgetClaim(*claimed);
    EXPECT_TRUE(AutoPrintFiles::OwnedClaims(Hot().string()).empty());
}

// Between the listing and the claim an input may be swapped for something else: only a
// regular file is ever claimed, and nothing else is moved or recorded.
TEST_F(AutoPrintFilesTest, OnlyRegularFilesAreClaimed) {
    WriteText(Root() / "elsewhere.csv", "A\n1\n");
    fs::create_directories(Hot());
    fs::create_symlink(Root() / "elsewhere.csv", Hot() / "link.csv");
    ASSERT_EQ(::mkfifo((Hot() / "fifo.csv").c_str(), 0600), 0);
    fs::create_directories(Hot() / "folder.csv");
    // Taken after all three entries exist, so an equal listing afterwards shows that none was
    // renamed, even for a moment that ended in a rollback under another name.
    const auto before = Names(Hot());
    for (const char* name : {"link.csv", "fifo.csv", "folder.csv"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(AutoPrintFiles::ClaimForRecovery((Hot() / name).string()), std::nullopt);
    }
    EXPECT_EQ(Names(Hot()), before);
    EXPECT_EQ(Names(fs::path(Paths::At("runtime/profile/automation/jobs/claims"))),
              std::vector<std::string>{});
    EXPECT_EQ(ReadText(Root() / "elsewhere.csv"), "A\n1\n");
}

TEST_F(AutoPrintFilesTest, OfCopiesClaimingOneInputAtOnceExactlyOneHasIt) {
    // Processes, not threads: copies of the program meet only through the file system.
    constexpr int kCopies = 8;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const fs::path input = Hot() / ("заказ " + std::to_string(round) + ".csv");
        WriteText(input, "A\n1\n");
        // The pipe is a starting gate. Nothing is ever written to it; a child's read returns only
        // when every write end is closed, so each child closes its inherited copy first and the
        // parent closes the last one.
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < kCopies; ++i) {
            const pid_t pid = ::fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(go[1]);
                char start;
                (void)!::read(go[0], &start, 1);
                bool mine = false;
                // An exception must not unwind out of the child, or the forked copy of the test
                // program would carry on with the remaining tests. Leaving through _exit also
                // skips destructors and the flushing of buffers shared with the parent. The codes
                // are 1 for claimed, 0 for not claimed and 2 for an exception.
                try {
                    mine = AutoPrintFiles::ClaimForRecovery(input.string()).has_value();
                } catch (...) {
                    ::_exit(2);
                }
                ::_exit(mine ? 1 : 0);
            }
            children.push_back(pid);
        }
        ::close(go[0]);
        ::close(go[1]);  // every child starts at once
        int claimed = 0;
        for (const pid_t pid : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFEXITED(status));
            ASSERT_NE(WEXITSTATUS(status), 2);
            // With code 2 ruled out, each status is 0 or 1, so the sum is the number of children
            // that got the file.
            claimed += WEXITSTATUS(status);
        }
        EXPECT_EQ(claimed, 1);
        EXPECT_FALSE(fs::exists(input));
        EXPECT_EQ(Names(fs::path(Paths::At("runtime/profile/automation/jobs/claims"))).size(), 1u)
            << "the losers left no record behind";
        EXPECT_EQ(AutoPrintFiles::OwnedClaims(Hot().string()).size(), 1u);
        for (const std::string& owned : AutoPrintFiles::OwnedClaims(Hot().string())) {
            EXPECT_EQ(ReadText(owned), "A\n1\n");
            // Forgetting the claim removes its record, which the next round needs because it
            // expects exactly one record again.
            AutoPrintFiles::ForgetClaim(owned);
        }
    }
}

TEST_F(AutoPrintFilesTest, FinishedInputsAreMovedAsideWithoutReplacingAndLogged) {
    const PrintMoment at = PrintMoment::Of(2026, 3, 4, 5, 6, 7, 180);
    // "x.csv" and "x (2).csv" are taken, so the input has to become "x (3).csv". Its own name is
    // the claimed form, and the marker is stripped before the free name is looked for.
    WriteText(Hot() / "Ошибки" / "x.csv", "1");
    WriteText(Hot() / "Ошибки" / "x (2).csv", "2");
    WriteText(Hot() / ".~qx-печать 0123abcd x.csv", "3");
    // With this mask a file created with mode 0666 ends up as 0640, the value checked below, so
    // the reason file must follow the mask instead of forcing a mode. The mask belongs to the
    // whole process and is put back straight after the call.
    const mode_t mask = ::umask(027);
    EXPECT_EQ(
        AutoPrintFiles::Finish(Hot().string(), (Hot() / ".~qx-печать 0123abcd x.csv").string(),
                               AutoPrintResult(4, std::string("принтер недоступен")), at),
        std::nullopt);
    ::umask(mask);
    EXPECT_EQ(ReadText(Hot() / "Ошибки" / "x (3).csv"), "3");
    EXPECT_EQ(ReadText(Hot() / "Ошибки" / "x (3).csv.txt"), "принтер недоступен\n");
    // The reason beside the input is for whoever put it there, as the folder's log is.
    struct stat reason {};
    ASSERT_EQ(::stat((Hot() / "Ошибки" / "x (3).csv.txt").c_str(), &reason), 0);
    EXPECT_EQ(reason.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadText(Hot() / "Ошибки" / "x.csv"), "1");
    WriteText(Hot() / "y.json", "{}");
    // No message and code 0 mean success: the input goes to the other subfolder, gets no reason
    // file beside it, and the log states the label count instead.
    EXPECT_EQ(AutoPrintFiles::Finish(Hot().string(), (Hot() / "y.json").string(),
                                     AutoPrintResult(0, std::nullopt, 3), at),
              std::nullopt);
    EXPECT_TRUE(fs::exists(Hot() / "Отправлено на печать" / "y.json"));
    EXPECT_FALSE(fs::exists(Hot() / "Отправлено на печать" / "y.json.txt"));
    // The log names the input as it was delivered, "x.csv", and not as it was filed, "x (3).csv".
    // The word for labels follows the Russian plural: 3 takes a different form from the 1 in the
    // next test.
    EXPECT_EQ(ReadText(Hot() / "Журнал автопечати.txt"),
              "04.03.2026 05:06:07  x.csv  ошибка: принтер недоступен → Ошибки\n"
              "04.03.2026 05:06:07  y.json  Отправлено на печать: 3 этикетки → Отправлено на "
              "печать\n");
    // An input from elsewhere is never moved into the folder's subfolders.
    WriteText(Root() / "z.csv", "z");
    // A returned value means that filing failed, while nullopt means it was done. The input stays
    // where it was.
    EXPECT_NE(AutoPrintFiles::Finish(Hot().string(), (Root() / "z.csv").string(),
                                     AutoPrintResult(0, std::nullopt, 1), at),
              std::nullopt);
    EXPECT_TRUE(fs::exists(Root() / "z.csv"));
    // A link where the log belongs is not written through.
    fs::remove(Hot() / "Журнал автопечати.txt");
    fs::create_symlink(Root() / "victim", Hot() / "Журнал автопечати.txt");
    WriteText(Hot() / "w.csv", "w");
    EXPECT_NE(AutoPrintFiles::Finish(Hot().string(), (Hot() / "w.csv").string(),
                                     AutoPrintResult(0, std::nullopt, 1), at),
              std::nullopt);
    // The link pointed at a missing file, and opening it for writing would have created that file.
    // Its absence shows that the link was not followed.
    EXPECT_FALSE(fs::exists(Root() / "victim"));
}

TEST_F(AutoPrintFilesTest, HostileInputNamesKeepTheirBytesAndNeverSplitTheLog) {
    const PrintMoment at = PrintMoment::Of(2026, 3, 4, 5, 6, 7, 0);
    // Bytes that are no UTF-8 are a name like any other: moved aside under the same name.
    const std::string latin = "z\xE9\xFF.csv";
    WriteText(Hot() / latin, "1");
    const auto claimed = AutoPrintFiles::ClaimForRecovery((Hot() / latin).string());
    ASSERT_TRUE(claimed.has_value());
    EXPECT_EQ(AutoPrintFiles::OriginalName(*claimed), latin);
    EXPECT_EQ(
        AutoPrintFiles::Finish(Hot().string(), *claimed, AutoPrintResult(0, std::nullopt, 1), at),
        std::nullopt);
    EXPECT_EQ(ReadText(Hot() / "Отправлено на печать" / latin), "1");
    // A line break in a name or a message cannot forge a log line.
    const std::string forged = "a\n01.01.2020 00:00:00  b.csv  Отправлено на печать: 9.csv";
    WriteText(Hot() / forged, "2");
    EXPECT_EQ(AutoPrintFiles::Finish(Hot().string(), (Hot() / forged).string(),
                                     AutoPrintResult(5, std::string("строка 1\nстрока 2")), at),
              std::nullopt);
    EXPECT_EQ(ReadText(Hot() / "Ошибки" / (forged + ".txt")), "строка 1\nстрока 2\n");
    EXPECT_EQ(ReadText(Hot() / "Журнал автопечати.txt"),
              "04.03.2026 05:06:07  z\uFFFD\uFFFD.csv  Отправлено на печать: 1 этикетка → "
              "Отправлено на печать\n"
              "04.03.2026 05:06:07  a 01.01.2020 00:00:00  b.csv  Отправлено на печать: 9.csv  "
              "ошибка: строка 1 строка 2 → Ошибки\n");
    // A name too long to carry the claim prefix is refused aloud, not mistaken for one another
    // copy took; the longest that fits is claimed.
    const std::string fits(255 - 27 - 4, 'n');
    const std::string over = fits + "n";
    WriteText(Hot() / (fits + ".csv"), "3");
    WriteText(Hot() / (over + ".csv"), "4");
    EXPECT_TRUE(AutoPrintFiles::ClaimForRecovery((Hot() / (fits + ".csv")).string()));
    EXPECT_THROW(AutoPrintFiles::ClaimForRecovery((Hot() / (over + ".csv")).string()), IoError);
    EXPECT_TRUE(fs::exists(Hot() / (over + ".csv")));
    // The two are the claim with the odd bytes and the longest name that fits. The first is still
    // recorded although its input has been filed, so filing does not forget a claim; that takes a
    // separate call.
    EXPECT_EQ(Names(fs::path(Paths::At("runtime/profile/automation/jobs/claims"))).size(), 2u)
        << "no record left for the refused one";

    // A subfolder that is a link, or a file where it belongs: the input stays where it is.
    const fs::path other = Root() / "Вторая";
    fs::create_directories(Root() / "чужая");
    fs::create_directories(other);
    // One subfolder is a link and the other a plain file, so failure and success each meet an
    // obstacle. The input must survive both attempts, and nothing may land in the folder behind
    // the link.
    fs::create_symlink(Root() / "чужая", other / "Ошибки");
    WriteText(other / "Отправлено на печать", "не папка");
    WriteText(other / "v.csv", "5");
    EXPECT_NE(AutoPrintFiles::Finish(other.string(), (other / "v.csv").string(),
                                     AutoPrintResult(5, std::string("x")), at),
              std::nullopt);
    EXPECT_NE(AutoPrintFiles::Finish(other.string(), (other / "v.csv").string(),
                                     AutoPrintResult(0, std::nullopt, 1), at),
              std::nullopt);
    EXPECT_EQ(ReadText(other / "v.csv"), "5");
    EXPECT_TRUE(Names(Root() / "чужая").empty());
}

TEST_F(AutoPrintFilesTest, OrderIdsAndRetries) {
    WriteText(Hot() / "a.json", R"({"jobId":"заказ 5"})");
    WriteText(Hot() / "b.json", "{\"jobId\":\"" + std::string(300, 'j') + "\"}");
    WriteText(Hot() / "c.JSON", R"({"jobId":""})");
    // The content has a valid jobId, but only a .json input is searched for one. When no usable id
    // is found, the full path stands in for it, so every input still has an identity.
    WriteText(Hot() / "d.csv", R"({"jobId":"x"})");
    ASSERT_EQ(::mkfifo((Hot() / "e.json").c_str(), 0600), 0);
    WriteText(Hot() / "f.json", R"({"jobId":"заказ\u0000 5"})");
    EXPECT_EQ(AutoPrintFiles::OrderId((Hot() / "a.json").string()), "заказ 5");
    for (const char* name : {"b.json", "c.JSON", "d.csv", "e.json", "f.json", "missing.json"}) {
        EXPECT_EQ(AutoPrintFiles::OrderId((Hot() / name).string()), (Hot() / name).string());
    }
    // Only codes 4 and 6 lead to another try, and only if the print was not interrupted. After an
    // interruption labels may already be out, so repeating the input unasked could print them
    // twice.
    struct Case {
        int code;
        bool interrupted;
        bool retry;
    } cases[] = {{4, false, true},  {6, false, true},  {4, true, false},
                 {0, false, false}, {3, false, false}, {5, false, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(AutoPrintFiles::Retry(AutoPrintResult(c.code, std::nullopt, 0, c.interrupted)),
                  c.retry)
            << c.code;
    }
}

TEST_F(AutoPrintFilesTest, InputKeysNameExactlyWhatWouldPrint) {
    const JsonValue doc = JsonReader::Parse(R"({"title":"Чай"})");
    const std::vector<std::string> header{"A", "B"};
    const std::vector<std::vector<std::string>> rows{{"1", "2"}, {"3"}};
    // The key must change with anything that changes the printed labels, because a bound job
    // compares it to decide whether it may resume.
    const std::string key = AutoPrintFiles::InputKey(doc, header, rows, 2, "XP");
    // The digest of the documented byte stream, by Python's hashlib.
    const std::string script =
        "import hashlib\n"
        "def s(t):\n"
        "    b = t.encode(); n = len(b); out = b''\n"
        "    while True:\n"
        "        byte = n & 0x7f; n >>= 7\n"
        "        out += bytes([byte | (0x80 if n else 0)])\n"
        "        if not n: break\n"
        "    return out + b\n"
        "i = lambda v: v.to_bytes(4, 'little')\n"
        "m = s('{\"title\":\"\\\\u0427\\\\u0430\\\\u0439\"}') + s('XP') + i(2) + i(2) + s('A') + "
        "s('B') + i(2) + s('1') + s('2') + i(1) + s('3')\n"
        "print(hashlib.sha256(m).hexdigest().upper())\n";
    WriteText(Root() / "key.py", script);
    FILE* pipe = ::popen(("/usr/bin/python3 " + (Root() / "key.py").string()).c_str(), "r");
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
    ::pclose(pipe);
    EXPECT_EQ(key + "\n", line);
    // The same cells in the same order, but in one row instead of two. The cell counts in the
    // stream are what tells them apart.
    EXPECT_NE(AutoPrintFiles::InputKey(doc, header, {{"1", "2", "3"}}, 2, "XP"), key);
    EXPECT_NE(AutoPrintFiles::InputKey(doc, header, rows, 2, "XP2"), key);
    EXPECT_NE(AutoPrintFiles::InputKey(doc, header, rows, 3, "XP"), key);
    // The plain key is the SHA-256 of the text's bytes in upper-case hex; this is the well-known
    // digest of "abc".
    EXPECT_EQ(AutoPrintFiles::Key("abc"),
              "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
}

TEST_F(AutoPrintFilesTest, BoundJobsResumeRefuseAChangedInputAndNeverPrintTwice) {
    const std::string in = AutoPrintFiles::Key("input");
    const std::string other = AutoPrintFiles::Key("other");
    // A finished job is returned without printing.
    Script done;
    done.batches = {10};
    const AutoPrintResult first = Bound("J1", in, 10, done);
    EXPECT_EQ(first.Code(), 0);
    EXPECT_EQ(first.Through(), 10);
    EXPECT_EQ(first.Input(), in);
    Script again;
    // Equality with the first result shows that the stored one came back whole, including its
    // input key, and not merely another success.
    EXPECT_EQ(Bound("J1", in, 10, again), first);
    EXPECT_EQ(again.calls, 0);

    // After an interruption through 40 of 100 the print resumes at 40.
    Store("J2", AutoPrintResult(4, std::string("Печать прервана во время передачи принтеру."), 0,
                                true, in, std::nullopt, 40, false));
    Script resume;
    resume.batches = {30, 30};
    // The job hands over 40 as the start, and the two batches report 30 and 60 within this run, so
    // the whole file stands at 40 + 60 = 100.
    const AutoPrintResult resumed = Bound("J2", in, 100, resume);
    EXPECT_EQ(resume.start, 40);
    EXPECT_EQ(resumed.Code(), 0);
    EXPECT_EQ(resumed.Through(), 100);
    EXPECT_EQ(Stored("J2"), resumed);

    // Another input for the same job id is refused, the file unchanged.
    const std::string before = ReadText(AutoPrintFiles::BoundResultPath("J2"));
    Script changed;
    const AutoPrintResult refused = Bound("J2", other, 100, changed);
    // The refusal carries no input key and no progress. As it is not stored either, the earlier
    // result remains valid for the right input.
    EXPECT_EQ(refused,
              AutoPrintResult(3, std::string("Данные изменились. Повторите действие"), 0, false));
    EXPECT_EQ(changed.calls, 0);
    EXPECT_EQ(ReadText(AutoPrintFiles::BoundResultPath("J2")), before);
    // So is a Through outside the job.
    Store("J3", AutoPrintResult(4, std::nullopt, 0, true, in, std::nullopt, 11, false));
    EXPECT_EQ(Bound("J3", in, 10, changed).Code(), 3);

    // A blocking result is returned and nothing is written.
    Script blocked;
    const AutoPrintResult printerMissing(6, std::string("Принтер не найден"));
    EXPECT_EQ(Bound("J4", in, 5, blocked, printerMissing), printerMissing);
    EXPECT_FALSE(fs::exists(AutoPrintFiles::BoundResultPath("J4")));

    // A previous result without an input that was interrupted comes back as it is.
    const AutoPrintResult legacy(4, std::string("старое"), 2, true);
    Store("J5", legacy);
    EXPECT_EQ(Bound("J5", in, 5, blocked), legacy);
    EXPECT_EQ(blocked.calls, 0);
}

TEST_F(AutoPrintFilesTest, ABatchOnItsWayMakesEveryLaterSuccessUncertain) {
    const std::string in = AutoPrintFiles::Key("input");
    // The run fails after attempting its second batch: the boundary result stays uncertain.
    Script half;
    half.batches = {5};
    // There is only one batch, so the throw comes after attempt(5) and before any confirm. The
    // stored 5 can therefore only have been written by the attempt, before the labels were sent.
    half.throwAfterAttempt = true;
    EXPECT_THROW(Bound("U", in, 20, half), IoError);
    const auto left = Stored("U");
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->Through(), 5);
    EXPECT_TRUE(left->Uncertain());
    EXPECT_TRUE(left->Interrupted());
    // Filed with it, the message tells how far it got, so that a file put back is checked
    // against the labels that came out first.
    EXPECT_EQ(left->Message(), std::string("Печать прервана во время передачи принтеру. Из первых 5 этикеток "
                                           "последние могли не выйти: проверьте вышедшие этикетки, прежде чем "
                                           "печатать файл снова."));
    // The next run starts after the uncertain batch and never reports a clean success.
    Script rest;
    // The run starts at 5 and not at 0: labels that may be out are skipped rather than risked
    // twice. Its 15 labels bring the count to 20, and although the routine itself answers with
    // code 0, the doubt about the first five turns the outcome into code 4.
    rest.batches = {15};
    const AutoPrintResult ended = Bound("U", in, 20, rest);
    EXPECT_EQ(rest.start, 5);
    EXPECT_EQ(ended.Code(), 4);
    EXPECT_EQ(ended.Through(), 20);
    EXPECT_TRUE(ended.Uncertain());
    EXPECT_NE(ended.Message()->find("Из первых 20 этикеток последние могли не выйти"), std::string::npos)
        << *ended.Message();
    // Which is then final: nothing is printed again.
    Script none;
    EXPECT_EQ(Bound("U", in, 20, none), ended);
    EXPECT_EQ(none.calls, 0);

    // A failed outcome counts the larger of what was confirmed and what it says it sent.
    Script partial;
    // Six labels are confirmed while the answer claims 2, and the larger number wins. Each attempt
    // was also confirmed, so nothing is in doubt, and as the run began at label 0 the message is
    // passed on without an added total.
    partial.batches = {3, 3};
    partial.answer =
        AutoPrintResult(4, std::string("бумага"), 0, true, std::nullopt, std::nullopt, 2, false);
    const AutoPrintResult stopped = Bound("P", in, 10, partial);
    EXPECT_EQ(stopped.Through(), 6);
    EXPECT_TRUE(stopped.Interrupted());
    EXPECT_FALSE(stopped.Uncertain());
    EXPECT_EQ(stopped.Message(), std::string("бумага"));

    // A failure of a run that went on from an interrupted one says the whole file's count.
    Script first;
    first.batches = {4};
    first.answer = AutoPrintResult(4, std::string("связь"), 0, true, std::nullopt, std::nullopt, 4, false);
    EXPECT_EQ(Bound("R", in, 10, first).Through(), 4);
    Script second;
    // The earlier run left 4 of 10, so this one has 6 to go and sends 3. Its own message can only
    // speak of 3 of 6, which is why the job adds the total of 7 of 10.
    second.batches = {3};
    second.answer =
        AutoPrintResult(4, std::string("Передано принтеру: 3 из 6."), 0, true, std::nullopt, std::nullopt, 3, false);
    const AutoPrintResult resumed = Bound("R", in, 10, second);
    EXPECT_EQ(second.start, 4);
    EXPECT_EQ(resumed.Through(), 7);
    EXPECT_EQ(resumed.Message(), std::string("Передано принтеру: 3 из 6. Всего по файлу передано принтеру: 7 из 10."));
}

TEST_F(AutoPrintFilesTest, ADamagedResultFileStopsTheJobAndStays) {
    const std::string in = AutoPrintFiles::Key("input");
    // Four kinds of damage: broken JSON, JSON null, a field of the wrong type and a file of 70,000
    // blanks. None may count as "no result yet", since the job would then start from label 0 and
    // could repeat labels already printed.
    for (const std::string& damage : {std::string("{"), std::string("null"),
                                      std::string("{\"Code\":\"x\"}"), std::string(70'000, ' ')}) {
        WriteText(AutoPrintFiles::BoundResultPath("D"), damage);
        Script never;
        // Caught by hand instead of with EXPECT_THROW so that the message can be compared too. Any
        // other exception type escapes and fails the test.
        try {
            Bound("D", in, 5, never);
            ADD_FAILURE() << "ran over a damaged result";
        } catch (const InvalidDataError& e) {
            EXPECT_STREQ(e.what(), "Не удалось прочитать результат печати.");
        }
        EXPECT_EQ(never.calls, 0);
        EXPECT_EQ(ReadText(AutoPrintFiles::BoundResultPath("D")), damage);
    }
    // A link or a FIFO in the result's place is as unreadable, and stays.
    const fs::path result = AutoPrintFiles::BoundResultPath("D");
    for (const bool link : {true, false}) {
        SCOPED_TRACE(link ? "link" : "fifo");
        fs::remove(result);
        if (link) {
            // The link leads to a finished result for the very same input and total. If it were
            // followed, the job would be taken as done and returned without an error, so only the
            // exception proves that the link was rejected.
            WriteText(Root() / "finished.json",
                      HostJson::AutoPrintResult().ToText(
                          AutoPrintResult(0, std::nullopt, 5, false, in, std::nullopt, 5)));
            fs::create_symlink(Root() / "finished.json", result);
        } else {
            ASSERT_EQ(::mkfifo(result.c_str(), 0600), 0);
        }
        Script never;
        try {
            Bound("D", in, 5, never);
            ADD_FAILURE() << "ran over a result that is no file";
        } catch (const InvalidDataError& e) {
            EXPECT_STREQ(e.what(), "Не удалось прочитать результат печати.");
        }
        EXPECT_EQ(never.calls, 0);
        EXPECT_TRUE(fs::is_symlink(result) || fs::is_fifo(result));
    }
}

TEST_F(AutoPrintFilesTest, OneRunOfAJobAtATime) {
    const std::string in = AutoPrintFiles::Key("input");
    const std::string log = (Root() / "labels.log").string();
    test::Process slow({DADUZ_AUTOPRINT_WORKER, "bound", "JOB", "1000000", "1", log});
    // Waiting for the first batch line makes sure that the worker already holds the job. A million
    // labels in single steps keep it busy while the second run tries to get in.
    EXPECT_EQ(slow.ReadLine().rfind("batch", 0), 0u);
    Script second;
    // The second run fails at once with an exception; it neither waits for the first nor reports a
    // result that could be mistaken for the job's outcome.
    EXPECT_THROW(Bound("JOB", AutoPrintFiles::Key("input of JOB"), 1'000'000, second), IoError);
    EXPECT_EQ(second.calls, 0);
}

TEST_F(AutoPrintFilesTest, AJobKilledMidBatchResumesWithoutPrintingALabelTwice) {
    const std::string log = (Root() / "labels.log").string();
    // The fixed seed repeats the same batch counts and delays in each run of the test, although
    // the exact point of each kill still depends on the scheduler.
    std::mt19937 random(20260314);
    std::string last;
    for (int attempt = 0; attempt < 40; ++attempt) {
        test::Process worker({DADUZ_AUTOPRINT_WORKER, "bound", "KILLED", "1000", "7", log});
        const int batches = std::uniform_int_distribution<int>(0, 20)(random);
        bool ended = false;
        for (int i = 0; i < batches && !ended; ++i) {
            last = worker.ReadLine();
            // A line starting with "through" reports the end of the job, and an empty one means
            // the worker has nothing more to say. Either way there is nothing left to kill.
            ended = last.rfind("through", 0) == 0 || last.empty();
        }
        if (ended) {
            break;
        }
        // Up to 3 ms of delay spreads the kills over the steps between two lines: before a batch
        // is recorded, while it is being printed, or before it is confirmed.
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
        worker.Kill9();
        // The dead worker has to be gone before the next one starts, since two runs of one job may
        // not overlap.
        worker.Wait();
    }
    // Runs to its end.
    for (int i = 0; i < 3 && last.rfind("through", 0) != 0; ++i) {
        test::Process worker({DADUZ_AUTOPRINT_WORKER, "bound", "KILLED", "1000", "7", log});
        for (last = worker.ReadLine(); last.rfind("batch", 0) == 0; last = worker.ReadLine()) {
        }
    }
    // The code after this prefix is left open, because a kill in the middle of a batch makes the
    // final outcome uncertain instead of successful. All 1000 labels must be accounted for either
    // way.
    ASSERT_EQ(last.rfind("through 1000 code", 0), 0u) << last;
    std::set<int> printed;
    std::istringstream lines(ReadText(log));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) {
            continue;
        }
        const int n = std::stoi(line.substr(6));
        // The log outlives every worker, so a number that cannot be inserted a second time exposes
        // a label repeated by any two runs.
        EXPECT_TRUE(printed.insert(n).second) << "label " << n << " printed twice";
    }
    // Only labels of a batch that was on its way when a kill came can be missing.
    EXPECT_GE(printed.size(), 1000u - 40u * 7u);
    EXPECT_LE(printed.size(), 1000u);
}

}  // namespace
}  // namespace daduz
