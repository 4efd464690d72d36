// The job readers first: the program's own names would hide their picture type.
#include "print/PrintTestSupport.h"

#include "output/PrintJobResume.h"
#include "render/text/TextShaperPool.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>

#include <algorithm>

#include "codes/PrintJobStore.h"
#include "core/json/JsonReader.h"
#include "core/json/ValueRules.h"
#include "output/LabelPrinterFixture.h"
#include "output/OutputScene.h"
#include "render/build/SceneBuilder.h"
#include "print/ManualPrintTimer.h"
#include "print/PrivateCupsd.h"
#include "print/runs/HeadlessPrintDialogs.h"
#include "core/storage/Paths.h"
#include "print/runs/PrinterSettingsStore.h"

namespace daduz::testing {
namespace {

// Keys the counter store in these tests. MakeJob builds its jobs from the same label, so a value
// set under this id is the one a resumed job is checked against.
const std::string kCounter = "6ec183b9-18a9-4cb4-a86b-482237567d02";  // of sample-label.qx

// Job files an interruption left behind, settled over the real stores and a private
// scheduler whose "Label" queue speaks TSPL into a capture folder.
class PrintJobResumeTest : public LabelPrinterTest {
  protected:
    void SetUp() override {
        // The base fixture goes first, since the profile folder used below comes from it.
        LabelPrinterTest::SetUp();
        fs::copy_file(std::string(DADUZ_TEST_DATA) + "/print/settings-label-58x40.json",
                      profile_ + "/printer-settings.json");
        jobs_ = profile_ + "/print-jobs";
        fs::create_directories(jobs_);
        // The members are filled by position, so a change to their order in Context has to be
        // repeated here. The stores get paths inside the test's own profile, and the callbacks the
        // tests need are set afterwards.
        context_ = std::make_shared<PrintJobResume::Context>(PrintJobResume::Context{
            PrintJobStore(jobs_), CodesPath(), FieldCounterStore(CountersPath()), {}, {}, {},
            {}, {}});
        context_->Ui = ui_;
        // The labels are built on the pool: one shaper per thread at a time.
        context_->LabelScene = [](const JsonValue& document, int32_t dots) {
            // The pool is shared by all calls and threads. The lease is held until the scene is
            // built, which keeps its shaper from being handed to a second thread meanwhile.
            static TextShaperPool shapers;
            const TextShaperPool::Lease shaper = shapers.Take();
            return OutputScene::Build(document, dots, *shaper,
                                      [](const JsonValue& d, TextShaper& with) {
                                          return SceneBuilder().Build(d, &with);
                                      });
        };
        // The program's own route lookup is used, so a queue that the private scheduler lacks is
        // really not found.
        context_->FindRoute = PrintJobResume::ConfiguredRoute;
    }
    void TearDown() override {
        // The check matters: kill with -1 would signal every process the user may signal. The
        // child sleeps until a signal comes, so it is killed here, then waited for so that no
        // zombie stays. Its death also releases the lock.
        if (holder_ > 0) {
            ::kill(holder_, SIGKILL);
            ::waitpid(holder_, nullptr, 0);
        }
        LabelPrinterTest::TearDown();
    }

    // A plain job file made by the fixture script.
    void MakeJob(const std::string& args, const std::string& id = "a1") {
        // The arguments go to the shell unquoted, so a caller can pass several options and must
        // quote special characters itself. The id is used both inside the job and in its file
        // name, which have to agree.
        int status = -1;
        const std::string out =
            Sh("python3 " + Q(std::string(DADUZ_TEST_DATA) + "/print/make_job.py") +
                   " --label " + Q(std::string(DADUZ_TEST_DATA) + "/sample-label.qx") + " --id " +
                   id + " " + args + " > " + Q(jobs_ + "/job-" + id + ".json"),
               &status);
        ASSERT_EQ(status, 0) << out;
    }
    // Loads from disk through a new store, so a test sees what was saved and not what the flow
    // held in memory. An absent job records a failure and returns an empty job, so the caller goes
    // on.
    PrintJob Read(const std::string& id) {
        for (PrintJob& job : PrintJobStore(jobs_).Load().Jobs)
            if (job.Id == id) return job;
        ADD_FAILURE() << "no job " << id;
        return {};
    }
    std::vector<std::string> Ids() const {
        std::vector<std::string> ids;
        // Plain messages have no id and are listed by their text.
        for (const auto& d : printDialogs_.Dialogs()) ids.push_back(d.Id.empty() ? d.Text : d.Id);
        return ids;
    }
    // Asks a separate program, so the counts of loaded, free, reserved and printed codes come from
    // what is stored on disk.
    std::string Products() { return Sh(std::string(DADUZ_CODES_TOOL) + " products"); }

