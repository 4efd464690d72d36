// Sending a planned run against a private cupsd: a label printer's run reaches the TCP
// listener behind its raw queue, a sheet printer's PDF reaches a capture queue through the
// bridge library's silent print, and the refusals (an empty or mixed plan, a stopped queue,
// data that changed, a printer that vanished) send nothing and leave no print folder. A
// sheet run longer than one PDF's budget goes as several jobs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <numeric>
#include <set>
#include <regex>
#include <sstream>
#include <thread>

#include "core/culture/PrintClock.h"
#include "core/json/ValueRules.h"
#include "core/storage/Paths.h"
#include "print/CutSheets.h"
#include "print/runs/HeadlessPrintDialogs.h"
#include "print/LoopbackListener.h"
#include "print/ManualPrintTimer.h"
#include "print/sheets/PrintAdapters.h"
#include "print/PrintTestSupport.h"
#include "print/transport/PrinterLink.h"
#include "print/PrivateCupsd.h"
#include "print/sheets/SheetSceneBuilder.h"
#include "render/PdfTestTools.h"
#include "render/SceneBuildSupport.h"
#include "render/budget/OperationBudget.h"
#include "render/text/TextShaperPool.h"
#include "sheets/SheetLayout.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kSheetQueue = "Sheets";
constexpr const char* kSheetName = "Офисный принтер";
// Capture queues of the long runs, one a test: the parts of a run are told apart by job.
constexpr const char* kLongQueues[] = {"Long", "LongBroken", "LongOver", "Pooled"};

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// A port on 127.0.0.1 where nothing listens.
int ClosedPort() {
    test::LoopbackListener listener;
    return listener.Port();
}

class PrintSendTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        cupsd_ = new test::PrivateCupsd();
        listener_ = new test::LoopbackListener();
        std::vector<std::string> captures = {kSheetQueue, "Vanishing"};
        captures.insert(captures.end(), std::begin(kLongQueues), std::end(kLongQueues));
        for (const std::string& q : captures) {
            const std::string folder = cupsd_->CaptureFolder() + "/" + q;
            fs::create_directories(folder);
            ::chmod(folder.c_str(), 01777);
        }
        for (const char* q : kLongQueues) {
            cupsd_->AddQueue(q, cupsd_->CaptureUri() + "/" + q, {}, {"-D", kSheetName});
        }
        cupsd_->AddQueue("Label", listener_->Uri());
        cupsd_->AddQueue(kSheetQueue, cupsd_->CaptureUri() + "/" + kSheetQueue, {},
                         {"-D", kSheetName});
        cupsd_->AddQueue("Vanishing", cupsd_->CaptureUri() + "/Vanishing");
        cupsd_->AddQueue("Stopped", listener_->Uri());
        cupsd_->Tool({"/usr/sbin/cupsdisable", "Stopped"});
        const int closed = ClosedPort();
        cupsd_->AddQueue("RawClosed", "socket://127.0.0.1:" + std::to_string(closed));
        cupsd_->AddQueue("LpdClosed", "lpd://127.0.0.1:" + std::to_string(closed) + "/q");
        cupsd_->AddQueue("IppOpen",
                         "ipp://127.0.0.1:" + std::to_string(listener_->Port()) + "/printers/q");
        test::Definitions();
    }
    static void TearDownTestSuite() {
        delete listener_;
        delete cupsd_;
    }
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "daduz-send-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = fs::canonical(pattern);
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        Paths::ResetRootForTesting();
        PrintClock::FixForTesting(PrintMoment::Of(2026, 3, 14, 9, 30, 0, 180));
        PrintAdapters::ClearSent();
        while (listener_->Next(0ms)) {
        }
        label_ = test::ReadLabel("sample-label.qx");
    }
    void TearDown() override {
        PrintClock::FixForTesting(std::nullopt);
        Paths::ResetRootForTesting();
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    static PrinterDescription Printer(const std::string& queue, const std::string& name,
                                      const std::string& uri) {
        PrinterDescription p;
        p.Queue = queue;
        p.DisplayName = name;
        p.DeviceUri = uri;
        return p;
    }
    static PrintTarget LabelTarget(const std::string& queue = "Label") {
        PrintTarget t;
        t.Printer = Printer(queue, queue, listener_->Uri());
        t.Direct = true;
        t.Saved = test::Example();
        return t;
    }
    static PrintTarget SheetTarget(const std::string& queue = kSheetQueue,
                                   const std::string& name = kSheetName) {
        PrintTarget t;
        t.Printer = Printer(queue, name, cupsd_->CaptureUri() + "/" + queue);
        return t;
    }
    static SoftwarePrintPlan Plan(const std::vector<std::pair<double, double>>& sizes) {
        PrintPagePlanArray pages;
        for (const auto& [w, h] : sizes) {
            pages.emplace_back(w, h, std::nullopt);
        }
        return SoftwarePrintPlan(Shared<PrintPagePlanArray>(std::move(pages)));
    }

    // The sample label with its counter at i + 1.
    Scene LabelScene(int32_t i) {
        ++built_;
        return SceneBuilder([i](const JsonValue&) { return int64_t{i} + 1; })
            .Build(label_, &test::Shaper());
    }
    // Page 0 an A4 sheet holding the label in its first cell, the others the label alone.
    Scene MixedPage(int32_t i) {
        if (i > 0) {
            return LabelScene(i);
        }
        ++built_;
        JsonValue sheet = SheetLayout::Empty();
        JsonValue placement = JsonValue::MakeObject();
        placement.Set("id", JsonValue::String("first"));
        placement.Set("document", label_);
        sheet.Find("placements")->Set("0", std::move(placement));
        return SheetSceneBuilder::Build(
            sheet, [](const JsonValue& doc) { return test::Compose(doc); }, &budget_, true);
    }

    PrintAdapters::Run RunOf(PrintTarget target, SoftwarePrintPlan plan, bool mixed = false) {
        PrintAdapters::Run run;
        run.Target = std::move(target);
        run.Plan = std::move(plan);
        run.PageScene = [this, mixed](int32_t i) { return mixed ? MixedPage(i) : LabelScene(i); };
        run.Progress = [this](int32_t n) { progress_.push_back(n); };
        run.Sending = [this](int32_t n) { sending_.push_back(n); };
        return run;
    }

    // `count` A4 sheets of 24 sample labels, their counter running on from sheet to sheet.
    // With `pictures`, sheet i also shows pictures[i] in its bottom margin.
    PrintAdapters::Run CutRun(const std::string& queue, int32_t count,
                              std::vector<std::shared_ptr<RasterAsset>> pictures = {}) {
        PrintAdapters::Run run = RunOf(SheetTarget(queue), Plan({}));
        run.Plan = Plan(std::vector<std::pair<double, double>>(size_t(count), {210, 297}));
        run.Token = stop_.get_token();
        run.PageScene = [this, sheet = test::CutSheet(label_),
                         pictures = std::move(pictures)](int32_t i) {
            built_pages_.push_back(i);
            Scene page = test::CutSheetPage(sheet, i);
            if (pictures.empty()) {
                return page;
            }
            Scene shown = test::WithPicture(page, pictures[size_t(i)]);
            page.Dispose();
            return shown;
        };
        return run;
    }


    // The capture queue's jobs in the order they came, waiting up to 20 s for `count`.
    std::vector<std::pair<std::string, std::string>> InOrder(const std::string& queue,
                                                             size_t count) {
        (void)Captured(queue, count);
        std::map<int, fs::path> files;
        for (const auto& e : fs::directory_iterator(cupsd_->CaptureFolder() + "/" + queue)) {
            int id = 0;
            if (std::sscanf(e.path().filename().c_str(), "job-%d.bin", &id) == 1 &&
                e.path().extension() == ".bin") {
                files[id] = e.path();
            }
        }
        std::vector<std::pair<std::string, std::string>> jobs;
        for (const auto& [id, path] : files) {
            jobs.emplace_back(ReadFile(path), ReadFile(path.string() + ".options"));
        }
        return jobs;
    }

    // The page count poppler reads in a PDF.
    int PdfPages(const std::string& pdf) {
        const fs::path path = root_ / "part.pdf";
        std::ofstream(path, std::ios::binary) << pdf;
        std::string info;
        EXPECT_EQ(test::RunTool({"/usr/bin/pdfinfo", path.string()}, &info), 0) << info;
        std::smatch pages;
        return std::regex_search(info, pages, std::regex("Pages: +([0-9]+)")) ? std::stoi(pages[1])
                                                                              : -1;
    }

    // What the DataMatrix of the first cell of page `page` (from 1) of a PDF reads, as
    // poppler draws it at 300 dpi.
    std::vector<std::string> FirstCellCode(const std::string& pdf, int page) {
        const fs::path path = root_ / "cell.pdf";
        std::ofstream(path, std::ios::binary) << pdf;
        const std::string number = std::to_string(page);
        std::string out;
        EXPECT_EQ(test::RunTool({"/usr/bin/pdftoppm", "-gray", "-singlefile", "-r", "300", "-f",
                                 number, "-l", number, path.string(), (root_ / "cell").string()},
                                &out),
                  0)
            << out;
        const pdftest::Gray gray = pdftest::ReadPgm(root_ / "cell.pgm");
        const std::vector<uint8_t> grey(gray.pixels.begin(), gray.pixels.end());
        // The label is scaled by 35/40 into its 66 × 35 mm cell at (6, 8.5) mm, centred
        // across: its matrix lies within x 46–64 mm, y 9–26.5 mm of the sheet.
        const auto px = [](double mm) { return int(mm / 25.4 * 300); };
        return test::Decode(grey, gray.width, px(46), px(9), px(18), px(17.5),
                            ZXing::BarcodeFormat::DataMatrix);
    }

    bool Send(PrintAdapters::Run run) {
        const bool ok = RunToEnd(queue_, PrintAdapters::Send(Ui(), std::move(run)));
        Executor::Scope scope(queue_);
        queue_.RunUntil([] { return DirectPrintProgress::WatchesRunning() == 0; });
        return ok;
    }
    std::string Failure(PrintAdapters::Run run) {
        try {
            Send(std::move(run));
        } catch (const InvalidDataError& e) {
            return e.what();
        } catch (const PraloError& e) {
            return e.what();
        }
        return "no error";
    }

    DirectPrintProgress::Ui Ui() { return {&dialogs_, &owner_, &timer_}; }

    // Print folders left under the data root's runtime/temp.
    std::vector<std::string> PrintFolders() const {
        std::vector<std::string> left;
        const fs::path temp = root_ / "data" / "Daduz Dorvane" / "runtime" / "temp";
        std::error_code error;
        for (fs::directory_iterator it(temp, error), end; !error && it != end; ++it) {
            left.push_back(it->path().filename().string());
        }
        return left;
    }

    // The capture queue's jobs as (bytes, options), waiting up to 20 s for `count`.
    std::vector<std::pair<std::string, std::string>> Captured(const std::string& queue,
                                                              size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        std::vector<std::pair<std::string, std::string>> jobs;
        do {
            jobs.clear();
            for (const auto& e : fs::directory_iterator(cupsd_->CaptureFolder() + "/" + queue)) {
                const std::string name = e.path().filename().string();
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".bin") == 0) {
                    jobs.emplace_back(ReadFile(e.path()), ReadFile(e.path().string() + ".options"));
                }
            }
            if (jobs.size() >= count) {
                break;
            }
            std::this_thread::sleep_for(20ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return jobs;
    }

    static test::PrivateCupsd* cupsd_;
    static test::LoopbackListener* listener_;
    fs::path root_;
    WorkQueue queue_;
    test::ManualPrintTimer timer_;
    HeadlessPrintDialogs dialogs_;
    int owner_ = 0;
    JsonValue label_;
    OperationBudget budget_;
    int built_ = 0;
    std::vector<int32_t> progress_;
    std::vector<int32_t> sending_;
    std::vector<int32_t> built_pages_;
    std::stop_source stop_;
};

