// The job readers first: the program's own names would hide their picture type.
#include "print/PrintTestSupport.h"

#include "output/ReprintOutput.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "codes/HonestCodeStore.h"
#include "codes/ReprintDocs.h"
#include "core/json/JsonReader.h"
#include "core/storage/Paths.h"
#include "sheets/SheetLayout.h"
#include "output/ExportFixture.h"
#include "output/OutputScene.h"
#include "output/PrintGroups.h"
#include "output/PrintRun.h"
#include "output/ReprintTexts.h"
#include "print/ManualPrintTimer.h"
#include "print/PrivateCupsd.h"
#include "print/runs/HeadlessPrintDialogs.h"
#include "print/runs/PrinterSettingsStore.h"
#include "print/sheets/PrintAdapters.h"

namespace daduz::testing {
namespace {

// Coded labels printed on a private scheduler's TSPL capture queue, then printed again from
// their reprint records.
class ReprintOutputTest : public ExportTest {
  protected:
    // The base fixture comes first: the settings path and the owner window used below belong to
    // it.
    void SetUp() override {
        ExportTest::SetUp();
        cupsd_ = std::make_unique<test::PrivateCupsd>();
        cupsd_->AddQueue("Label", cupsd_->CaptureUri(),
                         std::string(DADUZ_TEST_DATA) + "/print/ppd/tspl.ppd");
        // A raw queue: the capture holds the PDF as sent.
        cupsd_->AddQueue("Office", cupsd_->CaptureUri());
        // The coded label's own size on the label printer.
        DaduzPrinterProfile profile = test::Example();
        // The size has to be that of the coded label. With 58 × 40 in its place a reprint ends in
        // a message about the roll, as a later test shows.
        profile.DaduzWidthMm = 45;
        profile.DaduzHeightMm = 16;
        profile.Direction = 0;
        PrinterSettingsStore(profile_ + "/printer-settings.json").Update("Label", profile);
        dialogs_.answers["print-large"] = "yes";
        dialogs_.answers["text-fit"] = "yes";
        // ui_ only points to the dialogs, the window and the timer, so these have to outlive every
        // run that uses it.
        ui_.Dialogs = &printDialogs_;
        ui_.Owner = window_.get();
        ui_.Timer = &timer_;
    }
    void TearDown() override {
        // The scheduler goes before the base teardown, in the reverse of the setup order.
        cupsd_.reset();
        ExportTest::TearDown();
    }
    // A coded run of `copies` labels of the open label on the "Label" queue.
    void PrintCoded(int32_t copies) {
        std::optional<PrintTarget> label;
        for (const PrintTarget& t : PrintAdapters::Targets())
            if (t.Queue() == "Label") label = t;
        // ASSERT leaves only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to stop as
        // well. A target that is absent or not direct ends the test here and not later at a
        // capture that never comes.
        ASSERT_TRUE(label && label->Direct);
        PrintWindowJob job;
        job.Copies = copies;
        std::optional<std::string> tooMany;
        auto groups = PrintGroups::JobSheets({-1}, {}, job, false, tooMany);
        // The label is copied into a shared constant value, and the same pointer serves as the
        // page to print and as the last argument of the run.
        auto document = std::make_shared<const JsonValue>(*owner_->label);
        PrintRun::Context context{*owner_, state_, ui_};
        ASSERT_TRUE(RunToEnd(queue_, PrintRun::DeliverJob(context, {{document, "daduz", 1}}, job,
                                                           label, groups, std::nullopt, {},
                                                           [] { return true; }, document)));
    }
    // Uses the same code store and printer settings as PrintCoded, so a reprint finds the jobs
    // recorded there. QueueTarget and FitPage are left for the tests that need them. The scene
    // callback captures the fixture, so a context must not outlive it.
    ReprintOutput::Context Context() {
        ReprintOutput::Context context;
        context.CodeStore = CodesPath();
        context.PrinterSettings = profile_ + "/printer-settings.json";
        context.Ui = ui_;
        context.LabelScene = [this](const JsonValue& page, int32_t dots) {
            // The shaper is held on lease until the scene has been built and the callback returns.
            const TextShaperPool::Lease shaper = owner_->Shapers()->Take();
            return OutputScene::Build(page, dots, *shaper, owner_->SceneBuilder());
        };
        return context;
    }
    // The targets are listed anew on each call, and an unknown queue gives no value.
    static std::optional<PrintTarget> Target(const std::string& queue) {
        for (const PrintTarget& t : PrintAdapters::Targets())
            if (t.Queue() == queue) return t;
        return std::nullopt;
    }
    std::vector<std::string> Journal() {
        std::vector<std::string> lines;
        // The snapshot is dropped before reading, so that lines noted by the run just ended are
        // seen.
        HonestCodeStore::InvalidateSnapshot();
        for (const auto& line : HonestCodeStore(CodesPath()).Read(false)->Journal)
            lines.push_back(line.Text);
        return lines;
    }
    // Gives the DataMatrix texts of a captured TSPL job. The tests compare them by index, so they
    // rely on the order in which the labels were sent.
    static std::vector<std::string> Labels(const std::string& job) {
        return test::TsplLabelTexts(job, ZXing::BarcodeFormat::DataMatrix);
    }