    // A coded job over 20 loaded codes: labels 1..sent printed, the rest reserved for it.
    PrintJob CodedJob(const std::string& id, int32_t sent) {
        // The strings built below must match the loaded codes byte for byte, or the moves would
        // not find them.
        LoadCodes(20);
        HonestCodeStore store(CodesPath());
        std::vector<std::string> codes;
        for (int i = 1; i <= 20; ++i) {
            char serial[16];
            std::snprintf(serial, sizeof serial, "S%012d", i);
            // The literal is split after the separator byte because a hex escape takes as many hex
            // digits as follow; the 93 would otherwise become part of it.
            codes.push_back("0104600000000008" "21" + std::string(serial) + "\x1D" "93dGVz");
        }
        // A code passes from free to reserved to printed, and both moves name the job as owner.
        // With sent at 10 this leaves ten printed and ten reserved.
        EXPECT_TRUE(store.Move(codes, "free", "reserved", id));
        EXPECT_TRUE(store.Move({codes.begin(), codes.begin() + sent}, "reserved", "printed", id));
        PrintJob job;
        job.Id = id;
        job.Created = *DateTimeOffset::Parse("2025-12-28T10:00:00.0000000+03:00");
        job.Queue = "Label";
        job.Total = 20;
        job.Sent = sent;
        job.State = "stopped";
        job.Document = Fixture("labels/honest-sign.qx");
        const JsonValue* field = nullptr;
        for (const JsonValue* v : DocumentFields::List(job.Document))
            if (DocumentFields::IsHonestSign(*v)) field = v;
        EXPECT_TRUE(field);
        // The job keeps the codes of its whole run, printed ones included, since a label finds its
        // code by position. They are filed under the id of the label's marking field.
        job.Codes[ValueRules::S(*field, "id")] = codes;
        PrintJobStore(jobs_).Save(job);
        return job;
    }
    // Another process holding a job's lock file.
    void HoldElsewhere(const std::string& id) {
        // The pipe tells the parent when the lock is held. Without that wait the tested code could
        // look at the job before the child had locked it.
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        holder_ = ::fork();
        if (holder_ == 0) {
            // A separate process stands for a second running program. It leaves with _exit, so it
            // does not run the test program's own cleanup a second time.
            const int fd = ::open((jobs_ + "/job-" + id + ".lock").c_str(), O_RDWR | O_CREAT, 0600);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
            (void)!::write(ready[1], "x", 1);
            ::pause();
            ::_exit(0);
        }
        char c;
        ASSERT_EQ(::read(ready[0], &c, 1), 1);
        ::close(ready[0]);
        ::close(ready[1]);
    }
    // Runs the flow to its end, including the printing it starts. Answers have to be scripted
    // before the call.
    void Begin() { RunToEnd(queue_, PrintJobResume::Begin(context_)); }

    std::string jobs_;
    std::shared_ptr<PrintJobResume::Context> context_;
    // Stays -1 unless a test started a holder, which TearDown checks.
    pid_t holder_ = -1;
};

// Repeating from 41 puts the sent count back to 40, so labels 41 to 100 are printed: 60, the
// number the offer named.
TEST_F(PrintJobResumeTest, RepeatingFromTheFirstInFlightLabelPrintsTheRestAndEndsTheJob) {
    MakeJob("--queue Label --total 100 --sent 40 --in-flight 41-45 --reserved");
    printDialogs_.Answer({"resume", "repeat"});
    Begin();
    const auto shown = printDialogs_.Dialogs();
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0].Id, "print-job");
    EXPECT_EQ(shown[0].Text,
              "Задание «Без названия» от 28.12.2025 10:00: отправлено принтеру 40 из 100. "
              "Осталось отпечатать 60.");
    EXPECT_EQ(shown[1].Id, "print-job-flight");
    EXPECT_EQ(shown[1].Buttons,
              (std::vector<std::string>{"skip Продолжить с 46", "repeat Повторить с 41",
                                        "last Указать последнюю", "cancel Отмена"}));
    const std::optional<std::string> job = cupsd_->Captured(1, std::chrono::seconds(60));
    ASSERT_TRUE(job);
    size_t prints = 0;
    // Counts print commands at the start of a line, one for a label. The search needs a line break
    // before the word, so a command at the very start of the capture is counted separately.
    for (size_t at = 0; (at = job->find("\nPRINT", at)) != std::string::npos; ++at) ++prints;
    if (job->rfind("PRINT", 0) == 0) ++prints;
    EXPECT_EQ(prints, 60u);
    const PrintJob ended = Read("a1");
    EXPECT_EQ(ended.State, "done");
    EXPECT_EQ(ended.Sent, 100);
    // A finished job must not keep its in-flight range, or the next start would ask about it
    // again.
    EXPECT_FALSE(ended.InFlightFirst);
}