test::PrivateCupsd* PrintSendTest::cupsd_ = nullptr;
test::LoopbackListener* PrintSendTest::listener_ = nullptr;

TEST_F(PrintSendTest, ALabelPrinterRunReachesTheListener) {
    // Pages within half a millimetre of the first are one size.
    EXPECT_TRUE(Send(RunOf(LabelTarget(), Plan({{58, 40}, {58.4, 40}, {58, 40.5}}))));
    EXPECT_EQ(PrintAdapters::LastStatus(), "Передано принтеру «Label»: 3 этикетки · 09:30");
    EXPECT_EQ(progress_, std::vector<int32_t>{3});
    EXPECT_EQ(sending_, std::vector<int32_t>{3});
    EXPECT_EQ(built_, 3);
    EXPECT_EQ(PrintAdapters::ActiveSends(), 0);
    const auto job = listener_->Next(20s);
    ASSERT_TRUE(job);
    EXPECT_EQ(job->Bytes.rfind("SIZE 58 mm,40 mm", 0), 0u) << job->Bytes.substr(0, 40);
    size_t labels = 0;
    for (size_t at = 0; (at = job->Bytes.find("\r\nBITMAP ", at)) != std::string::npos; ++at) {
        ++labels;
    }
    EXPECT_EQ(labels, 3u);
    EXPECT_TRUE(dialogs_.Dialogs().empty());
    EXPECT_TRUE(PrintFolders().empty());
}

