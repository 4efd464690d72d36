/*
 * Takes a laid-out composition through CompositionPrint to a captured print job or a PDF file and
 * checks the result. Compose or ComposeCounted fills composition_, Print runs
 * CompositionPrint::Print to its end on queue_, and DeliverAll plays the print window, noting each
 * step in a list that the tests compare. state_.Media is shared by the whole run: it starts as
 * "roll", reads "a4" while the window is open and has to be "roll" again afterwards. The sheet
 * document and the arranging of cells are tested directly, without the fixture.
 */
#include "output/SheetQueueFixture.h"

#include "output/CompositionPrint.h"

#include "core/base/Errors.h"
#include "output/PreparedLabels.h"
#include "output/SheetOutput.h"
#include "sheets/Composition.h"
#include "sheets/PraloComposition.h"

namespace daduz::testing {
namespace {

// Each document must have a title, as the result of Find is dereferenced unchecked.
std::vector<std::string> Titles(const std::vector<JsonValue>& documents) {
    std::vector<std::string> titles;
    for (const JsonValue& d : documents) titles.push_back(d.Find("title")->AsString());
    return titles;
}

TEST(CompositionPrint, TheSheetDocumentHasTheSheetsSizeInMillimetres) {
    // The arguments are points, 72 to the inch: 595.2755905511812 / 72 × 25.4 = 210 mm.
    const JsonValue document = CompositionPrint::SheetDocument(595.2755905511812, 841.8897637795276);
    EXPECT_EQ(document.Find("title")->AsString(), "Раскладка на листе");
    EXPECT_NEAR(document.Find("daduz")->Find("widthMM")->ToDouble().value_or(0), 210, 1e-9);
    EXPECT_NEAR(document.Find("daduz")->Find("heightMM")->ToDouble().value_or(0), 297, 1e-9);
}

// Two sheets printed through the print window's deliver action, from a composition of 30
// labels of one Code 128 on a 3 × 7 A4 template.
class CompositionPrintTest : public SheetQueueTest {
  protected:
    void SetUp() override {
        SheetQueueTest::SetUp();
        file_ = Fixture("sheets/one-label.qxsheet");
        templ_ = *file_.Find("sheets")->Items()[0].Find("template");
        label_ = *file_.Find("imported")->Items()[0].Find("document");
        // Differs from the "a4" that printing sets, so a media that is not put back shows up.
        state_.Media = "roll";
    }
    // `count` labels "CELL-100" … laid out on as many sheets as they fill.
    void Compose(int32_t count) {
        std::vector<JsonValue> labels;
        std::vector<int64_t> cells;
        for (int32_t i = 0; i < count; ++i) {
            // 58 × 40 mm is the cell size LaidOut uses, so each label fills its cell unturned.
            labels.push_back(Code128Label(label_, "CELL-" + std::to_string(100 + i), 58, 40));
            // Label i goes to cell i. With 21 cells to a sheet, label 20 is the last on the first
            // sheet and label 21 opens the second, so 30 labels split 21 + 9.
            cells.push_back(i);
        }
        composition_ = LaidOut(templ_, std::move(labels), cells);
    }
    // A coroutine that takes its input, target and path by value, so they live in its frame across
    // the suspension. `state` and `seen` are plain pointers, and their objects must outlive the
    // run.
    static Task<void> DeliverAll(PrintWindowInput input, std::optional<PrintTarget> target,
                                 std::optional<Paths::Selection> pdf, PrintState* state,
                                 std::vector<std::string>* seen) {
        // Read inside the window, since by the time Print returns the media is restored.
        seen->push_back("media " + state->Media);
        std::vector<int32_t> rows(input.DaduzRows.size());
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = int32_t(i);
        for (int32_t row : rows) seen->push_back(input.RowName(row));
        seen->push_back(input.Doc->Find("title")->AsString());
        // The rows are arranged before Deliver, which is given no rows of its own.
        input.Arrange(rows);
        Task<bool> delivering = input.Deliver(PrintWindowJob{}, std::move(target), {}, std::move(pdf));
        seen->push_back(co_await std::move(delivering) ? "delivered" : "refused");
    }
    // The window's steps over the composition; "failed: " and the text of a failure.
    std::vector<std::string> Print(bool all, std::optional<PrintTarget> target,
                                   std::optional<Paths::Selection> pdf = std::nullopt) {
        // Stays empty when the window callback is never called; the tests take an empty list to
        // mean that nothing opened. A failure after the window opened is appended to the steps
        // already noted.
        std::vector<std::string> seen;
        PrintState* state = &state_;
        try {
            // RunToEnd returns only when the task has ended, which is why the callback may hold
            // `seen` by reference.
            RunToEnd(queue_, CompositionPrint::Print(Context(), composition_, all,
                                                     [&seen, state, target, pdf](PrintWindowInput input) {
                                                         return DeliverAll(std::move(input), target, pdf, state, &seen);
                                                     }));
        } catch (const std::exception& e) {
            seen.push_back(std::string("failed: ") + e.what());
        }
        return seen;
    }
    void ExpectCells(const std::string& pdf, int32_t count) { SheetQueueTest::ExpectCells(pdf, count, templ_, 21); }
    // `count` labels of one counter laid out on as many sheets as they fill.
    void ComposeCounted(int32_t count) {
        // All labels are the same document, with the counter field as the barcode's text, so their
        // codes can differ only by the numbers given out in printing.
        const JsonValue counted = Code128Label(Fixture("labels/counter-barcode.qx"), "{Номер}", 58, 40);
        std::vector<int64_t> cells;
        for (int32_t i = 0; i < count; ++i) cells.push_back(i);
        composition_ = LaidOut(templ_, std::vector<JsonValue>(size_t(count), counted), cells);
    }

