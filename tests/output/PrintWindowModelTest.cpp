/*
 * Drives the print window's model without a window: tests change the job or the printer, call
 * Update, and read the view, the problem text or the preview. Update only notes which labels are
 * wanted; a preparation is then taken, run on another thread and offered back under its serial,
 * and the model refuses it if the arrangement has changed since. Printer checks follow the same
 * pattern with tickets. The host settings are shared between the fixture and the model, so a
 * printer choice can be seen in them. The later tests follow numbered labels through real counters
 * and a written PDF.
 */
#include "output/PrintWindowModel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "output/CompositionPrint.h"
#include "output/ExportFixture.h"
#include "output/OutputPreviews.h"
#include "output/PreparedLabels.h"
#include "output/PrintPresets.h"
#include "output/PrintRun.h"
#include "print/ManualPrintTimer.h"
#include "print/runs/HeadlessPrintDialogs.h"
#include "render/text/TextShaperPool.h"

namespace daduz::testing {
namespace {

// The queue name doubles as the display name, which is why messages in these tests begin with it.
// Direct and Office are separate flags, and a target may have neither set.
PrintTarget Printer(const std::string& queue, bool direct, bool office = false, bool isDefault = false) {
    PrintTarget target;
    target.Printer.Queue = queue;
    target.Printer.DisplayName = queue;
    target.Printer.IsDefault = isDefault;
    target.Direct = direct;
    target.Office = office;
    return target;
}

// Holds what the models under test lean on. The model writes its choices into host_, so host_ has
// to outlive it; as a fixture member it does, the models being locals of the test bodies.
class PrintWindowModelTest : public ExportTest {
  protected:
    void SetUp() override {
        ExportTest::SetUp();
        label_ = std::make_shared<const JsonValue>(Fixture("sample-label.qx"));
    }
    // One row stands for one label, so the number of labels in a test comes from Copies unless the
    // test replaces the rows. A null document means the sample label.
    PrintWindowInput Input(std::shared_ptr<const JsonValue> doc = nullptr) {
        PrintWindowInput input;
        input.Doc = doc ? doc : label_;
        input.DaduzRows = {-1};
        input.Express = true;
        return input;
    }
    std::unique_ptr<PrintWindowModel> Model(std::vector<PrintTarget> targets,
                                            std::optional<PrintTarget> remembered = std::nullopt,
                                            JsonValue presets = PrintPresets::Fresh(),
                                            std::shared_ptr<const JsonValue> doc = nullptr) {
        return std::make_unique<PrintWindowModel>(Input(doc), false, host_, std::move(targets),
                                                  std::move(remembered), std::move(presets),
                                                  [](const std::vector<const JsonValue*>& docs) {
                                                      return PrintRun::PrepareLabels(docs);
                                                  });
    }
    // The sample label's DataMatrix stands at its top right; ZXing finds it alone there.
    static std::vector<std::string> MatrixOf(const std::string& picture) {
        // Flattening onto white removes transparency before the crop, and +repage drops the offset
        // the crop leaves behind. The cropped picture is written beside the source under a longer
        // name.
        const std::string crop = picture + ".matrix.png";
        Sh("convert " + Q(picture) + " -background white -flatten -gravity NorthEast -crop 45%x60%+0+0 +repage " + Q(crop));
        return Decoded(crop, "DataMatrix");
    }
    // Runs the preparation the last Update asked for, on a thread of its own as the window
    // runs it on the pool; whether the model took its labels.
    static bool Prepare(PrintWindowModel& model) {
        // Needs an Update before it, and gives false both when nothing is waiting and when the
        // model turns the result down.
        std::optional<PrintWindowModel::Preparation> preparation = model.TakePreparation();
        if (!preparation) return false;
        std::shared_ptr<PreparedLabels> prepared;
        // The join comes before the labels are handed over, so the model is touched only by the
        // calling thread and the captured locals are still alive while the thread runs.
        std::thread([&] { prepared = preparation->Run(); }).join();
        return model.AdoptPrepared(preparation->Serial, std::move(prepared));
    }
    PrintWindowHost host_;
    std::shared_ptr<const JsonValue> label_;
};

TEST_F(PrintWindowModelTest, WithoutPrintersNothingPrintsButAPdfMayBeWritten) {
    auto model = Model({});
    const PrintWindowView view = model->Update();
    EXPECT_FALSE(view.Go);
    EXPECT_EQ(view.Problem, "Выберите принтер.");
    EXPECT_EQ(view.Mark, "");
    EXPECT_EQ(view.SummaryTarget, "принтер не выбран");
    EXPECT_EQ(model->Groups().size(), 1u);  // the PDF button still has its labels
    EXPECT_EQ(model->PrinterItems([](const PrintTarget& t) { return t.Queue(); }),
              (std::vector<PickItem>{{"", "Выберите принтер"}}));
}

// Each step adds a stronger wish and expects it to win over the system default B: a remembered
// printer, the printer of the last job, then the document's own preferred printer, which also
// beats the remembered one.
TEST_F(PrintWindowModelTest, TheFirstTargetFollowsItsOrderOfChoice) {
    const std::vector<PrintTarget> targets{Printer("A", true), Printer("B", true, false, true),
                                           Printer("Label", true)};
    EXPECT_EQ(Model(targets)->Target()->Queue(), "B");  // the system default
    EXPECT_EQ(Model(targets, targets[0])->Target()->Queue(), "A");  // remembered
    JsonValue presets = PrintPresets::Fresh();
    PrintWindowJob last;
    last.Printer = "Label";
    presets.Set("last", PrintWindowJob::ToJson(last));
    EXPECT_EQ(Model(targets, std::nullopt, presets)->Target()->Queue(), "Label");
    JsonValue preferred = *label_;
    preferred.Set("preferredPrinter", JsonValue::String("Label"));
    auto doc = std::make_shared<const JsonValue>(preferred);
    EXPECT_EQ(Model(targets, targets[0], PrintPresets::Fresh(), doc)->Target()->Queue(), "Label");
    // A stored name that matches no queue, here ten thousand letters and a direction mark, must
    // not fail or leave the window without a printer. The choice falls through to the remembered
    // one.
    preferred.Set("preferredPrinter", JsonValue::String(std::string(10'000, 'x') + "\u202e"));
    doc = std::make_shared<const JsonValue>(preferred);
    EXPECT_EQ(Model(targets, targets[0], PrintPresets::Fresh(), doc)->Target()->Queue(), "A");
}

// The last job brings back its printer and copies but not its layout: 4 per sheet is read as 1 and
// Collate returns to true. The same job stored under a name restores the layout too.
TEST_F(PrintWindowModelTest, LastNeverBringsTheLayoutANamedPresetDoes) {
    PrintWindowJob stored;
    stored.Printer = "Office";
    stored.Copies = 3;
    stored.PerSheet = 4;
    stored.Order = 2;
    stored.Collate = false;
    JsonValue presets = PrintPresets::Fresh();
    // The same job is stored in both places, so any difference between the two choices comes from
    // how they are applied and not from the data.
    presets.Set("last", PrintWindowJob::ToJson(stored));
    presets.Find("presets")->Set("Склад", PrintWindowJob::ToJson(stored));
    auto model = Model({Printer("Label", true), Printer("Office", false)}, std::nullopt, presets);
    EXPECT_EQ(model->Job().Copies, 3);
    EXPECT_EQ(model->Job().PerSheet, 1);
    EXPECT_TRUE(model->Job().Collate);
    model->ChoosePreset("preset:Склад");
    EXPECT_EQ(model->Job().PerSheet, 4);
    EXPECT_EQ(model->Job().Order, 2);
    EXPECT_EQ(model->PresetKey(), "preset:Склад");
    model->ChoosePreset("last");
    EXPECT_EQ(model->Job().PerSheet, 1);
    // The default preset resets the copies from 3 to 1, yet it must not move the user to another
    // printer.
    model->ChoosePreset("default");
    EXPECT_EQ(model->Job().Copies, 1);
    EXPECT_EQ(model->Job().Printer, "Office");  // the current target stays
}

TEST_F(PrintWindowModelTest, AnOfficePrinterSwitchesToSheetsAndBack) {
    auto model = Model({Printer("Label", true), Printer("Office", false, true)});
    EXPECT_EQ(host_.PrintMedia, "roll");
    // Choosing a printer also rewrites the shared host setting, so the medium follows the printer
    // in both directions.
    model->ChoosePrinter("Office");
    EXPECT_EQ(host_.PrintMedia, "a4");
    // No sheet template yet: the A4 road is blocked with its reason.
    EXPECT_EQ(model->Problem(), "Нет ни одной раскладки листа. Добавьте её в «Шаблоны».");
    model->ChoosePrinter("Label");
    EXPECT_EQ(host_.PrintMedia, "roll");
    EXPECT_EQ(model->Problem(), std::nullopt);
}

// A check runs while the user may pick another printer, so its answer is matched by ticket.
// Without that, a slow reply about the first printer would be shown as the state of the second.
TEST_F(PrintWindowModelTest, ALateAnswerOfThePreviousPrinterLeavesTheNewMarkAlone) {
    auto model = Model({Printer("Label", true), Printer("Zebra", true)});
    const PrintWindowModel::Ticket first = model->BeginCheck();
    model->ChoosePrinter("Zebra");
    const PrintWindowModel::Ticket second = model->BeginCheck();
    // This negative answer is refused, and the tip still reads as checking. Had it been accepted,
    // the new printer would be reported as not responding before its own check ended.
    EXPECT_FALSE(model->Answer(first, false));
    EXPECT_EQ(model->Update().MarkTip, "Проверка принтера");
    EXPECT_TRUE(model->Answer(second, true));
    const PrintWindowView view = model->Update();
    EXPECT_EQ(view.MarkToken, "OkText");
    EXPECT_EQ(view.MarkTip, "Принтер готов");
    // A new check of the same printer replaces the earlier good answer, so a printer that goes
    // silent later blocks printing again.
    const PrintWindowModel::Ticket third = model->BeginCheck();
    EXPECT_TRUE(model->Answer(third, false));
    EXPECT_EQ(model->Update().Problem, "Принтер не отвечает. Проверьте, что он включён и подключён.");
}

TEST_F(PrintWindowModelTest, TheMediaWarningStartsPastHalfAMillimetre) {
    auto model = Model({Printer("Label", true)});
    struct Case {
        const char* media;
        bool warned;
    } cases[] = {{"57.5x40", false}, {"57.4x40", true}, {"58x39.5", false}, {"58x39.4", true}, {"own", false}};
    for (const Case& c : cases) {
        model->Job().Media = c.media;
        EXPECT_EQ(model->MediaWarning(), c.warned) << c.media;
    }
    model->Job().Media = "57.4x40";
    EXPECT_EQ(model->MediaWarningText(), "⚠ Этикетка 58 × 40 мм больше носителя 57,4 × 40 мм.");
    // With more than one label per sheet the warning is off, even though the medium is still 57.4
    // mm wide.
    model->Job().PerSheet = 2;
    EXPECT_FALSE(model->MediaWarning());
}

// The list merges three sources. The catalogue's 58 × 40 equals the label and appears only as the
// "daduz" entry, the repeated 43 × 25 is listed once, and the job's 70 × 30 is added because the
// catalogue lacks it.
TEST_F(PrintWindowModelTest, MediaListsTheCatalogueOnceAndAStoredSize) {
    host_.Catalogue = {{58, 40}, {43, 25}, {43, 25}, {100, 150}};
    auto model = Model({});
    model->Job().Media = "70x30";
    EXPECT_EQ(model->MediaItems(), (std::vector<PickItem>{{"daduz", "58 × 40 мм — как у этикетки"},
                                                          {"43x25", "43 × 25 мм"},
                                                          {"100x150", "100 × 150 мм"},
                                                          {"70x30", "70 × 30 мм"},
                                                          {"own", "Свой размер"}}));
    // The separator typed here is the Cyrillic letter, as a Russian keyboard gives it, and the
    // size is stored with the Latin x. Input that is no size returns false and leaves the previous
    // choice alone.
    EXPECT_TRUE(model->ChooseOwnMedia("58х30"));
    EXPECT_EQ(model->Job().Media, "58x30");
    EXPECT_FALSE(model->ChooseOwnMedia("NaN x 40"));
    EXPECT_EQ(model->Job().Media, "58x30");
}

TEST_F(PrintWindowModelTest, CopiesArrangeLabelsAndThePreviewShowsTheNumberTheyWillPrint) {
    auto model = Model({Printer("Label", true)});
    model->Job().Copies = 3;
    PrintWindowView view = model->Update();
    EXPECT_EQ(view.Caption, "Этикетка 1 из 3");
    EXPECT_EQ(view.Summary, "Тираж: 3 этикетки");
    EXPECT_TRUE(Prepare(*model));
    ASSERT_TRUE(model->Job().Prepared);
    EXPECT_EQ(model->Job().Prepared->Count(), 3);
    // An index past the end, as remains when the number of copies is lowered, is brought back to
    // the last label: 7 becomes the third of 3, with no next one.
    model->PreviewIndex() = 7;
    view = model->Update();
    EXPECT_EQ(view.Caption, "Этикетка 3 из 3");
    EXPECT_FALSE(view.Next);
    // The drawing callbacks capture shapers and build by reference, so both must outlive drawing.
    // The lease is held for the whole rendering and given back when the callback returns.
    std::shared_ptr<TextShaperPool> shapers = owner_->Shapers();
    OutputScene::Builder build = owner_->SceneBuilder();
    PrintWindowModel::Drawing drawing;
    drawing.Render = [&](const JsonValue& label) {
        const TextShaperPool::Lease shaper = shapers->Take();
        return OutputPreviews::RenderPreview(label, 0, *shaper, build);
    };
    bool changed = false;
    const std::optional<PreviewPicture> picture = model->Picture(changed, drawing);
    ASSERT_TRUE(changed);
    ASSERT_TRUE(picture);
    const std::string png = out_ + "/preview.png";
    test::WriteFile(png, std::string(picture->begin(), picture->end()));
    // (21) the serial: the third label prints number 3.
    const std::vector<std::string> matrix = MatrixOf(png);
    // The size is asserted first because the next line indexes the vector, which would be
    // undefined on an empty one.
    ASSERT_EQ(matrix.size(), 1u);
    EXPECT_EQ(matrix[0].substr(24), "21000003");
    model->Picture(changed, drawing);
    EXPECT_FALSE(changed);  // the same key draws nothing again

    // Laid out: the page the label lies on, composed of its labels' scenes.
    PrintWindowInput input = Input();
    // Giving the input a SceneOf is what sets this model apart from the first one. The scene it
    // returns is empty, since the picture is drawn through the callbacks of drawing.
    input.SceneOf = [](int32_t, int32_t) { return std::optional<Scene>(); };
    auto laid = std::make_unique<PrintWindowModel>(
        input, false, host_, std::vector<PrintTarget>{Printer("Label", true)}, std::nullopt,
        PrintPresets::Fresh(), [](const std::vector<const JsonValue*>& docs) { return PrintRun::PrepareLabels(docs); });
    laid->Job().Copies = 2;
    laid->Update();
    EXPECT_TRUE(Prepare(*laid));
    drawing.SceneOf = [&](const JsonValue& label) {
        const TextShaperPool::Lease shaper = shapers->Take();
        return OutputPreviews::PreviewScene(label, 0, *shaper, build);
    };
    drawing.LaidOut = [](std::vector<Scene>& scenes, const PrintSheetOptions& options) {
        return OutputPreviews::LaidOutPreview(scenes, options);
    };
    const std::optional<PreviewPicture> page = laid->Picture(changed, drawing);
    ASSERT_TRUE(page);
    test::WriteFile(png, std::string(page->begin(), page->end()));
    const std::vector<std::string> pageMatrix = MatrixOf(png);
    ASSERT_EQ(pageMatrix.size(), 1u);
    // The number is 1 again although the first model had labels prepared up to 3: preparing alone
    // takes nothing from the counter.
    EXPECT_EQ(pageMatrix[0].substr(24), "21000001");
}

// A long table's window: Update makes no row's document on its thread, the preparation
// makes each row's once, and a preparation overtaken by a new arrangement is dropped,
// whether it ends after the change or runs after it.
TEST_F(PrintWindowModelTest, RowsArePreparedOffTheWindowAndAStaleResultIsDropped) {
    constexpr int32_t kRows = 2'000;
    PrintWindowInput input = Input();
    input.DaduzRows.clear();
    for (int32_t r = 0; r < kRows; ++r) input.DaduzRows.push_back(r);
    input.DaduzRows.push_back(0);  // a row printed twice is made once
    input.Express = false;
    const std::thread::id window = std::this_thread::get_id();
    // The counters are atomic because the row callback runs on the preparing thread, and shared
    // because the callback is copied along with the input.
    auto made = std::make_shared<std::atomic<int>>(0);
    auto onWindow = std::make_shared<std::atomic<int>>(0);
    input.Row = [doc = label_, made, onWindow, window](int32_t) -> std::optional<JsonValue> {
        ++*made;
        if (std::this_thread::get_id() == window) ++*onWindow;
        return *doc;
    };
    PrintWindowModel model(input, false, host_, {Printer("Label", true)}, std::nullopt, PrintPresets::Fresh(),
                           [](const std::vector<const JsonValue*>& docs) { return PrintRun::PrepareLabels(docs); });
    PrintWindowView view = model.Update();
    EXPECT_EQ(view.Caption, "Этикетка 1 из 2001");
    EXPECT_EQ(view.SecondLine, "Товар 1 из 2000");
    EXPECT_EQ(made->load(), 0);
    EXPECT_FALSE(model.Job().Prepared);
    // The index counts from zero, so 2000 is the 2001st label. It repeats row 0, and the second
    // line therefore names product 1 of 2000, not a product 2001.
    model.PreviewIndex() = kRows;
    EXPECT_EQ(model.Update().SecondLine, "Товар 1 из 2000");
    EXPECT_TRUE(Prepare(model));
    // There are 2001 labels but only 2000 calls: the repeated row reuses the document already
    // made. None of the calls came from the window's thread.
    EXPECT_EQ(made->load(), kRows);
    EXPECT_EQ(onWindow->load(), 0);
    ASSERT_TRUE(model.Job().Prepared);
    EXPECT_EQ(model.Job().Prepared->Count(), kRows + 1);
    EXPECT_FALSE(model.TakePreparation()) << "the same arrangement is prepared once";

    // Ended after the arrangement changed: its labels are not the job's.
    model.Job().Pages = "range";
    model.Job().From = 1;
    model.Job().To = 10;
    model.Update();
    EXPECT_FALSE(model.Job().Prepared) << "a new arrangement drops the labels of the one before";
    // This preparation belongs to the range 1 to 10. It is kept aside and finished, then offered
    // only after the job has gone back to all pages.
    const std::optional<PrintWindowModel::Preparation> ten = model.TakePreparation();
    ASSERT_TRUE(ten);
    std::shared_ptr<PreparedLabels> late;
    std::thread([&] { late = ten->Run(); }).join();
    ASSERT_TRUE(late);
    EXPECT_EQ(late->Count(), 10);
    model.Job().Pages = "all";
    model.Update();
    // The labels are complete and valid in themselves; only the serial shows that they belong to
    // an earlier arrangement. Taking them would print 10 labels for a job that asks for 2001.
    EXPECT_FALSE(model.AdoptPrepared(ten->Serial, late));
    EXPECT_FALSE(model.Job().Prepared);
    // Run after the change: it stops before making a row.
    const std::optional<PrintWindowModel::Preparation> all = model.TakePreparation();
    ASSERT_TRUE(all);
    model.Job().Pages = "range";
    model.Update();
    const int before = made->load();
    // A null result together with an unchanged count of rows made shows that the run gave up at
    // once, not after working through 2000 rows.
    EXPECT_FALSE(all->Run());
    EXPECT_EQ(made->load(), before);
    EXPECT_TRUE(Prepare(model));
    EXPECT_EQ(model.Job().Prepared->Count(), 10);
}

// Read as points at 72 to the inch, the widths fit a picture 600 pixels across, held between 72
// and 600 dpi. A width of 288 is 4 inches, giving 150; 36 would need 1200 and is capped at 600;
// 720 would need 60 and is raised to 72.
TEST_F(PrintWindowModelTest, PreviewResolutionFitsTheLabelWidth) {
    EXPECT_EQ(OutputPreviews::PreviewDpi(36), 600);
    EXPECT_EQ(OutputPreviews::PreviewDpi(288), 150);
    EXPECT_EQ(OutputPreviews::PreviewDpi(720), 72);
    EXPECT_EQ(OutputPreviews::PreviewDpi(1e308), 72);
}

// Another print takes the counter's numbers while the window asks about its range: the PDF
// is refused, and the retry from the same window (and its preview) takes the counter as it
// then stands, asks again with that range and prints it; no number goes out twice or is
// skipped.
TEST_F(PrintWindowModelTest, ARetryAfterACounterClashTakesTheNextFreeNumbers) {
    owner_->label = Fixture("labels/counter-barcode.qx");
    auto label = std::make_shared<const JsonValue>(*owner_->label);
    HeadlessPrintDialogs printDialogs;
    test::ManualPrintTimer timer;
    PrintState state;
    DirectPrintProgress::Ui ui;
    // The run state and these plain pointers refer to locals of the test, which are declared
    // before the model so that they outlive its Deliver callback.
    ui.Dialogs = &printDialogs;
    ui.Owner = window_.get();
    ui.Timer = &timer;
    const PrintRun::Context context{*owner_, state, ui};
    PrintWindowInput input = Input(label);
    input.Deliver = [context, label](PrintWindowJob job, std::optional<PrintTarget> target, PrintGroupList groups,
                                     std::optional<Paths::Selection> pdf) -> Task<bool> {
        std::vector<PrintRow> rows{{label, "daduz", 1}};
        return PrintRun::DeliverJob(context, std::move(rows), std::move(job), std::move(target), std::move(groups),
                                    std::move(pdf), {}, [] { return true; }, label);
    };
    // No printers are given, so the only way out of this window is the PDF.
    PrintWindowModel model(std::move(input), false, host_, {}, std::nullopt, PrintPresets::Fresh(),
                           [](const std::vector<const JsonValue*>& docs) { return PrintRun::PrepareLabels(docs); });
    model.Job().Copies = 3;
    model.Update();
    ASSERT_TRUE(Prepare(model));
    EXPECT_NE(model.Job().Prepared->Numbering->Summary().find("000001–000003"), std::string::npos);

    // Three numbers taken by another print while the question is open.
    bool clashed = false;
    // The hook runs while the counter question is open, which is after the window's labels were
    // given numbers 1 to 3 and before they are reserved. The flag lets the clash happen once;
    // otherwise the retry would be overtaken as well.
    dialogs_.onShown = [&](const ScriptedDialogs::Shown& shown) {
        if (shown.Id != "print-counters" || clashed) return;
        clashed = true;
        const std::shared_ptr<PreparedLabels> other = PrintRun::PrepareLabels({label.get(), label.get(), label.get()});
        other->Numbering->Reserve();
    };
    const std::string pdf = out_ + "/clash.pdf";
    // Folds the three outcomes into one string, true, false or the exception's text, so a refusal
    // can be compared directly with its message.
    const auto deliver = [&]() -> std::string {
        try {
            return RunToEnd(queue_, model.Deliver(Paths::Selection::Make(pdf, true))) ? "true" : "false";
        } catch (const std::exception& e) {
            return e.what();
        }
    };
    const auto asked = [&] {
        std::vector<std::string> texts;
        for (const auto& shown : dialogs_.shown)
            if (shown.Id == "print-counters") texts.push_back(shown.Text);
        return texts;
    };
    // The refusal has to come before any output, so there is no PDF. The counter file holds the
    // next free number: 4 means only the other print's three numbers were spent.
    EXPECT_EQ(deliver(), std::string(FieldNumbering::kTaken));
    ASSERT_TRUE(clashed);
    EXPECT_FALSE(fs::exists(pdf));
    ASSERT_EQ(asked().size(), 1u);
    EXPECT_NE(asked()[0].find("000001–000003"), std::string::npos) << asked()[0];
    EXPECT_EQ(Sh("jq -r '.counters[]' " + Q(CountersPath())), "4\n");

    // The window's next refresh prepares again: its preview shows the next free number.
    model.Update();
    // Success here means the model let go of the refused labels by itself. If it had kept them, no
    // preparation would be waiting and the retry would clash on the same numbers for ever.
    ASSERT_TRUE(Prepare(model)) << "the refused run's labels stayed the job's";
    EXPECT_NE(model.Job().Prepared->Numbering->Summary().find("000004–000006"), std::string::npos)
        << model.Job().Prepared->Numbering->Summary();
    // The retry asks about 4 to 6, writes three pages and leaves the counter at 7, so the two
    // prints together used 1 to 6 without a gap.
    EXPECT_EQ(deliver(), "true");
    ASSERT_EQ(asked().size(), 2u);
    EXPECT_NE(asked()[1].find("000004–000006"), std::string::npos) << asked()[1];
    EXPECT_NE(Sh("pdfinfo " + Q(pdf)).find("Pages:           3"), std::string::npos);
    EXPECT_EQ(Sh("jq -r '.counters[]' " + Q(CountersPath())), "7\n");

    // Even a successful run spends its labels: the next PDF takes numbers of its own.
    model.Update();
    ASSERT_TRUE(Prepare(model));
    EXPECT_NE(model.Job().Prepared->Numbering->Summary().find("000007–000009"), std::string::npos)
        << model.Job().Prepared->Numbering->Summary();
}

// The sheet form opens over the sheets' own size; the system's default queue may be a label
// printer, whose model takes no sheet that wide.
TEST_F(PrintWindowModelTest, TheSheetFormOpensWithASheetPrinterOverADefaultLabelPrinter) {
    struct Case {
        double WidthPt, HeightPt;
        std::vector<PrintTarget> Targets;
        std::string Queue;  // the printer the window opens with
        std::optional<std::string> Problem;
    };
    const PrintTarget label = Printer("Label", true, false, true);
    const PrintTarget office = Printer("Office", false, true);
    // A4 in points, 210 × 297 mm. The A3 case takes the long side of A4 as its width and 1.41
    // times that as its height.
    const double a4w = 595.2755905511812, a4h = 841.8897637795276;
    const std::vector<Case> cases{
        {a4w, a4h, {label, office}, "Office", std::nullopt},
        {a4h, a4w, {label, office}, "Office", std::nullopt},  // landscape: 297 mm across
        {a4h, a4h * 1.41, {label, office}, "Office", std::nullopt},  // A3
        // No sheet printer at all: the label printer, and why it cannot print the sheets.
        {a4h, a4w, {label}, "Label", "Label печатает на рулоне. Для листа A4 выберите листовой принтер."},
    };
    host_.PrintMedia = "a4";
    // Naming a template keeps the message about missing sheet layouts out of the way, so the
    // problem found is the one about the printer. The host is set once, and later cases start from
    // what the earlier ones left in it.
    host_.SheetTemplateId = "a4";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.WidthPt) + " × " + std::to_string(c.HeightPt));
        PrintWindowInput input = Input(std::make_shared<const JsonValue>(CompositionPrint::SheetDocument(c.WidthPt, c.HeightPt)));
        input.DaduzRows = {0, 1};
        std::unique_ptr<PrintWindowModel> model;
        // The constructor already picks a printer for the sheet's size, so a default label printer
        // that cannot take the width must lead to another choice or a stated problem, not to an
        // exception.
        ASSERT_NO_THROW(model = std::make_unique<PrintWindowModel>(
                            std::move(input), true, host_, c.Targets, std::nullopt, PrintPresets::Fresh(),
                            [](const std::vector<const JsonValue*>& docs) { return PrintRun::PrepareLabels(docs); }));
        ASSERT_NE(model->Target(), nullptr);
        EXPECT_EQ(model->Target()->Queue(), c.Queue);
        if (c.Problem)
            EXPECT_EQ(model->Problem(), c.Problem);
        // Choosing the label printer by hand is told the same way, never a failure.
        EXPECT_NO_THROW(model->ChoosePrinter("Label"));
        EXPECT_EQ(model->Problem(), "Label печатает на рулоне. Для листа A4 выберите листовой принтер.");
        EXPECT_NO_THROW(model->ChoosePreset("default"));
    }
}

}  // namespace
}  // namespace daduz::testing