TEST_F(PrintSendTest, PlansThatCannotGoAreRefusedBeforeAnythingIsSent) {
    // The scheduler and its capture folder serve the whole suite: the cases before left theirs.
    const size_t captured = Captured(kSheetQueue, 0).size();
    struct Case {
        const char* what;
        PrintAdapters::Run run;
        const char* error;
    };
    PrintAdapters::Run changed = RunOf(SheetTarget(), Plan({{58, 40}}));
    changed.StillCurrent = [] { return false; };
    PrintAdapters::Run changedLabels = RunOf(LabelTarget(), Plan({{58, 40}, {58, 40}}));
    changedLabels.StillCurrent = [] { return false; };
    Case cases[] = {
        {"empty", RunOf(LabelTarget(), Plan({})), "Пустой план печати"},
        {"no pages", RunOf(SheetTarget(), SoftwarePrintPlan(std::nullopt)), "Пустой план печати"},
        {"mixed sizes on a label printer", RunOf(LabelTarget(), Plan({{58, 40}, {58.6, 40}})),
         "В одном задании этикетки разного размера: напечатайте их по отдельности."},
        {"a size that is no number", RunOf(LabelTarget(), Plan({{58, 40}, {NAN, 40}})),
         "В одном задании этикетки разного размера: напечатайте их по отдельности."},
        {"data changed before the PDF", std::move(changed),
         "Данные изменились. Повторите действие"},
    };
    for (Case& c : cases) {
        EXPECT_EQ(Failure(std::move(c.run)), c.error) << c.what;
        EXPECT_EQ(PrintAdapters::ActiveSends(), 0) << c.what;
        EXPECT_TRUE(PrintFolders().empty()) << c.what;
    }
    // On a label printer a changed plan stops the run before its first label.
    EXPECT_FALSE(Send(std::move(changedLabels)));
    EXPECT_EQ(PrintAdapters::LastStatus(), "Не отправлено на «Label» · 09:30");
    EXPECT_EQ(built_, 0);
    EXPECT_FALSE(listener_->Next(200ms));
    EXPECT_EQ(Captured(kSheetQueue, 0).size(), captured);
}

TEST_F(PrintSendTest, AStoppedQueueIsNotStarted) {
    size_t shown = 0;
    for (PrintTarget target : {LabelTarget("Stopped"), SheetTarget("Stopped", "Stopped")}) {
        EXPECT_FALSE(Send(RunOf(target, Plan({{58, 40}}))));
        ASSERT_EQ(dialogs_.Dialogs().size(), ++shown);
        EXPECT_EQ(dialogs_.Dialogs().back().Text,
                  "Печать не начата.\n" + std::string(PrinterLink::StoppedText()));
        EXPECT_EQ(dialogs_.Dialogs().back().Buttons, std::vector<std::string>{"Понятно"});
        EXPECT_EQ(PrintAdapters::LastStatus(), "Не отправлено на «Stopped» · 09:30");
    }
    EXPECT_EQ(built_, 0);
    EXPECT_FALSE(listener_->Next(200ms));
    EXPECT_TRUE(PrintFolders().empty());
}

TEST_F(PrintSendTest, ASheetPrinterGetsOnePdfWithTheFirstPagesMedia) {
    // A sheet printer takes pages of mixed sizes: an A4 sheet, then a label alone.
    EXPECT_TRUE(Send(RunOf(SheetTarget(), Plan({{210, 297}, {58, 40}}), true)));
    EXPECT_EQ(PrintAdapters::LastStatus(),
              "Передано принтеру «Офисный принтер»: 2 этикетки · 09:30");
    EXPECT_EQ(progress_, std::vector<int32_t>{2});
    EXPECT_EQ(sending_, std::vector<int32_t>{2});
    const auto jobs = Captured(kSheetQueue, 1);
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(jobs[0].first.rfind("%PDF-", 0), 0u);
    EXPECT_NE(jobs[0].second.find("media=iso_a4_210x297mm"), std::string::npos) << jobs[0].second;
    const fs::path got = root_ / "got.pdf";
    std::ofstream(got, std::ios::binary) << jobs[0].first;
    std::string info;
    ASSERT_EQ(test::RunTool({"/usr/bin/pdfinfo", "-f", "1", "-l", "2", got.string()}, &info), 0);
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    EXPECT_NE(info.find("Page    1 size:  595.276 x 841.89 pts (A4)"), std::string::npos) << info;
    EXPECT_NE(info.find("Page    2 size:  164.409 x 113.386 pts"), std::string::npos) << info;
    EXPECT_TRUE(PrintFolders().empty());
    EXPECT_TRUE(dialogs_.Dialogs().empty());
}

