/*
 * Runs sheet printing end to end over a private print scheduler and reads the resulting PDFs back.
 * The fixture sets up a 24-cell layout as the sheet template, and the tests then pass labels
 * through the print window's delivery, either to the "Office" queue or to a PDF file. Finished
 * sheets are rasterised and the barcode in each expected cell is decoded, so both the order of
 * labels and their placement are checked. The refusal and stop cases compare the stores before and
 * after, to show that a run which did not finish changed nothing.
 */
#include "output/SheetQueueFixture.h"

#include "output/SheetPrint.h"

#include "core/base/Errors.h"
#include "output/PrintGroups.h"

namespace daduz::testing {
namespace {

// Labels of one Code 128 printed on an A4 template of 3 × 8 cells of 70 × 37 mm.
class SheetPrintTest : public SheetQueueTest {
  protected:
    void SetUp() override {
        SheetQueueTest::SetUp();
        const JsonValue file = Fixture("sheets/one-label.qxsheet");
        label_ = *file.Find("imported")->Items()[0].Find("document");
        sheet_ = SheetLayout::Default();
        sheet_.Set("id", JsonValue::String("a4-24"));
        // The grid fills A4 exactly: 3 × 70 = 210 mm across with no side margins, and 8 × 37 + 2 ×
        // 0.5 = 297 mm down. The column count is not set here and comes from the default layout.
        sheet_.Set("cellWidthMM", JsonValue::Integer(70));
        sheet_.Set("cellHeightMM", JsonValue::Integer(37));
        sheet_.Set("rows", JsonValue::Integer(8));
        for (const char* side : {"marginLeftMM", "marginRightMM"}) sheet_.Set(side, JsonValue::Integer(0));
        for (const char* side : {"marginTopMM", "marginBottomMM"}) sheet_.Set(side, JsonValue::Number(0.5));
        JsonValue record = JsonValue::MakeObject();
        record.Set("id", JsonValue::String("a4-24"));
        record.Set("name", JsonValue::String("24 на листе"));
        record.Set("type", JsonValue::String("sheet"));
        record.Set("sheet", sheet_);
        templates_.push_back(std::move(record));
        state_.Media = "a4";
        state_.Turn = "no";
        // Reads templates_ at each call, so a test that empties the list later changes what the
        // print code is offered.
        state_.SheetTemplates = [this] { return templates_; };
        SheetPrint::Install([this] { return Context(); });
    }
    void TearDown() override {
        // The callback given to Install captures this fixture, so the hook is cleared before the
        // base class takes the scheduler down.
        PrintHooks::Get().PrintOnSheets = nullptr;
        SheetQueueTest::TearDown();
    }
    // The default 58 × 35 mm fits a 70 × 37 mm cell; a test of the size check passes larger
    // values.
    JsonValue Label(const std::string& code, double width = 58, double height = 35) const {
        return Code128Label(label_, code, width, height);
    }
    // The print window's deliver action over these labels, one row each.
    std::string Deliver(const std::vector<JsonValue>& labels, std::optional<PrintTarget> target,
                        std::optional<Paths::Selection> pdf = std::nullopt) {
        std::vector<PrintRow> rows;
        for (const JsonValue& label : labels) rows.push_back({std::make_shared<const JsonValue>(label), "daduz", 1});
        PrintWindowJob job;
        std::optional<std::string> tooMany;
        const std::vector<int32_t> tableRows(labels.size(), -1);
        std::vector<std::vector<int32_t>> groups = PrintGroups::JobSheets(tableRows, {}, job, true, tooMany);
        std::shared_ptr<const JsonValue> document = rows.front().Document;
        try {
            return RunToEnd(queue_, PrintRun::DeliverJob(Context(), rows, job, target, groups, pdf, {},
                                                         [] { return true; }, document))
                       ? "true"
                       : "false";
        } catch (const std::exception& e) {
            return std::string("failed: ") + e.what();
        }
    }
    void ExpectCells(const std::string& pdf, int32_t count) { SheetQueueTest::ExpectCells(pdf, count, sheet_, 24); }