    std::unique_ptr<test::PrivateCupsd> cupsd_;
    HeadlessPrintDialogs printDialogs_;
    test::ManualPrintTimer timer_;
    // Members are destroyed in reverse order, so ui_ goes before the dialogs and the timer it
    // points to.
    DirectPrintProgress::Ui ui_;
    PrintState state_;
};

TEST_F(ReprintOutputTest, ChosenLabelsComeOutAgainWithTheirOwnCodesAndAreNoted) {
    owner_->label = Fixture("labels/honest-counter.qx");
    LoadCodes(20);
    ASSERT_NO_FATAL_FAILURE(PrintCoded(12));
    // Captured jobs are numbered from 1: the print itself is 1 and the reprint below is 2. When no
    // such job arrives within the wait, there is no value.
    const std::optional<std::string> first = cupsd_->Captured(1, std::chrono::seconds(60));
    ASSERT_TRUE(first);
    const std::vector<std::string> printed = Labels(*first);
    ASSERT_EQ(printed.size(), 12u);
    const auto reprints = HonestCodeStore(CodesPath()).Reprints();
    ASSERT_EQ(reprints.size(), 1u);
    const ReprintJob& job = reprints[0];

    RunToEnd(queue_, ReprintOutput::PrintChosen(Context(), job.Id, {3, 4, 5, 6, 7, 8}, "Label",
                                                "Label"));
    const std::optional<std::string> again = cupsd_->Captured(2, std::chrono::seconds(20));
    ASSERT_TRUE(again);
    // Positions count from 1 and the vector from 0, so positions 3 to 8 are elements 2 to 7, and
    // the end iterator stands at 8.
    EXPECT_EQ(Labels(*again), std::vector<std::string>(printed.begin() + 2, printed.begin() + 8));
    const auto journal = Journal();
    ASSERT_FALSE(journal.empty());
    // One line covers the whole reprint: the job's title and time, the chosen positions and then
    // their serials in the same order.
    EXPECT_EQ(journal.back(),
              "Повторная печать: задание «" + job.Title + "» от " + ReprintTexts::Short(job.At) +
                  ", позиции 3, 4, 5, 6, 7, 8; (21) S000000000003, S000000000004, "
                  "S000000000005, S000000000006, S000000000007, S000000000008");
    // The codes stay printed: a reprint hands out nothing.
    EXPECT_EQ(Sh(std::string(DADUZ_CODES_TOOL) + " products"),
              "04600000000008 Название не указано: загружено 20, свободно 8, в резерве 0, "
              "напечатано 12\n");
}

TEST_F(ReprintOutputTest, AMissingPrinterOrLabelPrintsAndNotesNothing) {
    owner_->label = Fixture("labels/honest-counter.qx");
    LoadCodes(5);
    ASSERT_NO_FATAL_FAILURE(PrintCoded(2));
    ASSERT_TRUE(cupsd_->Captured(1, std::chrono::seconds(60)));
    const std::string id = HonestCodeStore(CodesPath()).Reprints().at(0).Id;
    // Counted once before the attempts below, so the comparison at the end covers all of them
    // together.
    const size_t lines = Journal().size();

    // No queue Label_2 was added to the scheduler. The message shows the last argument, the
    // printer's display name, and not the queue key.
    RunToEnd(queue_, ReprintOutput::PrintChosen(Context(), id, {1}, "Label_2", "Склад\u202E"));
    const auto shown = printDialogs_.Dialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Title, "Повторная печать");
    EXPECT_EQ(shown[0].Text, "Принтер «Склад\uFFFD» недоступен\nПроверьте, что принтер включён и "
                             "подключён, или выберите другой принтер.");
    // A position the job does not have, an unknown job: silent.
    RunToEnd(queue_, ReprintOutput::PrintChosen(Context(), id, {1, 9}, "Label", "Label"));
    RunToEnd(queue_, ReprintOutput::PrintChosen(Context(), "print-0", {1}, "Label", "Label"));
    // The job has positions 1 and 2. The choice of 1 and 9 is refused as a whole, so the valid
    // position 1 is not printed alone.
    EXPECT_EQ(printDialogs_.Dialogs().size(), 1u);