TEST_F(PrintSendTest, APreparedTempFolderThatIsNoFolderOfOursTakesNoPdf) {
    const fs::path runtime = root_ / "data" / "Daduz Dorvane" / "runtime";
    const fs::path elsewhere = root_ / "elsewhere";
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> make;
    };
    const Case cases[] = {
        {"a link to another folder", [&](const fs::path& t) { fs::create_symlink(elsewhere, t); }},
        {"a dangling link", [&](const fs::path& t) { fs::create_symlink(root_ / "gone", t); }},
        {"a FIFO", [](const fs::path& t) { ASSERT_EQ(::mkfifo(t.c_str(), 0600), 0); }},
        {"a file", [](const fs::path& t) { std::ofstream(t) << "x"; }},
    };
    const size_t before = Captured(kSheetQueue, 0).size();
    for (const Case& c : cases) {
        fs::create_directories(runtime);
        fs::create_directories(elsewhere);
        c.make(runtime / "temp");
        // Refused with the file system's own words, before anything is printed.
        EXPECT_ANY_THROW(Send(RunOf(SheetTarget(), Plan({{58, 40}})))) << c.what;
        EXPECT_EQ(PrintAdapters::ActiveSends(), 0) << c.what;
        EXPECT_TRUE(fs::is_empty(elsewhere)) << c.what;
        EXPECT_FALSE(fs::exists(root_ / "gone")) << c.what;
        fs::remove_all(runtime);
        fs::remove_all(elsewhere);
    }
    EXPECT_EQ(Captured(kSheetQueue, 0).size(), before);
}

TEST_F(PrintSendTest, APrinterThatVanishedBeforeThePrintDidNotTakeIt) {
    PrintAdapters::Run run = RunOf(SheetTarget("Vanishing", "Vanishing"), Plan({{58, 40}}));
    // The queue goes once the PDF is written, just before the print system is asked.
    run.Sending = [this](int32_t) {
        ASSERT_EQ(PrintFolders().size(), 1u);
        EXPECT_TRUE(std::regex_match(PrintFolders()[0], std::regex("print-[0-9a-f]{32}")));
        cupsd_->Tool({"/usr/sbin/lpadmin", "-x", "Vanishing"});
    };
    EXPECT_FALSE(Send(std::move(run)));
    ASSERT_EQ(dialogs_.Dialogs().size(), 1u);
    EXPECT_EQ(dialogs_.Dialogs()[0].Text,
              "Принтер «Vanishing» не принял задание.\nПроверьте, что он включён, или выберите "
              "другой принтер.");
    EXPECT_EQ(PrintAdapters::LastStatus(), "Не отправлено на «Vanishing» · 09:30");
    EXPECT_TRUE(progress_.empty());
    EXPECT_TRUE(PrintFolders().empty());
    EXPECT_TRUE(Captured("Vanishing", 0).empty());
}

// A run past one PDF's 64 MiB goes as several PDFs, each its own job on the queue with the
// same options, their pages the run's sheets in order, each sheet built once. Each sheet
// carries a distinct incompressible picture of about 3 MB; without them the 30 sheets are
// one PDF.
TEST_F(PrintSendTest, ALongSheetRunGoesAsSeveralJobsInPageOrder) {
    constexpr int32_t kSheets = 30;
    std::vector<std::shared_ptr<RasterAsset>> pictures = test::DistinctNoise(kSheets, 1000, 11);
    EXPECT_TRUE(Send(CutRun("Long", kSheets, std::move(pictures))));
    EXPECT_EQ(PrintAdapters::LastStatus(),
              "Передано принтеру «Офисный принтер»: 30 этикеток · 09:30");
    EXPECT_EQ(progress_, std::vector<int32_t>{kSheets});
    std::vector<int32_t> every(kSheets);
    std::iota(every.begin(), every.end(), 0);
    EXPECT_EQ(built_pages_, every);
    // Sending is told each part's last sheet.
    ASSERT_EQ(sending_.size(), 2u);
    EXPECT_EQ(sending_.back(), kSheets);
    EXPECT_TRUE(std::is_sorted(sending_.begin(), sending_.end()));
    const auto jobs = InOrder("Long", sending_.size());
    ASSERT_EQ(jobs.size(), sending_.size());
    int32_t before = 0;
    for (size_t k = 0; k < jobs.size(); ++k) {
        EXPECT_EQ(PdfPages(jobs[k].first), sending_[k] - before) << "part " << k;
        EXPECT_LE(jobs[k].first.size(), PrintAdapters::kSheetPdfLimit);
        // The options the job was given, before those CUPS adds to each job.
        const auto given = [](const std::string& options) {
            return options.substr(0, options.find(" job-uuid="));
        };
        EXPECT_EQ(given(jobs[k].second), given(jobs[0].second)) << "part " << k;
        before = sending_[k];
    }
    EXPECT_NE(jobs[0].second.find("media=iso_a4_210x297mm"), std::string::npos);
    // The first label of the first sheet and of the last (after 29 sheets of 24), by the
    // counter in their codes.
    const std::string serial = "01046012345678931126031421";
    EXPECT_EQ(FirstCellCode(jobs.front().first, 1), std::vector<std::string>{serial + "000001"});
    EXPECT_EQ(FirstCellCode(jobs.back().first, sending_.back() - sending_[sending_.size() - 2]),
              std::vector<std::string>{serial + "000697"});
    EXPECT_TRUE(PrintFolders().empty());
    EXPECT_TRUE(dialogs_.Dialogs().empty());
}

