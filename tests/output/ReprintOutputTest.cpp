// The job readers first: the program's own names would hide their picture type.
#include "print/PrintTestSupport.h"

#include "output/ReprintOutput.h"

#include <gtest/gtest.h>

#include "codes/HonestCodeStore.h"
#include "output/LabelPrinterFixture.h"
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
class ReprintOutputTest : public LabelPrinterTest {
  protected:
    void SetUp() override {
        LabelPrinterTest::SetUp();
        // The coded label's own size on the label printer.
        DaduzPrinterProfile profile = test::Example();
        profile.DaduzWidthMm = 45;
        profile.DaduzHeightMm = 16;
        profile.Direction = 0;
        PrinterSettingsStore(profile_ + "/printer-settings.json").Update("Label", profile);
        dialogs_.answers["print-large"] = "yes";
        dialogs_.answers["text-fit"] = "yes";
    }
    // A coded run of `copies` labels of the open label on the "Label" queue.
    void PrintCoded(int32_t copies) {
        const std::optional<PrintTarget> label = Label();
        ASSERT_TRUE(label && label->Direct);
        PrintWindowJob job;
        job.Copies = copies;
        std::optional<std::string> tooMany;
        auto groups = PrintGroups::JobSheets({-1}, {}, job, false, tooMany);
        auto document = std::make_shared<const JsonValue>(*owner_->label);
        PrintRun::Context context{*owner_, state_, ui_};
        ASSERT_TRUE(RunToEnd(queue_, PrintRun::DeliverJob(context, {{document, "daduz", 1}}, job,
                                                           label, groups, std::nullopt, {},
                                                           [] { return true; }, document)));
    }
    ReprintOutput::Context Context() {
        ReprintOutput::Context context;
        context.CodeStore = CodesPath();
        context.PrinterSettings = profile_ + "/printer-settings.json";
        context.Ui = ui_;
        context.LabelScene = [this](const JsonValue& page, int32_t dots) {
            const TextShaperPool::Lease shaper = owner_->Shapers()->Take();
            return OutputScene::Build(page, dots, *shaper, owner_->SceneBuilder());
        };
        return context;
    }
    std::vector<std::string> Journal() {
        std::vector<std::string> lines;
        HonestCodeStore::InvalidateSnapshot();
        for (const auto& line : HonestCodeStore(CodesPath()).Read(false)->Journal)
            lines.push_back(line.Text);
        return lines;
    }
    static std::vector<std::string> Labels(const std::string& job) {
        return test::TsplLabelTexts(job, ZXing::BarcodeFormat::DataMatrix);
    }
};

TEST_F(ReprintOutputTest, ChosenLabelsComeOutAgainWithTheirOwnCodesAndAreNoted) {
    owner_->label = Fixture("labels/honest-counter.qx");
    LoadCodes(20);
    ASSERT_NO_FATAL_FAILURE(PrintCoded(12));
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
    EXPECT_EQ(Labels(*again), std::vector<std::string>(printed.begin() + 2, printed.begin() + 8));
    const auto journal = Journal();
    ASSERT_FALSE(journal.empty());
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
    const size_t lines = Journal().size();

    RunToEnd(queue_, ReprintOutput::PrintChosen(Context(), id, {1}, "Label_2", "Склад\u202E"));
    const auto shown = printDialogs_.Dialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Title, "Повторная печать");
    EXPECT_EQ(shown[0].Text, "Принтер «Склад\uFFFD» недоступен\nПроверьте, что принтер включён и "
                             "подключён, или выберите другой принтер.");
    // A position the job does not have, an unknown job: silent.
    RunToEnd(queue_, ReprintOutput::PrintChosen(Context(), id, {1, 9}, "Label", "Label"));
    RunToEnd(queue_, ReprintOutput::PrintChosen(Context(), "print-0", {1}, "Label", "Label"));
    EXPECT_EQ(printDialogs_.Dialogs().size(), 1u);
    EXPECT_FALSE(cupsd_->Captured(2, std::chrono::seconds(1)));
    EXPECT_EQ(Journal().size(), lines);

    // Damaged printer settings leave only the system print dialog.
    test::WriteFile(profile_ + "/printer-settings.json", "{");
    const auto choices = ReprintOutput::PrinterChoices(profile_ + "/printer-settings.json");
    ASSERT_EQ(choices.size(), 1u);
    EXPECT_EQ(choices[0].second, "Системное окно печати");
}

}  // namespace
}  // namespace daduz::testing
