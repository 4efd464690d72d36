// Direct print runs against a private cupsd and a TCP listener on 127.0.0.1: a counter run
// in three jobs read back label by label, pacing on a manual clock, a stop in mid-run, one
// job at a time per queue whatever the case of its name, the printer lost on a USB queue,
// the watch after a whole job, and the totals of several jobs.
#include "print/runs/DirectPrintProgress.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>

#include "core/culture/PrintClock.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"
#include "print/runs/HeadlessPrintDialogs.h"
#include "print/LoopbackListener.h"
#include "print/ManualPrintTimer.h"
#include "print/sheets/PrintAdapters.h"
#include "print/transport/PrintJournal.h"
#include "print/PrintTestSupport.h"
#include "print/transport/PrinterCatalog.h"
#include "print/runs/PrinterSettingsStore.h"
#include "print/PrivateCupsd.h"
#include "render/SceneBuildSupport.h"
#include "render/text/TextShaperPool.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Result = DirectPrintProgress::Result;
using Steady = std::chrono::steady_clock;

// The sample label's GS1 DataMatrix carries the counter as its serial (21): label i of a
// run reads "...21" followed by i + 1 in six digits.
std::string Serial(int64_t number) {
    const std::string digits = std::to_string(number);
    return "01046012345678931126031421" + std::string(6 - digits.size(), '0') + digits;
}

// A printer that is quick to print and to watch: 5 mm continuous tape at 12 ips.
DaduzPrinterProfile Fast() {
    DaduzPrinterProfile p = test::Example();
    p.Direction = 0;
    p.SpeedIps = 12;
    p.DaduzHeightMm = 5;
    p.Media = MediaSensing::Continuous;
    p.GapMm = 0;
    return p;
}

// A run whose result and end are recorded, for runs side by side.
Task<void> RunAndRecord(DirectPrintProgress::Ui ui, DirectPrintProgress::Job job,
                        std::vector<Result>* results, std::function<void(std::string)> record,
                        std::string end, CompletionSource<> done) {
    results->push_back(co_await DirectPrintProgress::RunCommands(ui, std::move(job)));
    record(end);
    done.SetResult();
}

Task<void> BothRuns(DirectPrintProgress::Ui ui, DirectPrintProgress::Job a,
                    DirectPrintProgress::Job b, std::vector<Result>* results,
                    std::function<void(std::string)> record) {
    CompletionSource<> doneA;
    CompletionSource<> doneB;
    auto waitA = doneA.Wait();
    auto waitB = doneB.Wait();
    Start(RunAndRecord(ui, std::move(a), results, record, "A end", doneA));
    Start(RunAndRecord(ui, std::move(b), results, record, "B end", doneB));
    co_await std::move(waitA);
    co_await std::move(waitB);
}

// A sysfs tree with one USB printer, as the kernel lists it.
class FakeUsb {
  public:
    explicit FakeUsb(const fs::path& root) : root_(root) {}
    void Show(const std::string& product, const std::string& serial) {
        fs::remove_all(root_);
        const fs::path device = root_ / "bus" / "usb" / "devices" / "1-1";
        fs::create_directories(device);
        std::ofstream(device / "product") << product << "\n";
        std::ofstream(device / "serial") << serial << "\n";
        std::ofstream(device / "manufacturer") << "Xprinter\n";
    }
    std::string Inventory() const { return PrinterLink::UsbInventoryAt(root_.string()); }

  private:
    fs::path root_;
};

class DirectPrintProgressTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        cupsd_ = new test::PrivateCupsd();
        listener_ = new test::LoopbackListener();
        cupsd_->AddQueue("Label", listener_->Uri());
        cupsd_->AddQueue("Usb", "usb://Xprinter/XP-420B?serial=DD01");
        test::Definitions();
    }
    static void TearDownTestSuite() {
        delete listener_;
        delete cupsd_;
    }
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "daduz-direct-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = fs::canonical(pattern);
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        Paths::ResetRootForTesting();
        usb_ = std::make_unique<FakeUsb>(root_ / "sys");
        usb_->Show("XP-420B", "DD01");
        DaduzPrinterRoute::SetUsbInventoryForTesting([this] { return usb_->Inventory(); });
        while (listener_->Next(0ms)) {
        }
        // The scheduler serves the whole suite: jobs an earlier case left waiting for the
        // USB printer are no part of what this one finds in its queue.
        ASSERT_EQ(test::RunTool({"/usr/bin/cancel", "-a", "Usb"}), 0);
    }
    void TearDown() override {
        DaduzPrinterRoute::SetUsbInventoryForTesting({});
        Paths::ResetRootForTesting();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    DirectPrintProgress::Ui Ui() { return {&dialogs_, &owner_, &timer_}; }

    // Runs the job on this thread's queue to its end, then lets any watch it left end.
    Result RunToEnd(Task<Result> task) {
        Result result = daduz::RunToEnd(queue_, std::move(task));
        Drain();
        return result;
    }
    void Drain() {
        Executor::Scope scope(queue_);
        queue_.RunUntil([] { return DirectPrintProgress::WatchesRunning() == 0; });
    }

    std::vector<JsonValue> Journal() const { return PrintJournal::InProfile().Recent(100); }

    static test::PrivateCupsd* cupsd_;
    static test::LoopbackListener* listener_;
    fs::path root_;
    std::unique_ptr<FakeUsb> usb_;
    WorkQueue queue_;
    test::ManualPrintTimer timer_;
    HeadlessPrintDialogs dialogs_;
    int owner_ = 0;
};