// After the first part the run can still end early: what was handed over is reported as
// sent (the counters behind it are used), the status says how much arrived, nothing more
// goes to the queue and the print folder is gone.
TEST_F(PrintSendTest, ALongRunCutShortAfterItsFirstPartSaysWhatWasHandedOver) {
    constexpr int32_t kSheets = 13;
    const char* queue = "LongBroken";
    // About 5.9 MB of incompressible picture a sheet: the 13 sheets pass one PDF's 64 MiB.
    const std::vector<std::shared_ptr<RasterAsset>> pictures = test::DistinctNoise(kSheets, 1400, 13);
    size_t captured = 0;
    struct Case {
        const char* what;
        std::function<void(PrintAdapters::Run&)> arrange;
        const char* error;  // what the send raises, or "" for none
        bool dialog;        // the printer-refused dialog
    };
    const Case cases[] = {
        {"a stop while the first part goes",
         [this](PrintAdapters::Run& run) {
             run.Sending = [this](int32_t last) {
                 sending_.push_back(last);
                 stop_.request_stop();
             };
         },
         "", false},
        {"a stop within the second part",
         [this](PrintAdapters::Run& run) {
             run.PageScene = [this, inner = run.PageScene](int32_t i) {
                 if (i == kSheets - 1) {
                     stop_.request_stop();
                 }
                 return inner(i);
             };
         },
         "", false},
        {"data that changed within the second part",
         [this](PrintAdapters::Run& run) {
             run.StillCurrent = [this] { return built_pages_.size() < size_t(kSheets - 1); };
         },
         "Данные изменились. Повторите действие", false},
        {"the queue gone before the second part",
         [this, queue, &captured](PrintAdapters::Run& run) {
             run.Sending = [this, queue, &captured](int32_t last) {
                 // Once the first part has come: removing a queue drops its waiting jobs.
                 if (!sending_.empty() && Captured(queue, captured + 1).size() > captured) {
                     cupsd_->Tool({"/usr/sbin/lpadmin", "-x", queue});
                 }
                 sending_.push_back(last);
             };
         },
         "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stop_ = std::stop_source();
        progress_.clear();
        sending_.clear();
        built_pages_.clear();
        const size_t shown = dialogs_.Dialogs().size();
        PrintAdapters::Run run = CutRun(queue, kSheets, pictures);
        c.arrange(run);
        const std::string error = Failure(std::move(run));
        EXPECT_EQ(error, *c.error ? c.error : "no error");
        ASSERT_FALSE(sending_.empty());
        const int32_t first = sending_[0];
        ASSERT_LT(first, kSheets);
        EXPECT_EQ(progress_, std::vector<int32_t>{first});
        EXPECT_EQ(PrintAdapters::LastStatus(), "Передача прервана: «Офисный принтер» получил " +
                                                   std::to_string(first) +
                                                   " из 13. Проверьте вышедшие листы · 09:30");
        if (c.dialog) {
            ASSERT_EQ(dialogs_.Dialogs().size(), shown + 1);
            EXPECT_EQ(dialogs_.Dialogs().back().Text,
                      "Принтер «Офисный принтер» не принял задание.\nПередано принтеру: " +
                          std::to_string(first) +
                          " из 13. Проверьте, что он включён, или выберите другой принтер.");
            cupsd_->AddQueue(queue, cupsd_->CaptureUri() + "/" + queue, {}, {"-D", kSheetName});
        } else {
            EXPECT_EQ(dialogs_.Dialogs().size(), shown);
        }
        const auto jobs = InOrder(queue, ++captured);
        ASSERT_EQ(jobs.size(), captured);
        EXPECT_EQ(PdfPages(jobs.back().first), first);
        EXPECT_TRUE(PrintFolders().empty());
        EXPECT_EQ(PrintAdapters::ActiveSends(), 0);
    }
    // Nothing came after the cut.
    EXPECT_EQ(InOrder(queue, 0).size(), captured);
}

// Every page of a PDF drawn small, as gray pictures in page order.
std::vector<std::string> Gray(const fs::path& folder, const std::string& pdf) {
    fs::create_directories(folder);
    std::ofstream(folder / "part.pdf", std::ios::binary) << pdf;
    std::string out;
    EXPECT_EQ(test::RunTool({"/usr/bin/pdftoppm", "-r", "18", "-gray", (folder / "part.pdf").string(),
                             (folder / "p").string()},
                            &out),
              0)
        << out;
    std::set<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".pgm") files.insert(entry.path());
    }
    std::vector<std::string> pages;
    for (const fs::path& page : files) pages.push_back(ReadFile(page));
    return pages;
}

