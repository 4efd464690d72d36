// Printing through Qt's real print dialog, offscreen, over a private CUPS scheduler: the
// pages prepared behind the preparation window, the dialog titled "Печать", and what each
// answer leaves on the chosen queue and under runtime/temp.
#include "app/print/QtSystemPrint.h"

#include <QComboBox>
#include <QTest>

#include <filesystem>
#include <numeric>

#include "app/printers/WindowPrintDialogs.h"
#include "core/base/FaultHook.h"
#include "core/storage/Paths.h"
#include "print/CutSheets.h"
#include "print/PrintTestSupport.h"
#include "print/PrivateCupsd.h"
#include "print/SheetCaptures.h"
#include "print/sheets/PrintAdapters.h"
#include "render/PdfTestTools.h"
#include "render/SceneBuildSupport.h"
#include "ui/qt/controls/UButton.h"
#include "ui/qt/windows/WindowsFixture.h"

namespace daduz {
namespace {

namespace fs = std::filesystem;
using testing_qt::Pump;
using testing_qt::PumpUntil;

// Starts real print runs as coroutines and plays the user: it pumps the Qt event loop, finds the
// print dialog among the top-level widgets, picks a queue and accepts or rejects. Results are read
// from the run's text, from the jobs captured per queue and from the folders left on disk. One
// scheduler serves the whole suite, while the data root, owner window and panel are new for each
// test. After Show, a test waits for the dialog, chooses, answers, and pumps until Done before it
// reads Text.
struct Outcome {
    bool Done = false;
    std::string Text;
};

// Turns a thrown exception into text, so one string tells printed, cancelled and failed apart. The
// outcome is a shared_ptr held by the coroutine, so a test that returns early on a failed ASSERT
// does not leave it writing to freed memory.
Task<void> Drive(Task<bool> show, std::shared_ptr<Outcome> outcome) {
    try {
        const bool printed = co_await std::move(show);
        outcome->Text = printed ? "true" : "false";
    } catch (const std::exception& e) {
        outcome->Text = e.what();
    }
    // Set last on both paths: a test that sees Done can rely on Text being filled in.
    outcome->Done = true;
}

// Qt's print dialog, seen as a widget: only the panel's own folder names its class.
QWidget* OpenDialog() {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // Hidden dialogs are skipped, so a null result means that none is on screen, not that none
        // exists.
        if (top->inherits("QPrintDialog") && top->isVisible()) {
            return top;
        }
    }
    return nullptr;
}

// Calls the slot by name through the meta-object, so no QPrintDialog type is needed. On the
// dialog's own thread the call is direct and has run by the time this returns.
void Answer(QWidget& dialog, bool accept) {
    QMetaObject::invokeMethod(&dialog, accept ? "accept" : "reject");
}

QWidget* WindowTitled(const QString& title) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->windowTitle() == title) {
            return top;
        }
    }
    return nullptr;
}

class SystemPrintDialogTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        cupsd_ = new test::PrivateCupsd();
        for (const char* q : {"Sheets", "Long", "Refusing"}) {
            // Each queue captures into its own folder, so jobs from one test are not counted in
            // another. Mode 01777 lets the scheduler's backend write here whichever account it
            // runs as.
            const std::string folder = cupsd_->CaptureFolder() + "/" + q;
            fs::create_directories(folder);
            ::chmod(folder.c_str(), 01777);
            cupsd_->AddQueue(q, cupsd_->CaptureUri() + "/" + q);
        }
        // The queue stays listed but takes no jobs, so it can still be picked in the dialog and
        // the refusal comes only on submission.
        cupsd_->Tool({"/usr/sbin/cupsreject", "Refusing"});
        cupsd_->Tool({"/usr/sbin/lpadmin", "-d", "Sheets"});
        test::Definitions();
    }
    static void TearDownTestSuite() {
        delete cupsd_;
        cupsd_ = nullptr;
    }
    void SetUp() override {
        // Turns a failure that reaches the hook into a test failure. The handler captures nothing,
        // so it holds no pointer into a fixture that has gone.
        FaultHook::Set([](const std::exception_ptr& failure, std::string_view where) {
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "fault in " << where << ": " << e.what();
            }
        });
        root_ = fs::path(w_.folder.path().toStdString());
        ::setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
        // Has to follow the setenv above, so that the root is worked out again from the new
        // XDG_DATA_HOME. PrintFolders looks under that same folder.
        Paths::ResetRootForTesting();
        SystemPrintPanel::Install(&panel_);
        label_ = test::ReadLabel("sample-label.qx");
    }
    void TearDown() override {
        // The installed pointer is to a member of this fixture, so it is cleared before the member
        // is destroyed.
        SystemPrintPanel::Install(nullptr);
        Paths::ResetRootForTesting();
    }

    // Builds a plan of equal 58 by 40 pages whose scenes are made on demand from one label. Page
    // index i gets the number i + 1, so the third page (index 2) carries 3. The lambdas capture
    // the fixture, which must outlive the run. Zero pages give an empty plan.
    PrintAdapters::Run RunOf(int32_t pages) {
        PrintPagePlanArray plan;
        for (int32_t i = 0; i < pages; ++i) {
            plan.emplace_back(58, 40, std::nullopt);
        }
        PrintAdapters::Run run;
        run.Plan = SoftwarePrintPlan(Shared<PrintPagePlanArray>(std::move(plan)));
        run.PageScene = [this](int32_t i) {
            return SceneBuilder([i](const JsonValue&) { return int64_t{i} + 1; })
                .Build(label_, &test::Shaper());
        };
        run.Progress = [this](int32_t n) { progress_.push_back(n); };
        return run;
    }
    // The run may still be going when this returns: the outcome fills in while the test pumps
    // events.
    std::shared_ptr<Outcome> Show(PrintAdapters::Run run) {
        auto outcome = std::make_shared<Outcome>();
        DirectPrintProgress::Ui ui{&dialogs_, static_cast<UiWindow*>(&w_.owner), nullptr};
        Start(Drive(PrintAdapters::Show(ui, std::move(run), false), outcome));
        return outcome;
    }
    // Returns null after a minute without a dialog. ASSERT cannot be used in a function that
    // returns a value, so callers check the pointer themselves.
    QWidget* WaitForDialog() {
        QWidget* dialog = nullptr;
        EXPECT_TRUE(PumpUntil([&] { return (dialog = OpenDialog()) != nullptr; }, 60000));
        return dialog;
    }
    // The combo box is found by its object name inside Qt's own dialog. A failed ASSERT ends only
    // this helper, not the test that called it; findText gives -1 for a queue that is not listed.
    static void Choose(QWidget& dialog, const QString& queue) {
        auto* printers = dialog.findChild<QComboBox*>("printers");
        ASSERT_NE(printers, nullptr);
        const int index = printers->findText(queue);
        ASSERT_GE(index, 0) << queue.toStdString();
        printers->setCurrentIndex(index);
    }
    // Lists the entries whose names start with "print-": "print-7" counts, "old-print-7" does not.
    // A temp folder that does not exist sets the error code and yields an empty list instead of
    // throwing.
    std::vector<std::string> PrintFolders() const {
        std::vector<std::string> left;
        std::error_code error;
        for (fs::directory_iterator it(root_ / "data" / "Daduz Dorvane" / "runtime" / "temp", error),
             end;
             !error && it != end; ++it) {
            if (it->path().filename().string().rfind("print-", 0) == 0) {
                left.push_back(it->path().filename().string());
            }
        }
        return left;
    }
    std::string Capture(const std::string& queue) const {
        return cupsd_->CaptureFolder() + "/" + queue;
    }

    static test::PrivateCupsd* cupsd_;
    // Declared before the dialogs and the panel because both are built from its context, and so
    // destroyed after them.
    testing_windows::Windows w_;
    WindowPrintDialogs dialogs_{w_.context};
    QtSystemPrint panel_{w_.context};
    fs::path root_;
    JsonValue label_;
    std::vector<int32_t> progress_;
};

test::PrivateCupsd* SystemPrintDialogTest::cupsd_ = nullptr;

// A printer watch may ask about its window after the window closed: the answer comes from
// the windows still open, the closed one is never touched.
TEST_F(SystemPrintDialogTest, AClosedOwnerIsNotVisibleToAPrinterWatch) {
    EXPECT_TRUE(dialogs_.Visible(static_cast<UiWindow*>(&w_.owner)));
    auto other = std::make_unique<QtWindow>();
    w_.context.Window(*other, "other");
    other->show();
    PumpUntil([&] { return other->isVisible(); }, 2000);
    UiWindow* gone = other.get();
    EXPECT_TRUE(dialogs_.Visible(gone));
    other->Close();
    Pump();
    // From here the pointer kept in gone dangles, so Visible may compare it with the open windows
    // but must not call through it.
    other.reset();
    EXPECT_FALSE(dialogs_.Visible(gone));
    EXPECT_FALSE(dialogs_.Visible(nullptr));
}