test::PrivateCupsd* DirectPrintProgressTest::cupsd_ = nullptr;
test::LoopbackListener* DirectPrintProgressTest::listener_ = nullptr;

// Every label picture of a TSPL stream, in order.
std::vector<test::Picture> Labels(const std::string& stream) { return test::TsplPictures(stream); }

TEST_F(DirectPrintProgressTest, CounterRunGoesAsThreeJobsReadBackInOrder) {
    PrintClock::FixForTesting(PrintMoment::Of(2026, 3, 14, 9, 30, 0, 180));
    JsonValue doc = test::ReadLabel("sample-label.qx");
    const DaduzPrinterRoute route{"Label", "Label", test::Example(), false};
    std::vector<std::pair<int64_t, int64_t>> notices;
    std::vector<PrintTimer::Clock::time_point> noticeTimes;
    std::vector<int64_t> progress;
    int built = 0;
    DirectPrintProgress::Job job;
    job.Route = route;
    job.Count = 1'201;
    job.BatchNotice = [&](int64_t first, int64_t last) {
        notices.emplace_back(first, last);
        noticeTimes.push_back(timer_.Now());
    };
    job.HandedProgress = [&](int64_t n) { progress.push_back(n); };
    const auto scene = [&](int32_t i) {
        ++built;
        return SceneBuilder([i](const JsonValue&) { return int64_t{i} + 1; })
            .Build(doc, &test::Shaper());
    };
    const Result result = RunToEnd(DirectPrintProgress::Run(Ui(), job, scene, false));
    PrintClock::FixForTesting(std::nullopt);
    EXPECT_EQ(result, (Result{std::nullopt, 1'201}));
    EXPECT_EQ(built, 1'201);
    EXPECT_EQ(notices,
              (std::vector<std::pair<int64_t, int64_t>>{{1, 500}, {501, 1000}, {1001, 1201}}));
    EXPECT_EQ(progress, (std::vector<int64_t>{500, 1000, 1201}));

    // Pacing: each job went once four fifths of the previous one's print time had passed.
    const auto f = DaduzPrinterRoute::PrintTime(route, 500);
    ASSERT_EQ(noticeTimes.size(), 3u);
    for (size_t i = 1; i < 3; ++i) {
        EXPECT_GE(noticeTimes[i] - noticeTimes[i - 1], f * 8 / 10) << i;
    }

    // The journal names the three jobs with the run's ids.
    const std::vector<JsonValue> lines = Journal();
    ASSERT_EQ(lines.size(), 3u);
    std::smatch m;
    const std::string first = ValueRules::S(lines[0], "job");
    ASSERT_TRUE(std::regex_match(first, m, std::regex("print-([0-9a-f]{12})-1-500")));
    EXPECT_EQ(ValueRules::S(lines[1], "job"), "print-" + m[1].str() + "-501-1000");
    EXPECT_EQ(ValueRules::S(lines[2], "job"), "print-" + m[1].str() + "-1001-1201");
    for (const JsonValue& line : lines) {
        EXPECT_EQ(ValueRules::S(line, "state"), "Submitted");
    }

    // What the printer received: three connections, 1,201 labels, each label's DataMatrix
    // reading the counter 1 ... 1,201 in order, none twice.
    std::string stream;
    for (int c = 0; c < 3; ++c) {
        const auto got = listener_->Next(20s);
        ASSERT_TRUE(got) << c;
        EXPECT_EQ(got->Bytes.rfind("SIZE ", 0), 0u) << "each job starts with its set-up";
        stream += got->Bytes;
    }
    EXPECT_FALSE(listener_->Next(0ms));
    const std::vector<test::Picture> pictures = Labels(stream);
    ASSERT_EQ(pictures.size(), 1'201u);
    const JsonValue& matrix = test::At(doc, 3);
    const double dots = 203 / 25.4;
    const auto at = [&](const char* key, double grow) {
        return int((ValueRules::N(matrix, key) + grow) * dots);
    };
    for (size_t i = 0; i < pictures.size(); ++i) {
        int w = 0, h = 0;
        const int margin = 16;
        const auto grey = test::GreyOfPbm(test::Pbm(pictures[i]), margin, w, h);
        const int x = std::max(at("xMM", -2) + margin, 0);
        const int y = std::max(at("yMM", -2) + margin, 0);
        const auto found =
            test::Decode(grey, w, x, y, std::min(at("widthMM", 4), w - x),
                         std::min(at("heightMM", 4), h - y), ZXing::BarcodeFormat::DataMatrix);
        ASSERT_EQ(found, std::vector<std::string>{Serial(int64_t(i) + 1)}) << "label " << i;
    }
}

// Built on the worker pool a job at a time, a run sends the bytes it sends label by label
// on the interface thread; a label that cannot be built ends the run at that label alike,
// and a check that fails before a job sends nothing of it.
TEST_F(DirectPrintProgressTest, LabelsBuiltOnThePoolAreTheLabelByLabelBytes) {
    PrintClock::FixForTesting(PrintMoment::Of(2026, 3, 14, 9, 30, 0, 180));
    const JsonValue doc = test::ReadLabel("sample-label.qx");
    const DaduzPrinterRoute route{"Label", "Label", test::Example(), false};
    TextShaperPool shapers;
    const auto build = [&doc, &shapers](int32_t i) {
        const TextShaperPool::Lease shaper = shapers.Take();
        return SceneBuilder([i](const JsonValue&) { return int64_t{i} + 1; }).Build(doc, &*shaper);
    };
    struct Sent {
        Result result;
        std::vector<std::string> jobs;
        int together = 0;  // the most labels built at once
    };
    const auto run = [&](bool pool, int32_t count, int32_t failing, bool refused) {
        Sent sent;
        std::mutex lock;
        int building = 0;
        DirectPrintProgress::Job job;
        job.Route = route;
        job.Count = count;
        const auto scene = [&](int32_t i) {
            {
                std::lock_guard<std::mutex> guard(lock);
                sent.together = std::max(sent.together, ++building);
            }
            struct Leave {
                std::mutex& lock;
                int& building;
                ~Leave() {
                    std::lock_guard<std::mutex> guard(lock);
                    --building;
                }
            } leave{lock, building};
            if (i == failing) throw InvalidDataError("no such label");
            return build(i);
        };
        int checks = 0;
        sent.result = RunToEnd(pool ? DirectPrintProgress::RunOnPool(Ui(), job, scene, [&] {
            if (++checks == 2 && refused) throw InvalidDataError("Данные изменились. Повторите действие");
        })
                                    : DirectPrintProgress::Run(Ui(), job, scene, false));
        while (const auto got = listener_->Next(sent.jobs.empty() ? 20s : 2s)) sent.jobs.push_back(got->Bytes);
        return sent;
    };
    const Sent one = run(false, 620, -1, false);
    const Sent all = run(true, 620, -1, false);
    EXPECT_EQ(one.result, (Result{std::nullopt, 620}));
    EXPECT_EQ(all.result, one.result);
    ASSERT_EQ(one.jobs.size(), 2u);
    ASSERT_EQ(all.jobs.size(), 2u);
    EXPECT_TRUE(all.jobs == one.jobs) << "the jobs differ";
    EXPECT_EQ(one.together, 1);
    EXPECT_GT(all.together, 1);

    const Sent brokenOne = run(false, 620, 530, false);
    const Sent brokenAll = run(true, 620, 530, false);
    EXPECT_EQ(brokenOne.result.Handed, 500);
    ASSERT_TRUE(brokenOne.result.Problem);
    EXPECT_NE(brokenOne.result.Problem->find("531"), std::string::npos) << *brokenOne.result.Problem;
    EXPECT_EQ(brokenAll.result, brokenOne.result);
    EXPECT_TRUE(brokenAll.jobs == brokenOne.jobs);

    const Sent refused = run(true, 620, -1, true);
    EXPECT_EQ(refused.result.Handed, 500);
    ASSERT_TRUE(refused.result.Problem);
    EXPECT_NE(refused.result.Problem->find("Данные изменились"), std::string::npos) << *refused.result.Problem;
    ASSERT_EQ(refused.jobs.size(), 1u);
    EXPECT_TRUE(refused.jobs[0] == one.jobs[0]);
    PrintClock::FixForTesting(std::nullopt);
}

// The second job's labels are built while the first is handed over: the first job's
// hand-over waits here until one of them is under way, which without building ahead
// never comes. A run stopped in its first job leaves no build behind it.
TEST_F(DirectPrintProgressTest, TheNextJobIsBuiltWhileOneIsHandedOver) {
    const DaduzPrinterRoute route{"Label", "Label", test::Example(), false};
    const JsonValue doc = test::ReadLabel("sample-label.qx");
    TextShaperPool shapers;
    std::mutex lock;
    std::condition_variable seen;
    bool ahead = false;
    std::atomic<int> building{0};
    const auto scene = [&](int32_t i) {
        ++building;
        if (i >= DaduzPrinterRoute::kBatch) {
            std::lock_guard<std::mutex> guard(lock);
            ahead = true;
            seen.notify_all();
        }
        const TextShaperPool::Lease shaper = shapers.Take();
        Scene built = SceneBuilder([i](const JsonValue&) { return int64_t{i} + 1; }).Build(doc, &*shaper);
        --building;
        return built;
    };
    for (const bool stop : {false, true}) {
        ahead = false;
        std::stop_source stopping;
        DirectPrintProgress::Job job;
        job.Route = route;
        job.Count = 620;
        job.Token = stopping.get_token();
        bool waited = false;
        job.BatchNotice = [&](int64_t first, int64_t) {
            if (first != 1) return;
            std::unique_lock<std::mutex> hold(lock);
            waited = seen.wait_for(hold, 20s, [&] { return ahead; });
            if (stop) stopping.request_stop();
        };
        const Result result = RunToEnd(DirectPrintProgress::RunOnPool(
            Ui(), job,
            [&, stop](int32_t i) {
                if (stop && stopping.stop_requested()) throw OperationCancelled();
                return scene(i);
            },
            {}));
        EXPECT_TRUE(waited) << "the second job was not built ahead; " << result.Problem.value_or("");
        EXPECT_EQ(building.load(), 0) << "a build outlived its run";
        if (stop) {
            EXPECT_EQ(result.Handed, 500);
        } else {
            EXPECT_EQ(result, (Result{std::nullopt, 620}));
        }
        while (listener_->Next(2s)) {
        }
    }
}

TEST_F(DirectPrintProgressTest, StopInMidRunEndsTheRunEarly) {
    // The system's clock here: the stop comes during a real pacing wait.
    const DaduzPrinterRoute route{"Label", "Label", Fast(), false};
    std::stop_source stop;
    Steady::time_point stopped;
    std::thread stopper;
    DirectPrintProgress::Job job;
    job.Route = route;
    job.Count = 1'201;
    job.Token = stop.get_token();
    job.Label = [](int32_t i, bool) {
        const std::string text = "label " + std::to_string(i) + "\n";
        return std::vector<uint8_t>(text.begin(), text.end());
    };
    job.HandedProgress = [&](int64_t n) {
        if (n == 500) {
            stopper = std::thread([&] {
                std::this_thread::sleep_for(300ms);
                stopped = Steady::now();
                stop.request_stop();
            });
        }
    };
    DirectPrintProgress::Ui ui{&dialogs_, &owner_, nullptr};
    const Result result = RunToEnd(DirectPrintProgress::RunCommands(ui, job));
    const auto took = Steady::now() - stopped;
    stopper.join();
    EXPECT_EQ(result, (Result{"печать остановлена", 500}));
    // Soon after the stop (within about a second here), far before the run's 1,201 labels;
    // the bound leaves room for a loaded machine.
    EXPECT_LT(took, 10s);
    const auto shown = dialogs_.Dialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Text,
              "Печать остановилась.\nПередано принтеру: 500 из 1201. Печать остановлена.");
    EXPECT_EQ(shown[0].Title, "Сообщение");
    EXPECT_EQ(shown[0].Buttons, std::vector<std::string>{"Понятно"});
    EXPECT_EQ(shown[0].OwnerWindow, &owner_);
    ASSERT_TRUE(listener_->Next(20s));
    EXPECT_FALSE(listener_->Next(200ms)) << "nothing after the stop";
    EXPECT_EQ(DirectPrintProgress::WatchesRunning(), 0) << "no watch after a stopped job";
}

// Two jobs for "Label" and "label" at once: the second waits for the first's gate.
TEST_F(DirectPrintProgressTest, QueueNamesDifferingInCaseNeverOverlap) {
    EXPECT_EQ(DirectPrintProgress::Gate("Label"), DirectPrintProgress::Gate("label"));
    EXPECT_EQ(DirectPrintProgress::Gate("Łabel"), DirectPrintProgress::Gate("łABEL"));
    EXPECT_NE(DirectPrintProgress::Gate("Label"), DirectPrintProgress::Gate("Label2"));

    std::mutex lock;
    std::vector<std::string> events;
    const auto record = [&](std::string e) {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(std::move(e));
    };
    const auto job = [&](const std::string& queue, char tag) {
        DirectPrintProgress::Job j;
        j.Route = DaduzPrinterRoute{queue, queue, Fast(), false};
        j.Count = 1'100;
        j.Label = [tag](int32_t i, bool) {
            const std::string text = std::string(1, tag) + std::to_string(i) + "\n";
            return std::vector<uint8_t>(text.begin(), text.end());
        };
        j.BatchNotice = [&record, tag](int64_t a, int64_t) {
            record(std::string(1, tag) + " job " + std::to_string(a));
        };
        return j;
    };
    std::vector<Result> results;
    daduz::RunToEnd(queue_, BothRuns(Ui(), job("Label", 'A'), job("label", 'B'), &results, record));
    Drain();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], (Result{std::nullopt, 1'100}));
    EXPECT_EQ(results[1], (Result{std::nullopt, 1'100}));
    const std::vector<std::string> expected = {"A job 1", "A job 501", "A job 1001", "A end",
                                               "B job 1", "B job 501", "B job 1001", "B end"};
    EXPECT_EQ(events, expected);
    // The printer took A's three jobs before any of B's.
    std::string order;
    for (int c = 0; c < 6; ++c) {
        const auto got = listener_->Next(20s);
        ASSERT_TRUE(got) << c;
        order += got->Bytes.front();
    }
    EXPECT_EQ(order, "AAABBB");
}

TEST_F(DirectPrintProgressTest, PrinterLostOnAUsbQueue) {
    // The printer is unplugged after the first job: the second is not sent, the first is
    // withdrawn from the queue (its backend never found the printer), and the dialog says
    // nothing is left in the queue.
    std::string queued;
    const JsonValue doc = test::ReadLabel("sample-label.qx");
    TextShaperPool shapers;
    std::atomic<int> building{0};
    const auto scene = [&](int32_t i) {
        ++building;
        const TextShaperPool::Lease shaper = shapers.Take();
        Scene built = SceneBuilder([i](const JsonValue&) { return int64_t{i} + 1; }).Build(doc, &*shaper);
        --building;
        return built;
    };
    const auto run = [&](bool quiet, bool pool = false) {
        usb_->Show("XP-420B", "DD01");
        DirectPrintProgress::Job job;
        // The pool builds the sample label, at its own size.
        job.Route = DaduzPrinterRoute{"Usb", "Usb", pool ? test::Example() : Fast(), false};
        job.Count = 1'201;
        job.Quiet = quiet;
        job.Label = [](int32_t, bool) { return std::vector<uint8_t>{'x', '\n'}; };
        job.HandedProgress = [&](int64_t) {
            // The first job waits in the queue for its printer; then the printer goes.
            test::RunTool({"/usr/bin/lpstat", "-o", "Usb"}, &queued);
            usb_->Show("Other printer", "ZZ99");
        };
        return RunToEnd(pool ? DirectPrintProgress::RunOnPool(Ui(), job, scene, {})
                             : DirectPrintProgress::RunCommands(Ui(), job));
    };
    EXPECT_EQ(run(false), (Result{"нет связи с принтером", 500}));
    EXPECT_NE(queued.find("Usb-"), std::string::npos) << queued;
    auto shown = dialogs_.Dialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], (HeadlessPrintDialogs::Shown{&owner_,
                                                     "print-lost",
                                                     "Печать остановлена",
                                                     "Нет связи с принтером.\nПроверьте питание и "
                                                     "кабель.",
                                                     {"close Закрыть"}}));
    std::string jobs;
    test::RunTool({"/usr/bin/lpstat", "-o", "Usb"}, &jobs);
    EXPECT_EQ(jobs, "") << "the withdrawn job is not left in the queue";

    // Quiet: withdrawn all the same, no dialog.
    EXPECT_EQ(run(true), (Result{"нет связи с принтером", 500}));
    EXPECT_EQ(dialogs_.Dialogs().size(), 1u);
    test::RunTool({"/usr/bin/lpstat", "-o", "Usb"}, &jobs);
    EXPECT_EQ(jobs, "");

    // Labels built on the pool, the timer's waits taking no time: the printer is still
    // checked before the next job, whose begun labels end with the run.
    const Result pooled = run(true, true);
    EXPECT_EQ(pooled, (Result{"нет связи с принтером", 500}))
        << pooled.Problem.value_or("") << " after " << pooled.Handed;
    EXPECT_EQ(building.load(), 0) << "a build outlived its run";
    test::RunTool({"/usr/bin/lpstat", "-o", "Usb"}, &jobs);
    EXPECT_EQ(jobs, "");

    // A printer missing before the first job: nothing is sent.
    usb_->Show("Other printer", "ZZ99");
    DirectPrintProgress::Job none;
    none.Route = DaduzPrinterRoute{"Usb", "Usb", Fast(), false};
    none.Count = 10;
    none.Label = [](int32_t, bool) { return std::vector<uint8_t>{'x'}; };
    EXPECT_EQ(RunToEnd(DirectPrintProgress::RunCommands(Ui(), none)),
              (Result{"нет связи с принтером", 0}));
    EXPECT_TRUE(Journal().size() == 3u) << "only the three first jobs were ever sent";
}

TEST_F(DirectPrintProgressTest, WatchAfterAWholeJob) {
    // A job that went out whole is watched for 1.3 times the print time of its last batch,
    // a look every 3 s: the printer unplugged at the second look brings the printer-lost
    // dialog (the jobs still in the queue withdrawn first).
    DirectPrintProgress::Job job;
    job.Route = DaduzPrinterRoute{"Usb", "Usb", Fast(), false};
    job.Count = 1'000;
    job.Label = [](int32_t, bool) { return std::vector<uint8_t>{'x', '\n'}; };
    const auto goneFrom = [this](size_t looks) {
        DaduzPrinterRoute::SetUsbInventoryForTesting([this, looks] {
            return timer_.afters.size() >= looks
                       ? std::string("Device 1-1\n  \"USB Product Name\" = \"Other\"\n")
                       : usb_->Inventory();
        });
    };
    goneFrom(2);
    EXPECT_EQ(RunToEnd(DirectPrintProgress::RunCommands(Ui(), job)), (Result{std::nullopt, 1'000}));
    auto shown = dialogs_.Dialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Id, "print-lost");
    EXPECT_EQ(shown[0].Text, "Нет связи с принтером.\nПроверьте питание и кабель.");
    EXPECT_EQ(timer_.afters, (std::vector<PrintTimer::Ticks>{3s, 3s}));
    std::string jobs;
    test::RunTool({"/usr/bin/lpstat", "-o", "Usb"}, &jobs);
    EXPECT_EQ(jobs, "");

    // With the printer there the watch ends at its deadline, 1.3 × the print time of 500
    // labels (10.66 s): looks at 3, 6 and 9 s, none after the deadline.
    timer_.afters.clear();
    goneFrom(1'000);
    EXPECT_EQ(DaduzPrinterRoute::PrintTime(job.Route, 500).count() * 13 / 10, 106'627'296);
    EXPECT_EQ(RunToEnd(DirectPrintProgress::RunCommands(Ui(), job)), (Result{std::nullopt, 1'000}));
    EXPECT_EQ(timer_.afters.size(), 4u);
    EXPECT_EQ(dialogs_.Dialogs().size(), 1u);

    // An owner no longer shown gets no dialog.
    dialogs_.SetVisible(false);
    timer_.afters.clear();
    goneFrom(1);
    EXPECT_EQ(RunToEnd(DirectPrintProgress::RunCommands(Ui(), job)), (Result{std::nullopt, 1'000}));
    EXPECT_EQ(timer_.afters.size(), 1u);
    EXPECT_EQ(dialogs_.Dialogs().size(), 1u);
}

TEST_F(DirectPrintProgressTest, TotalsAndEdges) {
    // Nothing to print: nothing sent, no watch, no message.
    auto handed = std::make_shared<DirectPrintProgress::Handed>();
    DirectPrintProgress::Job empty;
    empty.Route = DaduzPrinterRoute{"Label", "Label", Fast(), false};
    empty.Count = 0;
    empty.Label = [](int32_t, bool) { return std::vector<uint8_t>{'x'}; };
    empty.CurrentHanded = handed;
    EXPECT_EQ(RunToEnd(DirectPrintProgress::RunCommands(Ui(), empty)), (Result{std::nullopt, 0}));
    EXPECT_TRUE(dialogs_.Dialogs().empty());
    EXPECT_TRUE(Journal().empty());
    EXPECT_TRUE(handed->Reported());
    EXPECT_FALSE(handed->MayHaveReached());

    // Copies of one label: 12,000 go as 9,999 + 2,001, the totals add up across jobs and
    // the progress callback hears the running total.
    std::vector<int32_t> told;
    handed = std::make_shared<DirectPrintProgress::Handed>([&](int32_t n) { told.push_back(n); });
    DirectPrintProgress::Job copies = empty;
    copies.Count = 12'000;
    copies.Copies = [](int32_t, int32_t n) {
        const std::string text = "copies " + std::to_string(n) + "\n";
        return std::vector<uint8_t>(text.begin(), text.end());
    };
    copies.CurrentHanded = handed;
    copies.Offset = 7;
    std::vector<int64_t> progress;
    copies.HandedProgress = [&](int64_t n) { progress.push_back(n); };
    EXPECT_EQ(RunToEnd(DirectPrintProgress::RunCommands(Ui(), copies)),
              (Result{std::nullopt, 12'000}));
    EXPECT_EQ(RunToEnd(DirectPrintProgress::RunCommands(Ui(), copies)),
              (Result{std::nullopt, 12'000}));
    EXPECT_EQ(handed->Sent(), 24'000);
    EXPECT_EQ(told, (std::vector<int32_t>{9'999, 12'000, 21'999, 24'000}));
    EXPECT_EQ(progress, (std::vector<int64_t>{10'006, 12'007, 10'006, 12'007}));
    for (int c = 0; c < 4; ++c) {
        ASSERT_TRUE(listener_->Next(20s));
    }

    // A stop while waiting for the gate: the cancellation failure, nothing taken.
    const auto gate = DirectPrintProgress::Gate("Label");
    ASSERT_TRUE(gate->TryAcquire());
    std::stop_source stop;
    DirectPrintProgress::Job waiting = empty;
    waiting.Count = 5;
    waiting.Token = stop.get_token();
    waiting.CurrentHanded = std::make_shared<DirectPrintProgress::Handed>();
    std::thread stopper([&] {
        std::this_thread::sleep_for(100ms);
        stop.request_stop();
    });
    EXPECT_THROW(RunToEnd(DirectPrintProgress::RunCommands(Ui(), waiting)), OperationCancelled);
    stopper.join();
    EXPECT_FALSE(waiting.CurrentHanded->Reported());
    gate->Release();
    EXPECT_FALSE(gate->Held());

    // A failure while sending (a profile the dispatcher refuses to send for) releases the
    // gate and reaches the caller; nothing is added, no dialog.
    DirectPrintProgress::Job bad = empty;
    bad.Route.Profile.Dpi = 204;
    bad.Count = 3;
    bad.CurrentHanded = std::make_shared<DirectPrintProgress::Handed>();
    EXPECT_EQ(test::ErrorOf([&] { RunToEnd(DirectPrintProgress::RunCommands(Ui(), bad)); }),
              "PRINTER_PROFILE: dpi");
    EXPECT_FALSE(bad.CurrentHanded->Reported());
    EXPECT_FALSE(DirectPrintProgress::Gate("Label")->Held());
    EXPECT_TRUE(dialogs_.Dialogs().empty());
}

// A printer that refuses the connection got nothing: the run stops saying so, no label is
// counted as handed over or as one that may have printed, and a run again is free to go.
TEST_F(DirectPrintProgressTest, APrinterThatRefusesTheConnectionGotNothing) {
    int closed = 0;
    {
        test::LoopbackListener gone;
        closed = gone.Port();
    }
    cupsd_->AddQueue("Off", "socket://127.0.0.1:" + std::to_string(closed));
    struct Gone {
        ~Gone() { cupsd_->Tool({"/usr/sbin/lpadmin", "-x", "Off"}); }
    } gone;
    DirectPrintProgress::Job off;
    off.Route = DaduzPrinterRoute{"Off", "Off", Fast(), false};
    off.Count = 3;
    off.Label = [](int32_t, bool) { return std::vector<uint8_t>{'x'}; };
    off.CurrentHanded = std::make_shared<DirectPrintProgress::Handed>();
    const Result result = RunToEnd(DirectPrintProgress::RunCommands(Ui(), off));
    EXPECT_EQ(result.Handed, 0);
    ASSERT_TRUE(result.Problem);
    EXPECT_EQ(*result.Problem,
              "не отправлено: принтер не принимает соединение; проверьте, что он включён и подключён к сети");
    EXPECT_FALSE(off.CurrentHanded->MayHaveReached());
    EXPECT_EQ(off.CurrentHanded->Sent(), 0);
    const std::vector<JsonValue> journal = Journal();
    ASSERT_EQ(journal.size(), 1u);
    EXPECT_EQ(journal[0].Find("state")->AsString(), "Refused");
}

// The targets and routes the print screens get from the system's queues and the settings
// file; a settings file that cannot be read leaves plainer targets and no route, never a
// failure, and is left as it was.
TEST_F(DirectPrintProgressTest, TargetsAndRoutesFromTheSystem) {
    const PrinterSettingsStore store = PrinterSettingsStore::InProfile();
    DaduzPrinterProfile label = test::Example();
    label.Id = "Label";
    store.Save({{"Label", label}}, std::nullopt);
    std::vector<PrintTarget> targets = PrintAdapters::Targets();
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].Queue(), "Label");
    EXPECT_TRUE(targets[0].Direct);
    EXPECT_EQ(targets[0].Saved, label);
    EXPECT_EQ(targets[1].Queue(), "Usb");
    EXPECT_FALSE(targets[1].Direct);
    EXPECT_EQ(PrintAdapters::TargetName(targets[0], targets), "Label · Wi-Fi / сеть · этикетки");
    const DaduzPrinterRoute route{"Label", "Label", label, false};
    EXPECT_EQ(PrintAdapters::FindRoute({{58, 40}}), route);
    EXPECT_EQ(PrintAdapters::FindRoute({{40, 58}}),
              (DaduzPrinterRoute{"Label", "Label", label, true}));
    EXPECT_EQ(PrintAdapters::FindRoute({{100, 40}}), std::nullopt);
    EXPECT_EQ(PrintAdapters::ConfiguredRoute(), route);

    const std::string damaged[] = {
        "{\"version\":1,\"printers\":{\"Label\":{}}}",
        "{\"version\":1,",
        "{\"version\":\"1\",\"printers\":{}}",
        std::string(PrinterSettingsStore::kMaxBytes + 1, ' '),
    };
    for (const std::string& text : damaged) {
        std::ofstream(store.Path(), std::ios::trunc) << text;
        targets = PrintAdapters::Targets();
        ASSERT_EQ(targets.size(), 2u) << text.substr(0, 40);
        EXPECT_FALSE(targets[0].Direct || targets[1].Direct) << "no stored profile is used";
        EXPECT_EQ(PrintAdapters::FindRoute({{58, 40}}), std::nullopt);
        EXPECT_EQ(PrintAdapters::ConfiguredRoute(), std::nullopt);
        std::ifstream in(store.Path(), std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    }
}

TEST(DirectPrintTotalsTest, HandedAndLastBatch) {
    DirectPrintProgress::Handed handed;
    EXPECT_FALSE(handed.Reported());
    DirectPrintProgress::Handed::Add(handed, 0, "не удалось передать принтеру: принтер не ответил");
    EXPECT_TRUE(handed.Reported());
    EXPECT_TRUE(handed.Unknown());
    EXPECT_TRUE(handed.MayHaveReached());
    DirectPrintProgress::Handed other;
    DirectPrintProgress::Handed::Add(other, 0, "не отправлено: это задание уже было отправлено");
    EXPECT_FALSE(other.MayHaveReached());
    DirectPrintProgress::Handed::Add(other, 3, std::nullopt);
    EXPECT_TRUE(other.MayHaveReached());
    EXPECT_EQ(other.Sent(), 3);

    const std::tuple<int64_t, int32_t, int32_t> batches[] = {
        {0, 500, 0},     {-3, 500, 0},           {1'000, 500, 500},    {1'001, 500, 1},
        {499, 500, 499}, {12'000, 9'999, 2'001}, {9'999, 9'999, 9'999}};
    for (const auto& [count, size, last] : batches) {
        EXPECT_EQ(DirectPrintProgress::LastBatch(count, size), last) << count << " " << size;
    }
    EXPECT_EQ(DirectPrintProgress::StoppedText({"печать остановлена", 0}, 5),
              "Печать остановилась.\nПечать остановлена.");
    EXPECT_EQ(DirectPrintProgress::StoppedText({"нет связи с принтером", 3}, 5),
              "Печать остановилась.\nПередано принтеру: 3 из 5. Печать прервана: нет связи с "
              "принтером. Проверьте вышедшие этикетки.");
}

}  // namespace
}  // namespace daduz