// The share of pixels of two grey pictures of one page that differ by more than a quarter
// of the scale: antialiasing moves edge pixels a little, a shape out of place many by much.
double FarPixels(const std::string& a, const std::string& b) {
    if (a.size() != b.size() || a.size() < 64) return 1;
    size_t far = 0;
    for (size_t i = 64; i < a.size(); ++i) {
        if (std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i]))) > 64) ++far;
    }
    return double(far) / double(a.size() - 64);
}

// A sheet run made on the pool goes as the page by page run goes: parts within one PDF's
// 64 MiB, each its own job, every sheet once and in order, each drawn as the page by page
// run draws it but for antialiasing. A part ends before the sheet it cannot hold, and the
// next part makes that sheet again.
TEST_F(PrintSendTest, ASheetRunMadeOnThePoolGivesThePageByPageRunsSheets) {
    constexpr int32_t kSheets = 30;
    const std::vector<std::shared_ptr<RasterAsset>> pictures = test::DistinctNoise(kSheets, 1000, 11);
    TextShaperPool shapers;
    std::vector<std::string> drawn[2];
    for (const bool pooled : {false, true}) {
        SCOPED_TRACE(pooled ? "on the pool" : "page by page");
        progress_.clear();
        sending_.clear();
        built_pages_.clear();
        const size_t before = InOrder("Pooled", 0).size();
        PrintAdapters::Run run = CutRun("Pooled", kSheets, pictures);
        std::mutex lock;
        std::multiset<int32_t> made;
        if (pooled) {
            run.PagesOnPool = true;
            run.PageScene = [&, sheet = test::CutSheet(label_)](int32_t i) {
                {
                    std::lock_guard<std::mutex> guard(lock);
                    made.insert(i);
                }
                const TextShaperPool::Lease shaper = shapers.Take();
                OperationBudget budget;
                int64_t n = int64_t{i} * test::kCutSheetCells;
                Scene page = SheetSceneBuilder::Build(
                    sheet,
                    [&n, &shaper](const JsonValue& doc) {
                        const int64_t value = ++n;
                        return SceneBuilder([value](const JsonValue&) { return value; }).Build(doc, shaper.get());
                    },
                    &budget, true);
                Scene shown = test::WithPicture(page, pictures[size_t(i)]);
                page.Dispose();
                return shown;
            };
        }
        EXPECT_TRUE(Send(std::move(run)));
        EXPECT_EQ(progress_, std::vector<int32_t>{kSheets});
        ASSERT_GE(sending_.size(), 2u);
        EXPECT_EQ(sending_.back(), kSheets);
        EXPECT_TRUE(std::is_sorted(sending_.begin(), sending_.end()));
        if (pooled) {
            // Every sheet made, those past a part's end again for the next part.
            for (int32_t i = 0; i < kSheets; ++i) EXPECT_GE(made.count(i), 1u) << "sheet " << i;
        }
        const auto jobs = InOrder("Pooled", before + sending_.size());
        ASSERT_EQ(jobs.size(), before + sending_.size());
        int32_t last = 0;
        for (size_t k = 0; k < sending_.size(); ++k) {
            const std::string& pdf = jobs[before + k].first;
            EXPECT_LE(pdf.size(), PrintAdapters::kSheetPdfLimit);
            EXPECT_EQ(PdfPages(pdf), sending_[k] - last) << "part " << k;
            last = sending_[k];
            const fs::path file = root_ / ("check-" + std::to_string(pooled) + "-" + std::to_string(k) + ".pdf");
            std::ofstream(file, std::ios::binary) << pdf;
            std::string out;
            EXPECT_EQ(test::RunTool({"/usr/bin/qpdf", "--check", file.string()}, &out), 0) << out;
            for (std::string& page :
                 Gray(root_ / ("gray-" + std::to_string(pooled) + "-" + std::to_string(k)), pdf)) {
                drawn[pooled].push_back(std::move(page));
            }
        }
        EXPECT_TRUE(PrintFolders().empty());
    }
    ASSERT_EQ(drawn[0].size(), size_t(kSheets));
    ASSERT_EQ(drawn[1].size(), size_t(kSheets));
    for (int32_t i = 0; i < kSheets; ++i) {
        EXPECT_EQ(drawn[1][size_t(i)].size(), drawn[0][size_t(i)].size()) << "sheet " << i + 1;
        EXPECT_LE(FarPixels(drawn[1][size_t(i)], drawn[0][size_t(i)]), 0.02) << "sheet " << i + 1;
    }
}