    // ExpectCells finds the cells from sheet_, so it has to stay the same layout as the one in the
    // template record.
    JsonValue label_, sheet_;
    std::vector<JsonValue> templates_;
};

TEST_F(SheetPrintTest, ThirtyLabelsGoAsOneJobOfTwoSheetsEachLabelInItsCell) {
    std::vector<JsonValue> labels;
    // 30 labels fill one sheet of 24 and put 6 on a second; the last, CELL-129, is read in cell 29
    // % 24 = 5 of sheet 2, counting cells from 0.
    for (int i = 0; i < 30; ++i) labels.push_back(Label("CELL-" + std::to_string(100 + i)));
    const std::optional<PrintTarget> office = Office();
    ASSERT_TRUE(office && !office->Direct);
    ASSERT_EQ(Deliver(labels, office), "true");
    const std::optional<std::string> job = cupsd_->Captured(1, std::chrono::seconds(60));
    ASSERT_TRUE(job);
    // A second job would mean the sheets were sent separately.
    EXPECT_FALSE(cupsd_->Captured(2, std::chrono::seconds(1)));
    const std::string pdf = out_ + "/job.pdf";
    test::WriteFile(pdf, *job);
    const std::string info = Sh("pdfinfo " + Q(pdf));
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    EXPECT_NE(info.find("(A4)"), std::string::npos) << info;
    ExpectCells(pdf, 30);
    EXPECT_EQ(state_.LastTarget->Queue(), "Office");
}

TEST_F(SheetPrintTest, APdfOfTheSheetsHoldsEveryLabelInItsCell) {
    std::vector<JsonValue> labels;
    // 26 labels spill over by two, so the second sheet is checked partly filled.
    for (int i = 0; i < 26; ++i) labels.push_back(Label("CELL-" + std::to_string(100 + i)));
    const std::string pdf = out_ + "/sheets.pdf";
    ASSERT_EQ(Deliver(labels, std::nullopt, Paths::Selection::Make(pdf, true)), "true");
    EXPECT_NE(Sh("pdfinfo " + Q(pdf)).find("Pages:           2"), std::string::npos);
    ExpectCells(pdf, 26);
    EXPECT_FALSE(cupsd_->Captured(1, std::chrono::seconds(1)));
}

// Numbered sheets written as a PDF are published from the finished file with their numbers
// settled; a run stopped while its sheets are drawn publishes nothing, leaves no temporary
// file and takes no number.
TEST_F(SheetPrintTest, APdfOfNumberedSheetsSettlesItsNumbersAndAStoppedOneLeavesNothing) {
    const JsonValue counted = Code128Label(Fixture("labels/counter-barcode.qx"), "{Номер}", 58, 35);
    const std::string before = Stores();
    const std::string stopped = out_ + "/stopped.pdf";
    {
        // 100 sheets: long enough to be stopped while they are drawn.
        const auto shared = std::make_shared<const JsonValue>(counted);
        // 2400 rows at 24 to a sheet make the 100 sheets; all rows share one document.
        std::vector<PrintRow> rows(2400, PrintRow{shared, "daduz", 1});
        PrintWindowJob job;
        std::optional<std::string> tooMany;
        std::vector<std::vector<int32_t>> groups =
            PrintGroups::JobSheets(std::vector<int32_t>(rows.size(), -1), {}, job, true, tooMany);
        std::stop_source stop;
        bool done = false;
        std::string ended;
        // The coroutine captures nothing and takes its inputs by value: they live in its frame,
        // while captures would die with the closure. The two pointers must stay valid until it has
        // ended.
        const auto run = [](PrintRun::Context context, std::vector<PrintRow> rows, PrintWindowJob job,
                            std::vector<std::vector<int32_t>> groups, std::string pdf, std::stop_token stop,
                            std::string* ended, bool* done) -> Task<void> {
            // Taken before rows is moved from, as the row could not be read afterwards.
            std::shared_ptr<const JsonValue> document = rows.front().Document;
            try {
                Task<bool> delivering = PrintRun::DeliverJob(context, std::move(rows), job, std::nullopt, groups,
                                                             Paths::Selection::Make(pdf, true), stop,
                                                             [] { return true; }, document);
                *ended = co_await std::move(delivering) ? "true" : "false";
            } catch (const OperationCancelled&) {
                *ended = "cancelled";
            } catch (const std::exception& e) {
                *ended = std::string("failed: ") + e.what();
            }
            *done = true;
        };
        Start(run(Context(), std::move(rows), job, groups, stopped, stop.get_token(), &ended, &done), queue_);
        StopWhileDrawing(stop, done, ended, stopped);
        EXPECT_EQ(Stores(), before);
    }
    const std::string pdf = out_ + "/numbered.pdf";
    ASSERT_EQ(Deliver(std::vector<JsonValue>(30, counted), std::nullopt, Paths::Selection::Make(pdf, true)), "true");
    // "ok" is echoed only if qpdf exits with zero, so warnings fail the check as well as errors.
    EXPECT_EQ(Sh("qpdf --check " + Q(pdf) + " >/dev/null 2>&1 && echo ok"), "ok\n");
    EXPECT_NE(Sh("pdfinfo " + Q(pdf)).find("Pages:           2"), std::string::npos);
    // 31 fits a count from 1 moved on by exactly these 30 labels; numbers taken by the stopped run
    // would push it higher.
    EXPECT_EQ(Sh("jq -r '.counters[]' " + Q(CountersPath())), "31\n");
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(SheetPrintTest, RefusalsSendNothing) {
    const std::string before = Stores();
    const std::optional<PrintTarget> office = Office();
    struct Case {
        const char* name;
        std::function<std::string()> run;
        // At 100 × 80 mm the label exceeds the cell both ways. The expected text stops at the
        // bracket, since answers are compared by their beginning.
        std::string answer;
    } cases[] = {
        {"a label larger than its cell", [&] { return Deliver({Label("BIG", 100, 80)}, office); },
         "failed: Этикетка больше ячейки листа ("},
        {"no sheet template",
         [&] {
             std::vector<JsonValue> kept = std::move(templates_);
             // A moved-from vector has no guaranteed content, so it is emptied explicitly.
             templates_.clear();
             SheetPrintRequest request;
             request.Labels.push_back(std::make_shared<const JsonValue>(Label("A")));
             request.Positions.push_back(0);
             // The refusal names both printer and layout; with a printer set, only the missing
             // layout can cause it.
             state_.LastTarget = office;
             std::string answer;
             try {
                 answer = RunToEnd(queue_, SheetPrint::PrintOnSheets(Context(), request)) ? "true" : "false";
             } catch (const std::exception& e) {
                 answer = std::string("failed: ") + e.what();
             }
             // Reached after a refusal too, because the exception is caught above, so later cases
             // get the template back.
             templates_ = std::move(kept);
             return answer;
         },
         "failed: Выберите принтер и раскладку листа."},
    };
    for (const Case& c : cases) {
        const std::string answer = c.run();
        EXPECT_TRUE(answer.starts_with(c.answer)) << c.name << ": " << answer;
        EXPECT_EQ(Stores(), before) << c.name;
    }
    // Checked once after the loop, which covers both cases.
    EXPECT_FALSE(cupsd_->Captured(1, std::chrono::seconds(1)));
}

}  // namespace
}  // namespace daduz::testing
