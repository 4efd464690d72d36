#include "queue/QueueRunPrepare.h"

#include <gtest/gtest.h>

#include "data/WatchedFiles.h"
#include "output/ExportFixture.h"

namespace daduz::testing {
namespace {

// The preparation of a queue run over the real stores and tables of a data root.
class QueueRunPrepareTest : public ExportTest {
  protected:
    // One tab of the open label, `copies` of it.
    std::vector<QueueDaduz> Tab(int32_t copies) {
        QueueDaduz entry;
        entry.TabId = "t1";
        entry.Doc = std::make_shared<const JsonValue>(*owner_->label);
        entry.Pieces = copies;
        state_.tabCopies["t1"] = copies;
        return {entry};
    }
    std::optional<QueueRunPages> Prepare(std::vector<QueueDaduz> run) {
        return RunToEnd(queue_, QueueRunPrepare::Prepare(owner_.get(), window_.get(), state_,
                                                         std::move(run), [] { return true; },
                                                         nullptr));
    }
    QueueState state_;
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

}  // namespace
}  // namespace daduz::testing