    // The printer is there with another roll in it: the size is what is said.
    DaduzPrinterProfile other = test::Example();
    other.DaduzWidthMm = 58;
    other.DaduzHeightMm = 40;
    other.Direction = 0;
    // Saved under the same queue name. The next reprint reads the file again, which is why its
    // message speaks of 58 × 40.
    PrinterSettingsStore(profile_ + "/printer-settings.json").Update("Label", other);
    RunToEnd(queue_, ReprintOutput::PrintChosen(Context(), id, {1}, "Label", "Label"));
    ASSERT_EQ(printDialogs_.Dialogs().size(), 2u);
    EXPECT_EQ(printDialogs_.Dialogs()[1].Text,
              "Этикетка 45 × 16 мм не подходит принтеру «Label»: в нём этикетки 58 × 40 мм.\n"
              "Выберите другой принтер или поменяйте рулон и укажите его размер в окне «Принтеры».");
    // A check that nothing arrives spends its full wait, so the wait is short here.
    EXPECT_FALSE(cupsd_->Captured(2, std::chrono::seconds(1)));
    EXPECT_EQ(Journal().size(), lines);

    // Damaged printer settings leave only the system print dialog.
    test::WriteFile(profile_ + "/printer-settings.json", "{");
    const auto choices = ReprintOutput::PrinterChoices(profile_ + "/printer-settings.json");
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].second, "Системное окно печати");
}

TEST_F(ReprintOutputTest, TheQueueFlagSendsToThePrintQueuesTargetForTheFirstSize) {
    owner_->label = Fixture("labels/honest-counter.qx");
    LoadCodes(6);
    ASSERT_NO_FATAL_FAILURE(PrintCoded(4));
    const std::optional<std::string> first = cupsd_->Captured(1, std::chrono::seconds(60));
    ASSERT_TRUE(first);
    const std::vector<std::string> printed = Labels(*first);
    const ReprintJob job = HonestCodeStore(CodesPath()).Reprints().at(0);
    const size_t lines = Journal().size();

    // Keeps the sizes the run asks a target for, so that both their values and the number of
    // requests can be checked.
    std::vector<DaduzPrinterRoute::Size> asked;
    ReprintOutput::Context context = Context();
    context.QueueTarget = [&](const DaduzPrinterRoute::Size& size) {
        asked.push_back(size);
        return Target("Label");
    };
    // The printer key is not the queue's: the queue's own target is used.
    RunToEnd(queue_, ReprintOutput::PrintChosen(context, job.Id, {2, 3}, "Label_2", "Нет такого", true));
    const std::optional<std::string> again = cupsd_->Captured(2, std::chrono::seconds(20));
    ASSERT_TRUE(again);
    // Positions 2 and 3 are elements 1 and 2 of the first print.
    EXPECT_EQ(Labels(*again), std::vector<std::string>(printed.begin() + 1, printed.begin() + 3));
    // Two labels are printed but the size is asked for once: one target serves the whole run.
    EXPECT_EQ(asked, (std::vector<DaduzPrinterRoute::Size>{{45, 16}}));
    EXPECT_TRUE(printDialogs_.Dialogs().empty());
    // One journal line is added for the run, not one for each label.
    ASSERT_EQ(Journal().size(), lines + 1);

    // No target for the size: nothing is sent and nothing noted.
    context.QueueTarget = [](const DaduzPrinterRoute::Size&) { return std::optional<PrintTarget>(); };
    // Label is a real queue here, yet it does not stand in: with the flag set, having no target
    // means no print.
    RunToEnd(queue_, ReprintOutput::PrintChosen(context, job.Id, {1}, "Label", "Label", true));
    EXPECT_FALSE(cupsd_->Captured(3, std::chrono::seconds(1)));
    EXPECT_EQ(Journal().size(), lines + 1);
}

