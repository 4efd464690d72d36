// The system print path without its dialog: what is refused before anything is shown, the
// preparation window and its cancellation, the label printer offered first and the reason
// it is not, the chosen pages of a part, and the jobs a choice makes on a private cupsd.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/culture/PrintClock.h"
#include "core/storage/Paths.h"
#include "print/LoopbackListener.h"
#include "print/ManualPrintTimer.h"
#include "print/PrintTestSupport.h"
#include "print/PrivateCupsd.h"
#include "print/SheetCaptures.h"
#include "print/runs/HeadlessPrintDialogs.h"
#include "print/runs/PrinterSettingsStore.h"
#include "print/sheets/PrintAdapters.h"
#include "render/SceneBuildSupport.h"
#include "render/output/OutputFormats.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The scheduler and the listener live for the whole suite, while GoogleTest makes a new fixture
// for each test, so the dialogs, counters and work queue start fresh. Captured jobs therefore pile
// up across tests: the job counts in AChoiceGoesAsJobsInPageOrder hold because no other test here
// prints to "Sheets".
class SystemPrintTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        cupsd_ = new test::PrivateCupsd();
        listener_ = new test::LoopbackListener();
        for (const char* q : {"Sheets", "Refusing"}) {
            const std::string folder = cupsd_->CaptureFolder() + "/" + q;
            // A folder per queue keeps the jobs of one from being counted for the other. The mode
            // is set by a separate chmod because create_directories is subject to the umask; 01777
            // lets a process under another account write here, and the sticky bit keeps it from
            // deleting files it does not own.
            fs::create_directories(folder);
            ::chmod(folder.c_str(), 01777);
            cupsd_->AddQueue(q, cupsd_->CaptureUri() + "/" + q);
        }
        // The queue stays listed but takes no new jobs, which is what the refusal in
        // AChoiceGoesAsJobsInPageOrder needs.
        cupsd_->Tool({"/usr/sbin/cupsreject", "Refusing"});
        // This queue leads to the listener instead of the capture folder, so a test reads what the
        // printer would receive. Its TSPL description is also what the ZPL settings of a later
        // test disagree with.
        cupsd_->AddQueue("Label", listener_->Uri(),
                         std::string(DADUZ_TEST_DATA) + "/print/ppd/tspl.ppd");
        test::Definitions();
    }
    static void TearDownTestSuite() {
        delete listener_;
        delete cupsd_;
    }
    void SetUp() override {
        // mkdtemp writes the final name over the X's in place, so the pattern has to be a mutable
        // string, and the folder is known only after the call.
        std::string pattern = (fs::temp_directory_path() / "daduz-system-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = fs::canonical(pattern);
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        // Has to follow the setenv, so that the root is worked out again from this test's folder.
        // PrintFolders and the damaged settings file both count on finding the profile there.
        Paths::ResetRootForTesting();
        PrintClock::FixForTesting(PrintMoment::Of(2026, 3, 14, 9, 30, 0, 180));
        label_ = test::ReadLabel("sample-label.qx");
    }
    void TearDown() override {
        PrintClock::FixForTesting(std::nullopt);
        Paths::ResetRootForTesting();
        // With an error code, remove_all reports a failed removal through it instead of throwing
        // out of TearDown.
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    // Every value the label asks for resolves to the page index plus one, so page 0 gets 1 and
    // page 1 gets 2. The widening comes before the addition, so the largest index cannot overflow.
    Scene LabelScene(int32_t i) {
        // Counts drawn pages, including those drawn for Part. A test that expects 0 proves that a
        // run was refused before any drawing.
        ++built_;
        return SceneBuilder([i](const JsonValue&) { return int64_t{i} + 1; })
            .Build(label_, &test::Shaper());
    }
    // The plan holds sizes alone, and scenes are drawn when the run calls PageScene, so a plan of
    // 131,073 pages costs no drawing here. Both callbacks capture the fixture, so a run must not
    // outlive its test.
    PrintAdapters::Run RunOf(size_t pages) {
        PrintPagePlanArray plan;
        for (size_t i = 0; i < pages; ++i) {
            plan.emplace_back(58, 40, std::nullopt);
        }
        PrintAdapters::Run run;
        run.Plan = SoftwarePrintPlan(Shared<PrintPagePlanArray>(std::move(plan)));
        run.PageScene = [this](int32_t i) { return LabelScene(i); };
        run.Progress = [this](int32_t n) { progress_.push_back(n); };
        return run;
    }
    DirectPrintProgress::Ui Ui() { return {&dialogs_, &owner_, &timer_}; }

    // What Show ends with: "true", "false" or the failure's text.
    std::string Show(PrintAdapters::Run run, bool tryDirect) {
        try {
            return RunToEnd(queue_, PrintAdapters::Show(Ui(), std::move(run), tryDirect)) ? "true"
                                                                                          : "false";
        } catch (const OperationCancelled&) {
            // Handlers are tried in order, so this one stands before std::exception to give a
            // cancelled run one fixed word whatever its message.
            return "cancelled";
        } catch (const std::exception& e) {
            return e.what();
        }
    }
    std::pair<bool, bool> Direct(PrintAdapters::Run run) {
        auto result = RunToEnd(queue_, PrintAdapters::DirectLabels(Ui(), std::move(run)));
        Executor::Scope scope(queue_);
        // The answer can be there while a progress watch is still running. Driving the queue until
        // none is left keeps a watch from one case out of the next one's dialogs and counts.
        queue_.RunUntil([] { return DirectPrintProgress::WatchesRunning() == 0; });
        return result;
    }

    std::vector<std::string> PrintFolders() const {
        std::vector<std::string> left;
        std::error_code error;
        // A temp folder that was never made sets the error and gives an empty list, the same
        // answer as a folder with nothing left in it.
        for (fs::directory_iterator it(root_ / "data" / "Daduz Dorvane" / "runtime" / "temp", error),
             end;
             !error && it != end; ++it) {
            if (it->path().filename().string().rfind("print-", 0) == 0) {
                left.push_back(it->path().filename().string());
            }
        }
        return left;
    }
    // The ids of the dialogs shown from the `from`-th on.
    std::vector<std::string> DialogIds(size_t from = 0) const {
        std::vector<std::string> ids;
        const auto all = dialogs_.Dialogs();
        // Called with the dialog count taken before a step, this gives just the dialogs of that
        // step, and an empty list when it showed none.
        for (size_t i = from; i < all.size(); ++i) {
            ids.push_back(all[i].Id);
        }
        return ids;
    }
    // A PDF of `pages` sample labels, written under the test's folder.
    SheetDocument::Part Part(const std::string& name, int32_t pages) {
        std::vector<Scene> scenes;
        for (int32_t i = 0; i < pages; ++i) {
            scenes.push_back(LabelScene(i));
        }
        const std::vector<uint8_t> pdf = OutputFormats::PDF(scenes);
        const fs::path path = root_ / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is handed on.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(pdf.data()), std::streamsize(pdf.size()));
        // The size in millimetres is stated beside the file, not read from it, so a test can
        // change it later to try other papers without drawing a new PDF.
        return {path.string(), pages, 58, 40};
    }
    std::string Capture(const std::string& queue) const {
        return cupsd_->CaptureFolder() + "/" + queue;
    }

    static test::PrivateCupsd* cupsd_;
    static test::LoopbackListener* listener_;
    fs::path root_;
    WorkQueue queue_;
    test::ManualPrintTimer timer_;
    HeadlessPrintDialogs dialogs_;
    // Stands for the owner window; just its address is passed on.
    int owner_ = 0;
    JsonValue label_;
    int built_ = 0;
    std::vector<int32_t> progress_;
};