// Skipping takes labels 41 to 45 as printed, which is the whole job of 45. It ends as done, and
// nothing reaches the printer within the second waited.
TEST_F(PrintJobResumeTest, AnInFlightAnswerThatReachesTheTotalEndsTheJobWithoutPrinting) {
    MakeJob("--queue Label --total 45 --sent 40 --in-flight 41-45 --reserved");
    printDialogs_.Answer({"resume", "skip"});
    Begin();
    EXPECT_EQ(Read("a1").State, "done");
    EXPECT_FALSE(cupsd_->Captured(1, std::chrono::seconds(1)));
}

// This job has no reserved numbers, so resuming must first reserve the rest. That works just when
// the counter still stands where label 40 left it, at 41. At 500 another print has used numbers in
// between, and going on could repeat or skip some.
TEST_F(PrintJobResumeTest, NumbersTakenByAnotherPrintStopTheResume) {
    MakeJob("--queue Label --total 100 --sent 40");
    const FieldCounterStore counters(CountersPath());
    counters.Set({{kCounter, 500}});
    printDialogs_.Answer({"resume"});
    Begin();
    const auto shown = printDialogs_.Dialogs();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].Text, "Это задание нельзя продолжить.\nЗакройте задание и напечатайте "
                             "оставшиеся этикетки заново.");
    // The refusal leaves both stores alone: the job is not marked as reserved, and the counter
    // keeps its 500.
    EXPECT_FALSE(Read("a1").Reserved);
    EXPECT_EQ(counters.Read().at(kCounter), 500);

    // Where the counter still stands after label 40, the rest is reserved and printed.
    counters.Set({{kCounter, 41}});
    printDialogs_.Answer({"resume"});
    Begin();
    ASSERT_TRUE(cupsd_->Captured(1, std::chrono::seconds(60)));
    // Sixty numbers from 41 on are taken, so the next free one is 101.
    EXPECT_EQ(counters.Read().at(kCounter), 101);
    EXPECT_EQ(Read("a1").State, "done");
}

// The scheduler's queue is named Label, so Label_2 cannot be found. The job keeps its state and
// sent count and can be offered again once the printer is back.
TEST_F(PrintJobResumeTest, AJobWhosePrinterIsGoneStaysAsItWas) {
    MakeJob("--queue Label_2 --total 100 --sent 40 --reserved");
    printDialogs_.Answer({"resume"});
    Begin();
    const auto shown = printDialogs_.Dialogs();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].Text,
              "Принтер задания не найден.\n«Label 2» не найден. Задание сохранено. Подключите "
              "принтер и продолжите печать.");
    const PrintJob kept = Read("a1");
    EXPECT_EQ(kept.State, "stopped");
    EXPECT_EQ(kept.Sent, 40);
    EXPECT_FALSE(cupsd_->Captured(1, std::chrono::seconds(1)));
}

TEST_F(PrintJobResumeTest, LaterLeavesTheJobAndCloseAsksFirst) {
    MakeJob("--queue Label --total 100 --sent 40 --reserved");
    // The run had reserved the numbers of all its labels: the counter stands after label 100.
    const FieldCounterStore counters(CountersPath());
    counters.Set({{kCounter, 101}});
    printDialogs_.Answer({"later"});
    Begin();
    EXPECT_EQ(Read("a1").State, "stopped");

    // A refused close offers the job again; a confirmed one closes it.
    printDialogs_.Answer({"close", "cancel", "close", "confirm"});
    Begin();
    // The dialogs of both runs add up. The first entry is the offer answered with later, which
    // puts the first close question at index 2.
    EXPECT_EQ(Ids(), (std::vector<std::string>{"print-job", "print-job", "print-job-close",
                                               "print-job", "print-job-close"}));
    const auto shown = printDialogs_.Dialogs();
    EXPECT_EQ(shown[2].Text, "Закрыть задание печати?\nОставшиеся 60 шт. не будут напечатаны.");
    EXPECT_EQ(Read("a1").State, "closed");
    // The 60 numbers that never came out are given back.
    EXPECT_EQ(counters.Read().at(kCounter), 41);
}