TEST_F(SystemPrintDialogTest, AcceptedThePagesWePreparedPrintOnTheChosenQueue) {
    auto outcome = Show(RunOf(3));
    QWidget* dialog = WaitForDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle().toStdString(), "Печать");
    // The PDF waits in its own folder while the dialog is open.
    ASSERT_EQ(PrintFolders().size(), 1u);
    EXPECT_TRUE(fs::is_regular_file(root_ / "data" / "Daduz Dorvane" / "runtime" / "temp" /
                                    PrintFolders()[0] / "pages.pdf"));
    // A second dialog while this one is open is refused.
    auto second = Show(RunOf(1));
    ASSERT_TRUE(PumpUntil([&] { return second->Done; }, 30000));
    EXPECT_EQ(second->Text, "Не удалось открыть системную печать");
    // The refused call must leave the first dialog as it was, since the rest of the test answers
    // that one.
    EXPECT_EQ(OpenDialog(), dialog);

    Choose(*dialog, "Sheets");
    Answer(*dialog, true);
    ASSERT_TRUE(PumpUntil([&] { return outcome->Done; }, 30000));
    EXPECT_EQ(outcome->Text, "true");
    // One report for the whole run, carrying the page total, not one per page. The refused second
    // run shares this vector and has added nothing to it.
    EXPECT_EQ(progress_, std::vector<int32_t>{3});
    const auto jobs = test::JobsInOrder(Capture("Sheets"), 1);
    ASSERT_EQ(jobs.size(), 1u);
    // Also leaves the job's PDF at job.pdf, which pdftoppm reads below.
    EXPECT_EQ(test::PdfPageCount(jobs[0].first, root_ / "job.pdf"), 3);
    // The third label's code, as poppler draws its page.
    std::string out;
    // With -singlefile the output name gets no page number, so the result is exactly page.pgm.
    ASSERT_EQ(test::RunTool({"/usr/bin/pdftoppm", "-gray", "-singlefile", "-r", "300", "-f", "3",
                             "-l", "3", (root_ / "job.pdf").string(), (root_ / "page").string()},
                            &out),
              0)
        << out;
    const pdftest::Gray page = pdftest::ReadPgm(root_ / "page.pgm");
    // Only the right two fifths of the upper half are decoded: for a page 1000 pixels wide that is
    // columns 600 to 999.
    const std::vector<uint8_t> grey(page.pixels.begin(), page.pixels.end());
    // The matrix sits in the label's upper right corner.
    const auto codes = test::Decode(grey, page.width, page.width * 3 / 5, 0, page.width * 2 / 5,
                                    page.height / 2, ZXing::BarcodeFormat::DataMatrix);
    ASSERT_EQ(codes.size(), 1u);
    EXPECT_EQ(codes[0].substr(codes[0].size() - 6), "000003");
    EXPECT_TRUE(PrintFolders().empty());
}

// Three attempts run in turn on one fixture, so the empty progress list checked at the end covers
// the cancelled, the ownerless and the refused run together.
TEST_F(SystemPrintDialogTest, CancelledOrRefusedNothingIsReportedAsPrinted) {
    auto outcome = Show(RunOf(2));
    QWidget* dialog = WaitForDialog();
    ASSERT_NE(dialog, nullptr);
    Answer(*dialog, false);
    ASSERT_TRUE(PumpUntil([&] { return outcome->Done; }, 30000));
    EXPECT_EQ(outcome->Text, "false");
    EXPECT_TRUE(PrintFolders().empty());

    // An owner that is not on screen has no window to hold the dialog.
    w_.owner.hide();
    outcome = Show(RunOf(1));
    ASSERT_TRUE(PumpUntil([&] { return outcome->Done; }, 30000));
    EXPECT_EQ(outcome->Text, "Не удалось открыть системную печать");
    EXPECT_TRUE(PrintFolders().empty());
    // The next attempt needs a visible owner again to get as far as the dialog.
    w_.owner.show();
    ASSERT_TRUE(PumpUntil([&] { return w_.owner.isVisible(); }, 5000));

    // A queue that refuses jobs: told in a message, false, nothing captured.
    outcome = Show(RunOf(2));
    dialog = WaitForDialog();
    ASSERT_NE(dialog, nullptr);
    Choose(*dialog, "Refusing");
    Answer(*dialog, true);
    QWidget* message = nullptr;
    ASSERT_TRUE(PumpUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* d = dynamic_cast<QtDialogWindow*>(top);
            // Matches on a fragment and leaves the full wording to the comparison below, so a
            // changed text shows up as a difference rather than a timeout.
            if (d && d->isVisible() && d->MessageText().find("не принял задание") != std::string::npos) {
                message = top;
            }
        }
        return message != nullptr;
    }, 30000));
    EXPECT_EQ(dynamic_cast<QtDialogWindow*>(message)->MessageText(),
              "Принтер «Refusing» не принял задание.\nПроверьте, что он включён, или выберите "
              "другой принтер.");
    // Nobody else will dismiss the message, so the test closes it before waiting for the run to
    // finish.
    dynamic_cast<QtDialogWindow*>(message)->Close();
    ASSERT_TRUE(PumpUntil([&] { return outcome->Done; }, 30000));
    EXPECT_EQ(outcome->Text, "false");
    EXPECT_TRUE(progress_.empty());
    // Absence is being checked, so the wait is kept to half a second: it is spent in full when the
    // test passes.
    EXPECT_TRUE(test::JobsInOrder(Capture("Refusing"), 1, std::chrono::milliseconds(500)).empty());
    EXPECT_TRUE(PrintFolders().empty());
}