TEST_F(ReprintOutputTest, MarketplacePagesAreFittedOntoTheSavedRollWhateverTheirSize) {
    // A page far larger than the 45 × 16 roll: a route by the page's size would not exist.
    JsonValue page = JsonValue::MakeObject();
    JsonValue daduz = JsonValue::MakeObject();
    daduz.Set("widthMM", JsonValue::Integer(100));
    daduz.Set("heightMM", JsonValue::Integer(150));
    page.Set("daduz", std::move(daduz));
    // Save returns the key of the stored page. Both labels below refer to this one document.
    const std::string key = ReprintDocs::Save(page, false);
    std::vector<ReprintDaduz> labels(2);
    for (int i = 0; i < 2; ++i) {
        labels[size_t(i)].Position = i + 1;
        labels[size_t(i)].Doc = key;
        labels[size_t(i)].At = DateTimeOffset::Now();
    }
    const std::string id = "market-00000000000000000000000000000007";
    // The job is put into the store directly, without a print before it, so the reprint will be
    // the first captured job.
    HonestCodeStore(CodesPath()).Remember(id, "Ozon", "Label", 2, labels, std::nullopt);
    ReprintOutput::Context context = Context();
    std::vector<std::pair<int32_t, int32_t>> fitted;
    // Stands in for the real fitting: it checks that the stored page arrives, notes the roll's
    // size in dots and returns a raster of exactly that size.
    context.FitPage = [&](const JsonValue& p, const DaduzPrinterProfile& profile) {
        EXPECT_EQ(p.Find("daduz")->Find("widthMM")->ToDouble(), 100);
        fitted.emplace_back(profile.WidthDots(), profile.HeightDots());
        // Rows are whole bytes, so the width is rounded up to the next 8 dots: 360 dots take 45
        // bytes and 361 take 46.
        const size_t row = size_t(profile.WidthDots() + 7) / 8;
        const std::vector<uint8_t> bits(row * size_t(profile.HeightDots()), 0);
        return MonoRaster(profile.WidthDots(), profile.HeightDots(), bits);
    };
    RunToEnd(queue_, ReprintOutput::PrintChosen(context, id, {1, 2}, "Label", "Label"));
    const std::optional<std::string> sent = cupsd_->Captured(1, std::chrono::seconds(20));
    ASSERT_TRUE(sent);
    size_t prints = 0;
    // Counts the PRINT commands in the captured job, expecting one for each label.
    for (size_t at = sent->find("PRINT "); at != std::string::npos; at = sent->find("PRINT ", at + 1)) ++prints;
    EXPECT_EQ(prints, 2u);
    ASSERT_EQ(fitted.size(), 2u);
    // Both pages were given the same dots, which come from the saved profile and not from the
    // page's 100 × 150 mm.
    EXPECT_EQ(fitted[0], fitted[1]);
    EXPECT_TRUE(printDialogs_.Dialogs().empty());
}

