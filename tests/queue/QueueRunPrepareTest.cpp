// The job readers first: the program's own names would hide their picture type.
#include "print/PrintTestSupport.h"

#include "queue/QueueRunPrepare.h"

#include <gtest/gtest.h>

#include "codes/HonestCodeStore.h"
#include "data/WatchedFiles.h"
#include "output/LabelPrinterFixture.h"
#include "output/PrintGroups.h"

namespace daduz::testing {
namespace {

// The preparation of a queue run over the real stores and tables of a data root.
class QueueRunPrepareTest : public LabelPrinterTest {
  protected:
    // One tab of the open label, `copies` of it.
    std::vector<QueueDaduz> Tab(int32_t copies) {
        QueueDaduz entry;
        entry.TabId = "t1";
        entry.Doc = std::make_shared<const JsonValue>(*owner_->label);
        entry.Pieces = copies;
        queueState_.tabCopies["t1"] = copies;
        return {entry};
    }
    std::optional<QueueRunPages> Prepare(std::vector<QueueDaduz> run) {
        return RunToEnd(queue_, QueueRunPrepare::Prepare(owner_.get(), window_.get(), queueState_,
                                                         std::make_shared<const std::vector<QueueDaduz>>(std::move(run)),
                                                         [] { return true; },
                                                         nullptr));
    }
    QueueState queueState_;
};

TEST_F(QueueRunPrepareTest, AShortageOfCodesIsAskedBeforeAnythingAndStopsTheRun) {
    owner_->label = Fixture("labels/honest-counter.qx");
    LoadCodes(2);
    const std::string before = Stores();
    EXPECT_FALSE(Prepare(Tab(3)));
    EXPECT_EQ(dialogs_.Ids(), std::vector<std::string>{"mark-shortage"});
    // Nothing was reserved or printed.
    EXPECT_EQ(Stores(), before);

    // Enough codes: the run is ready without a question, its three labels one part.
    dialogs_.shown.clear();
    const std::optional<QueueRunPages> pages = Prepare(Tab(2));
    ASSERT_TRUE(pages);
    EXPECT_TRUE(dialogs_.shown.empty());
    ASSERT_EQ(pages->parts.size(), 1u);
    EXPECT_EQ(pages->parts[0].Copies, 2);
    EXPECT_EQ(pages->labels->Count(), 2);
    EXPECT_TRUE(pages->labels->Numbering->Shortage().empty());
}

TEST_F(QueueRunPrepareTest, ATableRewrittenWhileItIsReadAgainStopsTheRun) {
    const std::string csv = temp_ + "/goods.csv";
    test::WriteFile(csv, "Артикул;Наименование\nA-1;Чай\nA-2;Кофе\n");
    owner_->label = Fixture("labels/table-article.qx");
    Connect(*owner_->label, csv, true);
    // The watched file is being rewritten as the run starts: the check waits for it to
    // settle, reads it again, and the version moves under the run.
    RunToEnd(queue_, owner_->Data().WatchPass());
    test::WriteFile(csv, "Артикул;Наименование\nA-1;Чай\nA-2;Кофе\nA-3;Сахар\n");
    RunToEnd(queue_, owner_->Data().WatchPass());
    ASSERT_EQ(owner_->Data().FileProblem(owner_->Data().Library().front().Find("id")->AsString()),
              std::string(WatchedFiles::kWaiting));
    EXPECT_FALSE(Prepare(Tab(1)));
    // Nothing moved since: ready.
    EXPECT_TRUE(Prepare(Tab(1)));
}

// The entries were made from their table when the start was pressed; the watch read the
// table again while a question waited for the user: the run stops rather than print the rows
// as they were, and entries made anew are ready.
TEST_F(QueueRunPrepareTest, EntriesMadeBeforeTheirTableWasReadAgainStopTheRun) {
    const std::string csv = temp_ + "/goods.csv";
    test::WriteFile(csv, "Артикул;Наименование\nA-1;Чай\n");
    owner_->label = Fixture("labels/table-article.qx");
    Connect(*owner_->label, csv, true);
    RunToEnd(queue_, owner_->Data().WatchPass());
    const auto sha = [](const JsonValue& record) { return record.Find("sha256")->AsString(); };
    std::vector<QueueDaduz> entries = Tab(1);
    entries[0].Source = std::make_shared<const JsonValue>(owner_->Data().Library().front());
    test::WriteFile(csv, "Артикул;Наименование\nA-1;Чай зелёный\nA-2;Кофе\n");
    for (int i = 0; i < 4; ++i)
        RunToEnd(queue_, owner_->Data().WatchPass());
    ASSERT_NE(sha(owner_->Data().Library().front()), sha(*entries[0].Source));
    EXPECT_FALSE(Prepare(entries));
    entries[0].Source = std::make_shared<const JsonValue>(owner_->Data().Library().front());
    EXPECT_TRUE(Prepare(entries));
}

TEST_F(QueueRunPrepareTest, ASendOutsideARunReadsTheTablesAgainAndStopsWhenTheyMoved) {
    const std::string csv = temp_ + "/goods.csv";
    test::WriteFile(csv, "Артикул;Наименование\nA-1;Чай\n");
    owner_->label = Fixture("labels/table-article.qx");
    Connect(*owner_->label, csv, true);
    const auto recheck = [&] {
        return RunToEnd(queue_, QueueRunPrepare::Recheck(owner_.get(), window_.get(),
                                                         [] { return true; }, nullptr));
    };
    EXPECT_TRUE(recheck());
    RunToEnd(queue_, owner_->Data().WatchPass());
    test::WriteFile(csv, "Артикул;Наименование\nA-1;Чай\nA-2;Кофе\n");
    RunToEnd(queue_, owner_->Data().WatchPass());
    EXPECT_FALSE(recheck());
    EXPECT_TRUE(recheck());
    // The label edited while its tables were read: the send stops.
    owner_->onChangeKey = [&] { ++owner_->version; };
    EXPECT_FALSE(recheck());
    owner_->onChangeKey = {};
    owner_->label.reset();
    EXPECT_FALSE(recheck());
}

// Two tabs whose labels share a counter: the run's numbers go on from one tab to the next,
// so the second tab's labels never repeat the first tab's numbers.
TEST_F(QueueRunPrepareTest, TheRunsNumbersGoOnFromOneTabToTheNext) {
    owner_->label = Fixture("sample-label.qx");
    std::vector<QueueDaduz> run = Tab(2);
    QueueDaduz second = run.front();
    second.TabId = "t2";
    queueState_.tabCopies["t2"] = 2;
    run.push_back(second);
    const std::optional<QueueRunPages> pages = Prepare(run);
    ASSERT_TRUE(pages);
    ASSERT_EQ(pages->labels->Count(), 4);
    EXPECT_EQ(pages->parts[1].Offset, 2);
    const std::string counter = "6ec183b9-18a9-4cb4-a86b-482237567d02";
    std::vector<int64_t> numbers;
    for (size_t i = 0; i < pages->labels->Takes.Count(); ++i)
        numbers.push_back(pages->labels->Takes.Of(i).at(counter));
    EXPECT_EQ(numbers, (std::vector<int64_t>{numbers[0], numbers[0] + 1, numbers[0] + 2,
                                             numbers[0] + 3}));
}

// Another copy of the program prints the codes the run prepared before the run's job goes
// out: the run is refused, nothing is printed twice and the store counts each code once.
TEST_F(QueueRunPrepareTest, CodesAnotherCopyPrintedMeanwhileAreNotPrintedAgain) {
    owner_->label = Fixture("labels/honest-counter.qx");
    LoadCodes(3);
    const std::optional<QueueRunPages> pages = Prepare(Tab(2));
    ASSERT_TRUE(pages);
    const std::optional<PrintTarget> label = Label();
    ASSERT_TRUE(label);
    auto document = std::make_shared<const JsonValue>(*owner_->label);
    PrintRun::Context context{*owner_, state_, ui_};
    const auto deliver = [&](std::shared_ptr<PreparedLabels> prepared) {
        PrintWindowJob job;
        job.Prepared = std::move(prepared);
        std::optional<std::string> tooMany;
        PrintGroupList groups = PrintGroups::JobSheets({-1, -1}, {}, job, false, tooMany);
        try {
            return RunToEnd(queue_, PrintRun::DeliverJob(context, {{document, "daduz", 2}}, job,
                                                         label, std::move(groups), std::nullopt,
                                                         {}, [] { return true; }, document))
                       ? std::string("true")
                       : std::string("false");
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
    };
    // The other copy: its own numbering takes the same two free codes and prints them.
    ASSERT_EQ(deliver(nullptr), "true");
    const std::optional<std::string> other = cupsd_->Captured(1, std::chrono::seconds(60));
    ASSERT_TRUE(other);
    const std::vector<std::string> printed =
        test::TsplLabelTexts(*other, ZXing::BarcodeFormat::DataMatrix);
    ASSERT_EQ(printed.size(), 2u);

    EXPECT_EQ(deliver(pages->labels), "Данные изменились. Повторите действие");
    EXPECT_FALSE(cupsd_->Captured(2, std::chrono::seconds(2)));
    HonestCodeStore::InvalidateSnapshot();
    EXPECT_EQ(HonestCodeStore(CodesPath()).FreeCodes("04600000000008", false).size(), 1u);
}

}  // namespace
}  // namespace daduz::testing