// A run past one PDF's 64 MiB (each sheet carries a distinct incompressible picture of about
// 3 MB) opens the dialog once and goes as several jobs, every page once, in order.
TEST_F(SystemPrintDialogTest, ALongRunGoesAsSeveralJobsInPageOrder) {
    // 40 sheets at about 3 MB each make some 120 MB, well past 64 MiB, so at least two PDFs are
    // needed.
    constexpr int32_t kSheets = 40;
    const auto pictures = test::DistinctNoise(kSheets, 1000, 17);
    // Taken for its Progress callback; the empty plan and the label scenes are replaced below.
    PrintAdapters::Run run = RunOf(0);
    PrintPagePlanArray plan;
    for (int32_t i = 0; i < kSheets; ++i) {
        plan.emplace_back(210, 297, std::nullopt);
    }
    run.Plan = SoftwarePrintPlan(Shared<PrintPagePlanArray>(std::move(plan)));
    run.PageScene = [sheet = test::CutSheet(label_), pictures](int32_t i) {
        Scene page = test::CutSheetPage(sheet, i);
        Scene shown = test::WithPicture(page, pictures[size_t(i)]);
        // The intermediate scene is released here once the combined one is built; the combined one
        // goes to the caller.
        page.Dispose();
        return shown;
    };
    auto outcome = Show(std::move(run));
    EXPECT_TRUE(PumpUntil([] { return WindowTitled(QStringLiteral("Подготовка печати")); }, 30000));
    QWidget* dialog = WaitForDialog();
    ASSERT_NE(dialog, nullptr);
    // The preparation window must be gone by the time the print dialog is up.
    EXPECT_EQ(WindowTitled(QStringLiteral("Подготовка печати")), nullptr);
    Choose(*dialog, "Long");
    Answer(*dialog, true);
    ASSERT_TRUE(PumpUntil([&] { return outcome->Done; }, 120000));
    EXPECT_EQ(outcome->Text, "true");
    // Splitting into several jobs does not split the report: there is still a single entry, with
    // all 40 sheets.
    EXPECT_EQ(progress_, std::vector<int32_t>{kSheets});
    // The scheduler may still be passing the last parts to the backend.
    std::vector<std::pair<std::string, std::string>> jobs;
    int pages = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    do {
        // Asks for one job more than the last pass found, waiting up to two seconds for it: after
        // a pass that found 2, it asks for 3.
        jobs = test::JobsInOrder(Capture("Long"), jobs.size() + 1, std::chrono::seconds(2));
        // Each pass recounts the full job list, so the total starts again from zero.
        pages = 0;
        for (const auto& job : jobs) {
            // A negative count, as for a file that cannot be read yet, adds nothing instead of
            // lowering the total.
            pages += std::max(0, test::PdfPageCount(job.first, root_ / "job.pdf"));
        }
    } while (pages < kSheets && std::chrono::steady_clock::now() < deadline);
    ASSERT_GE(jobs.size(), 2u);
    for (const auto& job : jobs) {
        EXPECT_GT(test::PdfPageCount(job.first, root_ / "job.pdf"), 0);
        // Each part holds just its own pages, so a page-ranges option taken over from the dialog
        // would make the queue drop some of them.
        EXPECT_EQ(job.second.find("page-ranges"), std::string::npos) << job.second;
    }
    EXPECT_EQ(pages, kSheets);
    EXPECT_TRUE(PrintFolders().empty());
}

}  // namespace
}  // namespace daduz