// A job with marking codes is not offered for resuming; it is closed without a question. Ten
// labels were sent and two were in flight, so 12 codes count as printed and the other 8 become
// free.
TEST_F(PrintJobResumeTest, ACodedJobIsClosedAtStartWithItsInFlightLabelsPrinted) {
    PrintJob job = CodedJob("c1", 10);
    job.InFlightFirst = 11;
    job.InFlightLast = 12;
    // Saves over the file that CodedJob wrote, now with the in-flight range.
    PrintJobStore(jobs_).Save(job);
    Begin();
    EXPECT_TRUE(printDialogs_.Dialogs().empty());
    EXPECT_EQ(Products(),
              "04600000000008 Название не указано: загружено 20, свободно 8, в резерве 0, "
              "напечатано 12\n");
    EXPECT_EQ(Read(job.Id).State, "closed");
    // Labels 11 and 12 can be printed again.
    const auto reprints = HonestCodeStore(CodesPath()).Reprints();
    // The two labels share one reprint entry and keep their ordinals from the job, so the first is
    // 11 and not 1.
    ASSERT_EQ(reprints.size(), 1u);
    ASSERT_EQ(reprints[0].Labels.size(), 2u);
    EXPECT_EQ(reprints[0].Labels[0].Position, 11);
}

// A held lock means that the job may still be printing. It is passed over without a dialog, and
// its ten reserved codes stay reserved.
TEST_F(PrintJobResumeTest, AJobAnotherProcessHoldsIsNeitherOfferedNorSettled) {
    const PrintJob job = CodedJob("c1", 10);
    HoldElsewhere(job.Id);
    Begin();
    EXPECT_TRUE(printDialogs_.Dialogs().empty());
    EXPECT_EQ(Products(),
              "04600000000008 Название не указано: загружено 20, свободно 0, в резерве 10, "
              "напечатано 10\n");
    EXPECT_EQ(Read(job.Id).State, "stopped");
}

// Nobody can tell whether a vanished job's labels came out: they count as printed.
TEST_F(PrintJobResumeTest, ReservationsOfVanishedJobsAreSettled) {
    const PrintJob job = CodedJob("c1", 10);
    // Removing the file leaves ten codes reserved for a job that no longer exists. They join the
    // ten printed ones, so no code can be used on a second label.
    fs::remove(jobs_ + "/job-" + job.Id + ".json");
    Begin();
    EXPECT_EQ(Products(),
              "04600000000008 Название не указано: загружено 20, свободно 0, в резерве 0, "
              "напечатано 20\n");
}

// Starts from the same vanished job as the test above, where its codes were settled. Here some job
// files cannot be read, so settling is held back altogether.
TEST_F(PrintJobResumeTest, UnreadableJobFilesAreListedAndNothingIsSettled) {
    const PrintJob job = CodedJob("c1", 10);
    fs::remove(jobs_ + "/job-" + job.Id + ".json");
    MakeJob("--queue Label --total 100 --sent 100 --state done", "d1");
    // The files b1 to b8 are the eight that must fail, each for a reason of its own; d1 and t1 are
    // readable. The first two are no JSON and JSON without the members of a job.
    test::WriteFile(jobs_ + "/job-b1.json", "not json");
    test::WriteFile(jobs_ + "/job-b2.json", "{}");
    // The next four parse but break a limit: an overlong queue name, a total above ten million,
    // more sent than the total, and an in-flight range that runs backwards.
    MakeJob("--queue " + std::string(300, 'q') + " --total 10", "b3");
    MakeJob("--queue Label --total 10000001", "b4");
    MakeJob("--queue Label --total 10 --sent 11", "b5");
    MakeJob("--queue Label --total 10 --sent 2 --in-flight 5-4", "b6");
    // The link points to a readable job, so it is refused for being a link and not for its
    // content.
    fs::create_symlink(jobs_ + "/job-d1.json", jobs_ + "/job-b7.json");
    // Opening a pipe for reading normally blocks until a writer comes, so a loader that opened it
    // in the plain way would hang here.
    ASSERT_EQ(::mkfifo((jobs_ + "/job-b8.json").c_str(), 0600), 0);
    // A title with a bidirectional override reads, and shows as plain text.
    MakeJob("--queue Label --total 10 --title \"x$(printf '\\342\\200\\256')y\"", "t1");
    printDialogs_.Answer({"later"});
    Begin();
    const auto shown = printDialogs_.Dialogs();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].Title, "Задания печати");
    // The unit separator divides the message from the list of files that follows it.
    const std::string head = "Не удалось прочитать задания печати: 8.\nЕсли печать прерывалась, "
                             "проверьте напечатанные этикетки и напечатайте недостающие заново. "
                             "Файлы заданий сохранены в папке «" + jobs_ + "».\x1F";
    // Must stop the test on failure, because the next line cuts the text at this length and would
    // throw on a shorter one.
    ASSERT_EQ(shown[0].Text.substr(0, head.size()), head);
    const std::string list = shown[0].Text.substr(head.size());
    // Four line breaks mean five lines for eight files, so the list is shortened. It starts with
    // b1.
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 4) << list;
    EXPECT_EQ(list.rfind("job-b1.json: ", 0), 0u) << list;
    EXPECT_EQ(shown[1].Id, "print-job");
    // The three bytes that printf writes into the title are the UTF-8 form of U+202E, shown here
    // as a replacement character.
    EXPECT_EQ(shown[1].Text.rfind("Задание «x\uFFFDy»", 0), 0u) << shown[1].Text;
    // Nothing was pruned or settled: the vanished job's codes stay reserved.
    EXPECT_TRUE(fs::exists(jobs_ + "/job-d1.json"));
    EXPECT_EQ(Products(),
              "04600000000008 Название не указано: загружено 20, свободно 0, в резерве 10, "
              "напечатано 10\n");
}