// One page that alone passes the budget is refused as before, with nothing sent, whether
// the pages are made page by page or on the pool.
TEST_F(PrintSendTest, ASheetThatAloneIsPastTheBudgetSendsNothing) {
    for (const bool pooled : {false, true}) {
        SCOPED_TRACE(pooled ? "on the pool" : "page by page");
        std::atomic<int> built = 0;
        PrintAdapters::Run run = CutRun("LongOver", 2);
        run.PagesOnPool = pooled;
        run.PageScene = [&built](int32_t) {
            ++built;
            // 4 × its 34 million characters pass the whole budget.
            std::string svg = "M0 0";
            while (svg.size() < 34'000'000) {
                svg += " L1 1";
            }
            Scene::Members m;
            m.WidthPt = 595.276;
            m.HeightPt = 841.89;
            m.Paths = std::make_shared<const std::vector<ScenePath>>(
                std::vector<ScenePath>{{"big", "shape", std::move(svg), 0, std::nullopt, false}});
            return Scene(std::move(m));
        };
        EXPECT_EQ(Failure(std::move(run)), PraloError("OPERATION_STAGING_CAP", "").what());
        // On the pool the second sheet may be under way when the first is refused.
        EXPECT_LE(built, pooled ? 2 : 1);
        EXPECT_GE(built, 1);
        EXPECT_TRUE(progress_.empty());
        EXPECT_TRUE(sending_.empty());
        EXPECT_TRUE(PrintFolders().empty());
        EXPECT_TRUE(InOrder("LongOver", 0).empty());
    }
}

TEST_F(PrintSendTest, UnreachableProbesIppAndLpdButARawPortOnlyWhenAsked) {
    const auto target = [](const std::string& queue, const std::string& uri) {
        PrintTarget t;
        t.Printer = Printer(queue, queue, uri);
        return t;
    };
    const std::string closed = "127.0.0.1:" + std::to_string(ClosedPort());
    const std::string silent =
        "» не отвечает по сети. Проверьте, что он включён, или выберите другой принтер.";
    struct Case {
        PrintTarget target;
        bool checkLink;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        // An empty connection to a raw port may feed a blank label: not made unasked.
        {target("RawClosed", "socket://" + closed), false, std::nullopt},
        {target("RawClosed", "socket://" + closed), true, "Принтер «RawClosed" + silent},
        {target("LpdClosed", "lpd://" + closed + "/q"), false, "Принтер «LpdClosed" + silent},
        {target("IppOpen", "ipp://127.0.0.1:" + std::to_string(listener_->Port()) + "/q"), false,
         std::nullopt},
        // Not an absolute URI: nothing to probe.
        {target("IppOpen", "127.0.0.1:631"), false, std::nullopt},
        {target("NoSuchQueue", "ipp://127.0.0.1:1/q"), false,
         "Принтер «NoSuchQueue»: нет связи с принтером. Проверьте, что он включён и подключён."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintAdapters::Unreachable(c.target, c.checkLink), c.expected)
            << c.target.Printer.DeviceUri << " " << c.checkLink;
    }
    // The same through a send: the not-started dialog, nothing built.
    EXPECT_FALSE(Send(RunOf(target("LpdClosed", "lpd://" + closed + "/q"), Plan({{58, 40}}))));
    ASSERT_EQ(dialogs_.Dialogs().size(), 1u);
    EXPECT_EQ(dialogs_.Dialogs()[0].Text, "Печать не начата.\nПринтер «LpdClosed" + silent);
    EXPECT_EQ(built_, 0);
}

TEST(PrintSendStatusTest, TheCountTakesItsRussianForm) {
    PrintClock::FixForTesting(PrintMoment::Of(2026, 3, 14, 7, 5, 0, 180));
    PrintTarget t;
    t.Printer.DisplayName = "XP-420B";
    for (const auto& [count, text] :
         std::vector<std::pair<int64_t, std::string>>{{1, "1 этикетка"},
                                                      {3, "3 этикетки"},
                                                      {5, "5 этикеток"},
                                                      {21, "21 этикетка"},
                                                      {1200, "1200 этикеток"}}) {
        EXPECT_EQ(PrintAdapters::Sent(t, count),
                  "Передано принтеру «XP-420B»: " + text + " · 07:05");
    }
    PrintAdapters::NotSent(t);
    EXPECT_EQ(PrintAdapters::LastStatus(), "Не отправлено на «XP-420B» · 07:05");
    PrintAdapters::ClearSent();
    EXPECT_EQ(PrintAdapters::LastStatus(), "");
    PrintClock::FixForTesting(std::nullopt);
}

}  // namespace
}  // namespace daduz