TEST_F(ReprintOutputTest, ALabelPlacedOnASheetPrintsAsItsWholeSheetWithOnlyItInItsCell) {
    owner_->label = Fixture("labels/honest-counter.qx");
    LoadCodes(3);
    ASSERT_NO_FATAL_FAILURE(PrintCoded(2));
    const std::optional<std::string> first = cupsd_->Captured(1, std::chrono::seconds(60));
    ASSERT_TRUE(first);
    const std::vector<std::string> printed = Labels(*first);
    ASSERT_EQ(printed.size(), 2u);
    const ReprintJob coded = HonestCodeStore(CodesPath()).Reprints().at(0);

    // The sheet as the placement snapshot keeps it: the sheet without other placements, the
    // label's own placement without its document.
    std::ifstream in(std::string(DADUZ_TEST_DATA) + "/sheets/two-labels.qxsheet");
    // The extra parentheses around the first iterator are needed: without them the line would
    // declare a function and not a string.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const JsonValue file = JsonReader::Parse(text);
    // A copy, so that the placements can be changed without touching the parsed file.
    JsonValue sheet = file.Find("sheets")->Items()[0];
    JsonValue placement = *sheet.Find("placements")->Find("0");
    placement.Remove("document");
    // With its document removed, the placement has to carry the label's size itself: 45 × 16 mm,
    // as for the coded label.
    placement.Set("sourceWidthMM", JsonValue::Integer(45));
    placement.Set("sourceHeightMM", JsonValue::Integer(16));
    const int32_t cell = 4;
    JsonValue only = JsonValue::MakeObject();
    // Placements are keyed by the cell number written as text. Moving the one from cell 0 to cell
    // 4 shows whether the print keeps the cell or falls back to the first.
    only.Set(std::to_string(cell), std::move(placement));
    sheet.Set("placements", std::move(only));
    ReprintJob job = coded;
    // A new id makes this a second job beside the coded one. It keeps only the first label, whose
    // code is printed[0].
    job.Id = "print-00000000000000000000000000000042";
    job.Labels.resize(1);
    // The label's codes stay as they were. The key of the stored sheet is what makes it print as a
    // part of that sheet.
    job.Labels[0].Placement = ReprintDocs::Save(sheet, false);
    HonestCodeStore(CodesPath()).Remember(job.Id, job.Title, "Office", 1, job.Labels, std::nullopt);

    ReprintOutput::Context context = Context();
    // Whatever the size, the run goes to the raw queue, so the capture can be opened as a PDF.
    context.QueueTarget = [&](const DaduzPrinterRoute::Size&) { return Target("Office"); };
    RunToEnd(queue_, ReprintOutput::PrintChosen(context, job.Id, {1}, "", "", true));
    // Captures are counted over both queues: the coded print on Label was 1, so this one on Office
    // is 2.
    const std::optional<std::string> sent = cupsd_->Captured(2, std::chrono::seconds(30));
    ASSERT_TRUE(sent);
    const std::string pdf = out_ + "/sheet.pdf";
    std::ofstream(pdf, std::ios::binary) << *sent;
    EXPECT_NE(Sh("pdfinfo " + Q(pdf)).find("Pages:           1"), std::string::npos);
    ASSERT_EQ(Sh("pdftoppm -r 300 -png " + Q(pdf) + " " + Q(out_ + "/sheet")), "");
    const MmRect box = SheetLayout::Cell(sheet, cell);
    // Pixels per millimetre at the 300 dpi used above, as an inch is 25.4 mm. A width of 45 mm
    // gives 531 pixels after the cut to a whole number.
    const double px = 300 / 25.4;
    const auto crop = [&](const MmRect& r, const std::string& name) {
        // The crop keeps an offset into the full page, and +repage drops it so that the file is a
        // picture of its own.
        const std::string path = out_ + "/" + name + ".png";
        Sh("convert " + Q(out_ + "/sheet-1.png") + " -crop " + std::to_string(int(r.Width * px)) + "x" +
           std::to_string(int(r.Height * px)) + "+" + std::to_string(int(r.X * px)) + "+" +
           std::to_string(int(r.Y * px)) + " +repage " + Q(path));
        return path;
    };
    // The label must hold the very code of its first print, read from cell 4 only.
    EXPECT_EQ(Decoded(crop(box, "cell"), "DataMatrix"), (std::vector<std::string>{printed[0]}));
    // The first cell, where the label would stand on a fresh sheet, is empty.
    EXPECT_TRUE(Decoded(crop(SheetLayout::Cell(sheet, 0), "first"), "DataMatrix").empty());

    // The sheet's snapshot gone before printing: the data changed.
    for (const auto& entry : fs::directory_iterator(Paths::At(ReprintDocs::kFolder)))
        if (entry.path().filename().string().find(*job.Labels[0].Placement) != std::string::npos)
            fs::remove(entry.path());
    // The inner catch checks the message and throws again, because EXPECT_THROW has to see the
    // exception to check its type.
    EXPECT_THROW(
        {
            try {
                RunToEnd(queue_, ReprintOutput::PrintChosen(context, job.Id, {1}, "", "", true));
            } catch (const InvalidDataError& e) {
                EXPECT_STREQ(e.what(), "Данные изменились. Повторите действие");
                throw;
            }
        },
        InvalidDataError);
}

}  // namespace
}  // namespace daduz::testing