// An interrupted export leaves codes reserved together with a record of the file it was writing.
// Recovery has to decide from the files on disk whether those codes were used, and must keep them
// reserved while it cannot tell.
TEST_F(PrintJobResumeTest, AnExportRecoveryCannotDecideKeepsTheFlagUntilATryDecidesIt) {
    LoadCodes(5);
    std::vector<std::string> codes;
    for (int i = 1; i <= 2; ++i) {
        char serial[16];
        std::snprintf(serial, sizeof serial, "S%012d", i);
        codes.push_back("0104600000000008" "21" + std::string(serial) + "\x1D" "93dGVz");
    }
    // The record describes the export well enough to finish it later: the target file, its digest,
    // the name of the staged copy and the labels with their codes.
    HonestCodeStore::ExportReservation record;
    record.File = out_ + "/codes-export.pdf";
    record.Digest = std::string(64, 'A');
    record.History.Id = "print-0123456789abcdef0123456789abcd01";
    record.History.Title = "Экспорт";
    record.History.At = DateTimeOffset::Now();
    record.Staging = Paths::NewStagingName();
    for (size_t i = 0; i < codes.size(); ++i) {
        ReprintDaduz label;
        // Positions count from one, as they do in reprints of printed jobs.
        label.Position = int32_t(i + 1);
        label.Codes = {{"m", codes[i]}};
        record.History.Labels.push_back(label);
    }
    // One call reserves the codes and stores the record with the file's bytes, so the reservation
    // does not exist without the data needed to settle it.
    ASSERT_TRUE(HonestCodeStore(CodesPath()).Move(codes, "free", "reserved", record.History.Id, std::nullopt, record,
                                                  std::string("%PDF-1.7 exact bytes"), std::nullopt));
    // Another program's bytes where the stage was: nothing can be decided about the codes.
    std::ofstream(HonestCodeStore::StagingPath(record), std::ios::binary) << "another program's bytes";
    // The temporary stream above is closed at the end of its statement, so the foreign bytes are
    // on disk by now. True means that something is still undecided.
    EXPECT_TRUE(PrintJobResume::OfferInterruptedExports(*context_));
    EXPECT_TRUE(PrintJobResume::ExportProblems());
    // A second try with nothing changed must give the same answer and not settle the codes by
    // mistake.
    EXPECT_TRUE(PrintJobResume::OfferInterruptedExports(*context_));
    // Once the stranger's file is gone the export is settled as used and the flag clears.
    fs::remove(HonestCodeStore::StagingPath(record));
    EXPECT_FALSE(PrintJobResume::OfferInterruptedExports(*context_));
    // The flag is read without a context, so it is shared by the whole program and would otherwise
    // carry over into later tests.
    EXPECT_FALSE(PrintJobResume::ExportProblems());
    // The export's two codes count as printed although its target file was not written by this
    // test, and the other three of five stay free.
    EXPECT_EQ(Products(), "04600000000008 Название не указано: загружено 5, свободно 3, в резерве 0, "
                          "напечатано 2\n");
}

}  // namespace
}  // namespace daduz::testing
