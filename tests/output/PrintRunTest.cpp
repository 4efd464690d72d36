// The job readers first: the program's own names would hide their picture type.
#include "print/PrintTestSupport.h"

#include "output/PrintRun.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include <algorithm>
#include <chrono>
#include <thread>

#include "core/base/Base64.h"
#include "core/base/Errors.h"
#include "core/base/Executor.h"
#include "output/ExportFixture.h"
#include "output/PrintGroups.h"
#include "print/ManualPrintTimer.h"
#include "print/PrivateCupsd.h"
#include "print/runs/HeadlessPrintDialogs.h"
#include "print/sheets/PrintAdapters.h"

namespace daduz::testing {
namespace {

// The road of a print over a private scheduler with capture queues: "Label" speaks TSPL,
// "Office" takes sheets.
class PrintRunTest : public ExportTest {
  protected:
    void SetUp() override {
        ExportTest::SetUp();
        cupsd_ = std::make_unique<test::PrivateCupsd>();
        const std::string ppd = std::string(DADUZ_TEST_DATA) + "/print/ppd/";
        cupsd_->AddQueue("Label", cupsd_->CaptureUri(), ppd + "tspl.ppd");
        cupsd_->AddQueue("Office", cupsd_->CaptureUri(), ppd + "office.ppd");
        dialogs_.answers["print-large"] = "yes";
        dialogs_.answers["text-fit"] = "yes";
    }
    void TearDown() override {
        cupsd_.reset();
        ExportTest::TearDown();
    }
    std::optional<PrintTarget> Target(const std::string& queue) {
        for (const PrintTarget& t : PrintAdapters::Targets()) {
            if (t.Queue() == queue) return t;
        }
        return std::nullopt;
    }
    // The run of the open label with `copies` copies, one label a group.
    std::string Deliver(int32_t copies, std::optional<PrintTarget> target,
                        std::optional<Paths::Selection> pdf = std::nullopt, int32_t rowCopies = 1) {
        PrintWindowJob job;
        job.Copies = copies;
        std::optional<std::string> tooMany;
        std::vector<std::vector<int32_t>> groups = PrintGroups::JobSheets({-1}, {}, job, false, tooMany);
        auto document = std::make_shared<const JsonValue>(*owner_->label);
        DirectPrintProgress::Ui ui;
        ui.Dialogs = &printDialogs_;
        ui.Owner = window_.get();
        // The printer's pacing passes at once.
        ui.Timer = &timer_;
        PrintRun::Context context{*owner_, state_, ui};
        // What had been asked and printed when the job told that its labels begin to go out.
        context.Begins = [this] {
            begun_.push_back({dialogs_.Ids(), cupsd_->Captured(1, std::chrono::seconds(0)).has_value()});
        };
        try {
            return RunToEnd(queue_, PrintRun::DeliverJob(context, {{document, "daduz", rowCopies}}, job, target, groups, pdf,
                                                         {}, [] { return true; }, document))
                       ? "true"
                       : "false";
        } catch (const std::exception& e) {
            return std::string("failed: ") + e.what();
        }
    }
    // The DataMatrix texts of every label of a captured TSPL job, in order.
    static std::vector<std::string> Labels(const std::string& job) {
        return test::TsplLabelTexts(job, ZXing::BarcodeFormat::DataMatrix);
    }