test::PrivateCupsd* SystemPrintTest::cupsd_ = nullptr;
test::LoopbackListener* SystemPrintTest::listener_ = nullptr;

TEST_F(SystemPrintTest, RunsThatCannotGoAreRefusedBeforeAnythingIsShown) {
    std::stop_source stopped;
    stopped.request_stop();
    struct Case {
        const char* what;
        PrintAdapters::Run run;
        std::string expected;
    };
    // The cap case is one page over: 131,073 × 512 is 67,109,376 bytes, 512 more than 64 MiB. The
    // array is not const because each run is moved into Show.
    Case cases[] = {
        {"empty", RunOf(0), "Пустой план печати"},
        // 512 bytes a page of staging: 131,072 pages fill 64 MiB.
        {"past the staging cap", RunOf(131'073), PraloError("OPERATION_STAGING_CAP", "").what()},
        {"cancelled", RunOf(2), "cancelled"},
    };
    cases[2].run.Token = stopped.get_token();
    for (Case& c : cases) {
        EXPECT_EQ(Show(std::move(c.run), true), c.expected) << c.what;
    }
    EXPECT_TRUE(dialogs_.Dialogs().empty());
    EXPECT_EQ(built_, 0);
    EXPECT_TRUE(PrintFolders().empty());
}

// With a system dialog open a second print is refused before its preparation window shows:
// that window would take the focus the open dialog needs for its keys.
TEST_F(SystemPrintTest, ASecondPrintWhileTheDialogIsOpenShowsNothing) {
    // Claims that a dialog is already open, and counts any attempt to start another.
    struct OpenPanel final : SystemPrintPanel {
        int32_t StartPrint(void*, const SheetDocument&, const std::string&, const std::string&,
                           Done, void*) override {
            ++started;
            return 0;
        }
        bool Showing() const override { return true; }
        int started = 0;
    } panel;
    SystemPrintPanel::Install(&panel);
    const std::string outcome = Show(RunOf(3), false);
    // The installed pointer leads to a local object, so it is withdrawn straight after the run,
    // before any check and before the panel goes out of scope.
    SystemPrintPanel::Install(nullptr);
    EXPECT_EQ(outcome, "Не удалось открыть системную печать");
    EXPECT_TRUE(dialogs_.Dialogs().empty());
    EXPECT_EQ(built_, 0);
    EXPECT_EQ(panel.started, 0);
    EXPECT_TRUE(PrintFolders().empty());
}

TEST_F(SystemPrintTest, ThePreparationCountsPagesAndItsCloseEndsTheRunWithoutAFolder) {
    // Closed by the user after its third status: false, no failure, no folder ever made.
    dialogs_.CloseProgressAfter(3);
    EXPECT_EQ(Show(RunOf(10), false), "false");
    EXPECT_EQ(DialogIds(), std::vector<std::string>{"print-preparation"});
    EXPECT_EQ(dialogs_.Dialogs()[0].Title, "Подготовка печати");
    EXPECT_EQ(dialogs_.ProgressTexts(),
              (std::vector<std::string>{"Подготовка страниц", "Подготовлено страниц: 1 из 10",
                                        "Подготовлено страниц: 2 из 10"}));
    // An upper bound and not an exact count: what matters is that closing the window stopped the
    // drawing before the last page.
    EXPECT_LT(built_, 10);
    EXPECT_TRUE(progress_.empty());
    EXPECT_TRUE(PrintFolders().empty());

    // Drawn whole, with no system dialog to open: the failure, and the folder is gone.
    EXPECT_EQ(Show(RunOf(10), false), "Не удалось открыть системную печать");
    // The texts of both runs are kept together. The first run got as far as page 2, so page 3 is
    // the earliest text that proves the second run went on.
    const auto texts = dialogs_.ProgressTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Подготовлено страниц: 3 из 10"), texts.end());
    EXPECT_EQ(texts.back(), "Подготовлено страниц: 10 из 10");
    EXPECT_TRUE(progress_.empty());
    EXPECT_TRUE(PrintFolders().empty());
}

TEST_F(SystemPrintTest, AConfiguredLabelPrinterIsOfferedFirst) {
    const PrinterSettingsStore store = PrinterSettingsStore::InProfile();
    store.Update("Label", test::Example());
    store.SetDaduzPrinter("Label");
    struct Case {
        const char* answer;
        // As the cases show, the first value is true when nothing is left for the system dialog to
        // do, and the second when the labels went to the printer. Cancelling is thus {true,
        // false}: finished, with nothing sent.
        std::pair<bool, bool> expected;
        bool sent;
    };
    const Case cases[] = {
        {"system", {false, false}, false},
        {"cancel", {true, false}, false},
        {"print", {true, true}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const size_t before = dialogs_.Dialogs().size();
        dialogs_.Answer({c.answer});
        EXPECT_EQ(Direct(RunOf(2)), c.expected);
        ASSERT_EQ(dialogs_.Dialogs().size(), before + 1);
        const HeadlessPrintDialogs::Shown asked = dialogs_.Dialogs()[before];
        EXPECT_EQ(asked.Id, "daduz-print");
        EXPECT_EQ(asked.Title, "Печать этикеток");
        EXPECT_EQ(asked.Buttons, (std::vector<std::string>{"print Напечатать",
                                                           "system Другой принтер",
                                                           "cancel Отмена"}));
        // A job that must come gets a generous wait, which ends as soon as it arrives. One that
        // must not come costs the full wait, so that is kept short.
        const auto job = listener_->Next(c.sent ? 20s : 300ms);
        ASSERT_EQ(job.has_value(), c.sent);
        if (job) {
            EXPECT_EQ(job->Bytes.rfind("SIZE 58 mm,40 mm", 0), 0u);
        }
    }
    // One entry after three cases: the two labels of the "print" answer. The other two answers
    // report no progress.
    EXPECT_EQ(progress_, std::vector<int32_t>{2});

    // Without the offer the question is never asked.
    const size_t before = dialogs_.Dialogs().size();
    // The label printer is still configured at this point, so it is tryDirect being false that
    // keeps the question away.
    EXPECT_EQ(Show(RunOf(1), false), "Не удалось открыть системную печать");
    EXPECT_EQ(dialogs_.Dialogs().size(), before + 1);
    EXPECT_EQ(dialogs_.Dialogs().back().Id, "print-preparation");
}

TEST_F(SystemPrintTest, ALabelPrinterThatCannotTakeTheLabelsIsExplained) {
    const PrinterSettingsStore store = PrinterSettingsStore::InProfile();
    // The stored settings say ZPL while the queue's own description is TSPL, and this mismatch is
    // the reason the text below gives.
    store.Update("Label", test::Example(PrinterLanguage::Zpl));
    store.SetDaduzPrinter("Label");
    const std::string text =
        "Язык команд принтера «Label» не совпадает с настройками. Откройте «Принтеры» Печать "
        "через системное окно: скорость и плотность не применяются.\n\nНастройки — в окне "
        "«Принтеры».";
    struct Case {
        const char* answer;
        std::pair<bool, bool> expected;
        std::vector<std::string> ids;
    };
    const Case cases[] = {
        {"system", {false, false}, {"daduz-print-system"}},
        {"printers", {true, false}, {"daduz-print-system", "printers"}},
        {"cancel", {true, false}, {"daduz-print-system"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        const size_t before = dialogs_.Dialogs().size();
        dialogs_.Answer({c.answer});
        EXPECT_EQ(Direct(RunOf(1)), c.expected);
        EXPECT_EQ(DialogIds(before), c.ids);
        // DialogIds is checked without stopping the test, so this guards the index on the next
        // line in case no dialog was shown.
        ASSERT_GT(dialogs_.Dialogs().size(), before);
        EXPECT_EQ(dialogs_.Dialogs()[before].Text, text);
    }

    // Settings that cannot be read give no reason: on to the dialog without asking.
    std::ofstream(root_ / "data" / "Daduz Dorvane" / "runtime" / "profile" / "printer-settings.json")
        << "{damaged";
    const size_t before = dialogs_.Dialogs().size();
    // The same result as the answer "system", but reached with no answer prepared and, as the next
    // check shows, no dialog added.
    EXPECT_EQ(Direct(RunOf(1)), (std::pair<bool, bool>{false, false}));
    EXPECT_EQ(dialogs_.Dialogs().size(), before);
}

TEST_F(SystemPrintTest, TheChosenPagesFallInTheirParts) {
    using Ranges = std::vector<std::pair<int32_t, int32_t>>;
    struct Case {
        Ranges ranges;
        // Ranges are 1-based, inclusive pages of the whole document; first is the number of pages
        // before this part. With first 13 and count 13 the part holds pages 14–26, so 12–15
        // overlaps it in 14–15, which are its own pages 1–2.
        int32_t first, count;
        // An empty string means the whole part, so no range has to be named; nullopt means the
        // choice misses the part altogether. Pages 12–15 miss a part that starts after page 26,
        // and its page count is 0.
        std::optional<std::string> expected;
        int32_t pages;
    };
    const Case cases[] = {
        {{}, 0, 13, "", 13},
        {{{1, 40}}, 13, 13, "", 13},
        {{{2, 4}}, 0, 13, "2-4", 3},
        {{{12, 15}}, 0, 13, "12-13", 2},
        {{{12, 15}}, 13, 13, "1-2", 2},
        {{{12, 15}}, 26, 14, std::nullopt, 0},
        {{{1, 1}, {5, 5}, {20, 30}}, 0, 13, "1,5", 2},
        {{{1, 1}, {5, 5}, {20, 30}}, 13, 13, "7-13", 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrintAdapters::PartRanges(c.ranges, c.first, c.count), c.expected)
            << c.first << "+" << c.count;
        EXPECT_EQ(PrintAdapters::ChosenPages(c.ranges, c.first, c.count), c.pages);
    }
}

TEST_F(SystemPrintTest, AChoiceGoesAsJobsInPageOrder) {
    SheetDocument document;
    // The parts hold document pages 1–3 and 4–5, so the choice 2–4 becomes pages 2–3 of the first
    // and page 1 of the second.
    document.Parts = {Part("a.pdf", 3), Part("b.pdf", 2)};
    document.Pages = 5;
    const std::string title = PrintAdapters::kJobTitle;

    // Two collated copies of pages 2–4 over two parts: one copy a job, part after part.
    SheetPrintChoice choice;
    choice.Queue = "Sheets";
    choice.Copies = 2;
    choice.Collate = true;
    choice.Ranges = {{2, 4}};
    choice.Sides = "two-sided-long-edge";
    PrintAdapters::Handed handed = PrintAdapters::SendChosen(document, choice, title);
    EXPECT_FALSE(handed.Refused);
    // Copies are not counted: two copies of three pages still give 3.
    EXPECT_EQ(handed.Pages, 3);
    EXPECT_EQ(handed.Chosen, 3);
    const auto jobs = test::JobsInOrder(Capture("Sheets"), 4);
    ASSERT_EQ(jobs.size(), 4u);
    // Two copies over two parts make four jobs. Collating shows in the order a, b, a, b; finishing
    // one part before the next would put the two "2-3" jobs side by side.
    const char* ranges[] = {"page-ranges=2-3", "page-ranges=1", "page-ranges=2-3", "page-ranges=1"};
    for (size_t k = 0; k < jobs.size(); ++k) {
        SCOPED_TRACE(k);
        // The whole part is sent, 3 or 2 pages, and the choice travels as the page-ranges option
        // instead of as a shortened file.
        EXPECT_EQ(test::PdfPageCount(jobs[k].first, root_ / "job.pdf"), k % 2 == 0 ? 3 : 2);
        const std::string& options = jobs[k].second;
        EXPECT_NE(options.find(ranges[k]), std::string::npos) << options;
        EXPECT_NE(options.find("sides=two-sided-long-edge"), std::string::npos) << options;
        EXPECT_NE(options.find("media=custom_58x40mm_58x40mm"), std::string::npos) << options;
        EXPECT_NE(options.find("nopdfAutoRotate"), std::string::npos) << options;  // never turned
    }

    // A part of landscape A4 sheets asks for A4, turned onto the paper by the scheduler: as a
    // size of its own an office printer of A4 only cut a third of each sheet away.
    SheetDocument across;
    across.Parts = {Part("c.pdf", 1)};
    across.Parts[0].WidthMm = 297;
    across.Parts[0].HeightMm = 210;
    across.Pages = 1;
    SheetPrintChoice plain;
    plain.Queue = "Sheets";
    EXPECT_FALSE(PrintAdapters::SendChosen(across, plain, title).Refused);
    // The capture folder still holds the four jobs above, so the count is cumulative and the new
    // job is at index 4.
    const auto turned = test::JobsInOrder(Capture("Sheets"), 5);
    ASSERT_EQ(turned.size(), 5u);
    EXPECT_NE(turned[4].second.find("media=iso_a4_210x297mm"), std::string::npos) << turned[4].second;
    // The search leaves out the prefix, so it would also find "nopdfAutoRotate": the job must
    // carry neither form.
    EXPECT_EQ(turned[4].second.find("AutoRotate"), std::string::npos) << turned[4].second;
    // A label across a paper size (105 × 74, A7 across) keeps its own size and is never turned.
    across.Parts[0].WidthMm = 105;
    across.Parts[0].HeightMm = 74;
    EXPECT_FALSE(PrintAdapters::SendChosen(across, plain, title).Refused);
    const auto label = test::JobsInOrder(Capture("Sheets"), 6);
    ASSERT_EQ(label.size(), 6u);
    EXPECT_NE(label[5].second.find("media=custom_105x74mm_105x74mm"), std::string::npos) << label[5].second;
    EXPECT_NE(label[5].second.find("nopdfAutoRotate"), std::string::npos) << label[5].second;

    // A queue that refuses jobs takes nothing, and that is told.
    choice.Queue = "Refusing";
    // The choice still asks for two copies of pages 2–4; just the queue has changed.
    handed = PrintAdapters::SendChosen(document, choice, title);
    EXPECT_TRUE(handed.Refused);
    EXPECT_EQ(handed.Pages, 0);
    EXPECT_TRUE(test::JobsInOrder(Capture("Refusing"), 1, 500ms).empty());

    // "Print to file": a copy of each part as drawn.
    choice.SaveTo = (root_ / "out.pdf").string();
    // The queue is still the refusing one, yet nothing is refused, because saving does not go
    // through it. The ranges and copies are not applied either: all 5 pages are written, the first
    // part under the given name and the second with "-2" added.
    handed = PrintAdapters::SendChosen(document, choice, title);
    EXPECT_FALSE(handed.Refused);
    EXPECT_EQ(handed.Pages, 5);
    EXPECT_EQ(test::FileText(root_ / "out.pdf"), test::FileText(root_ / "a.pdf"));
    EXPECT_EQ(test::FileText(root_ / "out-2.pdf"), test::FileText(root_ / "b.pdf"));
}

}  // namespace
}  // namespace daduz