    JsonValue file_, templ_, label_;
    Composition composition_ = PraloComposition::New();
};

TEST_F(CompositionPrintTest, AllSheetsGoAsOneJobEachLabelInItsCellAndTheMediaComesBack) {
    Compose(30);
    const std::optional<PrintTarget> office = Office();
    ASSERT_TRUE(office);
    EXPECT_EQ(Print(true, office), (std::vector<std::string>{"media a4", "Лист 1", "Лист 2", "Раскладка на листе",
                                                              "delivered"}));
    EXPECT_EQ(state_.Media, "roll");
    // All sheets are never asked about.
    EXPECT_EQ(dialogs_.Find("sheet-print-count"), nullptr);
    // The first job gets up to a minute to arrive. The wait for a second one must then run out,
    // which shows that both sheets went in a single job.
    const std::optional<std::string> job = cupsd_->Captured(1, std::chrono::seconds(60));
    ASSERT_TRUE(job);
    EXPECT_FALSE(cupsd_->Captured(2, std::chrono::seconds(1)));
    const std::string pdf = out_ + "/job.pdf";
    test::WriteFile(pdf, *job);
    EXPECT_NE(Sh("pdfinfo " + Q(pdf)).find("Pages:           2"), std::string::npos);
    ExpectCells(pdf, 30);
}

TEST_F(CompositionPrintTest, MarkedSheetsAreCountedFirstAndARefusalOpensNothing) {
    Compose(30);
    // The 30 labels fill two sheets and this adds an empty third, hence the 3 in the question and
    // in the page count.
    composition_.AddPage();
    for (const std::string& page : composition_.PageIds()) composition_.SelectedPages().insert(page);
    // Declined: nothing opens and the media stays.
    EXPECT_TRUE(Print(false, Office()).empty());
    ASSERT_NE(dialogs_.Find("sheet-print-count"), nullptr);
    EXPECT_EQ(dialogs_.Find("sheet-print-count")->Text, "Напечатать отмеченные листы (3)?");
    EXPECT_EQ(state_.Media, "roll");
    // Accepted into a PDF: the empty third sheet is a page of its own.
    dialogs_.answers["sheet-print-count"] = "yes";
    const std::string pdf = out_ + "/sheets.pdf";
    const std::vector<std::string> seen = Print(false, std::nullopt, Paths::Selection::Make(pdf, true));
    // Stops the test here, because back() on an empty vector is undefined.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "delivered");
    EXPECT_NE(Sh("pdfinfo " + Q(pdf)).find("Pages:           3"), std::string::npos);
    ExpectCells(pdf, 30);
    // Covers both runs: neither the declined one nor the PDF sent a job to the printer.
    EXPECT_FALSE(cupsd_->Captured(1, std::chrono::seconds(1)));
    EXPECT_EQ(state_.Media, "roll");
}

// Numbered sheets written as a PDF are published from the finished file with their numbers
// settled; a run whose flow is stopped while its sheets are drawn publishes nothing, leaves
// no temporary file and takes no number.
TEST_F(CompositionPrintTest, APdfOfNumberedSheetsSettlesItsNumbersAndAStoppedOneLeavesNothing) {
    // Hashes of the counter and code stores, with "-" for an absent file, so creating a store
    // counts as a change too.
    const std::string before = Stores();
    const std::string stopped = out_ + "/stopped.pdf";
    {
        // 115 sheets: long enough to be stopped while they are drawn.
        ComposeCounted(2400);
        std::stop_source stop;
        // The coroutine writes `done` and `ended` through pointers while StopWhileDrawing reads
        // them by reference. `done` is set last, so `ended` is final once it is true.
        bool done = false;
        std::string ended;
        // Captures nothing: what the run needs comes in as parameters, which the coroutine frame
        // keeps. The composition is passed by pointer and must not be replaced before the run
        // ends.
        const auto run = [](PrintRun::Context context, const Composition* composition, std::string pdf,
                            PrintState* state, std::string* ended, bool* done) -> Task<void> {
            std::vector<std::string> seen;
            // Cancellation is caught ahead of the general handler so that a stop is told apart
            // from a failure.
            try {
                Task<void> printing = CompositionPrint::Print(
                    context, *composition, true, [&seen, state, pdf](PrintWindowInput input) {
                        return DeliverAll(std::move(input), std::nullopt, Paths::Selection::Make(pdf, true), state,
                                          &seen);
                    });
                co_await std::move(printing);
                *ended = seen.empty() ? "nothing" : seen.back();
            } catch (const OperationCancelled&) {
                *ended = "cancelled";
            } catch (const std::exception& e) {
                *ended = std::string("failed: ") + e.what();
            }
            *done = true;
        };
        PrintRun::Context context = Context();
        // Ties the run to `stop`, through which StopWhileDrawing cancels it.
        context.Flow = FlowContext(false, stop.get_token());
        Start(run(context, &composition_, stopped, &state_, &ended, &done), queue_);
        StopWhileDrawing(stop, done, ended, stopped);
        EXPECT_EQ(Stores(), before);
        EXPECT_EQ(state_.Media, "roll");
    }
    // Replaces the composition that the stopped run read through its pointer, so it has to come
    // after that run.
    ComposeCounted(30);
    const std::string pdf = out_ + "/numbered.pdf";
    const std::vector<std::string> seen = Print(true, std::nullopt, Paths::Selection::Make(pdf, true));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), "delivered");
    // qpdf's own output is discarded and "ok" is echoed only on exit status 0, so warnings, which
    // give status 3, fail the check as well.
    EXPECT_EQ(Sh("qpdf --check " + Q(pdf) + " >/dev/null 2>&1 && echo ok"), "ok\n");
    EXPECT_NE(Sh("pdfinfo " + Q(pdf)).find("Pages:           2"), std::string::npos);
    // 30 labels leave the single counter at 31. Numbers taken by the stopped run of 2400 would
    // have pushed it further.
    EXPECT_EQ(Sh("jq -r '.counters[]' " + Q(CountersPath())), "31\n");
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

TEST_F(CompositionPrintTest, EmptySheetsOpenNothingAndNoTargetIsRefusedWithTheMediaBack) {
    // Nothing has been composed yet, so this prints the new composition from the member
    // initialiser.
    EXPECT_TRUE(Print(true, Office()).empty());
    Compose(2);
    const std::vector<std::string> seen = Print(true, std::nullopt);
    ASSERT_FALSE(seen.empty());
    // Only the last entry is compared: the window did open and noted its steps before Deliver
    // failed.
    EXPECT_EQ(seen.back(), "failed: Выберите принтер.");
    EXPECT_EQ(state_.Media, "roll");
}

TEST(CompositionPrint, ArrangePreparesTheCellsInIntegerOrderAndRefusesOddKeys) {
    JsonValue sheet = JsonValue::MakeObject();
    JsonValue placements = JsonValue::MakeObject();
    // Inserted as 2, 10, 1, while sorting as text would give 1, 10, 2. Neither matches the
    // expected 1, 2, 10, so only integer order passes.
    for (const char* key : {"2", "10", "1"}) {
        JsonValue document = JsonValue::MakeObject();
        document.Set("title", JsonValue::String(key));
        JsonValue placement = JsonValue::MakeObject();
        placement.Set("document", std::move(document));
        placements.Set(key, std::move(placement));
    }
    // Copied, not moved, because the odd keys below reuse one of these placements.
    sheet.Set("placements", placements);
    std::vector<std::string> order;
    const auto prepare = [&order](const std::vector<const JsonValue*>& documents) {
        for (const JsonValue* d : documents) order.push_back(d->Find("title")->AsString());
        return PrintRun::PrepareLabels(documents);
    };
    // Two sheets but only row 1 is asked for, so three documents are prepared, not six.
    const CompositionPrint::Arranged arranged = CompositionPrint::Arrange({sheet, sheet}, {1}, prepare);
    EXPECT_EQ(order, (std::vector<std::string>{"1", "2", "10"}));
    EXPECT_EQ(Titles(arranged.Prepared->Templates), order);
    ASSERT_EQ(arranged.Sheets.size(), 1u);
    // The prepared document returns to its own cell, whatever its place in the prepared order.
    EXPECT_EQ(arranged.Sheets[0].Find("placements")->Find("10")->Find("document")->Find("title")->AsString(), "10");
    // Row 1 does not exist when there is a single sheet.
    EXPECT_THROW(CompositionPrint::Arrange({sheet}, {1}, prepare), InvalidDataError);
    // A leading zero, a sign, an exponent, and 2^40, which is too big for 32 bits and would become
    // cell 0 if cut down to them.
    for (const char* odd : {"01", "-1", "1e3", "1099511627776"}) {
        JsonValue bad = sheet;
        bad.Find("placements")->Set(odd, *placements.Find("1"));
        EXPECT_THROW(CompositionPrint::Arrange({bad}, {0}, prepare), InvalidDataError) << odd;
    }
}

}  // namespace
}  // namespace daduz::testing