    // A run of `rows` into `pdf`, started on the test's queue: `ended` becomes "true",
    // "false", "cancelled" or the failure, and `done` true, once it ends.
    void StartPdf(std::vector<PrintRow> rows, PrintWindowJob job, std::optional<PrintTarget> target,
                  std::vector<std::vector<int32_t>> groups, const std::string& pdf, std::stop_token stop,
                  std::string& ended, bool& done) {
        DirectPrintProgress::Ui ui;
        ui.Dialogs = &printDialogs_;
        ui.Owner = window_.get();
        ui.Timer = &timer_;
        auto document = std::make_shared<const JsonValue>(*owner_->label);
        const auto run = [](PrintRun::Context context, std::vector<PrintRow> rows, PrintWindowJob job,
                            std::optional<PrintTarget> target, std::vector<std::vector<int32_t>> groups,
                            std::string pdf, std::stop_token stop, std::shared_ptr<const JsonValue> document,
                            std::string* ended, bool* done) -> Task<void> {
            try {
                Task<bool> delivering =
                    PrintRun::DeliverJob(context, std::move(rows), job, target, groups, Paths::Selection::Make(pdf, true),
                                         stop, [] { return true; }, document);
                *ended = co_await std::move(delivering) ? "true" : "false";
            } catch (const OperationCancelled&) {
                *ended = "cancelled";
            } catch (const std::exception& e) {
                *ended = std::string("failed: ") + e.what();
            }
            *done = true;
        };
        Start(run(PrintRun::Context{*owner_, state_, ui}, std::move(rows), std::move(job), std::move(target),
                  std::move(groups), pdf, std::move(stop), document, &ended, &done),
              queue_);
    }

    long Asked(const std::string& id) {
        const std::vector<std::string> ids = dialogs_.Ids();
        return std::count(ids.begin(), ids.end(), id);
    }

    struct Begun {
        std::vector<std::string> asked;
        bool printed = false;
    };
    std::vector<Begun> begun_;
    std::unique_ptr<test::PrivateCupsd> cupsd_;
    HeadlessPrintDialogs printDialogs_;
    test::ManualPrintTimer timer_;
    PrintState state_;
};

TEST_F(PrintRunTest, AThousandTwoHundredCodedLabelsGoAsThreeJobsEachCodeOnceInOrder) {
    owner_->label = Fixture("labels/honest-counter.qx");
    LoadCodes(2000);
    const std::optional<PrintTarget> label = Target("Label");
    ASSERT_TRUE(label && label->Direct);
    ASSERT_EQ(Deliver(1201, label), "true");
    // Told once, after the count was asked and before anything printed.
    ASSERT_EQ(begun_.size(), 1u);
    EXPECT_EQ(std::count(begun_[0].asked.begin(), begun_[0].asked.end(), "print-large"), 1);
    EXPECT_FALSE(begun_[0].printed);
    // The count was asked with its Russian grouping; codes going to a printer ask nothing.
    ASSERT_FALSE(dialogs_.shown.empty());
    EXPECT_EQ(dialogs_.shown[0].Id, "print-large");
    EXPECT_EQ(dialogs_.shown[0].Text,
              "Будет напечатано 1\u00A0201 этикетка.\nЭто больше 1000. Проверьте количество. Продолжить?");
    EXPECT_EQ(Asked("print-counters"), 0);
    std::vector<std::string> all;
    const size_t sizes[] = {500, 500, 201};
    for (int id = 1; id <= 3; ++id) {
        const std::optional<std::string> job = cupsd_->Captured(id, std::chrono::seconds(60));
        ASSERT_TRUE(job) << id;
        const std::vector<std::string> labels = Labels(*job);
        EXPECT_EQ(labels.size(), sizes[id - 1]) << id;
        all.insert(all.end(), labels.begin(), labels.end());
    }
    EXPECT_FALSE(cupsd_->Captured(4, std::chrono::seconds(1)));
    ASSERT_EQ(all.size(), 1201u);
    for (int i = 0; i < 1201; ++i) {
        char serial[16];
        std::snprintf(serial, sizeof serial, "S%012d", i + 1);
        ASSERT_EQ(all[size_t(i)].substr(0, 31), "0104600000000008" + std::string("21") + serial) << i;
    }
    EXPECT_EQ(Sh(std::string(DADUZ_CODES_TOOL) + " products"),
              "04600000000008 Название не указано: загружено 2000, свободно 799, в резерве 0, "
              "напечатано 1201\n");
    EXPECT_EQ(HonestCodeStore(CodesPath()).Reprints().size(), 1u);
    // The job's lock is gone once settled.
    std::error_code e;
    for (const auto& entry : fs::directory_iterator(profile_ + "/print-jobs", e)) {
        EXPECT_NE(entry.path().extension(), ".lock") << entry.path();
    }
    EXPECT_EQ(state_.LastTarget->Queue(), "Label");
}

TEST_F(PrintRunTest, ACountersLabelAsksNoNumbersOnTheWayToAPrinterAndAsksThemForAPdf) {
    owner_->label = Fixture("sample-label.qx");
    ASSERT_EQ(Deliver(2, Target("Label")), "true");
    EXPECT_EQ(Asked("print-counters"), 0);
    ASSERT_TRUE(cupsd_->Captured(1));
    dialogs_.shown.clear();
    const int views = owner_->counterViews;
    const std::string pdf = out_ + "/labels.pdf";
    ASSERT_EQ(Deliver(2, Target("Label"), Paths::Selection::Make(pdf, true)), "true");
    EXPECT_EQ(Asked("print-counters"), 1);
    // Asked as the export of a file it is, not as a print.
    for (const auto& shown : dialogs_.shown)
        if (shown.Id == "print-counters")
            EXPECT_EQ(shown.Text.rfind("Экспортировать этикетки с указанными номерами?\n", 0), 0u) << shown.Text;
    EXPECT_GT(owner_->counterViews, views) << "the counters' views show the next number";
    EXPECT_NE(Sh("pdfinfo " + Q(pdf)).find("Pages:           2"), std::string::npos);
    EXPECT_EQ(Sh("jq -r '.counters[]' " + Q(CountersPath())), "5\n");
}

// A label of a text and a Code 128 repeats its glyphs and pictures on every page, and the
// PDF writes them once: ten thousand labels are one valid file, their numbers settled.
// Pictures that pass the file's 64 MiB are refused at the page that crosses it: no file,
// nothing left behind, the numbers given back.
TEST_F(PrintRunTest, TenThousandLabelsAreOneFileAndPicturesPastTheCapAreRefused) {
    owner_->label = Fixture("labels/counter-barcode.qx");
    const std::string pdf = out_ + "/labels.pdf";
    ASSERT_EQ(Deliver(10000, Target("Label"), Paths::Selection::Make(pdf, true)), "true");
    EXPECT_NE(Sh("pdfinfo " + Q(pdf)).find("Pages:           10000"), std::string::npos);
    EXPECT_EQ(Sh("qpdf --check " + Q(pdf) + " >/dev/null 2>&1 && echo ok"), "ok\n");
    EXPECT_EQ(Sh("jq -r '.counters[]' " + Q(CountersPath())), "10001\n");
    for (const int page : {1, 5000, 10000}) {
        const std::string n = std::to_string(page);
        const std::string picture = out_ + "/page-" + n;
        Sh("pdftoppm -r 300 -png -singlefile -f " + n + " -l " + n + " " + Q(pdf) + " " + Q(picture));
        EXPECT_EQ(Decoded(picture + ".png", "Code128"),
                  std::vector<std::string>{std::string(6 - std::min<size_t>(6, n.size()), '0') + n})
            << page;
    }
    fs::remove(pdf);

    // Six photographs of noise of the largest size a picture may have, about 12.6 MB each
    // once written, beside the counter's code.
    JsonValue label = Fixture("labels/counter-barcode.qx");
    JsonValue photo = Fixture("labels/image.qx").Find("elements")->Items()[0];
    for (uint32_t k = 0; k < 6; ++k) {
        const std::vector<uint8_t> png = NoisePng(2048, k + 1);
        JsonValue element = photo;
        element.Set("id", JsonValue::String("3c548082-0484-57c0-8ea9-d89acb8255b" + std::to_string(k)));
        element.Set("imageBase64", JsonValue::String(Base64::Encode(png)));
        element.Set("imageMime", JsonValue::String("image/png"));
        label.Find("elements")->Items().push_back(std::move(element));
    }
    owner_->label = label;
    const std::string before = Stores();
    EXPECT_EQ(Deliver(3, Target("Label"), Paths::Selection::Make(pdf, true)), "failed: OUTPUT_LIMIT: ");
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_EQ(Stores(), before);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// A long PDF is drawn on the worker pool and joined: one valid file whose pages carry
// their own numbers in order, as the Code 128 a reader decodes.
TEST_F(PrintRunTest, ALongPdfKeepsEveryLabelInItsPlace) {
    owner_->label = Fixture("labels/counter-barcode.qx");
    const std::string pdf = out_ + "/long.pdf";
    ASSERT_EQ(Deliver(300, Target("Label"), Paths::Selection::Make(pdf, true)), "true");
    EXPECT_EQ(Sh("qpdf --check " + Q(pdf) + " >/dev/null 2>&1 && echo ok"), "ok\n");
    EXPECT_NE(Sh("pdfinfo " + Q(pdf)).find("Pages:           300"), std::string::npos);
    for (const int page : {1, 2, 64, 150, 299, 300}) {
        const std::string n = std::to_string(page);
        const std::string picture = out_ + "/page-" + n;
        Sh("pdftoppm -r 300 -png -singlefile -f " + n + " -l " + n + " " + Q(pdf) + " " + Q(picture));
        EXPECT_EQ(Decoded(picture + ".png", "Code128"),
                  std::vector<std::string>{std::string(6 - n.size(), '0') + n})
            << page;
    }
    EXPECT_EQ(Sh("jq -r '.counters[]' " + Q(CountersPath())), "301\n");
}

// A long PDF cancelled while its pages are drawn (the window closed, the program quitting):
// the run ends as cancelled, its temporary file goes, no file is written and the numbers it
// took are given back.
TEST_F(PrintRunTest, ACancelledPdfLeavesNothingAndGivesItsNumbersBack) {
    owner_->label = Fixture("labels/counter-barcode.qx");
    const std::string before = Stores();
    const std::string pdf = out_ + "/cancelled.pdf";
    PrintWindowJob job;
    job.Copies = 20000;
    std::optional<std::string> tooMany;
    std::vector<std::vector<int32_t>> groups = PrintGroups::JobSheets({-1}, {}, job, false, tooMany);
    auto document = std::make_shared<const JsonValue>(*owner_->label);
    std::stop_source stop;
    bool done = false;
    std::string ended;
    StartPdf({{document, "daduz", 1}}, job, Target("Label"), groups, pdf, stop.get_token(), ended, done);
    StopWhileDrawing(stop, done, ended, pdf);
    EXPECT_EQ(Stores(), before);
}

// A table's rows handed over by reference: a run stopped while its labels are made on the
// pool ends at once, before the rest of them is made, and what the pool still holds of it
// reaches nothing afterwards: no file, no numbers taken, no late result.
TEST_F(PrintRunTest, ARunOfRowsStoppedWhileTheyAreMadeEndsAtOnceAndLeavesNothing) {
    owner_->label = Fixture("labels/counter-barcode.qx");
    const std::string before = Stores();
    const std::string pdf = out_ + "/stopped.pdf";
    constexpr int32_t kRows = 3000;
    // The maker holds one worker at the 800th document until the run has been stopped.
    struct Gate {
        std::mutex lock;
        std::condition_variable changed;
        int32_t made = 0;
        bool reached = false, released = false;
    };
    auto gate = std::make_shared<Gate>();
    auto source = std::make_shared<PrintRowSource>();
    source->Label = std::make_shared<const JsonValue>(*owner_->label);
    source->Make = [label = source->Label, gate](int32_t) {
        std::unique_lock<std::mutex> hold(gate->lock);
        if (++gate->made == 800) {
            gate->reached = true;
            gate->changed.notify_all();
            gate->changed.wait(hold, [&] { return gate->released; });
        }
        return *label;
    };
    std::vector<PrintRow> rows;
    std::vector<std::vector<int32_t>> groups;
    for (int32_t r = 0; r < kRows; ++r) {
        rows.push_back({nullptr, "daduz", 1, source, r});
        groups.push_back({r});
    }
    std::stop_source stop;
    bool done = false;
    std::string ended;
    StartPdf(std::move(rows), PrintWindowJob{}, std::nullopt, groups, pdf, stop.get_token(), ended, done);
    const auto reached = [&] {
        std::lock_guard<std::mutex> guard(gate->lock);
        return gate->reached;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!done && !reached() && std::chrono::steady_clock::now() < until) {
        queue_.RunPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(reached()) << ended;
    stop.request_stop();
    // The flow ends while the worker is still held: it waits for none of the pool's work.
    const auto held = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < held) {
        queue_.RunPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const bool endedWhileHeld = done;
    int32_t madeAtStop = 0;
    {
        std::lock_guard<std::mutex> guard(gate->lock);
        gate->released = true;
        madeAtStop = gate->made;
    }
    gate->changed.notify_all();
    queue_.RunUntil([&] { return done; });
    EXPECT_TRUE(endedWhileHeld);
    EXPECT_EQ(ended, "cancelled");
    // The pool finishes what it had begun and starts nothing more of the run.
    const auto settled = [&] {
        std::lock_guard<std::mutex> guard(gate->lock);
        return gate->made;
    };
    int32_t last = -1;
    for (int i = 0; i < 50 && settled() != last; ++i) {
        last = settled();
        queue_.RunPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    // At most the slice under way and the one made ahead of it.
    const int32_t slices = 2 * static_cast<int32_t>(Executor::PoolThreads()) * 32;
    EXPECT_LE(settled(), madeAtStop + slices) << "made at the stop: " << madeAtStop;
    EXPECT_FALSE(fs::exists(pdf));
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    EXPECT_EQ(Stores(), before);
}

// A generated run handed a PDF without the window's sheet options still writes the PDF, a
// label a page, and settles its numbers.
TEST_F(PrintRunTest, AGeneratedRunWithoutSheetOptionsWritesItsPdf) {
    owner_->label = Fixture("labels/counter-barcode.qx");
    auto document = std::make_shared<const JsonValue>(*owner_->label);
    DirectPrintProgress::Ui ui;
    ui.Dialogs = &printDialogs_;
    ui.Owner = window_.get();
    ui.Timer = &timer_;
    PrintRun::Context context{*owner_, state_, ui};
    const std::string pdf = out_ + "/plain.pdf";
    ASSERT_TRUE(RunToEnd(queue_, PrintRun::PrintGenerated(context, {{document, "daduz", 3}}, {},
                                                          [] { return true; }, std::nullopt, std::nullopt,
                                                          std::nullopt, Paths::Selection::Make(pdf, true),
                                                          nullptr, {})));
    EXPECT_NE(Sh("pdfinfo " + Q(pdf)).find("Pages:           3"), std::string::npos);
    EXPECT_EQ(Sh("jq -r '.counters[]' " + Q(CountersPath())), "4\n");
}

TEST_F(PrintRunTest, RefusalsReserveAndSendNothing) {
    owner_->label = Fixture("labels/honest-counter.qx");
    LoadCodes(5);
    const std::string before = Stores();
    struct Case {
        const char* name;
        std::function<std::string()> run;
        std::string answer;
    } cases[] = {
        {"no target", [&] { return Deliver(1, std::nullopt); }, "failed: Выберите принтер."},
        {"a label printer for A4 sheets",
         [&] {
             state_.Media = "a4";
             const std::string answer = Deliver(1, Target("Label"));
             state_.Media = "roll";
             return answer;
         },
         "failed: Печать не начата: Label печатает на рулоне. Для листа A4 выберите листовой принтер."},
        {"a row of no copies", [&] { return Deliver(1, Target("Label"), std::nullopt, 0); },
         "failed: Нечего печатать."},
        {"the count refused",
         [&] {
             dialogs_.answers["print-large"] = "cancel";
             return Deliver(1001, Target("Label"));
         },
         "false"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.run(), c.answer) << c.name;
        EXPECT_EQ(Stores(), before) << c.name;
        // Nothing began to go out: a run would not offer its stop.
        EXPECT_TRUE(begun_.empty()) << c.name;
    }
    EXPECT_FALSE(cupsd_->Captured(1, std::chrono::seconds(1)));
}

}  // namespace
}  // namespace daduz::testing
